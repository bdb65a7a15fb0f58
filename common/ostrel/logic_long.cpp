/*
 * Compares, copies and serializes a 64-bit id kept as two ints; encode and decode both take the
 * high half first, then the low half, so their orders match.
 */
#include "common/ostrel/logic_long.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"

namespace ostrel {

bool LogicLong::equals(const LogicLong* other) const {
  return other != nullptr && other->m_high == m_high && other->m_low == m_low;
}

LogicLong* LogicLong::clone() const { return new LogicLong(m_high, m_low); }

void LogicLong::encode(ChecksumEncoder& encoder) const {
  encoder.writeInt(m_high);
  encoder.writeInt(m_low);
}

void LogicLong::decode(ByteStream& stream) {
  m_high = stream.readInt();
  m_low = stream.readInt();
}

}  // namespace ostrel
