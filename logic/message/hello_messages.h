// The two hello messages of the protocol. The client's own connection never sends a
// ClientHelloMessage (its first message is the LoginMessage) and acts on no field of the
// ServerHelloMessage; the factory still makes both for their ids.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"
#include "logic/message/message_bodies.h"
#include "logic/message/pelagon_message.h"

namespace ostrel {

// Type 10100, client to server, group 1. Body: five ints, a text, two ints, then a byte array
// that a body may leave out.
class ClientHelloMessage : public WireMessage<ClientHelloMessage, 10100, 1> {
 public:
  static constexpr int32_t kLeadingValueCount = 5;
  static constexpr int32_t kTrailingValueCount = 2;

  // The text reads as empty when missing. The byte array is read only while bytes remain; a
  // length below 1 gives no array without reading.
  template <class F>
  void fields(F& f) {
    f(m_leading);
    f(m_text);
    f(m_trailing);
    f(m_data, kIfBytesRemain);
  }

  // Index 0..4; other indexes answer 0 and set nothing.
  int32_t getLeadingValue(int32_t index) const;
  void setLeadingValue(int32_t index, int32_t value);
  // Index 0..1; other indexes answer 0 and set nothing.
  int32_t getTrailingValue(int32_t index) const;
  void setTrailingValue(int32_t index, int32_t value);
  const String& getText() const { return m_text; }
  void setText(const String& text) { m_text = text; }
  const uint8_t* getData() const { return m_data.getData(); }
  int32_t getDataLength() const { return m_data.getLength(); }
  // Copies length bytes.
  void setData(const uint8_t* data, int32_t length) { m_data.set(data, length); }

 private:
  int32_t m_leading[kLeadingValueCount] = {};
  String m_text;
  int32_t m_trailing[kTrailingValueCount] = {};
  MessageBytes m_data;
};

// Type 20100, server to client, group 1. Body: one byte array.
class ServerHelloMessage : public WireMessage<ServerHelloMessage, 20100, 1> {
 public:
  const uint8_t* getData() const { return m_data.getData(); }
  int32_t getDataLength() const { return m_data.getLength(); }
  // Copies length bytes.
  void setData(const uint8_t* data, int32_t length) { m_data.set(data, length); }

  template <class F>
  void fields(F& f) {
    f(m_data);
  }

 private:
  MessageBytes m_data;
};

}  // namespace ostrel
