/*
 * Converts text between UTF-8, UTF-16 code units, little-endian UTF-16 bytes and the system's path
 * units, using the utf8 library. Validation comes first: UTF-8 is checked before the unchecked
 * conversion runs. The library's exception from a bad UTF-16 sequence becomes an empty optional.
 * The path functions choose their UTF-16 or byte branch from the size of the path's unit type.
 */
#include "utf16.hpp"

#include <utf8.h>


namespace orvalia {

std::optional<std::u16string> utf8_to_utf16(std::string_view text) {
  // Validating once here lets the unchecked conversion follow.
  if (!utf8::is_valid(text.begin(), text.end())) return std::nullopt;
  std::u16string out;
  utf8::unchecked::utf8to16(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text) {
  std::string out;
  try {
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
  } catch (const utf8::exception&) {
    return std::nullopt;
  }
  return out;
}

std::vector<std::uint8_t> utf16le_bytes(std::u16string_view text, Terminator terminator) {
  std::vector<std::uint8_t> out;
  // Two bytes per unit, with room for one terminator unit.
  out.reserve((text.size() + 1) * 2);
  auto put = [&out](char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xff));
    // Low byte first: u'A' (0x0041) gives 0x41, then 0x00.
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for (char16_t unit : text) put(unit);
  if (terminator == Terminator::nul) put(u'\0');
  return out;
}

std::optional<std::u16string> utf16_from_le_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Bytes 0x41, 0x00 give u'A'; the second byte becomes the high half.
    out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return out;
}

namespace {

// Templates, so that only the branch of this system's path type is compiled.
template <class Unit>
std::basic_string<Unit> native_of_utf8(std::string_view text) {
  if constexpr (sizeof(Unit) == sizeof(char16_t)) {
    // Invalid UTF-8 gives an empty string, and so an empty path.
    const std::u16string units = utf8_to_utf16(text).value_or(u"");
    return std::basic_string<Unit>(units.begin(), units.end());
  } else {
    // Where paths are bytes, valid UTF-8 is kept exactly as it is.
    if (!utf8::is_valid(text.begin(), text.end())) return {};
    return std::basic_string<Unit>(text);
  }
}

template <class Unit>
std::optional<std::string> utf8_of_native(const std::basic_string<Unit>& native) {
  if constexpr (sizeof(Unit) == sizeof(char16_t)) {
    return utf16_to_utf8(std::u16string(native.begin(), native.end()));
  } else {
    // Byte paths need not be UTF-8; those that are not give nothing.
    if (!utf8::is_valid(native.begin(), native.end())) return std::nullopt;
    return std::string(native);
  }
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(native_of_utf8<std::filesystem::path::value_type>(text));
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) { return utf8_of_native(path.native()); }

}  // namespace orvalia
