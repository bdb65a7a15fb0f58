// The guest kit's message-send helper against typed host handlers: the words land where the
// guest's calling convention puts them, and the stack is given back.
#include "runtime/guestkit/send.h"

#include <gtest/gtest.h>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/uikit/uikit_types.h"
#include "tests/runtime/core/abi/objc/objc_test_support.h"

namespace {

using emu2::GuestRect;
using u32 = uint32_t;

struct Seen {
  u32 self, a;
  float b;
  uint64_t c;
  GuestRect r;
  int8_t d;
};
Seen g_seen;

// Eight argument words after the selector: two in registers, six on the stack.
uint64_t Many(u32 self, u32, u32 a, float b, uint64_t c, GuestRect r, int8_t d) {
  g_seen = Seen{self, a, b, c, r, d};
  return (uint64_t{0xFEEDu} << 32) | a;
}

GuestRect Inset(u32, u32, float by, u32 times) {
  return GuestRect{by, by * 2, 100 - by * static_cast<float>(times), 50};
}

float Half(u32, u32, float x) { return x / 2; }

TEST(GuestKitSend, ArgumentsFollowTheGuestCallingConvention) {
  objc_test::Guest g;
  g.runtime().RegisterHostMethod("Probe", false, "a:b:c:r:d:", emu2::HostMethod<&Many>);
  g.runtime().RegisterHostMethod("Probe", false, "inset:times:", emu2::HostMethod<&Inset>);
  g.runtime().RegisterHostMethod("Probe", true, "half:", emu2::HostMethod<&Half>);
  const u32 cls = g.Emulated("Probe");
  const u32 object = g.NewObject(cls);
  armv7re::CpuState& cpu = g.cpu();
  const u32 sp = cpu.r[13];

  const GuestRect rect{1.5f, 2.5f, 3.5f, 4.5f};
  const uint64_t r = guestkit::Send<uint64_t>(&cpu, object, "a:b:c:r:d:", 7u, 0.25f,
                                              uint64_t{0x1122334455667788}, rect, int8_t{-3});
  EXPECT_EQ(r, (uint64_t{0xFEED} << 32) | 7);
  EXPECT_EQ(g_seen.self, object);
  EXPECT_EQ(g_seen.a, 7u);
  EXPECT_EQ(g_seen.b, 0.25f);
  EXPECT_EQ(g_seen.c, 0x1122334455667788u);
  EXPECT_EQ(g_seen.r.x, 1.5f);
  EXPECT_EQ(g_seen.r.height, 4.5f);
  EXPECT_EQ(g_seen.d, -3);
  EXPECT_EQ(cpu.r[13], sp);

  // A structure result through the struct-returning send: its arguments start in r3.
  const GuestRect inset = guestkit::SendStret<GuestRect>(&cpu, object, "inset:times:", 4.0f, 3u);
  EXPECT_EQ(inset.x, 4.0f);
  EXPECT_EQ(inset.y, 8.0f);
  EXPECT_EQ(inset.width, 88.0f);
  EXPECT_EQ(inset.height, 50.0f);
  EXPECT_EQ(cpu.r[13], sp);

  // A class receiver given as a guest pointer, a float result.
  EXPECT_EQ(guestkit::Send<float>(&cpu, guestkit::GuestPtr<void>(cls), "half:", 5.0f), 2.5f);
  // Nobody answers: 0.
  EXPECT_EQ(guestkit::Send(&cpu, object, "nobodyAnswers"), 0u);
}

}  // namespace
