// UIImage's placeholder images, reached by message sends on a synthetic guest.
#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "tests/runtime/core/abi/uikit/ui_view_test_support.h"

namespace view_test {
namespace {

using UIImageHandlers = ViewFixture;

// Each of the four constructors is sent twice. All eight answers must be nonzero and distinct.
// Each must have the UIImage class as its first word and a heap record of at least 16 bytes.
TEST_F(UIImageHandlers, ConstructorsMakeANewImageEachTime) {
  const u32 cls = Emulated("UIImage");
  std::set<u32> seen;
  for (const char* selector :
       {"imageNamed:", "imageWithContentsOfFile:", "imageWithCGImage:", "imageWithData:"}) {
    for (int call = 0; call < 2; ++call) {
      SCOPED_TRACE(selector);
      // The argument is never read: not even a wild pointer matters.
      const u32 image = Send(cls, selector, 0xFFFFFFF0u);
      ASSERT_NE(image, 0u);
      EXPECT_TRUE(seen.insert(image).second) << "a new object every call";
      EXPECT_EQ(Word(image), cls);
      EXPECT_GE(g_.emulator().heap().granule_record(image).size, 16u);
    }
  }
}

// The two init messages and CGImage answer the receiver itself. scale answers the host's screen
// scale as the raw bits of a float in r0. It reads the scale fresh on each send, so setting
// host_.scale between sends changes the answer: 2.0, then 1.0, then 3.0.
TEST_F(UIImageHandlers, InstanceMessagesAnswerTheImageOrTheScreenScale) {
  const u32 image = Send(Emulated("UIImage"), "imageNamed:");
  EXPECT_EQ(Send(image, "initWithData:", 0x1234), image);
  EXPECT_EQ(Send(image, "initWithContentsOfFile:", 0x1234), image);
  EXPECT_EQ(Send(image, "CGImage"), image);
  for (float scale : {2.0f, 1.0f, 3.0f}) {
    host_.scale = scale;
    EXPECT_EQ(Send(image, "scale"), std::bit_cast<u32>(scale));
  }
}

}  // namespace
}  // namespace view_test
