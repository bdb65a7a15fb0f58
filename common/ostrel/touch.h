// Touch input records of the touch manager: the record of one finger and the interface of the
// objects that receive touch events (the game, the Stage).
#pragma once

#include <cstdint>

namespace ostrel {

// One finger. Positions are in pixels as the touch manager produces them; the Stage hands
// copies converted to stage units to the display list.
struct Touch {
  enum Phase : int32_t { kFree = 0, kBegan = 1, kMoved = 2, kEnded = 3 };

  // Back to the free state: zero bookkeeping, -1 positions, id -1.
  void reset() { *this = Touch(); }

  // Bookkeeping: the times (seconds) of began, of the first move and of the end, and the phase.
  double beganTime = 0.0;
  double firstMoveTime = 0.0;
  double endTime = 0.0;
  int32_t phase = kFree;
  // Current position, the position before the last move that changed it, and the position at
  // began.
  float x = -1.0f;
  float y = -1.0f;
  float previousX = -1.0f;
  float previousY = -1.0f;
  float startX = -1.0f;
  float startY = -1.0f;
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
  virtual ~IInputListener() = default;
};

}  // namespace ostrel
