// UIColor's one placeholder colour, reached by message sends on a synthetic guest.
#include <gtest/gtest.h>

#include "tests/runtime/core/abi/uikit/ui_view_test_support.h"

namespace view_test {
namespace {

using UIColorHandlers = ViewFixture;

// The ten class selectors the test expects to answer one shared object, whichever is sent first.
constexpr const char* kNamedColours[] = {
    "whiteColor", "blackColor", "clearColor",  "redColor",       "greenColor",
    "blueColor",  "grayColor",  "yellowColor", "lightGrayColor", "darkGrayColor"};

// Before any send the placeholder is 0. The first redColor send makes it: its first word is the
// UIColor class and its heap record holds at least 64 bytes. After that, every named selector,
// redColor included, answers that same address.
TEST_F(UIColorHandlers, EveryNamedColourIsTheOneObjectMadeByTheFirstCall) {
  EXPECT_EQ(emu2::PlaceholderColour(g_.emulator()), 0u);
  const u32 colour = Send(Emulated("UIColor"), "redColor");
  ASSERT_NE(colour, 0u);
  EXPECT_EQ(Word(colour), Emulated("UIColor"));
  EXPECT_GE(g_.emulator().heap().granule_record(colour).size, 64u);
  EXPECT_EQ(emu2::PlaceholderColour(g_.emulator()), colour);
  for (const char* selector : kNamedColours)
    EXPECT_EQ(Send(Emulated("UIColor"), selector), colour) << selector;
}

}  // namespace
}  // namespace view_test
