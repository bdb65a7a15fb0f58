// Test helpers for the protocol messages: a builder of expected wire bytes, encoding a message
// into its body bytes, decoding a body as a received message of a type (through the factory,
// as the transport does), and a holder that releases a message the way every holder must.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/pelagon_message.h"

namespace ostrel::test {

using Bytes = std::vector<uint8_t>;

// Expected body bytes, written by hand: big-endian ints, length-prefixed texts.
class Wire {
 public:
  Wire& i(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) m_bytes.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
  }
  // A text: its byte length, then the bytes.
  Wire& s(const std::string& text) {
    i(static_cast<int32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
  }
  // A missing text or byte array.
  Wire& null() { return i(-1); }
  // Raw bytes, no length.
  Wire& raw(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // A byte array: its length, then the bytes.
  Wire& bytes(const Bytes& bytes) {
    i(static_cast<int32_t>(bytes.size()));
    return raw(bytes);
  }
  operator Bytes() const { return m_bytes; }  // NOLINT(google-explicit-constructor)

 private:
  Bytes m_bytes;
};

// Releases a message as its holders do: destruct, then delete.
struct MessageRelease {
  void operator()(PelagonMessage* message) const {
    if (message == nullptr) return;
    message->destruct();
    delete message;
  }
};
using MessagePtr = std::unique_ptr<PelagonMessage, MessageRelease>;

// The body bytes of an encode of the message.
inline Bytes encodeBody(PelagonMessage& message) {
  message.encode();
  const ByteStream* stream = message.getByteStream();
  const int32_t length = message.getEncodingLength();
  const uint8_t* data = stream->getByteArray();
  return Bytes(data, data + length);
}

// The fields of a decoded message written again into a fresh stream.
inline Bytes reencodeBody(PelagonMessage& message) {
  message.getByteStream()->reset();
  return encodeBody(message);
}

// A message of the type made by the factory, given the body with the version the frame
// header carried, decoded with decodeReceivedMessage. Null when the factory has no class or
// the decode failed (the message is then released here).
inline MessagePtr decodeAs(int32_t type, const Bytes& body, int32_t version = 0) {
  LogicVanticMessageFactory factory;
  MessagePtr message(factory.createMessageByType(type));
  if (!message) return nullptr;
  message->setMessageVersion(version);
  uint8_t* buffer = new uint8_t[body.size()];
  if (!body.empty()) std::memcpy(buffer, body.data(), body.size());
  if (!decodeReceivedMessage(*message, buffer, static_cast<int32_t>(body.size()))) return nullptr;
  return message;
}

// The decoded message as its class; fails the test when it is of another class.
template <class T>
T* as(const MessagePtr& message) {
  T* typed = dynamic_cast<T*>(message.get());
  EXPECT_NE(typed, nullptr);
  return typed;
}

// One row of a golden table: a message made and filled by `make`, the version its frame
// carries, and the body bytes it must encode to. Decoding those bytes (as the type, with the
// version) and encoding the result again must give the same bytes. A body that the message
// accepts shorter (an optional trailing field) names the shorter length in shortestBody.
struct GoldenCase {
  std::string name;
  std::function<PelagonMessage*()> make;
  Bytes body;
  int32_t version = 0;
  int32_t shortestBody = -1;
};

// Test names and failure messages show a case by its name.
inline void PrintTo(const GoldenCase& golden, std::ostream* os) { *os << golden.name; }

inline std::string goldenCaseName(const ::testing::TestParamInfo<GoldenCase>& info) {
  return info.param.name;
}

// Golden checks shared by every family's table.
inline void checkGoldenCase(const GoldenCase& golden) {
  MessagePtr made(golden.make());
  ASSERT_TRUE(made);
  made->setMessageVersion(golden.version);
  EXPECT_EQ(encodeBody(*made), golden.body);
  EXPECT_EQ(made->getEncodingLength(), static_cast<int32_t>(golden.body.size()));

  MessagePtr decoded = decodeAs(made->getMessageType(), golden.body, golden.version);
  ASSERT_TRUE(decoded) << "the golden body does not decode";
  const PelagonMessage& decodedRef = *decoded;
  const PelagonMessage& madeRef = *made;
  EXPECT_EQ(typeid(decodedRef), typeid(madeRef));
  EXPECT_EQ(reencodeBody(*decoded), golden.body);
}

// Every shorter body (all its prefixes) fails to decode, except from shortestBody on.
inline void checkTruncatedBodiesFail(const GoldenCase& golden) {
  MessagePtr made(golden.make());
  const int32_t type = made->getMessageType();
  for (size_t length = 0; length < golden.body.size(); ++length) {
    const Bytes prefix(golden.body.begin(), golden.body.begin() + static_cast<ptrdiff_t>(length));
    const bool accepted = decodeAs(type, prefix, golden.version) != nullptr;
    const bool optional =
        golden.shortestBody >= 0 && length >= static_cast<size_t>(golden.shortestBody);
    if (!optional) {
      EXPECT_FALSE(accepted) << "a body cut to " << length << " bytes decoded";
    }
  }
}

// Values the message tests build their messages from.
inline LogicLong* id(int32_t high, int32_t low) { return new LogicLong(high, low); }
inline String* str(const char* text) { return new String(text); }
inline const Bytes kTrue = {1};
inline const Bytes kFalse = {0};

template <class T>
LogicArrayList<T*>* listOf(std::initializer_list<T*> items) {
  auto* list = new LogicArrayList<T*>();
  for (T* item : items) list->add(item);
  return list;
}

}  // namespace ostrel::test
