/*
 * Pins SaturatingFloatToInt's results around the edges of the 32-bit ranges. Two results are
 * checked at compile time, then a table runs every value through both int32_t and uint32_t. Two
 * narrower targets are checked with float input.
 */
#include "runtime/core/memory/float_to_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using emu2::SaturatingFloatToInt;

// The guest CPU's conversion: towards zero, saturating, NaN to 0; compile-time usable.
static_assert(SaturatingFloatToInt<int32_t>(-1.9) == -1);
// A negative value clamps to 0 for an unsigned target instead of wrapping.
static_assert(SaturatingFloatToInt<uint32_t>(-1.0) == 0u);

TEST(SaturatingFloatToInt, TruncatesSaturatesAndTurnsNaNIntoZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double v;
    int32_t as_int;
    uint32_t as_uint;
  };
  // 2147483647.5 truncates to INT32_MAX, while 2147483648.0 overflows int32_t but fits uint32_t.
  // 4294967295.9 truncates to UINT32_MAX, and every negative value gives 0 as unsigned.
  const Case cases[] = {
      {0.0, 0, 0u},
      {1.99, 1, 1u},
      {-1.99, -1, 0u},
      {2147483647.5, INT32_MAX, 2147483647u},
      {2147483648.0, INT32_MAX, 2147483648u},
      {-2147483648.0, INT32_MIN, 0u},
      {-2147483649.0, INT32_MIN, 0u},
      {4294967295.9, INT32_MAX, UINT32_MAX},
      {1e20, INT32_MAX, UINT32_MAX},
      {inf, INT32_MAX, UINT32_MAX},
      {-inf, INT32_MIN, 0u},
      {nan, 0, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaturatingFloatToInt<int32_t>(c.v), c.as_int) << c.v;
    EXPECT_EQ(SaturatingFloatToInt<uint32_t>(c.v), c.as_uint) << c.v;
  }
  // 40000 is above int16_t's range, so it clamps to 32767.
  EXPECT_EQ(SaturatingFloatToInt<int16_t>(40000.0f), INT16_MAX);
  EXPECT_EQ(SaturatingFloatToInt<uint8_t>(std::nanf("")), 0);
}

}  // namespace
