// ByteStream: the encoding of every protocol message body, command and stored record.
//
// Values are stored big-endian in a growable byte buffer that the stream owns:
//   int    4 bytes            short  2 bytes            byte  1 byte (low 8 bits)
//   long   two ints, high half first
//   string int byte length, then the UTF-8 bytes (no terminator); null is the int -1
//   bytes  int length, then the bytes; null is the int -1
//   boolean  one bit of a shared byte, least significant bit first: eight consecutive
//            booleans share one byte; any other value ends the run, so the next boolean
//            starts a new byte. Bits that no boolean wrote are 0.
// Every write also folds the value into the checksum (see ChecksumEncoder).
//
// Reading never goes past the readable bytes: the received body given to setByteArray, or
// what was written to this stream. A read that would go past them, or a string or byte-block
// length that is negative (other than -1 for null), too long, or longer than what remains,
// fails the decode: the stream remembers the failure (hasReadError), that read and every
// later one return 0, false or null, and nothing is allocated for the bad length. Malformed
// lengths are logged as Debugger warnings with their fixed texts ("Negative String length
// encountered.", "Too long String encountered.", "Negative readBytes length encountered.").
// Repositioning (setOffset, resetOffset), setByteArray and reset clear the failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ostrel/checksum_encoder.h"

namespace ostrel {

class String;
class LogicLong;

// Final, so that calls through a ByteStream (every message body and every command's decode) are
// direct, and the int read and write below inline their fast path. writeInt is not virtual:
// through a ChecksumEncoder (every record's encode routine) it inlines the same fast path
// behind one test of the encoder's kind.
class ByteStream final : public ChecksumEncoder {
 public:
  // Strings whose byte length exceeds this are written as null and rejected when read.
  static constexpr int32_t kMaxStringLength = 900000;

  // An empty stream with a buffer of 10 bytes (inside the stream object: a stream that is only
  // handed a received body, or writes a few bytes, allocates nothing of its own).
  ByteStream();
  // Frees the buffer.
  ~ByteStream() override;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  bool isChecksumOnly() const override { return false; }

  // A string whose byte length exceeds kMaxStringLength logs the warning
  // "ByteStream::writeString invalid string length <n>" and is written as null (the checksum
  // still counts the string itself).
  void writeString(const String* value) override;
  void writeBoolean(bool value) override;
  // The same as ChecksumEncoder::writeInt, without its test for a stream.
  void writeInt(int32_t value) {
    foldChecksum(intTerm(value));
    storeWrittenInt(value);
  }
  // A negative length with non-null data writes the length alone.
  void writeBytes(const uint8_t* data, int32_t length) override;
  void writeByte(int32_t value) override;
  void writeShort(int32_t value) override;
  // The checksum reset, then the buffer is released: no buffer, offset, length, bit index
  // and capacity 0. The next write allocates a new buffer.
  void reset() override;

  // A new heap String owned by the caller, or null for a null string (and on failure). The
  // text stops at an embedded NUL byte, and is well-formed UTF-8: each malformed sequence is
  // read as U+FFFD (common/ostrel/utf8_text.h), so what comes from a peer never reaches a
  // reader as broken text.
  virtual String* readString();
  // The same string cut to maxChars characters and 4 bytes a character, as a text field's
  // bound cuts it (TextBound, common/ostrel/utf8_text.h's boundedUtf8): the whole string is
  // taken from the stream, but only its first 4 * maxChars bytes, all that the cut can keep,
  // are looked at, so a text far longer than its bound costs no more than one at it.
  String* readBoundedString(int32_t maxChars);
  virtual bool readBoolean();
  int32_t readInt() {
    if (canReadInts(1)) [[likely]] return readIntUnchecked();
    m_bitIndex = 0;
    fail();
    return 0;
  }
  // Whether count more ints (0 <= count <= 1024) can be read: no read error and 4 * count
  // bytes left. A reader of several ints (a command's type id and sub-tick) tests them once
  // and takes them with readIntUnchecked.
  bool canReadInts(int32_t count) const {
    return !m_readError && m_offset <= readableEnd() - 4 * count;
  }
  // readInt without its bounds test: only for ints that canReadInts vouched for.
  int32_t readIntUnchecked() {
    m_bitIndex = 0;
    const uint8_t* p = m_buffer + m_offset;
    m_offset += 4;
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) |
                                (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
  }
  // A new heap LogicLong owned by the caller.
  virtual LogicLong* readLong();
  // Reads into target; a null target gets a new heap LogicLong owned by the caller. Returns
  // the target.
  virtual LogicLong* readLong(LogicLong* target);
  // The length that precedes a byte block: readInt.
  virtual int32_t readBytesLength();
  // A new array-new buffer of length bytes owned by the caller, or null for -1 (and on
  // failure). The length is read beforehand with readBytesLength.
  virtual uint8_t* readBytes(int32_t length);
  // Sign-extended.
  virtual int32_t readByte();
  // Sign-extended.
  virtual int32_t readShort();

  // Takes ownership of an array-new buffer holding a received body of length bytes and
  // positions the stream at its start. The previous buffer is released.
  void setByteArray(uint8_t* buffer, int32_t length);
  uint8_t* getByteArray() { return m_buffer; }
  const uint8_t* getByteArray() const { return m_buffer; }

  int32_t getOffset() const { return m_offset; }
  // Offset n (a negative n gives 0), bit index 0; clears a read failure.
  void setOffset(int32_t offset);
  void resetOffset() { setOffset(0); }
  // The larger of the offset and the length of the received body given to setByteArray:
  // after writing, the number of bytes written (the body length of an outgoing message).
  int32_t getLength() const { return m_offset > m_length ? m_offset : m_length; }
  int32_t getCapacity() const { return m_capacity; }
  // Bytes that can still be read from the offset.
  int32_t getRemaining() const;

  // True once a read failed (see above).
  bool hasReadError() const { return m_readError; }
  // Fails the decode from outside, for a caller that found a value it cannot accept (a list
  // count larger than the bytes that remain): later reads answer 0, false or null.
  void setReadError() { m_readError = true; }

  // Makes room for n more bytes at the offset: when the capacity is short, it grows to
  // capacity + n + 100 (at least offset + n), keeping the bytes already there.
  void ensureCapacity(int32_t n) {
    if (static_cast<int64_t>(m_offset) + n > m_capacity) grow(n);
  }

 private:
  friend class ChecksumEncoder;
  static constexpr int32_t kInitialCapacity = 10;

  // What writeInt does after the checksum step: a bounds test and four bytes on the fast path.
  void storeWrittenInt(int32_t value) {
    m_bitIndex = 0;
    if (m_offset <= m_capacity - 4) [[likely]] {
      storeInt(m_buffer + m_offset, value);
      advanceWrite(4);
    } else {
      putInt(value);
    }
  }

  void grow(int32_t n);
  // Frees the buffer unless it is the one inside the stream; the buffer is then null.
  void releaseBuffer();
  static void storeInt(uint8_t* p, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
  }
  // Stores a big-endian int without touching the checksum, growing the buffer when needed.
  void putInt(int32_t value);
  // Stores the length, then that many bytes of data (none for a length <= 0), without
  // touching the checksum.
  void putBlock(const void* data, int32_t length);
  void advanceWrite(int32_t n) {
    m_offset += n;
    if (m_offset > m_writtenEnd) m_writtenEnd = m_offset;
  }
  // Whether n bytes can be read at the offset.
  bool canRead(int32_t n) const;
  // readString's work: the string's first maxBytes bytes at most, made well-formed and cut to
  // maxChars characters within maxBytes bytes.
  String* readStringWithin(size_t maxChars, size_t maxBytes);
  int32_t readableEnd() const { return m_length > m_writtenEnd ? m_length : m_writtenEnd; }
  void fail() { m_readError = true; }

  int32_t m_offset = 0;
  int32_t m_length = 0;
  int32_t m_bitIndex = 0;
  uint8_t* m_buffer = nullptr;
  int32_t m_capacity = 0;
  int32_t m_writtenEnd = 0;  // end of the bytes written to this stream
  bool m_readError = false;
  uint8_t m_inlineBuffer[kInitialCapacity] = {};
};

inline void ChecksumEncoder::writeInt(int32_t value) {
  foldChecksum(intTerm(value));
  if (m_storesBytes) static_cast<ByteStream*>(this)->storeWrittenInt(value);
}

}  // namespace ostrel
