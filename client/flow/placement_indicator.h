// The placement indicator's timing: the outline of the area buildings occupy, drawn by the
// background over the ground with the opacity this keeps. In an attack it shows where troops
// cannot be deployed (persistent until the first troop is placed, three cycles after a refused
// placement); at home it flashes one cycle after a building was placed or moved.
//
// Each frame the phase grows by 4 radians a second while a mode is on; one cycle is 2 pi. The
// opacity moves toward its target (0.4 on, 0 off) at 0.5 a second.
#pragma once

#include <cstdint>

namespace ostrel {

class PlacementIndicator {
 public:
  static constexpr int32_t kOff = 0;
  static constexpr int32_t kOneCycle = 1;
  static constexpr int32_t kThreeCycles = 2;
  static constexpr int32_t kPersistent = 3;
  static constexpr float kShownAlpha = 0.4f;
  static constexpr float kPhaseSpeed = 4.0f;
  static constexpr float kFadeSpeed = 0.5f;
  static constexpr float kOneCycleEnd = 6.2831855f;     // 2 pi
  static constexpr float kThreeCyclesEnd = 18.849556f;  // 6 pi

  // What a request asks of the caller's hint text.
  enum class Hint { kKeep, kShow, kClear };

  // One frame. kClear when a one- or three-cycle mode ended in it (its hint goes).
  Hint update(float dt);
  // A troop could not be placed. Outside an attack the request is refused (false, nothing
  // changes); the persistent mode ignores it; from off the hint is shown and the phase restarts;
  // a running cycle keeps its phase and hint. Then three cycles.
  bool blinkOnce(bool attackState, Hint* hint);
  // The first troop was placed: the persistent mode runs one more cycle.
  void stopPersistent();
  // A building was bought or moved: a fresh cycle from off or one cycle; the outline is to be
  // rebuilt in every case.
  void onLayoutChanged();
  // The outline must be rebuilt before the next draw; takes the request.
  bool takeRefresh();

  int32_t getMode() const { return m_mode; }
  void setMode(int32_t mode) { m_mode = mode; }
  float getAlpha() const { return m_alpha; }
  float getPhase() const { return m_phase; }

 private:
  int32_t m_mode = kPersistent;
  float m_alpha = 0.0f;
  float m_phase = 0.0f;
  bool m_refresh = false;
};

}  // namespace ostrel
