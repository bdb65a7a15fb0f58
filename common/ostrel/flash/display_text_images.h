// The pictures of the display-text resources, made here in the encodings they are stored in:
// four 16 x 16 icons (a 16-byte header, then two bytes a pixel: red and green nibbles, then blue
// and an inverted alpha nibble), a 256 x 256 glyph sheet (one byte a pixel, the coverage in the
// high nibble) and two 128 x 128 images in the legacy layout whose first 32-bit word is the
// header size (a 52-byte header, then RGB 5:6:5 pixels, both little-endian). Each is built on
// first use and kept for the life of the process.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel::display_text_images {

constexpr int32_t kIconCount = 4;
constexpr int32_t kIconSide = 16;
constexpr int32_t kIconHeaderBytes = 16;
constexpr int32_t kGlyphSheetSide = 256;
constexpr int32_t kImageCount = 2;
constexpr int32_t kImageSide = 128;
constexpr int32_t kImageHeaderBytes = 52;

// Icons: 0 a green disc, 1 a yellow ring, 2 a red cross, 3 a blue arrow pointing up.
const std::vector<uint8_t>& icon(int32_t index);
// Cell (code % 16, code / 16) of 16 x 16 pixels shows the character code in two hex digits.
const std::vector<uint8_t>& glyphSheet();
// Images: 0 a colour ramp (red across, green down), 1 a checkerboard of 16-pixel squares.
const std::vector<uint8_t>& image(int32_t index);

}  // namespace ostrel::display_text_images
