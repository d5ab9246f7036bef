#pragma once
// Text between UTF-8, the core's encoding, and UTF-16, the Windows services' encoding. Both
// directions are strict: invalid input gives nothing rather than a guess.
#include <cstdint>
#include <filesystem>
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

// Paths hold the system's own units: UTF-16 on Windows, bytes elsewhere. These are the only
// crossings between them and the core's UTF-8, since a path made from a narrow string on Windows
// would be read in the ANSI code page.
std::filesystem::path path_from_utf8(std::string_view text);  // invalid UTF-8 gives an empty path
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);  // nothing unless Unicode

}  // namespace orvalia
