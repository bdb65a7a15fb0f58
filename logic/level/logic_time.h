// LogicTime: the game's clock, counted in sub-ticks (60 per second). The simulation never reads
// wall time: everything that waits compares against this count.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicTime {
 public:
  static constexpr int32_t kSubTicksPerSecond = 60;

  LogicTime() = default;
  LogicTime(const LogicTime&) = delete;
  LogicTime& operator=(const LogicTime&) = delete;
  virtual ~LogicTime() = default;

  // The owner calls this before freeing the clock.
  virtual void destruct() { m_subTick = 0; }

  // Every fourth sub-tick (number % 4 == 3) is a full tick; asked before the update advances.
  bool isFullTick() const { return (m_subTick & 3) == 3; }
  // The last step of every game-mode update.
  void increaseSubTick() { ++m_subTick; }

  int32_t getSubTick() const { return m_subTick; }

 private:
  int32_t m_subTick = 0;
};

}  // namespace ostrel
