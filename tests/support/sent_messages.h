// SentMessages: a MessageSender that keeps every message it is given, in order, and releases
// them (destruct, then delete) when it goes; for tests of the code that sends requests. Header
// only: the test programs that use it link the client.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/ui_actions.h"
#include "common/ostrel/byte_stream.h"
#include "logic/message/pelagon_message.h"

namespace ostrel {

class SentMessages : public MessageSender {
 public:
  SentMessages() = default;
  SentMessages(const SentMessages&) = delete;
  SentMessages& operator=(const SentMessages&) = delete;
  ~SentMessages() { clear(); }

  void sendMessage(PelagonMessage* message) override { m_messages.push_back(message); }

  int32_t size() const { return static_cast<int32_t>(m_messages.size()); }
  bool empty() const { return m_messages.empty(); }
  PelagonMessage* at(int32_t index) const { return m_messages.at(static_cast<size_t>(index)); }
  // The message as its class (the test checks the type id first).
  template <class T>
  T& as(int32_t index) const {
    return *static_cast<T*>(at(index));
  }
  std::vector<int32_t> types() const {
    std::vector<int32_t> ids;
    for (const PelagonMessage* message : m_messages) ids.push_back(message->getMessageType());
    return ids;
  }
  // The body of the message as it goes on the wire (encoded now).
  std::vector<uint8_t> bodyBytes(int32_t index) const {
    PelagonMessage* message = at(index);
    message->encode();
    const ByteStream* stream = message->getByteStream();
    const uint8_t* bytes = stream->getByteArray();
    return std::vector<uint8_t>(bytes, bytes + message->getEncodingLength());
  }
  void clear() {
    for (PelagonMessage* message : m_messages) {
      message->destruct();
      delete message;
    }
    m_messages.clear();
  }

 private:
  std::vector<PelagonMessage*> m_messages;
};

}  // namespace ostrel
