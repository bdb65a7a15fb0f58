// ColorTransform: a per-channel colour multiply and add held in bytes (255 = 1.0), and the
// flags that say which parts are not neutral (1 colour multiply, 2 alpha multiply, 4 colour
// add). The flags are the low bits of the render flags that select a shader; only
// concatenate computes them, the setters leave them alone.
#pragma once

#include <cstdint>

namespace ostrel {

class ColorTransform {
 public:
  static constexpr uint32_t kColorMultiply = 1;
  static constexpr uint32_t kAlphaMultiply = 2;
  static constexpr uint32_t kColorAdd = 4;

  void reset() { *this = ColorTransform(); }

  // out = this combined with b: adds summed and saturated at 255, multipliers multiplied
  // (x*y/255, truncated). out may be this or b.
  void concatenate(const ColorTransform& b, ColorTransform& out) const;

  // Each multiplier = the low 8 bits of (int)(value * 255); values are meant to lie in 0..1.
  void setMultiplyColor(float red, float green, float blue);
  // mulAlpha = (int)(min(1, alpha) * 255), 0 for negative alpha.
  void setAlpha(float alpha);

  uint8_t addRed = 0;
  uint8_t addBlue = 0;
  uint8_t addGreen = 0;
  uint8_t mulAlpha = 255;
  uint8_t mulRed = 255;
  uint8_t mulGreen = 255;
  uint8_t mulBlue = 255;
  uint32_t flags = 0;
};

// The low 8 bits of the float truncated toward zero, through the saturating conversion (NaN
// gives 0): how alpha, colour and multiplier floats become bytes.
uint8_t floatToByteBits(float value);

}  // namespace ostrel
