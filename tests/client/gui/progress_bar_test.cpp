// Progress bars: the frame table of a ratio, ownership of the bar clip, the safe ratio of a
// time or amount, and the building bar over the project's own art.
#include "client/gui/progress_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "client/world/game_object_progress_bar.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "tests/client/gui/gui_test_support.h"

namespace ostrel {
namespace {

class ProgressBarTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    test::ScBuilder sc;
    sc.exportAs("bar", sc.clip({}, 10));
    sc.exportAs("still", sc.clip({}, 1));
    load({{"sc/ui.sc", sc.bytes()}});
  }
};

TEST_F(ProgressBarTest, TheRatioPicksTheFrame) {
  ProgressBar bar(clips->getMovieClip("sc/ui.sc", "bar"), 0.0f);
  MovieClip* clip = bar.getBarClip();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(bar.getChildAt(0), clip);
  const struct {
    float ratio;
    int32_t frame;
  } cases[] = {
      {0.0f, 0},
      {0.45f, 4},
      {0.95f, 9},
      {1.0f, 9},
      {1.5f, 9},
      {0.3f, 3},
      {-0.5f, 3},                                    // a negative ratio keeps the frame
      {std::numeric_limits<float>::quiet_NaN(), 3},  // so does NaN
      {std::numeric_limits<float>::infinity(), 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    bar.setProgress(c.ratio);
    EXPECT_EQ(clip->getCurrentFrame(), c.frame);
    EXPECT_FALSE(clip->isPlaying());
  }
  EXPECT_EQ(ProgressBar::frameFor(0, 0.5f), -1);  // no frames: nothing to show
}

TEST_F(ProgressBarTest, ABarThatDoesNotOwnItsClipLeavesIt) {
  std::unique_ptr<MovieClip> clip(clips->getMovieClip("sc/ui.sc", "bar"));
  {
    ProgressBar bar(clip.get(), 0.5f, false);
    EXPECT_EQ(bar.getChildCount(), 0);
    EXPECT_EQ(clip->getParent(), nullptr);
    EXPECT_EQ(clip->getCurrentFrame(), 5);
  }
  EXPECT_EQ(clip->getCurrentFrame(), 5);  // still there (AddressSanitizer would tell)
  ProgressBar empty(nullptr, 0.5f);
  empty.setProgress(1.0f);
  EXPECT_EQ(empty.getChildCount(), 0);
}

TEST_F(ProgressBarTest, ARatioOfNothingIsZero) {
  const struct {
    float done, total, ratio;
  } cases[] = {
      {5.0f, 10.0f, 0.5f},
      {0.0f, 0.0f, 0.0f},
      {5.0f, 0.0f, 0.0f},
      {5.0f, -1.0f, 0.0f},
      {-5.0f, 10.0f, 0.0f},
      {20.0f, 10.0f, 1.0f},
      {1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.done);
    EXPECT_EQ(ProgressBar::ratioOf(c.done, c.total), c.ratio);
  }
}

class BuildingBarTest : public test::GuiTest {};

TEST_F(BuildingBarTest, TheBuildingBarIsHiddenWithItsTimeFieldFromTheProjectArt) {
  clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"});
  if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  GameObjectProgressBar bar(nullptr);
  ASSERT_NE(bar.getBarClip(), nullptr);
  EXPECT_FALSE(bar.isVisible());
  ASSERT_NE(bar.getTimeText(), nullptr);
  EXPECT_EQ(bar.getBarClip()->getCurrentFrame(), bar.getBarClip()->getTotalFrames() - 1);
  // The top: the object's (none here: 0), plus the bar's offset once shown.
  EXPECT_LT(bar.getBarOffset(), 0.0f);
  EXPECT_EQ(bar.getTopY(), 0.0f);
  bar.setVisible(true);
  EXPECT_EQ(bar.getTopY(), bar.getBarOffset());
  EXPECT_TRUE(takeWarnings().empty());
}

}  // namespace
}  // namespace ostrel
