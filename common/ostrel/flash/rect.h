// Rect: an axis-aligned float rectangle (left, top, right, bottom); never normalised.
#pragma once

namespace ostrel {

class Rect {
 public:
  Rect() = default;
  Rect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

  float getWidth() const { return right - left; }
  float getHeight() const { return bottom - top; }

  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

}  // namespace ostrel
