#pragma once
// Text between UTF-8, the core's encoding, and UTF-16, the Windows services' encoding. Both
// directions are strict: invalid input gives nothing rather than a guess.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalia {

enum class Terminator { none, nul };

std::optional<std::u16string> utf8_to_utf16(std::string_view text);
// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// The code units as little-endian bytes, with a terminating NUL unit when asked.
std::vector<std::uint8_t> utf16le_bytes(std::u16string_view text, Terminator terminator);
// The code units of little-endian bytes; nothing for an odd number of bytes.
std::optional<std::u16string> utf16_from_le_bytes(std::span<const std::uint8_t> bytes);

}  // namespace orvalia
