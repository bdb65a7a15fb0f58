// Matrix4: the 4x4 float matrix the GL layer uploads to shader uniforms. Column-major, as
// glUniformMatrix4fv expects with transpose false: row r, column c is m[c * 4 + r]; m[12..14]
// hold the translation; points are column vectors multiplied from the right.
#pragma once

namespace ostrel {

struct Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float* data() { return m; }
  const float* data() const { return m; }

  static const Matrix4& identity();

  // a = a * b (b applies first). a and b may be the same matrix.
  static void multiply(Matrix4& a, const Matrix4& b);
  static void makeScale(Matrix4& out, float s);
  static void makeScale(Matrix4& out, const float v[3]);
  static void makeTranslation(Matrix4& out, float x, float y, float z);
  // The classic orthographic projection.
  static void makeOrtho(Matrix4& out, float left, float right, float bottom, float top, float nearZ,
                        float farZ);
  static float squareRoot(float v);
};

}  // namespace ostrel
