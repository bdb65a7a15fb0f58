// Matrix2x3: the display list's 2D affine transform. A point (x, y) maps to
// X = a*x + c*y + tx, Y = b*x + d*y + ty. Display objects hold a local and a world matrix;
// asset files, movie clip frames and game code fill them.
#pragma once

namespace ostrel {

class Matrix2x3 {
 public:
  Matrix2x3() = default;
  Matrix2x3(float a_, float b_, float c_, float d_, float tx_, float ty_)
      : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

  void setIdentity() {
    a = d = 1.0f;
    b = c = tx = ty = 0.0f;
  }

  // out = this followed by n (a point is mapped by this first, then by n). out must be a third
  // matrix: its fields are written while this and n are still read.
  void multiply(const Matrix2x3& n, Matrix2x3& out) const;

  // Rotation in degrees, then scale by sx and sy along the parent's axes; tx and ty are kept.
  void setRotationAndScale(float degrees, float sx, float sy);

  float transformX(float x, float y) const { return a * x + c * y + tx; }
  float transformY(float x, float y) const { return b * x + d * y + ty; }

  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float tx = 0.0f;
  float ty = 0.0f;
};

}  // namespace ostrel
