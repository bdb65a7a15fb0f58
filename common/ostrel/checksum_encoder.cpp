/*
 * The checksum terms for strings, byte blocks and longs, along with the comparison, reset and
 * on/off switch. Each uses foldChecksum or writeInt from the header.
 */
#include "common/ostrel/checksum_encoder.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"

namespace ostrel {

void ChecksumEncoder::writeString(const String* value) {
  // Uses the character count, not the byte length: "ab" folds 30, null folds 27.
  foldChecksum(value == nullptr ? 27 : WrapAdd(value->length(), 28));
}

void ChecksumEncoder::writeBytes(const uint8_t* data, int32_t length) {
  foldChecksum(data == nullptr ? 27 : WrapAdd(length, 28));
}

void ChecksumEncoder::writeLong(const LogicLong& value) {
  // Through writeInt, so a ByteStream also stores both halves, high first.
  writeInt(value.getHigherInt());
  writeInt(value.getLowerInt());
}

bool ChecksumEncoder::equals(const ChecksumEncoder* other) const {
  return other != nullptr && other->getCheckSum() == getCheckSum();
}

void ChecksumEncoder::reset() {
  m_checksum = 0;
  m_savedChecksum = 0;
  m_enabled = true;
}

void ChecksumEncoder::enableCheckSum(bool enable) {
  // State is saved or restored only on a real change, so switching off twice keeps the first saved
  // value.
  if (m_enabled && !enable) {
    m_savedChecksum = m_checksum;
  } else if (!m_enabled && enable) {
    m_checksum = m_savedChecksum;
  }
  m_enabled = enable;
}

}  // namespace ostrel
