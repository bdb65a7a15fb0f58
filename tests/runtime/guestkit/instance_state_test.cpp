#include "runtime/guestkit/instance_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/synthetic_guest.h"

namespace {

// Records its own destruction, so the test sees when the runtime lets it go.
struct Counted {
  std::shared_ptr<std::vector<std::string>> log;
  std::string name;
  ~Counted() {
    if (log) log->push_back(name);
  }
};

struct Other {
  int value = 0;
};

// Each guest instance has its own host state per type, made once, kept until released; the
// state belongs to the Emulator and goes with it.
TEST(GuestKitInstanceState, KeptPerInstanceAndTypeUntilReleased) {
  auto log = std::make_shared<std::vector<std::string>>();
  {
    test_support::Guest g;
    Counted& a = guestkit::InstanceState<Counted>(0x1000);
    a.log = log;
    a.name = "a";
    EXPECT_EQ(&guestkit::InstanceState<Counted>(0x1000), &a) << "made once";
    Counted& b = guestkit::InstanceState<Counted>(0x2000);
    EXPECT_NE(&b, &a);
    b.log = log;
    b.name = "b";
    guestkit::InstanceState<Other>(0x1000).value = 7;
    EXPECT_EQ(guestkit::InstanceState<Other>(0x1000).value, 7) << "one object per type";

    guestkit::ReleaseInstanceState(0x1000);
    EXPECT_EQ(*log, (std::vector<std::string>{"a"}));
    EXPECT_EQ(guestkit::InstanceState<Counted>(0x1000).name, "") << "made again after release";
    EXPECT_EQ(guestkit::InstanceState<Other>(0x1000).value, 0);
  }
  // What was not released goes with its Emulator; another runtime starts without it.
  EXPECT_EQ(*log, (std::vector<std::string>{"a", "b"}));
  test_support::Guest second;
  EXPECT_EQ(guestkit::InstanceState<Counted>(0x2000).name, "");
}

}  // namespace
