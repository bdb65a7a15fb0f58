/*
 * Tracks up to kMaxFingers touches in fixed slots, which began, moved and ended fill from the
 * view's events and which getTouchCount, then getTouch, read once per frame. A slot's position is
 * the finger's id. getTouch's index counts only used slots, so indexes shift as slots empty while
 * ids stay fixed.
 */
#include "src/ios/engine/touch_view_source.h"

#include <cmath>

namespace guest_engine {

namespace {

// Clamps before rounding so lround stays inside int32 range; NaN fails the first test and gives
// -1000000, and 12.5 rounds to 13.
int32_t toPixel(float v) {
  if (!(v > -1.0e6f)) return -1000000;
  if (v > 1.0e6f) return 1000000;
  return static_cast<int32_t>(std::lround(v));
}

}  // namespace

TouchViewSource::Finger* TouchViewSource::find(uint32_t touch) {
  for (Finger& f : m_fingers)
    if (f.used && !f.ended && f.touch == touch) return &f;
  return nullptr;
}

void TouchViewSource::began(uint32_t touch, float x, float y) {
  if (Finger* f = find(touch)) {
    f->x = x;
    f->y = y;
    return;
  }
  for (Finger& f : m_fingers) {
    if (f.used) continue;
    f = Finger{true, false, false, touch, x, y};
    return;
  }
  // More fingers than slots: the extra one is not tracked.
}

void TouchViewSource::moved(uint32_t touch, float x, float y) {
  if (Finger* f = find(touch)) {
    f->x = x;
    f->y = y;
  }
}

void TouchViewSource::ended(uint32_t touch) {
  if (Finger* f = find(touch)) {
    // If the finger was already polled it is freed now; otherwise it is kept so the next
    // getTouchCount still counts a quick tap.
    if (f->reported) {
      *f = Finger{};
    } else {
      f->ended = true;  // reported once by the next poll, then dropped
    }
  }
}

void TouchViewSource::clear() {
  for (Finger& f : m_fingers) f = Finger{};
}

int32_t TouchViewSource::getTouchCount() {
  int32_t count = 0;
  for (Finger& f : m_fingers) {
    // A finger that ended after the last poll counted it is freed here, before it could be counted
    // a second time.
    if (f.used && f.ended && f.reported) f = Finger{};
    if (!f.used) continue;
    f.reported = true;
    ++count;
  }
  return count;
}

TouchViewSource::Finger* TouchViewSource::nth(int32_t index) {
  if (index < 0) return nullptr;
  for (Finger& f : m_fingers) {
    if (!f.used) continue;
    if (index-- == 0) return &f;
  }
  return nullptr;
}

void TouchViewSource::getTouch(int32_t index, int32_t* x, int32_t* y, int32_t* id) {
  const Finger* f = nth(index);
  *x = f != nullptr ? toPixel(f->x) : 0;
  *y = f != nullptr ? toPixel(f->y) : 0;
  *id = f != nullptr ? static_cast<int32_t>(f - m_fingers) : -1;
}

}  // namespace guest_engine
