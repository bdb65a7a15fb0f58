// The accelerometer filter and its orientation matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "src/ios/engine/accel.h"

namespace guest_engine {
namespace {

TEST(AccelFilter, FiltersAndBuildsAnOrthonormalMatrix) {
  struct Case {
    double x, y, z;
    float column0[3], column1[3], column2[3];
  };
  const Case cases[] = {
      {0, 0, -1, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},   // lying flat
      {0, 0, 0, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},    // no reading yet: counts as flat
      {0, -1, 0, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},  // upright: z is 0, no division by it
      {1, 0, 0, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    AccelFilter filter;
    // Four hundred equal readings let the filter settle on the constant input, so the matrix
    // reflects that reading and not the filter's starting state.
    for (int i = 0; i < 400; ++i) filter.accelerate(c.x, c.y, c.z);
    float m[16];
    // Every entry starts at 7, so the test can tell which entries getMatrix writes: entries 3, 7,
    // 11, 12, 13 and 14 must still be 7, and entry 15 must be 1.
    for (float& v : m) v = 7;
    filter.getMatrix(m);
    // The three columns sit at offsets 0, 4 and 8 of the 4 x 4 array.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m[i], c.column0[i], 1e-4) << c.x << c.y << c.z;
      EXPECT_NEAR(m[4 + i], c.column1[i], 1e-4) << c.x << c.y << c.z;
      EXPECT_NEAR(m[8 + i], c.column2[i], 1e-4) << c.x << c.y << c.z;
    }
    for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m[i], 7);
    EXPECT_EQ(m[15], 1);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
  }
  AccelFilter filter;
  // A single reading from a fresh filter keeps a tenth of it: 1, 2, -10 become 0.1, 0.2, -1.
  filter.accelerate(1, 2, -10);
  double v[3];
  filter.getVector(v);
  EXPECT_DOUBLE_EQ(v[0], 0.1);
  EXPECT_DOUBLE_EQ(v[1], 0.2);
  EXPECT_DOUBLE_EQ(v[2], -1.0);
}

}  // namespace
}  // namespace guest_engine
