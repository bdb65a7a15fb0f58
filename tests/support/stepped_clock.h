// The engine's platform with a media clock that a test moves: frames that take the time the
// test says, in the clock the widgets read for what is held how long.
#pragma once

#include "common/platform/host_platform.h"
#include "common/platform/platform.h"

namespace ostrel::test {

class SteppedClockPlatform : public HostPlatform {
 public:
  double mediaTimeSeconds() override { return m_now; }
  void advance(double seconds) { m_now += seconds; }

 private:
  double m_now = 1000.0;
};

// Installs a SteppedClockPlatform for the lifetime of the object.
class SteppedClock {
 public:
  SteppedClock() : m_installed(&m_platform) {}
  void advance(double seconds) { m_platform.advance(seconds); }

 private:
  SteppedClockPlatform m_platform;
  ScopedPlatform m_installed;
};

}  // namespace ostrel::test
