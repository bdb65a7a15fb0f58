/*
 * Keeps the screen size, orientation, main screen scale and frame rate for the current engine
 * context, and derives from them the sizes, scales, density and touch coordinates the game uses.
 * The values live in one lazily made Values per context, and reset puts them back to their
 * defaults.
 */
#include "common/ostrel/flash/screen_metrics.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/engine_context.h"

namespace ostrel::ScreenMetrics {

namespace {

// The values, one set per engine context (made at its first use).
struct Values {
  ScreenInfo info;
  int32_t orientationIndex = 0;
  float mainScreenScale = 1.0f;
  int32_t mainScreenMaxFps = 0;
};

ContextSlot<Values, EngineService::kScreenMetrics> g_values;

Values& values() {
  // The first accessor in a context makes its Values; later calls reuse it.
  Values* v = g_values;
  if (v == nullptr) {
    v = new Values();
    g_values = v;
  }
  return *v;
}

}  // namespace

void setScreenInfo(const ScreenInfo& info) { values().info = info; }
const ScreenInfo& getScreenInfo() { return values().info; }
void setOrientationIndex(int32_t index) { values().orientationIndex = index; }
int32_t getOrientationIndex() { return values().orientationIndex; }

void setMainScreen(float scale, int32_t maximumFramesPerSecond) {
  values().mainScreenScale = scale;
  values().mainScreenMaxFps = maximumFramesPerSecond;
}

void reset() { values() = Values(); }

int32_t getWidth() {
  const Values& v = values();
  // Orientation indices 0 and 1 report the scaled height as the width; other indices keep the
  // sides as they are.
  return FloatToInt32Saturated(v.orientationIndex < 2 ? v.info.scaledHeight : v.info.scaledWidth);
}

int32_t getHeight() {
  const Values& v = values();
  return FloatToInt32Saturated(v.orientationIndex < 2 ? v.info.scaledWidth : v.info.scaledHeight);
}

// A width of 1536 gives 2.0.
float getWidthScale() { return static_cast<float>(getWidth()) / 768.0f; }
float getHeightRatio() { return static_cast<float>(getHeight()) / 768.0f; }

int32_t getMaxFrameRate() {
  const int32_t fps = values().mainScreenMaxFps;
  // Zero or a negative value, as before setMainScreen is called, falls back to 60.
  return fps < 1 ? 60 : fps;
}

int32_t getDensity() {
  // Scale 1 gives 160, 1.5 gives 240 and 2 gives 320; anything below 0.9375 gives 120.
  const float d = values().mainScreenScale * 160.0f;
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
  switch (values().orientationIndex) {
    case 0:
      nx = fx;
      ny = fy;
      break;
    case 2:
      // With a point width of 320, a touch at (10, 50) becomes (50, 310) before scaling.
      nx = fy;
      ny = values().info.pointWidth - fx;
      break;
    case 3:
      nx = values().info.pointHeight - fy;
      ny = fx;
      break;
    // Index 1 and any unlisted index flip both axes.
    default:
      nx = values().info.pointWidth - fx;
      ny = values().info.pointHeight - fy;
      break;
  }
  // The point is converted to whole points first, then multiplied by scale: (50, 310) at scale 2
  // gives (100, 620).
  const int32_t ix = FloatToInt32Saturated(nx);
  const int32_t iy = FloatToInt32Saturated(ny);
  *x = FloatToInt32Saturated(static_cast<float>(ix) * values().info.scale);
  *y = FloatToInt32Saturated(static_cast<float>(iy) * values().info.scale);
}

}  // namespace ostrel::ScreenMetrics
