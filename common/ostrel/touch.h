// Touch input records of the touch manager: the record of one finger and the interface of the
// objects that receive touch events (the game, the Stage).
#pragma once

#include <cstdint>

namespace ostrel {

// One finger, as the touch manager keeps it in its slots. Positions are in pixels; the Stage
// hands copies converted to stage units to the display list.
struct Touch {
  enum State : int32_t { kFree = 0, kBegan = 1, kMoved = 2, kEnded = 3 };

  // Back to the free state: zero times, state free, -1 positions, id -1.
  void reset() { *this = Touch(); }

  // Milliseconds of the platform clock at began, at the first move and at the end.
  int64_t beginTime = 0;
  int64_t moveTime = 0;
  int64_t endTime = 0;
  int32_t state = kFree;
  // The latest position, the position before it, and where the touch began.
  float x = -1.0f;
  float y = -1.0f;
  float prevX = -1.0f;
  float prevY = -1.0f;
  float startX = -1.0f;
  float startY = -1.0f;
  // The platform's touch identifier; -1 when free.
  int32_t id = -1;
};

// A receiver of touch events. The touch manager offers each event to its listeners in the
// order they were added and stops at the first that answers true.
class IInputListener {
 public:
  virtual bool touchBegan(const Touch& touch) = 0;
  virtual bool touchMoved(const Touch& touch) = 0;
  virtual bool touchEnded(const Touch& touch) = 0;
  virtual void touchCancelled(int32_t touchId) = 0;
  // A zoom by `scale` (above 1 closer) about the point (x, y), in pixels as the touches are,
  // from a device that has no second finger to pinch with (a mouse wheel, zoom keys). True
  // when taken; the default takes none.
  virtual bool zoomBy(float /*scale*/, float /*x*/, float /*y*/) { return false; }
  virtual ~IInputListener() = default;
};

}  // namespace ostrel
