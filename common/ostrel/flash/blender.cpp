/*
 * Implements the linear blend: start records the endpoints and resets the clock, update advances
 * and clamps it, and getValue interpolates by the elapsed fraction.
 */
#include "common/ostrel/flash/blender.h"

#include "common/ostrel/arith32.h"

namespace ostrel {

Blender::~Blender() {
  m_from = m_to = m_duration = m_time = 0.0f;
  m_running = false;
}

void Blender::start(float from, float to, float duration) {
  if (from == to) duration = 0.0f;
  m_from = from;
  m_to = to;
  m_duration = duration;
  m_time = 0.0f;
  m_running = true;
}

bool Blender::update(float dt) {
  const bool wasRunning = m_running;
  m_time += dt;
  if (m_time > m_duration) {
    m_time = m_duration;
    m_running = false;
  }
  return wasRunning;
}

float Blender::getValue() const {
  if (m_duration == 0.0f) return m_to;
  // Example: from 0 to 100 over 2, after 0.5 of time gives 25; a zero duration answers the target
  // above without dividing.
  return m_from + (m_to - m_from) * m_time / m_duration;
}

int32_t Blender::getIntValue() const { return FloatToInt32Saturated(getValue()); }

}  // namespace ostrel
