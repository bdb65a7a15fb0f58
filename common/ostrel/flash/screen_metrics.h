// Screen metrics: the screen's size in pixels for the current orientation, its ratios to 768
// pixels, the frame rate and the density class, answered from process-wide values that the
// view layer records when it lays out its view (ScreenInfo), when the interface orientation
// changes (the orientation index), and from what the platform's main screen reports. Nothing
// here is locked: writers and readers run on the application's main thread.
#pragma once

#include <cstdint>

namespace ostrel::ScreenMetrics {

// The game view's size. The scaled fields are the point extents times scale: scaledHeight is
// the long side of the device held upright, which is the width in the landscape orientations.
struct ScreenInfo {
  float scaledHeight = 480.0f;
  float scaledWidth = 320.0f;
  float pointWidth = 320.0f;
  float pointHeight = 480.0f;
  float scale = 1.0f;  // pixels per point
};

void setScreenInfo(const ScreenInfo& info);
const ScreenInfo& getScreenInfo();
// Orientation index: below 2 the view is as wide as scaledHeight, else as wide as scaledWidth.
void setOrientationIndex(int32_t index);
int32_t getOrientationIndex();
// What the platform's main screen reports: its scale and maximum frames per second (0 or less
// when unknown).
void setMainScreen(float scale, int32_t maximumFramesPerSecond);
// Back to the initial values (start-up state).
void reset();

// Width and height in pixels for the current orientation, truncated.
int32_t getWidth();
int32_t getHeight();
// getWidth() / 768 and getHeight() / 768.
float getWidthScale();
float getHeightRatio();
// The main screen's maximum frame rate; 60 when it reports less than 1.
int32_t getMaxFrameRate();
// Density class of the main screen's scale now: 320, 240, 160 or 120.
int32_t getDensity();
// A touch position in view points to screen pixels for the current orientation.
void convertTouchPoint(int32_t* x, int32_t* y);

}  // namespace ostrel::ScreenMetrics
