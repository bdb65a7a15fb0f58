#include "common/ostrel/logic_math.h"

#include <array>

#include "common/ostrel/arith32.h"

namespace ostrel {

namespace {

// floor(16 * sqrt(i)) is floor(sqrt(256 * i)): an exact integer square root, computed at
// compile time without floating point.
constexpr std::array<int32_t, LogicMath::kSqrtTableSize> MakeSqrtTable() {
  std::array<int32_t, LogicMath::kSqrtTableSize> table{};
  for (int i = 0; i < LogicMath::kSqrtTableSize; ++i) {
    int32_t r = 0;
    while ((r + 1) * (r + 1) <= 256 * i) ++r;
    table[i] = r;
  }
  return table;
}

constexpr std::array<int32_t, LogicMath::kSqrtTableSize> kSqrtTable = MakeSqrtTable();

// round(atan(i / 128)) in degrees, i = 0..128. Kept as literals so that the values never
// depend on the host's math library.
constexpr int32_t kAtanTable[LogicMath::kAtanTableSize] = {
    0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  8,  9,  9,
    10, 10, 11, 11, 11, 12, 12, 13, 13, 14, 14, 14, 15, 15, 16, 16, 17, 17, 17, 18, 18, 19,
    19, 19, 20, 20, 21, 21, 21, 22, 22, 22, 23, 23, 24, 24, 24, 25, 25, 25, 26, 26, 27, 27,
    27, 28, 28, 28, 29, 29, 29, 30, 30, 30, 31, 31, 31, 32, 32, 32, 33, 33, 33, 34, 34, 34,
    35, 35, 35, 35, 36, 36, 36, 37, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39, 40, 40, 40, 40,
    41, 41, 41, 41, 42, 42, 42, 42, 43, 43, 43, 43, 44, 44, 44, 44, 45, 45, 45,
};

// One Newton step for the square root of x from the guess g (g > 0).
inline uint32_t NewtonStep(uint32_t x, uint32_t g) { return (x / g + g + 1) >> 1; }

}  // namespace

int32_t LogicMath::abs(int32_t v) { return v < 0 ? WrapNeg(v) : v; }

int32_t LogicMath::clamp(int32_t v, int32_t lo, int32_t hi) {
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return v;
}

int32_t LogicMath::sqrtTable(int index) { return kSqrtTable[index]; }
int32_t LogicMath::atanTable(int index) { return kAtanTable[index]; }

int32_t LogicMath::sqrt(int32_t value) {
  if (value < 0) return -1;
  const uint32_t x = static_cast<uint32_t>(value);
  if (x < 256) return kSqrtTable[x] >> 4;

  if (x < 65536) {
    uint32_t g;
    if (x < 1024)
      g = kSqrtTable[x >> 2] >> 3;
    else if (x < 4096)
      g = kSqrtTable[x >> 4] >> 2;
    else if (x < 16384)
      g = kSqrtTable[x >> 6] >> 1;
    else
      g = kSqrtTable[x >> 8];
    return static_cast<int32_t>((g + 1) * (g + 1) <= x ? g + 1 : g);
  }

  if (x < 16777216) {
    uint32_t g;
    if (x < 0x40000)
      g = static_cast<uint32_t>(kSqrtTable[x >> 10]) << 1;
    else if (x < 0x100000)
      g = static_cast<uint32_t>(kSqrtTable[x >> 12]) << 2;
    else if (x < 0x400000)
      g = static_cast<uint32_t>(kSqrtTable[x >> 14]) << 3;
    else
      g = static_cast<uint32_t>(kSqrtTable[x >> 16]) << 4;
    g = NewtonStep(x, g);
    // g stays below 4097 here, so g * g cannot overflow.
    return static_cast<int32_t>(g * g > x ? g - 1 : g);
  }

  if (x == 0x7FFFFFFF) return 65535;
  uint32_t g;
  if (x < 0x4000000)
    g = static_cast<uint32_t>(kSqrtTable[x >> 18]) << 5;
  else if (x < 0x10000000)
    g = static_cast<uint32_t>(kSqrtTable[x >> 20]) << 6;
  else if (x < 0x40000000)
    g = static_cast<uint32_t>(kSqrtTable[x >> 22]) << 7;
  else
    g = static_cast<uint32_t>(kSqrtTable[x >> 24]) << 8;
  g = NewtonStep(x, g);
  g = NewtonStep(x, g);
  // g is below 65536, so the square fits in 32 unsigned bits.
  return static_cast<int32_t>(g * g > x ? g - 1 : g);
}

int32_t LogicMath::getAngle(int32_t x, int32_t y) {
  // Magnitudes and the scaled quotients are taken in 64 bits, so components of any size give
  // the true direction; for components below 2^24 this equals the 32-bit computation.
  const int64_t ax = x < 0 ? -static_cast<int64_t>(x) : x;
  const int64_t ay = y < 0 ? -static_cast<int64_t>(y) : y;
  auto t = [](int64_t small, int64_t large) {
    return kAtanTable[static_cast<int>(small * 128 / large)];
  };

  if (x > 0 && y >= 0) return ay < ax ? t(ay, ax) : 90 - t(ax, ay);
  if (x <= 0 && y > 0) return ax < ay ? 90 + t(ax, ay) : 180 - t(ay, ax);
  if (x < 0 && y <= 0) return ay < ax ? 180 + t(ay, ax) : 270 - t(ax, ay);
  if (x >= 0 && y < 0) {
    if (ax < ay) return 270 + t(ax, ay);
    int32_t angle = 360 - t(ay, ax);
    return angle >= 360 ? angle - 360 : angle;
  }
  return 0;  // (0, 0)
}

}  // namespace ostrel
