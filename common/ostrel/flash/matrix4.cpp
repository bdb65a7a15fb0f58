/*
 * Builds and multiplies column-major 4x4 matrices; each builder overwrites the whole target.
 */
#include "common/ostrel/flash/matrix4.h"

#include <cmath>

namespace ostrel {

const Matrix4& Matrix4::identity() {
  static const Matrix4 kIdentity;
  return kIdentity;
}

void Matrix4::multiply(Matrix4& a, const Matrix4& b) {
  // The product is built apart and copied back, so a and b may be one matrix without terms being
  // read after they are overwritten.
  float result[16];
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      // Sums row r of a times column c of b.
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + r] * b.m[c * 4 + k];
      result[c * 4 + r] = sum;
    }
  }
  for (int i = 0; i < 16; ++i) a.m[i] = result[i];
}

void Matrix4::makeScale(Matrix4& out, float s) {
  out = identity();
  out.m[0] = out.m[5] = out.m[10] = s;
}

void Matrix4::makeScale(Matrix4& out, const float v[3]) {
  out = identity();
  out.m[0] = v[0];
  out.m[5] = v[1];
  out.m[10] = v[2];
}

void Matrix4::makeTranslation(Matrix4& out, float x, float y, float z) {
  out = identity();
  out.m[12] = x;
  out.m[13] = y;
  out.m[14] = z;
}

void Matrix4::makeOrtho(Matrix4& out, float left, float right, float bottom, float top, float nearZ,
                        float farZ) {
  for (float& v : out.m) v = 0.0f;
  // With left 0 and right 768, m[0] is 2/768 and m[12] is -1, so x = 0 maps to -1 and x = 768 maps
  // to 1.
  out.m[0] = 2.0f / (right - left);
  out.m[5] = 2.0f / (top - bottom);
  out.m[10] = -2.0f / (farZ - nearZ);
  out.m[12] = -(right + left) / (right - left);
  out.m[13] = -(top + bottom) / (top - bottom);
  out.m[14] = -(farZ + nearZ) / (farZ - nearZ);
  out.m[15] = 1.0f;
}

float Matrix4::squareRoot(float v) { return std::sqrt(v); }

}  // namespace ostrel
