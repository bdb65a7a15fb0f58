// The accelerometer filter of the guest's Accel delegate: a low-pass-filtered gravity vector
// and the orientation matrix built from it.
#pragma once

namespace guest::engine {

class AccelFilter {
 public:
  AccelFilter() = default;
  // A filter whose vector is (x, y, z): the state a guest object keeps in its own bytes.
  AccelFilter(double x, double y, double z) : m_x(x), m_y(y), m_z(z) {}

  // Filters one reading into the vector: filtered = reading x 0.1 + filtered x 0.9 per axis.
  void accelerate(double x, double y, double z);
  void getVector(double v[3]) const;
  // Writes entries 0-2, 4-6, 8-10 and 15 of the column-major 4x4 matrix m: the normalised
  // vector, a unit vector perpendicular to it in the y-z plane, and their cross product. The
  // other entries are left as they are. A zero vector counts as (0, 0, -1) (lying flat) and a
  // vector without z takes the z axis as the perpendicular, instead of dividing by zero.
  void getMatrix(float m[16]) const;

 private:
  double m_x = 0;
  double m_y = 0;
  double m_z = 0;
};

}  // namespace guest::engine
