/*
 * Checks the integer arithmetic helpers. These are the wrapping 32-bit operations and saturating
 * float conversion, LogicMath's min, max, abs, clamp, lookup tables, square root and angles,
 * LogicVector2's overflow-guarded lengths, the LogicRandom sequence, and LogicEloMath's ratings.
 * Expected values come from formulas computed in double, from worked constants, or from exhaustive
 * loops. Each integer routine is therefore checked against a separate computation.
 */
#include "common/ostrel/logic_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/ostrel/arith32.h"
#include "common/ostrel/logic_elo_math.h"
#include "common/ostrel/logic_random.h"
#include "common/ostrel/logic_vector2.h"

namespace ostrel {
namespace {

TEST(Arith32Test, WrappingOperationsWrapModulo2To32) {
  EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(WrapSub(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(WrapMul(0x10000, 0x10000), 0);
  // 46341 squared is 2147488281, which is 4634 past INT32_MAX, so it wraps to 2147488281 - 2^32 =
  // -2147479015.
  EXPECT_EQ(WrapMul(46341, 46341), -2147479015);
  EXPECT_EQ(WrapNeg(INT32_MIN), INT32_MIN);
  EXPECT_EQ(WrapShl(-1, 31), INT32_MIN);
  EXPECT_EQ(UnsignedAbs(INT32_MIN), 0x80000000u);
  // INT32_MIN / -1 wraps back to INT32_MIN, division by zero gives 0, and -7 / 2 truncates toward
  // zero to -3.
  EXPECT_EQ(WrapDiv(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(WrapDiv(7, 0), 0);
  EXPECT_EQ(WrapDiv(-7, 2), -3);
}

// NaN of either sign gives 0, out-of-range values clamp to the nearest bound, and fractions
// truncate toward zero. The unsigned conversion takes every negative input to 0 and keeps values
// up to UINT32_MAX, such as 3e9.
TEST(Arith32Test, FloatConversionSaturatesLikeTheGuestCpu) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int32_t s32;
    uint32_t u32;
  } cases[] = {
      {0.0, 0, 0u},
      {1.9, 1, 1u},
      {-1.9, -1, 0u},
      {nan, 0, 0u},
      {-nan, 0, 0u},
      {inf, INT32_MAX, UINT32_MAX},
      {-inf, INT32_MIN, 0u},
      {3e9, INT32_MAX, 3000000000u},
      {5e9, INT32_MAX, UINT32_MAX},
      {-3e9, INT32_MIN, 0u},
      {2147483647.9, INT32_MAX, 2147483647u},
      {-2147483648.9, INT32_MIN, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToInt32Saturated(c.in), c.s32) << c.in;
    EXPECT_EQ(FloatToUint32Saturated(c.in), c.u32) << c.in;
  }
  EXPECT_EQ(FloatToInt32Saturated(static_cast<float>(-0.5f)), 0);
}

TEST(LogicMathTest, MinMaxAbsClamp) {
  EXPECT_EQ(LogicMath::max(-3, 2), 2);
  EXPECT_EQ(LogicMath::min(-3, 2), -3);
  EXPECT_EQ(LogicMath::abs(-7), 7);
  // INT32_MIN has no positive int32 counterpart, so abs returns it unchanged.
  EXPECT_EQ(LogicMath::abs(INT32_MIN), INT32_MIN);
  struct Case {
    int32_t v, lo, hi, want;
  } cases[] = {
      {5, 0, 10, 5},   {-1, 0, 10, 0},  {0, 0, 10, 0},
      {10, 0, 10, 10}, {11, 0, 10, 10}, {5, 8, 2, 8},  // lo wins when lo > hi
      {1, 8, 2, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LogicMath::clamp(c.v, c.lo, c.hi), c.want) << c.v << " " << c.lo << " " << c.hi;
}

TEST(LogicMathTest, TablesMatchTheirFormulas) {
  // sqrtTable(i) is floor(16 * sqrt(i)), and atanTable(i) is atan(i / 128) rounded to whole
  // degrees, so index 128 (ratio 1) gives 45. expectedScore(d) is floor(10000 / (1 + 10^(d /
  // 400))).
  for (int i = 0; i < LogicMath::kSqrtTableSize; ++i)
    EXPECT_EQ(LogicMath::sqrtTable(i), FloatToInt32Saturated(std::floor(16.0 * std::sqrt(i)))) << i;
  for (int i = 0; i < LogicMath::kAtanTableSize; ++i) {
    const double degrees = std::atan(i / 128.0) * 180.0 / M_PI;
    EXPECT_EQ(LogicMath::atanTable(i), FloatToInt32Saturated(std::round(degrees))) << i;
  }
  EXPECT_EQ(LogicMath::atanTable(0), 0);
  EXPECT_EQ(LogicMath::atanTable(128), 45);
  for (int d = -1000; d <= 1000; ++d) {
    const double expected = 10000.0 / (1.0 + std::pow(10.0, d / 400.0));
    EXPECT_EQ(LogicEloMath::expectedScore(d), FloatToInt32Saturated(std::floor(expected))) << d;
  }
  // With d = -1000 the formula gives about 9968.5, floored to 9968. With d = 1000 it gives about
  // 31.5, floored to 31. With d = 0 it gives exactly 5000.
  EXPECT_EQ(LogicEloMath::expectedScore(-1000), 9968);
  EXPECT_EQ(LogicEloMath::expectedScore(0), 5000);
  EXPECT_EQ(LogicEloMath::expectedScore(1000), 31);
}

TEST(LogicMathTest, SqrtKnownValues) {
  struct Case {
    int32_t x, want;
  } cases[] = {
      {0, 0},
      {1, 1},
      {15, 3},
      {16, 4},
      {255, 15},
      {256, 16},
      {1023, 31},
      {65535, 255},
      {65536, 256},
      {16777215, 4095},
      {16777216, 4096},
      {0x3FFFFFFF, 32767},
      {0x7FFFFFFE, 46340},
      {0x7FFFFFFF, 65535},
      {-5, -1},
      {INT32_MIN, -1},
  };
  // Negative inputs return -1. 0x7FFFFFFE gives its floor root 46340, but 0x7FFFFFFF returns
  // 65535, the same value LogicVector2 reports for a saturated length.
  for (const Case& c : cases) EXPECT_EQ(LogicMath::sqrt(c.x), c.want) << c.x;
}

TEST(LogicMathTest, SqrtIsFloorOfRootBelow2To24AndAroundEverySquare) {
  int32_t root = 0;
  for (int32_t x = 0; x < (1 << 24); ++x) {
    while ((root + 1) * (root + 1) <= x) ++root;
    ASSERT_EQ(LogicMath::sqrt(x), root) << x;
  }
  // Every perfect square up to 46340^2 and its neighbours, across all table ranges.
  for (int64_t k = 1; k <= 46340; ++k) {
    const int64_t sq = k * k;
    ASSERT_EQ(LogicMath::sqrt(static_cast<int32_t>(sq - 1)), k - 1) << sq - 1;
    ASSERT_EQ(LogicMath::sqrt(static_cast<int32_t>(sq)), k) << sq;
    // For k = 46340 the next square minus one passes INT32_MAX, so that neighbour is skipped.
    const int64_t below_next = (k + 1) * (k + 1) - 1;
    if (below_next < INT32_MAX) {
      ASSERT_EQ(LogicMath::sqrt(static_cast<int32_t>(below_next)), k) << below_next;
    }
  }
}

TEST(LogicMathTest, GetAngle) {
  struct Case {
    int32_t x, y, want;
  } cases[] = {
      {0, 0, 0},           {1, 0, 0},           {0, 1, 90},
      {-1, 0, 180},        {0, -1, 270},        {1, 1, 45},
      {-1, 1, 135},        {-1, -1, 225},       {1, -1, 315},
      {100, -1, 0},        {100, 1, 0},         {1, 100, 90},
      {-100, 1, 180},      {-1, -100, 270},     {3, 4, 53},
      {4, 3, 37},          {-4, 3, 143},        {-3, -4, 233},
      {3, -4, 307},        {1000, -10, 0},      {INT32_MAX, INT32_MAX, 45},
      {INT32_MIN, 0, 180}, {0, INT32_MIN, 270},
  };
  for (const Case& c : cases) {
    // Angles are whole degrees counter-clockwise from the positive x axis, and (0, 0) gives 0. For
    // example, (3, 4) gives 53, since atan(4 / 3) is about 53.13 degrees. Extreme int32 inputs
    // must still land in 0-359.
    const int32_t angle = LogicMath::getAngle(c.x, c.y);
    EXPECT_EQ(angle, c.want) << c.x << "," << c.y;
    EXPECT_GE(angle, 0);
    EXPECT_LT(angle, 360);
  }
}

TEST(LogicMathTest, GetAngleFollowsTheTrueDirectionAllAround) {
  // Every result stays within a degree of the real direction, and is always in 0-359.
  for (int a = 0; a < 3600; ++a) {
    // Points lie on a circle of radius 10000, one every tenth of a degree.
    const double rad = a / 10.0 * M_PI / 180.0;
    const int32_t x = FloatToInt32Saturated(std::round(10000.0 * std::cos(rad)));
    const int32_t y = FloatToInt32Saturated(std::round(10000.0 * std::sin(rad)));
    const int32_t angle = LogicMath::getAngle(x, y);
    ASSERT_GE(angle, 0);
    ASSERT_LT(angle, 360);
    double diff = std::fabs(angle - a / 10.0);
    // Takes the shorter way round the circle, so a result of 0 against 359.9 counts as 0.1 degrees
    // off.
    if (diff > 180) diff = 360 - diff;
    ASSERT_LE(diff, 1.0) << a / 10.0;
  }
}

TEST(LogicVector2Test, GuardedLengths) {
  struct Case {
    int32_t x, y, squared, length;
  } cases[] = {
      {3, 4, 25, 5},
      {0, 0, 0, 0},
      {-46340, 0, 2147395600, 46340},
      {46341, 0, 0x7FFFFFFF, 65535},
      {0, -46341, 0x7FFFFFFF, 65535},
      {INT32_MIN, 0, 0x7FFFFFFF, 65535},
      {40000, 40000, 0x7FFFFFFF, 65535},  // each square fits, the sum does not
      {32767, 32767, 2147352578, 46339},
  };
  // A squared length that would not fit in int32 is reported as 0x7FFFFFFF, with length 65535.
  // 46340^2 = 2147395600 still fits, but 46341^2 does not. Two 32767 components sum to 2147352578,
  // which fits, giving length 46339.
  for (const Case& c : cases) {
    LogicVector2 v(c.x, c.y);
    EXPECT_EQ(v.getLengthSquared(), c.squared) << c.x << "," << c.y;
    EXPECT_EQ(v.getLength(), c.length) << c.x << "," << c.y;
  }
}

TEST(LogicVector2Test, DistancesUseTheSameGuard) {
  LogicVector2 a(10, 20);
  LogicVector2 b(13, 24);
  // (10, 20) to (13, 24) is a 3-4-5 triangle. A separation of 60000 passes the guard and gives
  // 65535.
  EXPECT_EQ(a.getDistanceSquared(b), 25);
  EXPECT_EQ(a.getDistance(b), 5);
  EXPECT_EQ(a.getDistanceSquaredTo(7, 16), 25);
  EXPECT_EQ(a.getDistanceSquaredTo(10 + 46341, 20), 0x7FFFFFFF);
  EXPECT_EQ(LogicVector2(-30000, 0).getDistance(LogicVector2(30000, 0)), 65535);
}

TEST(LogicVector2Test, EqualsAndNormalize) {
  LogicVector2 v(3, 4);
  LogicVector2 same(3, 4);
  LogicVector2 other(4, 3);
  EXPECT_TRUE(v.equals(&same));
  EXPECT_FALSE(v.equals(&other));
  EXPECT_FALSE(v.equals(nullptr));

  // normalize(n) scales to length n with integer division. (3, 4) has length 5, so normalize(10)
  // gives (30 / 5, 40 / 5) = (6, 8). The zero vector is left at zero.
  v.normalize(10);
  EXPECT_EQ(v.getX(), 6);
  EXPECT_EQ(v.getY(), 8);

  LogicVector2 neg(-3, 4);
  neg.normalize(7);  // -21 / 5 truncates towards zero
  EXPECT_EQ(neg.getX(), -4);
  EXPECT_EQ(neg.getY(), 5);

  LogicVector2 zero;
  zero.normalize(100);
  EXPECT_EQ(zero.getX(), 0);
  EXPECT_EQ(zero.getY(), 0);
}

TEST(LogicRandomTest, SequenceFromKnownSeeds) {
  // Seeds and results of successive rand(1000) calls, from an independent model of the
  // xorshift steps (<< 13, arithmetic >> 17, << 5).
  struct Step {
    int32_t seed, value;
  };
  const Step from_zero[] = {{253983, 983},     {-66585089, 89},   {1958451267, 267},
                            {-238253862, 862}, {2049502865, 865}, {-1733996308, 308}};
  const Step from_12345[] = {{-958040966, 966}, {1697253807, 807}, {-1478455392, 392},
                             {1954660842, 842}, {-618114764, 764}, {-254406701, 701}};
  struct Run {
    int32_t start;
    const Step* steps;
  } runs[] = {{0, from_zero}, {12345, from_12345}};
  for (const Run& run : runs) {
    LogicRandom random(run.start);
    for (int i = 0; i < 6; ++i) {
      // In these runs each value is the new seed's magnitude modulo 1000. For example, 253983
      // gives 983 and -66585089 gives 89.
      EXPECT_EQ(random.rand(1000), run.steps[i].value) << run.start << " step " << i;
      EXPECT_EQ(random.getIteratedRandomSeed(), run.steps[i].seed) << run.start << " step " << i;
    }
  }
}

TEST(LogicRandomTest, SeedZeroStepsFromMinusOneAndNonPositiveMaxDoesNotStep) {
  LogicRandom random;
  // A max of 0 or below returns 0 and leaves the seed at 0.
  EXPECT_EQ(random.rand(0), 0);
  EXPECT_EQ(random.rand(-5), 0);
  EXPECT_EQ(random.getIteratedRandomSeed(), 0);
  EXPECT_EQ(random.rand(10), 3);
  EXPECT_EQ(random.getIteratedRandomSeed(), 253983);

  random.setIteratedRandomSeed(-1);
  EXPECT_EQ(random.rand(10), 3);  // seed 0 and seed -1 give the same step
  EXPECT_EQ(random.getIteratedRandomSeed(), 253983);
}

TEST(LogicRandomTest, ResultsStayInRange) {
  LogicRandom random(987654321);
  // Every result stays in [0, max), from max 1 up to INT32_MAX.
  const int32_t maxima[] = {1, 2, 7, 100, INT32_MAX};
  for (int32_t max : maxima) {
    for (int i = 0; i < 1000; ++i) {
      const int32_t v = random.rand(max);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, max);
    }
  }
}

TEST(LogicEloMathTest, CalculateNewRating) {
  struct Case {
    bool won;
    int32_t rating, opponent, k, want;
  } cases[] = {
      {true, 1000, 1000, 32, 1016},
      {false, 1000, 1000, 32, 984},
      {true, 1000, 6000, 32, 1000 + 32 * (10000 - 31) / 10000},  // difference limited to 1000
      {false, 6000, 1000, 32, 6000 + 32 * (0 - 9968) / 10000},   // and to -1000
      {true, 1000, 2000, 32, 1031},
      {false, 1000, 0, 32, 1000 + 32 * (0 - 9968) / 10000},  // -31.9 truncates to -31
      {true, 1200, 1000, 40, 1200 + 40 * (10000 - 7597) / 10000},
  };
  // The new rating is rating + k * (score - expected) / 10000, truncated toward zero. score is
  // 10000 for a win and 0 for a loss, and expected is expectedScore(opponent - rating) with the
  // difference limited to +-1000. For example, 1200 against 1000 with k 40 uses
  // expectedScore(-200) = 7597.
  for (const Case& c : cases)
    EXPECT_EQ(LogicEloMath::calculateNewRating(c.won, c.rating, c.opponent, c.k), c.want)
        << c.won << " " << c.rating << " " << c.opponent;
  EXPECT_EQ(LogicEloMath::expectedScore(-200), 7597);
  // A difference that overflows 32 bits wraps (to -1 here) before it is limited.
  EXPECT_EQ(LogicEloMath::calculateNewRating(true, INT32_MIN, INT32_MAX, 32),
            WrapAdd(INT32_MIN, 32 * (10000 - LogicEloMath::expectedScore(-1)) / 10000));
}

}  // namespace
}  // namespace ostrel
