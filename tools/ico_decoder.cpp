/*
 * Decodes one square image from .ico bytes into RGBA rows ordered from the top. decode_ico_image
 * checks the directory header, takes the first entry whose width and height both match, and checks
 * its offset and length against the input. It then passes those bytes to decode_png if they start
 * with the PNG signature, or to decode_dib otherwise. Both decoders accept only 32 bits per pixel
 * at the requested size and return size*size*4 bytes. decode_tray_image reads the 32x32 entry and
 * also rejects any pixel that is not fully opaque.
 */
#include "ico_decoder.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <string>

namespace orvalia::icons {
namespace {

constexpr std::size_t directory_header_size = 6;
constexpr std::size_t directory_entry_size = 16;
constexpr std::size_t dib_header_size = 40;  // BITMAPINFOHEADER
constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Reads `width` bytes starting at `at`, least significant byte first, building the value from the
// highest byte down. For example, bytes 0x10 0x02 with width 2 give 0x0210. There is no bounds
// check, so callers check lengths first.
std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[at + i];
  return value;
}

std::string image_name(unsigned size) {
  return "the " + std::to_string(size) + "x" + std::to_string(size) + " image";
}

Result<std::vector<std::uint8_t>> decode_png(std::span<const std::uint8_t> data, unsigned size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    return Error{image_name(size) + " is not a readable PNG: " + image.message};
  }
  // The file's own format: 8-bit RGBA, neither palette nor 16-bit nor grey.
  if (image.format != PNG_FORMAT_RGBA) {
    png_image_free(&image);
    return Error{image_name(size) + " is not 32 bits per pixel"};
  }
  if (image.width != size || image.height != size) {
    png_image_free(&image);
    return Error{image_name(size) + " holds a PNG of another size"};
  }
  // For size 32 this is 32 * 32 * 4 = 4096 bytes.
  std::vector<std::uint8_t> rgba(std::size_t{size} * size * 4);
  // A row stride of 0 lets libpng use packed rows of size*4 bytes.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    return Error{image_name(size) + " is not a readable PNG: " + image.message};
  }
  return rgba;
}

Result<std::vector<std::uint8_t>> decode_dib(std::span<const std::uint8_t> data, unsigned size) {
  if (data.size() < dib_header_size) return Error{image_name(size) + " is truncated"};
  // Offsets follow the BITMAPINFOHEADER layout: size at 0, width at 4, height at 8, bit count at
  // 14 and compression at 16.
  const std::uint32_t header_size = read_le(data, 0, 4);
  const auto width = static_cast<std::int32_t>(read_le(data, 4, 4));
  const auto height = static_cast<std::int32_t>(read_le(data, 8, 4));
  const std::uint32_t bits_per_pixel = read_le(data, 14, 2);
  const std::uint32_t compression = read_le(data, 16, 4);
  // A header longer than 40 bytes is accepted, and the pixels are taken to start right after it.
  if (header_size < dib_header_size) return Error{image_name(size) + " has an unknown bitmap header"};
  if (bits_per_pixel != 32) return Error{image_name(size) + " is not 32 bits per pixel"};
  if (compression != 0) return Error{image_name(size) + " is a compressed bitmap"};
  // The height counts the colour rows and the mask rows together.
  if (width != static_cast<std::int32_t>(size) || height != 2 * static_cast<std::int32_t>(size)) {
    return Error{image_name(size) + " holds a bitmap of another size"};
  }

  // At 32 bits per pixel a colour row is 4 bytes per pixel and needs no padding.
  const std::size_t colour_row = std::size_t{size} * 4;
  // Mask rows hold 1 bit per pixel, padded to a multiple of 4 bytes. Size 32 gives 4 bytes, and
  // size 48 gives (48 + 31) / 32 * 4 = 8.
  const std::size_t mask_row = (std::size_t{size} + 31) / 32 * 4;
  // The first test keeps the subtraction from wrapping around. For size 32 the pixel data must be
  // at least 32 * (128 + 4) = 4224 bytes.
  if (data.size() < header_size || data.size() - header_size < size * (colour_row + mask_row)) {
    return Error{image_name(size) + " is truncated"};
  }
  const auto colours = data.subspan(header_size);
  const auto mask = colours.subspan(size * colour_row);

  std::vector<std::uint8_t> rgba(std::size_t{size} * colour_row);
  for (std::size_t row = 0; row < size; ++row) {
    const std::size_t source_row = size - 1 - row;  // stored bottom-up
    for (std::size_t x = 0; x < size; ++x) {
      const auto* bgra = &colours[source_row * colour_row + x * 4];
      auto* out = &rgba[row * colour_row + x * 4];
      // Reads byte x/8 of the mask row, most significant bit first, so x = 9 reads bit 6 of byte
      // 1. A set bit makes the pixel fully transparent.
      const bool masked_out = (mask[source_row * mask_row + x / 8] >> (7 - x % 8)) & 1;
      // Converts BGRA to RGBA by swapping the first and third bytes.
      out[0] = bgra[2];
      out[1] = bgra[1];
      out[2] = bgra[0];
      out[3] = masked_out ? 0 : bgra[3];
    }
  }
  return rgba;
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_ico_image(std::span<const std::uint8_t> ico, unsigned size) {
  // The reserved word must be 0 and the type must be 1, so a cursor's type 2 is rejected.
  if (ico.size() < directory_header_size || read_le(ico, 0, 2) != 0 || read_le(ico, 2, 2) != 1) {
    return Error{"not an icon file"};
  }
  const std::size_t count = read_le(ico, 4, 2);
  // Each entry is 16 bytes after the 6-byte header, so three entries need 54 bytes.
  if (ico.size() < directory_header_size + count * directory_entry_size) return Error{"the icon directory is truncated"};

  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = directory_header_size + i * directory_entry_size;
    const unsigned width = ico[entry] == 0 ? 256 : ico[entry];  // 0 stands for 256
    const unsigned height = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
    // The first matching entry is used, and later entries of the same size are ignored.
    if (width != size || height != size) continue;

    const std::size_t length = read_le(ico, entry + 8, 4);
    const std::size_t offset = read_le(ico, entry + 12, 4);
    // Compares the length with what remains after the offset, so offset + length is never computed
    // and cannot overflow.
    if (offset > ico.size() || length > ico.size() - offset) return Error{image_name(size) + " is truncated"};
    const auto data = ico.subspan(offset, length);
    // Data shorter than the eight-byte signature goes to decode_dib, which reports it as
    // truncated.
    const bool is_png = data.size() >= png_signature.size() && std::equal(png_signature.begin(), png_signature.end(), data.begin());
    return is_png ? decode_png(data, size) : decode_dib(data, size);
  }
  return Error{"there is no " + std::to_string(size) + "x" + std::to_string(size) + " image"};
}

Result<std::vector<std::uint8_t>> decode_tray_image(std::span<const std::uint8_t> ico) {
  constexpr unsigned tray_size = 32;
  auto rgba = decode_ico_image(ico, tray_size);
  if (!rgba) return rgba;
  // Alpha is every fourth byte starting at index 3. A masked-out DIB pixel has alpha 0, so it
  // fails here too.
  for (std::size_t i = 3; i < rgba->size(); i += 4) {
    if ((*rgba)[i] != 0xff) return Error{image_name(tray_size) + " is not fully opaque"};
  }
  return rgba;
}

}  // namespace orvalia::icons
