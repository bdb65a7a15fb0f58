/*
 * Buffer handling, the writers that store what ChecksumEncoder has folded, and the bounds-checked
 * readers. Each writer first calls the ChecksumEncoder override so the checksum sees the value,
 * then sets the bit index to 0 so a later boolean opens a fresh byte, then stores through
 * ensureCapacity and advanceWrite, which also moves m_writtenEnd. Each reader checks m_readError
 * and canRead against readableEnd before touching the buffer, and on failure calls fail, so every
 * later read returns at once. m_buffer starts as the inline array and becomes a heap array through
 * grow or setByteArray.
 */
#include "common/ostrel/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "common/ostrel/utf8_text.h"

namespace ostrel {

namespace {
// Added on top of capacity + n at each growth, so a run of small writes does not reallocate on
// every value.
constexpr int32_t kGrowthSlack = 100;
}  // namespace

ByteStream::ByteStream()
    : ChecksumEncoder(true), m_buffer(m_inlineBuffer), m_capacity(kInitialCapacity) {}

ByteStream::~ByteStream() { releaseBuffer(); }

void ByteStream::releaseBuffer() {
  if (m_buffer != m_inlineBuffer) delete[] m_buffer;
  m_buffer = nullptr;
}

// --- Buffer management -----------------------------------------------------------------------

void ByteStream::grow(int32_t n) {
  // Done in 64 bits so offset + n cannot overflow; a negative n counts as 0. Example: offset 8,
  // capacity 10, n 4 gives needed 12, so grown = max(10 + 4 + 100, 12) = 114.
  const int64_t needed = static_cast<int64_t>(m_offset) + std::max(n, 0);
  if (needed <= m_capacity) return;
  int64_t grown = std::max<int64_t>(static_cast<int64_t>(m_capacity) + n + kGrowthSlack, needed);
  // A growth that only overshoots is capped at INT32_MAX; only a request that itself exceeds it is
  // reported.
  if (grown > INT32_MAX) {
    if (needed > INT32_MAX) Debugger::error("ByteStream::ensureCapacity buffer too large");
    grown = INT32_MAX;
  }
  // Zero-filled, so that bytes skipped over by setOffset never expose old heap contents.
  uint8_t* buffer = new uint8_t[static_cast<size_t>(grown)]();
  // The whole old capacity is copied, not just up to the offset, so bytes beyond a rewound offset
  // survive. After reset the buffer is null and the capacity 0, so nothing is copied.
  if (m_buffer != nullptr && m_capacity > 0) std::memcpy(buffer, m_buffer, m_capacity);
  // Released only after the copy, because releaseBuffer frees the source and nulls m_buffer.
  releaseBuffer();
  m_buffer = buffer;
  m_capacity = static_cast<int32_t>(grown);
}

void ByteStream::setByteArray(uint8_t* buffer, int32_t length) {
  // Passing the current buffer again must not free it, or m_buffer would point at freed memory.
  if (buffer != m_buffer) releaseBuffer();
  m_buffer = buffer;
  // A null buffer or a negative length gives an empty stream. m_writtenEnd goes to 0, so
  // readableEnd becomes the body length.
  const int32_t n = buffer == nullptr ? 0 : std::max(length, 0);
  m_capacity = n;
  m_length = n;
  m_offset = 0;
  m_bitIndex = 0;
  m_writtenEnd = 0;
  m_readError = false;
}

// m_writtenEnd is left alone, so rewinding to 0 after writing lets the written bytes be read back.
void ByteStream::setOffset(int32_t offset) {
  m_offset = std::max(offset, 0);
  m_bitIndex = 0;
  m_readError = false;
}

void ByteStream::reset() {
  ChecksumEncoder::reset();
  releaseBuffer();
  m_offset = 0;
  m_length = 0;
  m_bitIndex = 0;
  m_capacity = 0;
  m_writtenEnd = 0;
  m_readError = false;
}

// Clamped because setOffset may move the offset past the readable end.
int32_t ByteStream::getRemaining() const { return std::max(readableEnd() - m_offset, 0); }

bool ByteStream::canRead(int32_t n) const {
  // 64-bit sum, so a large n cannot wrap around and pass the test.
  return n >= 0 && static_cast<int64_t>(m_offset) + n <= readableEnd();
}

// --- Writing ---------------------------------------------------------------------------------

void ByteStream::putInt(int32_t value) {
  ensureCapacity(4);
  storeInt(m_buffer + m_offset, value);
  advanceWrite(4);
}

void ByteStream::putBlock(const void* data, int32_t length) {
  // The length is stored even when negative; data follows only for a positive length.
  putInt(length);
  if (length > 0) {
    ensureCapacity(length);
    std::memcpy(m_buffer + m_offset, data, static_cast<size_t>(length));
    advanceWrite(length);
  }
}

void ByteStream::writeShort(int32_t value) {
  ChecksumEncoder::writeShort(value);
  m_bitIndex = 0;
  ensureCapacity(2);
  // High byte first and bits above 16 dropped: 0x1234 is stored as 0x12, 0x34.
  m_buffer[m_offset] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
  m_buffer[m_offset + 1] = static_cast<uint8_t>(value);
  advanceWrite(2);
}

void ByteStream::writeByte(int32_t value) {
  ChecksumEncoder::writeByte(value);
  m_bitIndex = 0;
  ensureCapacity(1);
  m_buffer[m_offset] = static_cast<uint8_t>(value);
  advanceWrite(1);
}

void ByteStream::writeBoolean(bool value) {
  ChecksumEncoder::writeBoolean(value);
  // Bit index 0 means no boolean byte is open, so a zeroed byte is appended. Later bits modify the
  // byte just before the offset, which holds only because every other writer resets the bit index.
  if (m_bitIndex == 0) {
    ensureCapacity(1);
    m_buffer[m_offset] = 0;
    advanceWrite(1);
  }
  uint8_t& byte = m_buffer[m_offset - 1];
  const uint8_t mask = static_cast<uint8_t>(1u << m_bitIndex);
  if (value)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
  // True, false, true gives the byte 0b101 = 5; after eight bits the index wraps to 0 and the
  // ninth boolean opens a new byte.
  m_bitIndex = (m_bitIndex + 1) & 7;
}

void ByteStream::writeString(const String* value) {
  // The checksum takes the character count and is folded before the length test, so an over-long
  // string is counted as a string but stored as -1.
  ChecksumEncoder::writeString(value);
  m_bitIndex = 0;
  if (value == nullptr) {
    putInt(-1);
    return;
  }
  const int32_t length = value->getByteLength();
  if (length > kMaxStringLength) {
    Debugger::warning(String::format("ByteStream::writeString invalid string length %d", length));
    putInt(-1);
    return;
  }
  putBlock(value->c_str(), length);
}

void ByteStream::writeBytes(const uint8_t* data, int32_t length) {
  ChecksumEncoder::writeBytes(data, length);
  m_bitIndex = 0;
  if (data == nullptr) {
    putInt(-1);
    return;
  }
  putBlock(data, length);
}

// --- Reading ---------------------------------------------------------------------------------

int32_t ByteStream::readShort() {
  // Reset even when the read fails, so a later boolean starts on a fresh byte.
  m_bitIndex = 0;
  if (m_readError || !canRead(2)) {
    fail();
    return 0;
  }
  const uint8_t* p = m_buffer + m_offset;
  m_offset += 2;
  // Sign-extended through int16_t: bytes 0xFF 0xFE give -2.
  return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

int32_t ByteStream::readByte() {
  m_bitIndex = 0;
  if (m_readError || !canRead(1)) {
    fail();
    return 0;
  }
  return static_cast<int8_t>(m_buffer[m_offset++]);
}

bool ByteStream::readBoolean() {
  if (m_readError) return false;
  // A fresh byte is consumed only at bit index 0; the following bits come from the byte just
  // before the offset, mirroring writeBoolean.
  if (m_bitIndex == 0) {
    if (!canRead(1)) {
      fail();
      return false;
    }
    ++m_offset;
  }
  const bool value = ((m_buffer[m_offset - 1] >> m_bitIndex) & 1) != 0;
  m_bitIndex = (m_bitIndex + 1) & 7;
  return value;
}

String* ByteStream::readString() {
  // The same limit serves as both the character bound and the byte bound.
  return readStringWithin(static_cast<size_t>(kMaxStringLength),
                          static_cast<size_t>(kMaxStringLength));
}

String* ByteStream::readBoundedString(int32_t maxChars) {
  const size_t chars = static_cast<size_t>(std::max(maxChars, 0));
  // A negative bound becomes 0; with 4 bytes a character, maxChars 10 examines at most 40 bytes.
  return readStringWithin(chars, chars * kMaxUtf8CharBytes);
}

String* ByteStream::readStringWithin(size_t maxChars, size_t maxBytes) {
  const int32_t length = readInt();
  // -1 is a null string, not a failure.
  if (m_readError || length == -1) return nullptr;
  if (length < 0) {
    Debugger::warning("Negative String length encountered.");
    fail();
    return nullptr;
  }
  if (length > kMaxStringLength) {
    Debugger::warning("Too long String encountered.");
    fail();
    return nullptr;
  }
  // Tested before anything is allocated, so a length larger than the body costs nothing.
  if (!canRead(length)) {
    fail();
    return nullptr;
  }
  if (length == 0) return new String();
  const char* bytes = reinterpret_cast<const char*>(m_buffer + m_offset);
  // The full length is consumed even though only the first seen bytes are examined, so the next
  // value starts right after the string.
  m_offset += length;
  // What the cut can keep lies in the first maxBytes bytes: each character it keeps, or
  // ill-formed part it replaces, takes at most 4 bytes of the string, and it keeps at most
  // maxBytes / 4 of them when maxBytes is 4 a character (or at most maxBytes bytes).
  const size_t seen = std::min(static_cast<size_t>(length), maxBytes);
  // The text stops at an embedded NUL byte; it is checked and counted in one pass.
  const void* nul = std::memchr(bytes, 0, seen);
  const size_t end = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - bytes)
                                    : seen;
  const std::string_view text(bytes, end);
  size_t chars = 0;
  // Well-formed text within the character bound is copied unchanged, with the count already taken.
  if (countWellFormedUtf8(text, &chars) && chars <= maxChars) {
    return new String(String::counted(bytes, static_cast<int32_t>(end),
                                      static_cast<int32_t>(chars)));
  }
  // Every text read is well-formed UTF-8: a malformed sequence becomes U+FFFD, within the
  // bound a written text keeps.
  const std::string repaired = boundedUtf8(text, maxChars, maxBytes, &chars);
  return new String(String::counted(repaired.data(), static_cast<int32_t>(repaired.size()),
                                    static_cast<int32_t>(chars)));
}

int32_t ByteStream::readBytesLength() { return readInt(); }

uint8_t* ByteStream::readBytes(int32_t length) {
  m_bitIndex = 0;
  // -1 means a null block and is not an error.
  if (m_readError || length == -1) return nullptr;
  if (length < 0) {
    Debugger::warning("Negative readBytes length encountered.");
    fail();
    return nullptr;
  }
  if (!canRead(length)) {
    fail();
    return nullptr;
  }
  // Allocated only after canRead has shown the bytes are present; a length of 0 gives an empty
  // array, not null.
  uint8_t* data = new uint8_t[static_cast<size_t>(length)];
  if (length > 0) std::memcpy(data, m_buffer + m_offset, static_cast<size_t>(length));
  m_offset += length;
  return data;
}

LogicLong* ByteStream::readLong() { return readLong(nullptr); }

LogicLong* ByteStream::readLong(LogicLong* target) {
  if (target == nullptr) target = new LogicLong();
  target->decode(*this);
  return target;
}

}  // namespace ostrel
