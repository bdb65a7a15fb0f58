// LogicTimer: a countdown that stores the sub-tick at which it ends. It does not hold its
// clock: every question takes the game's LogicTime, so an owner can keep a timer as seconds
// left and start it again against another clock.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicTime;

class LogicTimer {
 public:
  LogicTimer() = default;
  LogicTimer(const LogicTimer&) = delete;
  LogicTimer& operator=(const LogicTimer&) = delete;
  virtual ~LogicTimer() = default;

  // The owner calls this before freeing the timer.
  virtual void destruct() { m_endSubTick = 0; }

  // Ends seconds * 60 sub-ticks after the clock's current sub-tick.
  void startTimer(int32_t seconds, const LogicTime& time);
  // Whole seconds left, rounded up: 1 until the last sub-tick has passed, then 0.
  int32_t getRemainingSeconds(const LogicTime& time) const;
  // Milliseconds left for display: whole seconds * 1000, plus the sub-tick remainder times
  // 2133 / 128 (about 1000 / 60) when it is positive.
  int32_t getRemainingMS(const LogicTime& time) const;
  // The timer ends that many seconds sooner (possibly in the past).
  void fastForward(int32_t seconds);

  int32_t getEndSubTick() const { return m_endSubTick; }

 private:
  int32_t m_endSubTick = 0;
};

}  // namespace ostrel
