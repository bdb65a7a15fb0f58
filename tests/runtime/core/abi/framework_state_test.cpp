// The frameworks' state belongs to its Emulator: two Emulators in one process never see each
// other's objects, caches, display links or UIKit fields.
#include "runtime/core/abi/framework_state.h"

#include <gtest/gtest.h>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/runtime/emulator.h"
#include "tests/support/synthetic_guest.h"

namespace {

using test_support::GuestMark;
using u32 = uint32_t;

TEST(FrameworkState, EachEmulatorHasItsOwnTree) {
  emu2::Emulator a{emu2::EmulatorConfig{}};
  emu2::Emulator b{emu2::EmulatorConfig{}};
  EXPECT_EQ(&emu2::StateOf(a), &emu2::StateOf(a));
  EXPECT_NE(&emu2::StateOf(a), &emu2::StateOf(b));

  emu2::UIKitStateOf(a).first_responder = 0x08000040;
  EXPECT_EQ(emu2::UIKitStateOf(b).first_responder, 0u);

  // The constant cache: b's heap is ahead of a's, so the same text gives different objects.
  ASSERT_NE(b.heap().Allocate(16), 0u);
  const u32 in_a = emu2::ConstantString(a, "about:blank");
  const u32 in_b = emu2::ConstantString(b, "about:blank");
  ASSERT_NE(in_a, 0u);
  ASSERT_NE(in_b, 0u);
  EXPECT_NE(in_a, in_b);
  EXPECT_EQ(emu2::ConstantString(a, "about:blank"), in_a);
  EXPECT_EQ(emu2::StringArgumentText(b.mem(), in_b), "about:blank");

  EXPECT_NE(&emu2::LockStateFor(a, 0x08000100), &emu2::LockStateFor(b, 0x08000100));
  EXPECT_NE(emu2::SharedThreadObject(a), 0u);
  EXPECT_EQ(emu2::ObjectModelStateOf(b).thread_object.load(), 0u);
}

guestkit::BuiltImage MakeImage() {
  guestkit::ImageBuilder b;
  b.AddClass("Driver", guestkit::ClassRef::Import("NSObject"))
      .InstanceMethod("tick:", &GuestMark<0x52>);
  return b.Build();
}

TEST(FrameworkState, ADisplayLinkFiresOnlyOnItsOwnEmulator) {
  test_support::Guest first;
  emu2::RegisterFoundationCoreHandlers(first.runtime());
  emu2::RegisterQuartzCoreHandlers(first.runtime());
  first.Boot(MakeImage());
  const u32 target = first.NewObject(first.Class("Driver"));
  const u32 link =
      armv7re::Lo(first.Send(first.Emulated("CADisplayLink"),
                             "displayLinkWithTarget:selector:", target, first.Sel("tick:")));
  ASSERT_NE(link, 0u);

  {
    // A second guest (the imports now work on it) knows no display link.
    test_support::Guest second;
    emu2::RegisterQuartzCoreHandlers(second.runtime());
    second.Boot(MakeImage());
    EXPECT_TRUE(emu2::DisplayLinks(second.emulator()).empty());
    EXPECT_EQ(emu2::PostDisplayLinkCalls(second.emulator()), 0u);
  }
  ASSERT_EQ(emu2::DisplayLinks(first.emulator()).size(), 1u);
  EXPECT_EQ(emu2::PostDisplayLinkCalls(first.emulator()), 1u);
}

}  // namespace
