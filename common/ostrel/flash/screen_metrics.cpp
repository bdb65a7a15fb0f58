#include "common/ostrel/flash/screen_metrics.h"

#include "common/ostrel/arith32.h"

namespace ostrel::ScreenMetrics {

namespace {

ScreenInfo g_info;
int32_t g_orientationIndex = 0;
float g_mainScreenScale = 1.0f;
int32_t g_mainScreenMaxFps = 0;

}  // namespace

void setScreenInfo(const ScreenInfo& info) { g_info = info; }
const ScreenInfo& getScreenInfo() { return g_info; }
void setOrientationIndex(int32_t index) { g_orientationIndex = index; }
int32_t getOrientationIndex() { return g_orientationIndex; }

void setMainScreen(float scale, int32_t maximumFramesPerSecond) {
  g_mainScreenScale = scale;
  g_mainScreenMaxFps = maximumFramesPerSecond;
}

void reset() {
  g_info = ScreenInfo();
  g_orientationIndex = 0;
  g_mainScreenScale = 1.0f;
  g_mainScreenMaxFps = 0;
}

int32_t getWidth() {
  return FloatToInt32Saturated(g_orientationIndex < 2 ? g_info.scaledHeight : g_info.scaledWidth);
}

int32_t getHeight() {
  return FloatToInt32Saturated(g_orientationIndex < 2 ? g_info.scaledWidth : g_info.scaledHeight);
}

float getWidthScale() { return static_cast<float>(getWidth()) / 768.0f; }
float getHeightRatio() { return static_cast<float>(getHeight()) / 768.0f; }

int32_t getMaxFrameRate() { return g_mainScreenMaxFps < 1 ? 60 : g_mainScreenMaxFps; }

int32_t getDensity() {
  const float d = g_mainScreenScale * 160.0f;
  if (d >= 290.0f) return 320;
  if (d >= 210.0f) return 240;
  if (d >= 150.0f) return 160;
  return 120;
}

void convertTouchPoint(int32_t* x, int32_t* y) {
  const auto fx = static_cast<float>(*x);
  const auto fy = static_cast<float>(*y);
  float nx;
  float ny;
  switch (g_orientationIndex) {
    case 0:
      nx = fx;
      ny = fy;
      break;
    case 2:
      nx = fy;
      ny = g_info.pointWidth - fx;
      break;
    case 3:
      nx = g_info.pointHeight - fy;
      ny = fx;
      break;
    default:
      nx = g_info.pointWidth - fx;
      ny = g_info.pointHeight - fy;
      break;
  }
  const int32_t ix = FloatToInt32Saturated(nx);
  const int32_t iy = FloatToInt32Saturated(ny);
  *x = FloatToInt32Saturated(static_cast<float>(ix) * g_info.scale);
  *y = FloatToInt32Saturated(static_cast<float>(iy) * g_info.scale);
}

}  // namespace ostrel::ScreenMetrics
