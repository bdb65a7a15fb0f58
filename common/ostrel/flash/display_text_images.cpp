/*
 * Builds the stored bytes of the display-text pictures in code: each icon comes from per-pixel
 * shape tests, the glyph sheet from a 3 x 5 hex digit font stamped at twice its size, and each
 * image from a computed pattern behind a fixed 52-byte header. The getters keep each result in a
 * function-local static, built on the first call and handed out unchanged afterwards.
 */
#include "common/ostrel/flash/display_text_images.h"

#include <array>
#include <cmath>

namespace ostrel::display_text_images {

namespace {

// Hex digits 0-F, 3 x 5 pixels each: five rows of three bits, the top row in the high bits.
constexpr uint16_t kHexDigits[16] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'001'001'001,
    0b111'101'111'101'111, 0b111'101'111'001'111, 0b010'101'111'101'101, 0b110'101'110'101'110,
    0b111'100'100'100'111, 0b110'101'101'101'110, 0b111'100'111'100'111, 0b111'100'111'100'100,
};

// Least significant byte first: 16 written at 4 puts 0x10, 0, 0, 0 into bytes 4 to 7; the vector
// must already be long enough.
void putU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct Rgba4 {
  uint8_t r, g, b, a;  // 0..15 each
};

Rgba4 iconPixel(int32_t index, int32_t x, int32_t y) {
  // d is the distance from the pixel's centre to the icon's centre (8, 8): pixel (0, 0) has dx =
  // dy = -7.5 and d about 10.6, outside every circle, so it is transparent.
  const float dx = static_cast<float>(x) + 0.5f - 8.0f;
  const float dy = static_cast<float>(y) + 0.5f - 8.0f;
  const float d = std::sqrt(dx * dx + dy * dy);
  switch (index) {
    case 0:
      return d <= 7.0f ? Rgba4{2, 13, 4, 15} : Rgba4{0, 0, 0, 0};
    case 1:
      return d <= 7.0f && d >= 4.5f ? Rgba4{15, 13, 2, 15} : Rgba4{0, 0, 0, 0};
    case 2: {
      // Two 3-pixel-wide diagonals over columns 2 to 13; (2, 2) and (2, 13) both lie on them.
      const bool on =
          (x >= 2 && x <= 13) && ((x - y >= -1 && x - y <= 1) || (x + y >= 14 && x + y <= 16));
      return on ? Rgba4{14, 2, 2, 15} : Rgba4{0, 0, 0, 0};
    }
    default: {
      // A triangle over a stem.
      const bool head = y >= 2 && y <= 8 && x >= 8 - (y - 1) && x <= 7 + (y - 1);
      const bool stem = y > 8 && y <= 13 && x >= 6 && x <= 9;
      return head || stem ? Rgba4{3, 6, 15, 15} : Rgba4{0, 0, 0, 0};
    }
  }
}

std::vector<uint8_t> makeIcon(int32_t index) {
  constexpr size_t kPixels = static_cast<size_t>(kIconSide) * kIconSide;
  std::vector<uint8_t> out(kIconHeaderBytes + kPixels * 2, 0);
  // Header: "ICON", width, height, bytes per pixel (little-endian); readers skip it.
  out[0] = 'I';
  out[1] = 'C';
  out[2] = 'O';
  out[3] = 'N';
  putU32(out, 4, kIconSide);
  putU32(out, 8, kIconSide);
  putU32(out, 12, 2);
  for (int32_t y = 0; y < kIconSide; ++y) {
    for (int32_t x = 0; x < kIconSide; ++x) {
      const Rgba4 p = iconPixel(index, x, y);
      const size_t at = kIconHeaderBytes + (static_cast<size_t>(y) * kIconSide + x) * 2;
      // Alpha is stored as 15 - a, so a transparent pixel becomes 0x00, 0xF0; decodeIcon undoes
      // the inversion.
      out[at] = static_cast<uint8_t>(p.r | (p.g << 4));
      out[at + 1] = static_cast<uint8_t>(p.b | ((15 - p.a) << 4));
    }
  }
  return out;
}

std::vector<uint8_t> makeGlyphSheet() {
  constexpr int32_t kCell = 16;
  std::vector<uint8_t> out(static_cast<size_t>(kGlyphSheetSide) * kGlyphSheetSide, 0);
  // Code 0x41 sits in the cell at (16, 64) and shows the digits 4 and 1.
  for (int32_t code = 0; code < 256; ++code) {
    const int32_t cellX = (code % 16) * kCell;
    const int32_t cellY = (code / 16) * kCell;
    // Two digits at twice their size: pixels (1..6, 3..12) and (9..14, 3..12) of the cell.
    for (int32_t digit = 0; digit < 2; ++digit) {
      const uint16_t bits = kHexDigits[digit == 0 ? code >> 4 : code & 15];
      for (int32_t row = 0; row < 5; ++row) {
        for (int32_t col = 0; col < 3; ++col) {
          // Bit (4 - row) * 3 + (2 - col): the top-left font pixel is bit 14 and the bottom-right
          // one is bit 0.
          if (((bits >> ((4 - row) * 3 + (2 - col))) & 1) == 0) continue;
          for (int32_t sy = 0; sy < 2; ++sy) {
            for (int32_t sx = 0; sx < 2; ++sx) {
              const int32_t px = cellX + 1 + digit * 8 + col * 2 + sx;
              const int32_t py = cellY + 3 + row * 2 + sy;
              // Each set font pixel becomes a 2 x 2 block of full coverage, which decodes to
              // opaque white; every other byte stays 0.
              out[static_cast<size_t>(py) * kGlyphSheetSide + static_cast<size_t>(px)] = 0xF0;
            }
          }
        }
      }
    }
  }
  return out;
}

std::vector<uint8_t> makeImage(int32_t index) {
  constexpr size_t kPixels = static_cast<size_t>(kImageSide) * kImageSide;
  std::vector<uint8_t> out(kImageHeaderBytes + kPixels * 2, 0);
  // The legacy header: its size, height, width, mipmap count, pixel type (RGB 5:6:5), data
  // length, bits per pixel, the red, green, blue and alpha masks, the tag and the surface count.
  const uint32_t header[13] = {kImageHeaderBytes,
                               kImageSide,
                               kImageSide,
                               0,
                               0x13,
                               kPixels * 2,
                               16,
                               0xF800,
                               0x07E0,
                               0x001F,
                               0,
                               0x21525650,
                               1};
  // The 13 words fill exactly the 52 header bytes; the first is the size decodeImage reads to find
  // the pixels.
  for (size_t i = 0; i < 13; ++i) putU32(out, i * 4, header[i]);
  for (int32_t y = 0; y < kImageSide; ++y) {
    for (int32_t x = 0; x < kImageSide; ++x) {
      uint32_t r, g, b;
      if (index == 0) {
        // x = 127 gives red 31 and x = 64 gives 64 * 31 / 127 = 15; green spans 0 to 63 the same
        // way down the image.
        r = static_cast<uint32_t>(x) * 31 / (kImageSide - 1);
        g = static_cast<uint32_t>(y) * 63 / (kImageSide - 1);
        b = 12;
      } else {
        // The squares alternate every 16 pixels in both directions, so (0, 0) is light and (16, 0)
        // is dark.
        const bool light = ((x / 16) + (y / 16)) % 2 == 0;
        r = light ? 26 : 6;
        g = light ? 52 : 12;
        b = light ? 26 : 8;
      }
      // A light pixel packs to 26 << 11 | 52 << 5 | 26 = 0xD69A and is stored as 0x9A, 0xD6.
      const uint32_t v = (r << 11) | (g << 5) | b;
      const size_t at = kImageHeaderBytes + (static_cast<size_t>(y) * kImageSide + x) * 2;
      out[at] = static_cast<uint8_t>(v & 0xFF);
      out[at + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return out;
}

}  // namespace

const std::vector<uint8_t>& icon(int32_t index) {
  static const std::array<std::vector<uint8_t>, kIconCount> icons = {makeIcon(0), makeIcon(1),
                                                                     makeIcon(2), makeIcon(3)};
  // The index is masked, not checked: 5 gives icon 1 and -1 gives icon 3.
  return icons[static_cast<size_t>(index & 3)];
}

const std::vector<uint8_t>& glyphSheet() {
  static const std::vector<uint8_t> sheet = makeGlyphSheet();
  return sheet;
}

const std::vector<uint8_t>& image(int32_t index) {
  static const std::array<std::vector<uint8_t>, kImageCount> images = {makeImage(0), makeImage(1)};
  return images[static_cast<size_t>(index & 1)];
}

}  // namespace ostrel::display_text_images
