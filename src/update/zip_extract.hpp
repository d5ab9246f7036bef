#pragma once
// ZIP extraction into a directory, every entry in archive order. Entries whose name is absolute,
// leads out of the directory or stands for a symbolic link are refused before anything is
// written, so nothing lands outside the directory.
#include <cstdint>
#include <filesystem>
#include <span>

#include "../result.hpp"

namespace orvalia {

// Fails with libzip's or the file system's message, or the reason an entry was refused.
Status extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& directory);

}  // namespace orvalia
