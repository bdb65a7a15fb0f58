// LogicBase: base of the logic records that travel in messages (avatars, the client home,
// friend and ranking entries). A record writes itself to a ChecksumEncoder and reads itself
// from a ByteStream; copyTo derives a deep copy from that pair.
#pragma once

#include <cstdint>

namespace ostrel {

class ChecksumEncoder;
class ByteStream;

class LogicBase {
 public:
  LogicBase() = default;
  explicit LogicBase(int32_t value) : m_value(value) {}
  LogicBase(const LogicBase&) = delete;
  LogicBase& operator=(const LogicBase&) = delete;
  virtual ~LogicBase();

  // The base class writes and reads nothing.
  virtual void encode(ChecksumEncoder& encoder);
  virtual void decode(ByteStream& stream);
  // Releases what the record owns; subclasses call the base version last.
  virtual void destruct();

  // Makes target a copy of this record: target.destruct(), then this record is encoded into
  // a temporary ByteStream and target decodes it. The copy is exactly as deep as the
  // encoding. Copying a record onto itself does nothing.
  virtual void copyTo(LogicBase& target);

  int32_t getValue() const { return m_value; }

 protected:
  // The value given to the constructor, kept for the subclasses; 0 after destruct.
  int32_t m_value = 0;
};

}  // namespace ostrel
