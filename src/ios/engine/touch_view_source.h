// The fingers that the guest's touch view has seen, as the engine's touch manager polls them.
#pragma once

#include <cstdint>

#include "common/ostrel/touch_manager.h"

namespace guest_engine {

// Records the touches that the view receives and hands them to the engine once per frame.
// A finger keeps one small id (0 to kMaxFingers - 1) from began to ended. A finger that
// begins and ends between two polls is still reported by one poll, so a quick tap is seen.
class TouchViewSource : public ostrel::TouchSource {
 public:
  static constexpr int32_t kMaxFingers = 8;

  // `touch` is the guest touch object (the same address from began to ended); positions in
  // pixels.
  void began(uint32_t touch, float x, float y);
  void moved(uint32_t touch, float x, float y);
  void ended(uint32_t touch);
  void clear();

  // Starts a poll: fingers that ended and were reported are dropped.
  int32_t getTouchCount() override;
  // An index outside [0, getTouchCount()) gives id -1 at (0, 0).
  void getTouch(int32_t index, int32_t* x, int32_t* y, int32_t* id) override;

 private:
  struct Finger {
    bool used = false;
    bool ended = false;
    bool reported = false;
    uint32_t touch = 0;
    float x = 0;
    float y = 0;
  };
  Finger* find(uint32_t touch);
  Finger* nth(int32_t index);

  Finger m_fingers[kMaxFingers];
};

}  // namespace guest_engine
