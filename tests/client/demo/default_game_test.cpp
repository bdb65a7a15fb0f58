#include "client/demo/default_game.h"

#include <gtest/gtest.h>

#include "common/ostrel/flash/screen_metrics.h"

namespace ostrel {
namespace {

// The view records its screen before the game exists; the game borrows those metrics for its
// life and hands them back, so the view's touch conversion and a later game still see them.
TEST(DefaultGameTest, TheViewsScreenMetricsOutliveTheGame) {
  ScreenMetrics::reset();
  ScreenMetrics::ScreenInfo info;
  info.scaledHeight = 2048.0f;
  info.scaledWidth = 1536.0f;
  info.pointWidth = 1024.0f;
  info.pointHeight = 768.0f;
  info.scale = 2.0f;
  ScreenMetrics::setScreenInfo(info);
  for (int round = 0; round < 2; ++round) {
    {
      DefaultGame game;
      EXPECT_FLOAT_EQ(ScreenMetrics::getScreenInfo().scale, 2.0f) << "round " << round;
    }
    EXPECT_FLOAT_EQ(ScreenMetrics::getScreenInfo().scaledHeight, 2048.0f) << "round " << round;
    EXPECT_FLOAT_EQ(ScreenMetrics::getScreenInfo().scale, 2.0f) << "round " << round;
  }
  ScreenMetrics::reset();
}

}  // namespace
}  // namespace ostrel
