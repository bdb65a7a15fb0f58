// Integer 2D vector of the simulation. Squared lengths saturate at 0x7FFFFFFF instead of
// overflowing, so that distance comparisons stay monotonic for far-apart points.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicVector2 {
 public:
  LogicVector2() = default;
  LogicVector2(int32_t x, int32_t y) : m_x(x), m_y(y) {}

  int32_t getX() const { return m_x; }
  int32_t getY() const { return m_y; }
  void set(int32_t x, int32_t y) {
    m_x = x;
    m_y = y;
  }

  // False for null, else both components equal.
  bool equals(const LogicVector2* other) const;

  // x * x + y * y, or 0x7FFFFFFF when it does not fit.
  int32_t getLengthSquared() const;
  int32_t getLength() const;

  // The guarded squared length of the component differences (differences wrap as 32-bit).
  int32_t getDistanceSquared(const LogicVector2& other) const;
  int32_t getDistanceSquaredTo(int32_t x, int32_t y) const;
  int32_t getDistance(const LogicVector2& other) const;

  // Scales the vector to the given length (integer division truncating towards zero);
  // a zero vector is left unchanged.
  void normalize(int32_t length);

  // The guarded squared length of (x, y), shared by the length and distance queries.
  static int32_t guardedLengthSquared(int32_t x, int32_t y);

 private:
  int32_t m_x = 0;
  int32_t m_y = 0;
};

}  // namespace ostrel
