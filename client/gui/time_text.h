// TimeText: the short localised duration text of every time the interface shows ("1d 4h",
// "3h 12m", "45s" with English unit texts).
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

class TimeText {
 public:
  TimeText() = delete;

  // Long form: every non-zero unit, largest first ("0s" for nothing). Short form: at most two
  // neighbouring units: days and hours from one day up, else hours and minutes, else minutes
  // and seconds (the seconds then always shown, "1m 0s"). Units are split with truncating
  // division and remainders of the sign of `seconds`, so every unit of a negative duration
  // carries the minus sign. The unit texts ("TID_TIME_DAYS", "TID_TIME_HOURS",
  // "TID_TIME_MINS", "TID_TIME_SECS") are looked up on every call.
  static String formatDuration(int32_t seconds, bool shortForm);
};

}  // namespace ostrel
