/*
 * Builds icon files in memory from synthetic RGBA patterns and feeds them to decode_tray_image.
 * pattern gives the expected pixels, dib_entry or png_entry encodes them as one image entry, and
 * ico_of wraps the entries in a directory with computed offsets. dib_entry writes a 40-byte bitmap
 * header and an AND mask, and png_entry uses libpng's simplified write API. The tests check that
 * both encodings of the 32x32 image decode to identical RGBA, and that each unusable input fails
 * with its own error text. They also check that the real icon file decodes to the embedded
 * tray_image_rgba table.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ico_decoder.hpp"
#include "tray_image.hpp"

namespace orvalia::icons {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every pixel differs, so a flipped row order or a swapped channel shows.
Bytes pattern(unsigned size) {
  Bytes rgba;
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      // Channels are x*7, y*5 and x*y truncated to a byte, so at size 32 x*y wraps (31*31 = 961
      // becomes 193). Alpha is always 0xff, so an unmodified pattern is fully opaque. Example:
      // x=3, y=2 gives (21, 10, 6, 255).
      rgba.insert(rgba.end(), {std::uint8_t(x * 7), std::uint8_t(y * 5), std::uint8_t(x * y), 0xff});
    }
  }
  return rgba;
}

// Writes the lowest byte first, width bytes in all, so value 40 with width 4 appends 0x28, 0, 0,
// 0.
void put_le(Bytes& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// A DIB entry: header, bottom-up BGR(A) rows, then the AND mask with bit (mask_x, mask_y) set.
Bytes dib_entry(const Bytes& rgba, unsigned size, int bits = 32, int mask_x = -1, int mask_y = -1) {
  Bytes out;
  put_le(out, 40, 4);
  put_le(out, size, 4);
  // Icon bitmaps declare twice the real height, because the pixel rows and the AND mask are
  // counted together.
  put_le(out, size * 2, 4);
  put_le(out, 1, 2);
  put_le(out, bits, 2);
  // Zero-fills the rest of the 40-byte header: compression, image size, resolution and palette
  // counts.
  out.resize(40, 0);
  // The post-decrement condition visits row size-1 down to 0, so the bottom image row is written
  // first, as bitmaps store it.
  for (unsigned row = size; row-- > 0;) {
    for (unsigned x = 0; x < size; ++x) {
      const auto* p = &rgba[(row * size + x) * 4];
      // Bitmaps store blue, green, red, the reverse of the RGBA source.
      out.insert(out.end(), {p[2], p[1], p[0]});
      // 24-bit rows get no alpha byte and no row padding. That is enough here because 16*3 and
      // 32*3 are already multiples of 4.
      if (bits == 32) out.push_back(p[3]);
    }
  }
  // Each mask row is one bit per pixel rounded up to whole 32-bit words: 4 bytes for both 16 and
  // 32 px.
  const unsigned mask_row = (size + 31) / 32 * 4;
  for (unsigned row = size; row-- > 0;) {
    Bytes bits_of_row(mask_row, 0);
    // row counts from the top, so mask_y is a top-based row. With the default -1 no bit is ever
    // set. For (20, 3) the bit is 0x80 >> 4 in byte 2 of row 3.
    if (int(row) == mask_y) bits_of_row[mask_x / 8] |= std::uint8_t(0x80 >> (mask_x % 8));
    out.insert(out.end(), bits_of_row.begin(), bits_of_row.end());
  }
  return out;
}

Bytes png_entry(const Bytes& rgba, unsigned size, std::uint32_t format = PNG_FORMAT_RGBA) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = format;
  Bytes source = rgba;
  // The RGB variant gives the decoder a 24-bit PNG for the bit-depth rejection case.
  if (format == PNG_FORMAT_RGB) {  // drop the alpha bytes
    source.clear();
    // Copies bytes i..i+2 of each 4-byte pixel, dropping the alpha.
    for (std::size_t i = 0; i < rgba.size(); i += 4) source.insert(source.end(), &rgba[i], &rgba[i + 3]);
  }
  png_alloc_size_t length = 0;
  // With a null buffer libpng only stores the needed size in length. A row stride of 0 lets it
  // derive the stride from width and format.
  png_image_write_to_memory(&image, nullptr, &length, 0, source.data(), 0, nullptr);
  Bytes out(length);
  // The second call encodes into the sized buffer, and image.message explains a failure.
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &length, 0, source.data(), 0, nullptr)) << image.message;
  // Shrinks the buffer to the number of bytes actually written.
  out.resize(length);
  return out;
}

struct Entry {
  unsigned size;
  Bytes data;
};

Bytes ico_of(const std::vector<Entry>& entries) {
  Bytes out;
  // Reserved 0, then type 1 (icon), then the entry count.
  put_le(out, 0, 2);
  put_le(out, 1, 2);
  put_le(out, std::uint32_t(entries.size()), 2);
  // Image data starts after the 6-byte header and one 16-byte directory record per entry, so two
  // entries begin at 38.
  std::uint32_t offset = std::uint32_t(6 + 16 * entries.size());
  for (const auto& entry : entries) {
    // Width and height bytes use size % 256, so a 256 px entry would be written as 0. Palette
    // count and reserved byte are 0.
    out.insert(out.end(), {std::uint8_t(entry.size % 256), std::uint8_t(entry.size % 256), 0, 0});
    put_le(out, 1, 2);
    // Every record claims 32 bits per pixel, so the 24-bit cases differ from good ones only inside
    // the entry data.
    put_le(out, 32, 2);
    put_le(out, std::uint32_t(entry.data.size()), 4);
    put_le(out, offset, 4);
    // Offsets accumulate in entry order, matching the order the data is appended below.
    offset += std::uint32_t(entry.data.size());
  }
  for (const auto& entry : entries) out.insert(out.end(), entry.data.begin(), entry.data.end());
  return out;
}

TEST(IcoDecoder, BitmapAndPngEntriesDecodeToTheSameRgba) {
  const Bytes expected = pattern(32);
  // The 16 px entry comes first, so the decoder must pick the 32 px entry rather than the first
  // one.
  const Entry small{16, dib_entry(pattern(16), 16)};
  for (const auto& [name, tray] : {std::pair{"bitmap", Entry{32, dib_entry(expected, 32)}},
                                   std::pair{"png", Entry{32, png_entry(expected, 32)}}}) {
    const auto decoded = decode_tray_image(ico_of({small, tray}));
    ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error().text;
    EXPECT_TRUE(decoded.value() == expected) << name;
  }
}

TEST(IcoDecoder, RejectsAnUnusableTrayImage) {
  Bytes translucent = pattern(32);
  // Lowers the alpha of pixel (x=9, y=5) to 0xfe, one step short of opaque.
  translucent[(5 * 32 + 9) * 4 + 3] = 0xfe;
  Bytes truncated = ico_of({{32, dib_entry(pattern(32), 32)}});
  // Dropping the last file byte leaves the entry's declared size reaching past the end.
  truncated.resize(truncated.size() - 1);
  Bytes short_of_mask = dib_entry(pattern(32), 32);
  // This entry lacks one mask byte, but its directory size matches, so only the bitmap layout
  // reveals the shortfall.
  short_of_mask.resize(short_of_mask.size() - 1);

  const struct {
    const char* name;
    Bytes ico;
    std::string error;
  } cases[] = {
      {"no 32 px entry", ico_of({{16, dib_entry(pattern(16), 16)}}), "there is no 32x32 image"},
      {"24-bit bitmap", ico_of({{32, dib_entry(pattern(32), 32, 24)}}), "the 32x32 image is not 32 bits per pixel"},
      {"24-bit png", ico_of({{32, png_entry(pattern(32), 32, PNG_FORMAT_RGB)}}), "the 32x32 image is not 32 bits per pixel"},
      {"translucent bitmap pixel", ico_of({{32, dib_entry(translucent, 32)}}), "the 32x32 image is not fully opaque"},
      {"translucent png pixel", ico_of({{32, png_entry(translucent, 32)}}), "the 32x32 image is not fully opaque"},
      {"pixel hidden by the mask", ico_of({{32, dib_entry(pattern(32), 32, 32, 20, 3)}}), "the 32x32 image is not fully opaque"},
      {"entry past the end", truncated, "the 32x32 image is truncated"},
      {"bitmap without its mask", ico_of({{32, short_of_mask}}), "the 32x32 image is truncated"},
      {"not an icon", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "not an icon file"},
  };
  // Each case must fail, and with exactly its expected text.
  for (const auto& c : cases) {
    const auto decoded = decode_tray_image(c.ico);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error().text, c.error) << c.name;
  }
}

TEST(TrayImage, IsTheThirtyTwoPixelImageOfTheIconFile) {
  // ORVALIA_ICON_FILE is a path given by the build.
  std::ifstream file(ORVALIA_ICON_FILE, std::ios::binary);
  ASSERT_TRUE(file) << ORVALIA_ICON_FILE;
  const Bytes ico{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const auto decoded = decode_tray_image(ico);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text;
  // Compares element by element, so the embedded table's container type need not match the decoded
  // vector.
  EXPECT_TRUE(std::ranges::equal(decoded.value(), tray_image_rgba));
}

}  // namespace
}  // namespace orvalia::icons
