// The device checks as guest code: the device kind and its first-generation pad, the numeric
// system-version comparison, and the `machine` category's bounded read.
#include "guest/device/device_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/guest/view_guest.h"

namespace guest::device {
namespace {

using guest::engine::test::ViewGuest;
using guestkit::Send;
using u32 = uint32_t;

std::string MachineOf(ViewGuest& v) {
  const u32 machine =
      Send(v.cpu(), Send(v.cpu(), v.g().Emulated("UIDevice"), "currentDevice"), "machine");
  return guestkit::ReadCString(v.g().mem(),
                               guestkit::GuestPtr<const char>(Send(v.cpu(), machine, "UTF8String")));
}

TEST(DeviceChecksTest, DeviceKindIsAskedOncePerRuntime) {
  struct Case {
    bool pad;
    const char* machine;
    bool is_pad, first_pad;
  };
  const Case cases[] = {
      {false, "", false, false},
      {true, "iPad1,1", true, true},
      {true, "iPad2,1", true, false},
      {true, "iPad1,10", true, false},  // exactly "iPad1,1" only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    ViewGuest v([&](test_support::FakeUIKitHost& h) {
      h.pad = c.pad;
      h.machine = c.machine;
    });
    EXPECT_EQ(isIPad(v.cpu()), c.is_pad);
    EXPECT_EQ(isIPad1stGen(v.cpu()), c.first_pad);
    EXPECT_EQ(MachineOf(v), *c.machine ? c.machine : (c.pad ? "iPad1,1" : "iPhone5,1"));
    // The first answer stays: the host changing its mind is not seen by this runtime.
    v.host().pad = !c.pad;
    EXPECT_EQ(isIPad(v.cpu()), c.is_pad);
  }
}

TEST(DeviceChecksTest, SystemVersionsCompareNumerically) {
  struct Case {
    const char* system;
    const char* wanted;
    bool at_least;
  };
  const Case cases[] = {
      {"4.2", "4.2", true},  {"4.10", "4.2", true}, {"8.0", "4.2", true},
      {"4.1", "4.2", false}, {"3.2", "4.0", false}, {"10.1", "4.0", true},
      {"8.0", "8.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.system) + " >= " + c.wanted);
    ViewGuest v([&](test_support::FakeUIKitHost& h) { h.system_version = c.system; });
    EXPECT_EQ(isOSVersionAtLeast(v.cpu(), c.wanted), c.at_least);
  }
  // The version check asks every time; the 4.0 check keeps its first answer.
  ViewGuest v([](test_support::FakeUIKitHost& h) { h.system_version = "3.0"; });
  EXPECT_FALSE(isOS4OrLater(v.cpu()));
  EXPECT_TRUE(hasPasteboard(v.cpu()));
}

// A machine name longer than the category's buffer reads as the empty text, never as a cut
// or unfilled buffer.
TEST(DeviceChecksTest, TheMachineNameIsReadBounded) {
  for (const size_t length : {size_t{9}, size_t{511}, size_t{512}, size_t{2000}}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'x');
    ViewGuest v([&](test_support::FakeUIKitHost& h) { h.machine = name; });
    EXPECT_EQ(MachineOf(v), length < 512 ? name : "");
  }
}

}  // namespace
}  // namespace guest::device
