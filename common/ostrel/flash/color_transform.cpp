/*
 * Combines colour transforms byte by byte and turns float settings into byte multipliers;
 * concatenate is where the flags are recomputed from the combined result.
 */
#include "common/ostrel/flash/color_transform.h"

#include "common/ostrel/arith32.h"

namespace ostrel {

uint8_t floatToByteBits(float value) {
  // The saturating conversion truncates and only the low byte is kept: 1.5 * 255 = 382.5 becomes
  // 382 and then 126.
  return static_cast<uint8_t>(static_cast<uint32_t>(FloatToInt32Saturated(value)) & 0xFFu);
}

void ColorTransform::concatenate(const ColorTransform& b, ColorTransform& out) const {
  const int32_t red = addRed + b.addRed;
  const int32_t green = addGreen + b.addGreen;
  const int32_t blue = addBlue + b.addBlue;
  uint32_t f = 0;
  if (red != 0 || green != 0 || blue != 0) f = kColorAdd;
  out.addRed = static_cast<uint8_t>(red > 255 ? 255 : red);
  out.addGreen = static_cast<uint8_t>(green > 255 ? 255 : green);
  out.addBlue = static_cast<uint8_t>(blue > 255 ? 255 : blue);
  // Example: 128 * 128 / 255 = 16384 / 255, truncated to 64; 255 with 255 stays 255, so neutral
  // multipliers remain neutral.
  out.mulAlpha = static_cast<uint8_t>(mulAlpha * b.mulAlpha / 255);
  out.mulRed = static_cast<uint8_t>(mulRed * b.mulRed / 255);
  out.mulGreen = static_cast<uint8_t>(mulGreen * b.mulGreen / 255);
  out.mulBlue = static_cast<uint8_t>(mulBlue * b.mulBlue / 255);
  // Only when all four multipliers are 255 is the sum 1020, so the neutral case skips both flag
  // checks.
  if (out.mulAlpha + out.mulRed + out.mulGreen + out.mulBlue != 4 * 255) {
    if (out.mulAlpha != 255) f |= kAlphaMultiply;
    if (out.mulRed != 255 || out.mulGreen != 255 || out.mulBlue != 255) f |= kColorMultiply;
  }
  out.flags = f;
}

void ColorTransform::setMultiplyColor(float red, float green, float blue) {
  mulRed = floatToByteBits(red * 255.0f);
  mulGreen = floatToByteBits(green * 255.0f);
  mulBlue = floatToByteBits(blue * 255.0f);
}

void ColorTransform::setAlpha(float alpha) {
  const float v = alpha < 1.0f ? alpha : 1.0f;
  mulAlpha = v < 0.0f ? 0 : floatToByteBits(v * 255.0f);
}

}  // namespace ostrel
