// Blender: moves a number linearly from a start value to a target over a duration, advanced
// by the frame time (the HUD's counters count up or down to a new amount with it).
#pragma once

#include <cstdint>

namespace ostrel {

class Blender {
 public:
  Blender() = default;
  virtual ~Blender();

  // A blend between equal values has no duration.
  void start(float from, float to, float duration);
  // Advances the time (clamped to the duration) and answers whether the blend was running
  // before this call, so the update that finishes it still answers true.
  bool update(float dt);
  float getValue() const;
  // The value truncated toward zero.
  int32_t getIntValue() const;
  bool isRunning() const { return m_running; }

 private:
  float m_from = 0.0f;
  float m_to = 0.0f;
  float m_duration = 0.0f;
  float m_time = 0.0f;
  bool m_running = true;
};

}  // namespace ostrel
