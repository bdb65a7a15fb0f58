#include "common/ostrel/checksum_encoder.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"

void ChecksumEncoder::foldChecksum(int32_t term) {
  uint32_t shifted = static_cast<uint32_t>(m_checksum) << 1;
  if (m_checksum < 0) shifted |= 0x7FFFFFFFu;
  m_checksum = WrapAdd(static_cast<int32_t>(shifted), term);
}

void ChecksumEncoder::writeString(const String* value) {
  foldChecksum(value == nullptr ? 27 : WrapAdd(value->length(), 28));
}

void ChecksumEncoder::writeBoolean(bool value) { foldChecksum(value ? 13 : 7); }

void ChecksumEncoder::writeInt(int32_t value) { foldChecksum(WrapAdd(value, 9)); }

void ChecksumEncoder::writeBytes(const uint8_t* data, int32_t length) {
  foldChecksum(data == nullptr ? 27 : WrapAdd(length, 28));
}

void ChecksumEncoder::writeByte(int32_t value) { foldChecksum((value & 0xFF) + 11); }

void ChecksumEncoder::writeShort(int32_t value) { foldChecksum((value & 0xFFFF) + 19); }

void ChecksumEncoder::writeLong(const LogicLong& value) {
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
  if (m_enabled && !enable) {
    m_savedChecksum = m_checksum;
  } else if (!m_enabled && enable) {
    m_checksum = m_savedChecksum;
  }
  m_enabled = enable;
}
