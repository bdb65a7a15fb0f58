// Integer maths of the deterministic simulation: min, max, clamp, absolute value, integer
// square root and the angle of a vector. Everything is 32-bit two's complement so that the
// client and the game server compute the same results.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicMath {
 public:
  static int32_t max(int32_t a, int32_t b) { return a > b ? a : b; }
  static int32_t min(int32_t a, int32_t b) { return a < b ? a : b; }
  // The most negative int is its own absolute value (two's complement wrap).
  static int32_t abs(int32_t v);
  // lo when v <= lo, else hi when v >= hi, else v (lo wins when lo > hi).
  static int32_t clamp(int32_t v, int32_t lo, int32_t hi);

  // floor(sqrt(x)) for 0 <= x < 0x7FFFFFFF; 65535 for 0x7FFFFFFF (the saturated squared
  // length of LogicVector2); -1 for negative x.
  static int32_t sqrt(int32_t x);

  // Direction of (x, y) in whole degrees 0-359 from the positive x axis towards the
  // positive y axis; 0 for (0, 0).
  static int32_t getAngle(int32_t x, int32_t y);

  // The lookup tables: entry i of the square-root table is floor(16 * sqrt(i)) (256 entries);
  // entry i of the arctangent table is round(atan(i / 128)) in degrees (129 entries).
  static constexpr int kSqrtTableSize = 256;
  static constexpr int kAtanTableSize = 129;
  static int32_t sqrtTable(int index);
  static int32_t atanTable(int index);
};

}  // namespace ostrel
