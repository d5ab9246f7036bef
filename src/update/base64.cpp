/*
 * Decodes standard padded base64 with libsodium and, when that fails, rescans the text itself to
 * name the first problem it finds.
 */
#include "base64.hpp"

#include <sodium.h>

#include <string>

#include "sodium_once.hpp"

namespace orvalia {

namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// libsodium says only that decoding failed; this names what is wrong for the failure text.
std::string diagnose(std::string_view text) {
  // Stays at text.size() until the first '=', after which any alphabet character is out of place,
  // so "ab=c" reports symbol 99 at offset 3.
  std::size_t padding_at = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      if (padding_at == text.size()) padding_at = i;
      continue;
    }
    if (!in_alphabet(c) || padding_at != text.size()) {
      return "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " + std::to_string(i) + ".";
    }
  }
  if (text.size() % 4 != 0) return "Invalid input length " + std::to_string(text.size()) + ".";
  if (padding_at != text.size() && text.size() - padding_at > 2) return "Invalid padding.";
  return "Invalid last symbol: bits set below the encoded length.";
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  initialise_sodium_once();
  // Three bytes per four characters plus three spare, so 8 characters give room for 9 bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Error{diagnose(text)};
  }
  out.resize(length);
  return out;
}

}  // namespace orvalia
