// ChecksumEncoder: the running 32-bit checksum of every value a record writes.
//
// A record's encode routine is written once against ChecksumEncoder. Given a plain
// ChecksumEncoder it only folds the values into the checksum, which the client and the game
// server compare to detect a diverging simulation; given a ByteStream (the subclass) it also
// stores the values. The checksum rule is shared with the server and is bit-exact:
//
//   before each value: c = (c << 1), OR-ed with 0x7FFFFFFF when c was negative
//   then:              c += term, with the term per value kind
//     boolean 13 / 7, int v + 9, byte (v & 0xFF) + 11, short (v & 0xFFFF) + 19,
//     string 27 when null else character count + 28, bytes 27 when null else n + 28,
//     long: the int rule for the high half, then for the low half.
//
// All arithmetic wraps modulo 2^32.
#pragma once

#include <cstdint>

namespace ostrel {

class String;
class LogicLong;

class ChecksumEncoder {
 public:
  ChecksumEncoder() = default;
  virtual ~ChecksumEncoder() = default;

  // True for a plain ChecksumEncoder, false for a ByteStream: an encode routine may skip
  // work that only matters for the stored bytes.
  virtual bool isChecksumOnly() const { return true; }

  // A null string folds in 27.
  virtual void writeString(const String* value);
  virtual void writeBoolean(bool value) { foldChecksum(value ? 13 : 7); }
  // Not virtual, so that every encode routine written against ChecksumEncoder inlines it: the
  // checksum step, then, on a ByteStream, the stream's own fast store (defined in
  // byte_stream.h, which this header includes at its end).
  void writeInt(int32_t value);
  // A null block folds in 27.
  virtual void writeBytes(const uint8_t* data, int32_t length);
  // Only the low 8 bits count.
  virtual void writeByte(int32_t value) { foldChecksum((value & 0xFF) + 11); }
  // Only the low 16 bits count.
  virtual void writeShort(int32_t value) { foldChecksum((value & 0xFFFF) + 19); }
  // The high half, then the low half, through writeInt.
  virtual void writeLong(const LogicLong& value);

  // False for null; otherwise whether both checksums (getCheckSum) are equal.
  virtual bool equals(const ChecksumEncoder* other) const;
  // Checksum and saved checksum 0, summing on.
  virtual void reset();

  // The checksum while summing is on, else the value it had when summing was switched off.
  int32_t getCheckSum() const { return m_enabled ? m_checksum : m_savedChecksum; }

  // Switching off keeps the current checksum aside; switching on restores it, so the
  // values written while off leave no trace.
  void enableCheckSum(bool enable);
  bool isCheckSumEnabled() const { return m_enabled; }

 protected:
  // Set by ByteStream, the one subclass that stores what it writes: writeInt then also stores
  // the int in the stream.
  explicit ChecksumEncoder(bool storesBytes) : m_storesBytes(storesBytes) {}

  // The checksum term of an int.
  static int32_t intTerm(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + 9u);
  }
  // One step of the checksum rule (in unsigned arithmetic: it wraps by design).
  void foldChecksum(int32_t term) {
    uint32_t shifted = static_cast<uint32_t>(m_checksum) << 1;
    if (m_checksum < 0) shifted |= 0x7FFFFFFFu;
    m_checksum = static_cast<int32_t>(shifted + static_cast<uint32_t>(term));
  }

 private:
  bool m_storesBytes = false;
  bool m_enabled = true;
  int32_t m_checksum = 0;
  int32_t m_savedChecksum = 0;
};

}  // namespace ostrel

// ChecksumEncoder::writeInt needs the stream's store; byte_stream.h includes this header first.
#include "common/ostrel/byte_stream.h"
