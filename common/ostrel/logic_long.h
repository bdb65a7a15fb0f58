// A 64-bit id (account, alliance, home) held as two 32-bit halves, as on the wire.
#pragma once

#include <cstdint>

namespace ostrel {

class ChecksumEncoder;
class ByteStream;

class LogicLong {
 public:
  LogicLong() = default;
  LogicLong(int32_t high, int32_t low) : m_high(high), m_low(low) {}

  bool isZero() const { return m_high == 0 && m_low == 0; }
  // False for null, else both halves equal.
  bool equals(const LogicLong* other) const;
  int32_t getHigherInt() const { return m_high; }
  int32_t getLowerInt() const { return m_low; }

  // A new heap copy, owned by the caller.
  LogicLong* clone() const;

  // Writes the high half, then the low half, as two ints.
  void encode(ChecksumEncoder& encoder) const;
  // Reads the high half, then the low half.
  void decode(ByteStream& stream);

  bool operator==(const LogicLong&) const = default;

 private:
  int32_t m_high = 0;
  int32_t m_low = 0;
};

}  // namespace ostrel
