/*
 * Advances the indicator's mode, phase and opacity once per frame, and applies the mode changes
 * that game events request. Callers act on the returned Hint for their text and call takeRefresh
 * before drawing to learn whether the outline must be rebuilt.
 */
#include "client/flow/placement_indicator.h"

#include <cmath>

namespace ostrel {

PlacementIndicator::Hint PlacementIndicator::update(float dt) {
  Hint hint = Hint::kKeep;
  float target = 0.0f;
  if (m_mode == kOff) {
    m_phase = 0.0f;
  } else {
    target = kShownAlpha;
    // Example: at 60 frames a second the phase grows about 0.067 per frame, so one cycle of 2 pi
    // takes about 1.57 s and three cycles about 4.7 s.
    m_phase += kPhaseSpeed * dt;
    // The phase at which a mode ends stays until the next frame, which resets it.
    if (m_mode == kThreeCycles && m_phase > kThreeCyclesEnd) {
      m_mode = kOff;
      hint = Hint::kClear;
    } else if (m_mode == kOneCycle && m_phase > kOneCycleEnd) {
      m_mode = kOff;
      hint = Hint::kClear;
    } else if (m_mode == kPersistent && m_phase > kOneCycleEnd) {
      m_phase = 0.0f;
    }
  }
  const float step = kFadeSpeed * dt;
  const float d = target - m_alpha;
  // The opacity moves in linear steps and snaps to the target once it is within one step. Going
  // from 0 to 0.4 at 0.5 a second takes 0.8 s.
  if (std::fabs(d) <= step) {
    m_alpha = target;
  } else {
    m_alpha += d > 0.0f ? step : -step;
  }
  return hint;
}

bool PlacementIndicator::blinkOnce(bool attackState, Hint* hint) {
  *hint = Hint::kKeep;
  if (m_mode == kPersistent) return true;
  if (!attackState) return false;
  if (m_mode == kOff) {
    *hint = Hint::kShow;
    m_phase = 0.0f;
  }
  m_mode = kThreeCycles;
  return true;
}

void PlacementIndicator::stopPersistent() {
  if (m_mode == kPersistent) m_mode = kOneCycle;
}

void PlacementIndicator::onLayoutChanged() {
  // A running three-cycle or persistent mode is left as it is. Only off or one cycle restarts at
  // phase 0.
  if (m_mode == kOff || m_mode == kOneCycle) {
    m_mode = kOneCycle;
    m_phase = 0.0f;
  }
  m_refresh = true;
}

bool PlacementIndicator::takeRefresh() {
  const bool refresh = m_refresh;
  m_refresh = false;
  return refresh;
}

}  // namespace ostrel
