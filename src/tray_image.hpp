#pragma once
// The 32 x 32 RGBA image of the window and the tray icon, converted from icons/icon.ico at build time.
#include <array>
#include <cstdint>

namespace orvalia {
extern const std::array<std::uint8_t, 32 * 32 * 4> tray_image_rgba;
}
