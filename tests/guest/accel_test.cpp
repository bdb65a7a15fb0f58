// The accelerometer filter and its orientation matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "guest/engine/accel.h"
#include "tests/guest/view_guest.h"

namespace guest::engine {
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
    for (int i = 0; i < 400; ++i) filter.accelerate(c.x, c.y, c.z);
    float m[16];
    for (float& v : m) v = 7;
    filter.getMatrix(m);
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
  filter.accelerate(1, 2, -10);
  double v[3];
  filter.getVector(v);
  EXPECT_DOUBLE_EQ(v[0], 0.1);
  EXPECT_DOUBLE_EQ(v[1], 0.2);
  EXPECT_DOUBLE_EQ(v[2], -1.0);
}

// The guest class: readings sent by the accelerometer's delegate message are filtered into its
// ivar, and the vector and the matrix are written to guest memory.
struct SetupCall {
  double interval;
  uint32_t delegate;
};
std::vector<SetupCall> g_setup;
uint32_t g_shared = 0;
uint32_t SharedAccelerometer(uint32_t, uint32_t) { return g_shared; }
uint32_t SetUpdateInterval(uint32_t self, uint32_t, double interval) {
  g_setup.push_back({interval, self});
  return 0;
}
uint32_t SetDelegate(uint32_t, uint32_t, uint32_t delegate) {
  g_setup.push_back({0, delegate});
  return 0;
}

TEST(AccelGuestClass, FiltersReadingsAndWritesVectorAndMatrix) {
  test::ViewGuest v;
  guestkit::CpuState* cpu = v.cpu();
  const uint32_t accel = v.New(kAccel);
  const uint32_t reading = v.New("TestAcceleration");
  uint8_t* mem = v.g().mem();
  auto read = [&](double x, double y, double z) {
    emu2::StoreGuest<double>(mem, reading + 8, x);
    emu2::StoreGuest<double>(mem, reading + 16, y);
    emu2::StoreGuest<double>(mem, reading + 24, z);
    guestkit::Send<void>(cpu, accel, "accelerometer:didAccelerate:", 0u, reading);
  };
  const uint32_t out = v.emulator().heap().Allocate(64);

  read(0, 0, -10);  // filtered: (0, 0, -1)
  guestkit::Send<void>(cpu, accel, "GetAccelerometerVector:", out);
  EXPECT_DOUBLE_EQ(emu2::LoadGuest<double>(mem, out), 0.0);
  EXPECT_DOUBLE_EQ(emu2::LoadGuest<double>(mem, out + 16), -1.0);
  for (uint32_t i = 0; i < 16; ++i) emu2::StoreGuest<float>(mem, out + 4 * i, 7.0f);
  guestkit::Send<void>(cpu, accel, "GetAccelerometerMatrix:", out);
  const float expected[16] = {0, 0, -1, 7, 0, 1, 0, 7, 1, 0, 0, 7, 7, 7, 7, 1};
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_NEAR(emu2::LoadGuest<float>(mem, out + 4 * i), expected[i], 1e-6) << i;

  // Upright: the filtered z is 0, and the matrix is built without dividing by it.
  const uint32_t upright = v.New(kAccel);
  emu2::StoreGuest<double>(mem, reading + 8, 0);
  emu2::StoreGuest<double>(mem, reading + 16, -10);
  emu2::StoreGuest<double>(mem, reading + 24, 0);
  guestkit::Send<void>(cpu, upright, "accelerometer:didAccelerate:", 0u, reading);
  guestkit::Send<void>(cpu, upright, "GetAccelerometerVector:", out);
  EXPECT_DOUBLE_EQ(emu2::LoadGuest<double>(mem, out + 8), -1.0);
  EXPECT_EQ(emu2::LoadGuest<double>(mem, out + 16), 0.0);
  guestkit::Send<void>(cpu, upright, "GetAccelerometerMatrix:", out);
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_TRUE(std::isfinite(emu2::LoadGuest<float>(mem, out + 4 * i)));

  // Set-up asks the shared accelerometer for updates every 1 / frequency seconds. The runtime
  // has no accelerometer: with the test's handlers the calls are seen, without them nothing
  // happens.
  guestkit::Send<void>(cpu, accel, "SetupAccelerometer:", 30.0f);
  EXPECT_TRUE(g_setup.empty());
  constexpr emu2::HostMethodRow kAccelerometer[] = {
      {"UIAccelerometer", emu2::MethodSide::kClass, "sharedAccelerometer",
       emu2::HostMethod<&SharedAccelerometer>},
      {"UIAccelerometer", emu2::MethodSide::kInstance,
       "setUpdateInterval:", emu2::HostMethod<&SetUpdateInterval>},
      {"UIAccelerometer", emu2::MethodSide::kInstance,
       "setDelegate:", emu2::HostMethod<&SetDelegate>},
  };
  v.Handle(kAccelerometer);
  g_shared = v.g().NewObject(v.g().Emulated("UIAccelerometer"));
  guestkit::Send<void>(cpu, accel, "SetupAccelerometer:", 30.0f);
  ASSERT_EQ(g_setup.size(), 2u);
  EXPECT_DOUBLE_EQ(g_setup[0].interval, 1.0 / 30.0);
  EXPECT_EQ(g_setup[0].delegate, g_shared);  // the receiver
  EXPECT_EQ(g_setup[1].delegate, accel);
}

}  // namespace
}  // namespace guest::engine
