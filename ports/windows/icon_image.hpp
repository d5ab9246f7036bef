#pragma once
// Icons made from the core's square RGBA images (rows from the top).
#include <windows.h>

#include <cstdint>
#include <span>

namespace orvalia::windows_port {

// A 32-bit icon with the image's alpha; null when the image is not size x size x 4 bytes or the
// system refuses. The caller destroys it with DestroyIcon.
HICON icon_from_rgba(std::span<const std::uint8_t> rgba, int size = 32);

}  // namespace orvalia::windows_port
