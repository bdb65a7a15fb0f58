/*
 * Tests ScreenMetrics, whose state is static, so the fixture resets it before and after each test
 * to keep settings from carrying over. The cases check the default 480 x 320 size, setScreenInfo,
 * and the width-height swap that orientation 2 brings. They also cover the frame rate and density
 * taken from the main screen's scale, and touch points mapped by orientation and scale.
 */
#include "common/ostrel/flash/screen_metrics.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

class ScreenMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override { ScreenMetrics::reset(); }
  void TearDown() override { ScreenMetrics::reset(); }
};

TEST_F(ScreenMetricsTest, SizeFollowsTheOrientation) {
  EXPECT_EQ(ScreenMetrics::getWidth(), 480);
  EXPECT_EQ(ScreenMetrics::getHeight(), 320);
  EXPECT_FLOAT_EQ(ScreenMetrics::getHeightRatio(), 320.0f / 768.0f);

  ScreenMetrics::setScreenInfo({960, 640, 320, 480, 2.0f});
  EXPECT_EQ(ScreenMetrics::getWidth(), 960);
  EXPECT_EQ(ScreenMetrics::getHeight(), 640);
  EXPECT_FLOAT_EQ(ScreenMetrics::getWidthScale(), 1.25f);
  ScreenMetrics::setOrientationIndex(2);
  EXPECT_EQ(ScreenMetrics::getWidth(), 640);
  EXPECT_EQ(ScreenMetrics::getHeight(), 960);
}

TEST_F(ScreenMetricsTest, FrameRateAndDensityComeFromTheMainScreen) {
  EXPECT_EQ(ScreenMetrics::getMaxFrameRate(), 60);
  ScreenMetrics::setMainScreen(1.0f, 120);
  EXPECT_EQ(ScreenMetrics::getMaxFrameRate(), 120);
  struct Case {
    float scale;
    int density;
  };
  // From these cases: a scale of 2 or more gives 320, 1.5 gives 240, 1.0 to 1.3 give 160, and 0.9
  // or less gives 120.
  const Case cases[] = {{2.0f, 320}, {3.0f, 320}, {1.5f, 240}, {1.3f, 160},
                        {1.0f, 160}, {0.9f, 120}, {0.75f, 120}};
  for (const Case& c : cases) {
    ScreenMetrics::setMainScreen(c.scale, 0);
    EXPECT_EQ(ScreenMetrics::getDensity(), c.density) << c.scale;
  }
}

TEST_F(ScreenMetricsTest, TouchPointsTurnWithTheOrientationAndScale) {
  struct Case {
    int orientation;
    int x, y;
  };
  // For the point (10, 20) with the 320 and 480 passed in: orientation 1 gives (320 - 10, 480 -
  // 20), 2 gives (20, 320 - 10), and 3 gives (480 - 20, 10). Each result is then multiplied by the
  // scale.
  const Case cases[] = {{0, 10, 20}, {1, 310, 460}, {2, 20, 310}, {3, 460, 10}};
  for (float scale : {1.0f, 2.0f}) {
    ScreenMetrics::setScreenInfo({480 * scale, 320 * scale, 320, 480, scale});
    for (const Case& c : cases) {
      ScreenMetrics::setOrientationIndex(c.orientation);
      int32_t x = 10;
      int32_t y = 20;
      ScreenMetrics::convertTouchPoint(&x, &y);
      EXPECT_EQ(x, static_cast<int32_t>(c.x) * static_cast<int32_t>(scale))
          << c.orientation << " scale " << scale;
      EXPECT_EQ(y, static_cast<int32_t>(c.y) * static_cast<int32_t>(scale))
          << c.orientation << " scale " << scale;
    }
  }
}

}  // namespace
}  // namespace ostrel
