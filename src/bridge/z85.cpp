/*
 * Encodes bytes as Z85 text, giving five characters for each group of four bytes.
 */
#include "z85.hpp"

#include <cassert>

namespace orvalia {

namespace {
constexpr char alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  assert(bytes.size() % 4 == 0);
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  // Example: four zero bytes form the word 0, which gives five copies of the alphabet's first
  // character, "00000".
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t word = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                         (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char digits[5];
    // Filling from the last index down puts the most significant digit first.
    for (int d = 4; d >= 0; --d) {
      digits[d] = alphabet[word % 85];
      word /= 85;
    }
    out.append(digits, 5);
  }
  return out;
}

}  // namespace orvalia
