// TouchManager: the engine's touch dispatcher.
//
// Once per frame it polls a touch source for the current fingers (at most eight), keeps one
// Touch record per finger in a fixed table of eight slots, turns the changes into began, moved
// and ended events, and offers each event to its listeners in the order they were added until
// one of them takes it. It also notices when two or more fingers are down (a pinch) and
// remembers which two. A zoom that the source reports (a mouse wheel's, the zoom keys') is
// offered the same way, after the fingers' events.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/ostrel/touch.h"

namespace ostrel {

// Where the touch manager reads the current fingers: the application's touch view. Positions
// are whole numbers in game coordinates (orientation and scale already applied).
class TouchSource {
 public:
  virtual ~TouchSource() = default;
  // Number of fingers currently on the game view.
  virtual int32_t getTouchCount() = 0;
  // Position and identifier of finger `index` (0 <= index < getTouchCount()).
  virtual void getTouch(int32_t index, int32_t* x, int32_t* y, int32_t* id) = 0;
  // The zoom asked for since the previous call (the product of its steps, at the latest step's
  // position, like a touch's), and false when there was none. The default: none.
  virtual bool takeZoom(float* /*scale*/, int32_t* /*x*/, int32_t* /*y*/) { return false; }
};

class TouchManager {
 public:
  static constexpr int32_t kMaxTouches = 8;

  // Seconds of a monotonic clock; the touch records' times are read from it.
  using Clock = std::function<double()>;

  // `source` is polled by update (not owned; nullptr: no fingers). `clock` stamps the records
  // (empty: the platform's media clock).
  explicit TouchManager(TouchSource* source = nullptr, Clock clock = {});
  ~TouchManager();
  TouchManager(const TouchManager&) = delete;
  TouchManager& operator=(const TouchManager&) = delete;

  void setTouchSource(TouchSource* source) { m_source = source; }

  // Not pinching, no active touch, every slot free.
  void reset();

  // Appends a listener (the same listener may be added more than once).
  void addListener(IInputListener* listener);
  // When present: tells the listener that every slot's touch is gone (touchCancelled with each
  // slot's id, -1 for free slots), then removes its first occurrence, keeping the order of
  // the others.
  void removeListener(IInputListener* listener);

  // Polls the source and delivers began, moved and ended events, then its zoom. Once per frame.
  void update();

  int32_t getActiveTouchCount() const { return m_activeCount; }
  bool isPinching() const { return m_pinching; }
  int32_t getPinchId1() const { return m_pinchId1; }
  int32_t getPinchId2() const { return m_pinchId2; }
  // The record of slot `index` (0..7).
  const Touch& getTouch(int32_t index) const { return m_slots[index]; }

 private:
  void beginTouch(Touch& touch, float x, float y, int32_t id);
  void moveTouch(Touch& touch, float x, float y);
  void endTouch(Touch& touch);
  bool hasSlotWithId(int32_t id) const;
  double now() const;
  int64_t nowMillis() const;

  TouchSource* m_source;
  Clock m_clock;
  std::vector<IInputListener*> m_listeners;
  bool m_pinching = false;
  int32_t m_pinchId1 = 0;
  int32_t m_pinchId2 = 0;
  Touch m_slots[kMaxTouches];
  int32_t m_activeCount = 0;
};

}  // namespace ostrel
