// The simulation's analytics: thin wrappers over EventTracker that stay silent when no event
// log runs (a replay, a server, a test), since analytics must never stop the simulation.
#pragma once

#include <cstdint>

#include "common/ostrel/event_tracker.h"
#include "common/ostrel/string.h"
#include "common/ostrel/track.h"

namespace ostrel {

class LogicTracking {
 public:
  LogicTracking() = delete;

  // One event named by the four texts joined with dots.
  static void sendEvent(const String& a, const String& b, const String& c, const String& d) {
    if (Track::hasSession()) EventTracker::sendEvent(a, b, c, d);
  }
  // Diamonds spent on an item, with the change of the free diamonds (0 or negative).
  static void trackSpendPC(const String& category, const String& item, int32_t diamonds,
                           int32_t freeChange) {
    if (Track::hasSession()) EventTracker::trackSpendPC(category, item, diamonds, freeChange);
  }
  static void trackGainFreePC(const String& category, const String& item, int32_t diamonds) {
    if (Track::hasSession()) EventTracker::trackGainFreePC(category, item, diamonds);
  }
};

}  // namespace ostrel
