/*
 * Composes affine transforms and fills their linear part from an angle and two scales.
 */
#include "common/ostrel/flash/matrix2x3.h"

#include <cmath>

namespace ostrel {

void Matrix2x3::multiply(const Matrix2x3& n, Matrix2x3& out) const {
  out.a = a * n.a + b * n.c;
  out.b = a * n.b + b * n.d;
  out.d = c * n.b + d * n.d;
  out.c = c * n.a + d * n.c;
  out.tx = tx * n.a + ty * n.c + n.tx;
  out.ty = tx * n.b + ty * n.d + n.ty;
}

void Matrix2x3::setRotationAndScale(float degrees, float sx, float sy) {
  // 90 degrees gives a = 0, b = sy, c = -sx, d = 0.
  const float r = (degrees * 3.1415927f) / 180.0f;
  const float s = std::sin(r);
  const float co = std::cos(r);
  a = co * sx;
  b = s * sy;
  c = -(s * sx);
  d = co * sy;
}

}  // namespace ostrel
