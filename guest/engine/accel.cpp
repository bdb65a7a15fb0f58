/*
 * Keeps a smoothed gravity estimate and turns it into an orientation basis: accelerate blends each
 * reading in, getVector copies the estimate out, and getMatrix normalises it, picks a
 * perpendicular in the y-z plane and completes the frame with their cross product.
 */
#include "guest/engine/accel.h"

#include <cmath>

namespace guest::engine {

void AccelFilter::accelerate(double x, double y, double z) {
  m_x = x * 0.1 + m_x * 0.9;
  m_y = y * 0.1 + m_y * 0.9;
  m_z = z * 0.1 + m_z * 0.9;
}

void AccelFilter::getVector(double v[3]) const {
  v[0] = m_x;
  v[1] = m_y;
  v[2] = m_z;
}

void AccelFilter::getMatrix(float m[16]) const {
  double x = m_x;
  double y = m_y;
  double z = m_z;
  const float len = std::sqrt(static_cast<float>(x * x + y * y + z * z));
  if (!(len > 0.0f) || !std::isfinite(len)) {
    x = 0;
    y = 0;
    z = -1;
  } else {
    x /= len;
    y /= len;
    z /= len;
  }
  m[0] = static_cast<float>(x);
  m[1] = static_cast<float>(y);
  m[2] = static_cast<float>(z);
  if (z != 0.0) {
    // k makes (0, 1, k) orthogonal to (x, y, z), since y + k z = 0; e.g. y = 0.6, z = -0.8 gives k
    // = 0.75, s = 1.25 and (0, 0.8, 0.6).
    const float k = static_cast<float>(-y / z);
    const float s = std::sqrt(1.0f + k * k);
    m[4] = 0;
    m[5] = 1.0f / s;
    m[6] = k / s;
  } else {
    // The limit of k / s as z goes to 0: the perpendicular is the z axis.
    m[4] = 0;
    m[5] = 0;
    m[6] = y > 0 ? -1.0f : 1.0f;
  }
  m[8] = m[1] * m[6] - m[2] * m[5];
  m[9] = m[2] * m[4] - m[0] * m[6];
  m[10] = m[0] * m[5] - m[1] * m[4];
  m[15] = 1.0f;
}

}  // namespace guest::engine
