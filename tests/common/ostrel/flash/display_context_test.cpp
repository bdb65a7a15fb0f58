// The display layer's services in an engine context: made by createServices, answered by
// their accessors while the context is current, gone with it.
#include <gtest/gtest.h>

#include "common/ostrel/engine_context.h"
#include "common/ostrel/flash/display_services.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/font_manager.h"
#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

TEST(DisplayContextTest, AContextMakesAndEndsItsStageFontsAndScreenMetrics) {
  test::RecordingGl gl;
  EngineContext outer;
  ScreenMetrics::setScreenInfo({1024.0f, 768.0f, 768.0f, 1024.0f, 1.0f});
  {
    EngineContext context;
    addDisplayServices(context);
    context.createServices();
    ASSERT_NE(Stage::getInstance(), nullptr);
    ASSERT_NE(FontManager::getInstance(), nullptr);
    EXPECT_EQ(Stage::getInstance(), context.get<Stage>(EngineService::kStage));
    // Metrics start from their defaults in a new context, and stay its own.
    EXPECT_EQ(ScreenMetrics::getWidth(), 480);
    ScreenMetrics::setOrientationIndex(2);
    EXPECT_EQ(ScreenMetrics::getWidth(), 320);
  }
  EXPECT_EQ(Stage::getInstance(), nullptr);
  EXPECT_EQ(FontManager::getInstance(), nullptr);
  EXPECT_EQ(ScreenMetrics::getOrientationIndex(), 0);
  EXPECT_EQ(ScreenMetrics::getWidth(), 1024);

  // Values recorded before a context was made can move into it.
  {
    EngineContext context;
    context.takeService(outer, EngineService::kScreenMetrics);
    EXPECT_EQ(ScreenMetrics::getWidth(), 1024);
  }
  EXPECT_EQ(ScreenMetrics::getWidth(), 480);  // moved out: the outer starts afresh
}

}  // namespace
}  // namespace ostrel
