#include "common/ostrel/logic_vector2.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/logic_math.h"

namespace ostrel {

namespace {
constexpr int32_t kSaturated = 0x7FFFFFFF;
constexpr uint32_t kMaxComponent = 46340;  // the largest value whose square fits in int32
}  // namespace

bool LogicVector2::equals(const LogicVector2* other) const {
  return other != nullptr && other->m_x == m_x && other->m_y == m_y;
}

int32_t LogicVector2::guardedLengthSquared(int32_t x, int32_t y) {
  // The magnitudes are compared unsigned, so the most negative int (whose negation wraps)
  // also counts as too large.
  if (UnsignedAbs(x) > kMaxComponent || UnsignedAbs(y) > kMaxComponent) return kSaturated;
  const int32_t xx = x * x;  // both at most 46340^2, no overflow
  const int32_t yy = y * y;
  if (yy >= kSaturated - xx) return kSaturated;
  return xx + yy;
}

int32_t LogicVector2::getLengthSquared() const { return guardedLengthSquared(m_x, m_y); }

int32_t LogicVector2::getLength() const { return LogicMath::sqrt(getLengthSquared()); }

int32_t LogicVector2::getDistanceSquared(const LogicVector2& other) const {
  return getDistanceSquaredTo(other.m_x, other.m_y);
}

int32_t LogicVector2::getDistanceSquaredTo(int32_t x, int32_t y) const {
  return guardedLengthSquared(WrapSub(x, m_x), WrapSub(y, m_y));
}

int32_t LogicVector2::getDistance(const LogicVector2& other) const {
  return LogicMath::sqrt(getDistanceSquared(other));
}

void LogicVector2::normalize(int32_t length) {
  const int32_t current = getLength();
  if (current == 0) return;
  // current is positive, so the divisions never see 0 or -1.
  m_x = WrapMul(m_x, length) / current;
  m_y = WrapMul(m_y, length) / current;
}

}  // namespace ostrel
