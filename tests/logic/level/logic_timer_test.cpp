// The logic clock and its timers: full ticks, remaining seconds (rounded up) and the display
// milliseconds (2133 / 128 per sub-tick).
#include <gtest/gtest.h>

#include "logic/level/logic_time.h"
#include "logic/level/logic_timer.h"

namespace ostrel {
namespace {

// A clock at sub-tick n.
void advance(LogicTime& time, int32_t n) {
  for (int32_t i = 0; i < n; ++i) time.increaseSubTick();
}

TEST(LogicTimeTest, EveryFourthSubTickIsAFullTick) {
  LogicTime time;
  const bool expected[] = {false, false, false, true, false, false, false, true};
  for (bool full : expected) {
    EXPECT_EQ(time.isFullTick(), full) << time.getSubTick();
    time.increaseSubTick();
  }
  time.destruct();
  EXPECT_EQ(time.getSubTick(), 0);
}

// Remaining sub-ticks r against both answers.
TEST(LogicTimerTest, RemainingSecondsAndMilliseconds) {
  struct Case {
    int32_t r;
    int32_t seconds;
    int32_t ms;
  } cases[] = {
      {1, 1, 16},     {30, 1, 499},      {59, 1, 983},   {60, 1, 1000},  {61, 2, 1016},
      {90, 2, 1499},  {3600, 60, 60000}, {0, 0, 0},      {-30, 0, 0},    {-90, 0, -1000},
      {-61, 0, -1000},
  };
  for (const Case& c : cases) {
    // The same remaining time from two clocks: the answers depend on the difference only.
    for (int32_t start : {100, 1000}) {
      LogicTime time;
      advance(time, start);
      LogicTimer timer;
      // End - clock = r: a timer of r / 60 seconds read from a clock r % 60 sub-ticks earlier.
      LogicTime early;
      advance(early, start - c.r % 60);
      timer.startTimer(c.r / 60, time);
      EXPECT_EQ(timer.getRemainingSeconds(early), c.seconds) << c.r << " from " << start;
      EXPECT_EQ(timer.getRemainingMS(early), c.ms) << c.r << " from " << start;
    }
  }
}

TEST(LogicTimerTest, StartAndFastForward) {
  LogicTime time;
  advance(time, 7);
  LogicTimer timer;
  timer.startTimer(10, time);
  EXPECT_EQ(timer.getEndSubTick(), 607);
  EXPECT_EQ(timer.getRemainingSeconds(time), 10);

  timer.fastForward(4);
  EXPECT_EQ(timer.getRemainingSeconds(time), 6);
  timer.fastForward(100);  // past the end: finished, not negative
  EXPECT_EQ(timer.getRemainingSeconds(time), 0);

  LogicTimer instant;
  instant.startTimer(0, time);
  EXPECT_EQ(instant.getRemainingSeconds(time), 0);

  // A timer started for s seconds runs out after exactly s * 60 further sub-ticks.
  LogicTimer second;
  second.startTimer(1, time);
  advance(time, 59);
  EXPECT_EQ(second.getRemainingSeconds(time), 1);
  advance(time, 1);
  EXPECT_EQ(second.getRemainingSeconds(time), 0);
  second.destruct();
  EXPECT_EQ(second.getEndSubTick(), 0);
}

}  // namespace
}  // namespace ostrel
