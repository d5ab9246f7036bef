#pragma once
// Reading one image out of a Windows .ico file, for the build-time tray image. An entry holds
// either a PNG stream or a DIB (header, bottom-up BGRA rows, then the 1-bit AND mask).
#include <cstdint>
#include <span>
#include <vector>

#include "result.hpp"

namespace orvalia::icons {

// The size-by-size image of `ico` as RGBA, rows from the top. Fails unless the entry exists and
// is stored with 32 bits per pixel.
Result<std::vector<std::uint8_t>> decode_ico_image(std::span<const std::uint8_t> ico, unsigned size);

// The 32 x 32 image of `ico`, which must also be fully opaque: it becomes the tray and window image.
Result<std::vector<std::uint8_t>> decode_tray_image(std::span<const std::uint8_t> ico);

}  // namespace orvalia::icons
