// Rect: an axis-aligned float rectangle (left, top, right, bottom); never normalised.
#pragma once

#include <algorithm>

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

// The smallest rectangle that holds both.
inline Rect unite(const Rect& a, const Rect& b) {
  return Rect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom));
}

// The smallest rectangle that holds the four points (xs[i], ys[i]), such as the corners of a
// quad mapped to the screen.
inline Rect boundsOfCorners(const float xs[4], const float ys[4]) {
  return Rect(std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3])),
              std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3])),
              std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3])),
              std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3])));
}

}  // namespace ostrel
