/*
 * Countdown arithmetic over sub-ticks. startTimer and fastForward move the stored end sub-tick,
 * and the getters subtract the clock's current sub-tick from it, all through the wrapping 32-bit
 * helpers.
 */
#include "logic/level/logic_timer.h"

#include "common/ostrel/arith32.h"
#include "logic/level/logic_time.h"

namespace ostrel {

void LogicTimer::startTimer(int32_t seconds, const LogicTime& time) {
  m_endSubTick = WrapAdd(time.getSubTick(), WrapMul(seconds, LogicTime::kSubTicksPerSecond));
}

int32_t LogicTimer::getRemainingSeconds(const LogicTime& time) const {
  const int32_t remaining = WrapSub(m_endSubTick, time.getSubTick());
  if (remaining < 1) return 0;
  // Adding 59 before dividing rounds up: 61 sub-ticks left give 2 seconds, 60 give 1.
  return WrapAdd(remaining, LogicTime::kSubTicksPerSecond - 1) / LogicTime::kSubTicksPerSecond;
}

int32_t LogicTimer::getRemainingMS(const LogicTime& time) const {
  const int32_t remaining = WrapSub(m_endSubTick, time.getSubTick());
  const int32_t seconds = remaining / LogicTime::kSubTicksPerSecond;
  const int32_t rest = remaining - seconds * LogicTime::kSubTicksPerSecond;
  int32_t ms = WrapMul(seconds, 1000);
  // rest * 2133 >> 7 turns sub-ticks into milliseconds: 30 sub-ticks give 63990 >> 7 = 499.
  if (rest > 0) ms = WrapAdd(ms, static_cast<int32_t>(static_cast<uint32_t>(rest * 2133) >> 7));
  return ms;
}

void LogicTimer::fastForward(int32_t seconds) {
  m_endSubTick = WrapSub(m_endSubTick, WrapMul(seconds, LogicTime::kSubTicksPerSecond));
}

}  // namespace ostrel
