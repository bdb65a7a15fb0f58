#include "logic/message/pelagon_message.h"

#include <algorithm>
#include <cstring>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"

namespace ostrel {

PelagonMessage::PelagonMessage(int32_t messageVersion)
    : m_messageVersion(messageVersion), m_byteStream(std::in_place) {}

PelagonMessage::~PelagonMessage() = default;

void PelagonMessage::encode() {
  if (m_byteStream) encodeBody(*m_byteStream);
}

void PelagonMessage::decode() {
  if (m_byteStream) decodeBody(*m_byteStream);
}

void PelagonMessage::encodeBody(ByteStream&) {}

void PelagonMessage::decodeBody(ByteStream&) {}

int32_t PelagonMessage::getEncodingLength() const {
  return m_byteStream ? m_byteStream->getLength() : 0;
}

void PelagonMessage::destruct() {
  if (m_byteStream) {
    m_byteStream->reset();
    m_byteStream.reset();
  }
  m_messageVersion = 0;
}

bool PelagonMessage::hasDecodeFailed() const {
  return m_byteStream && m_byteStream->hasReadError();
}

bool decodeReceivedMessage(PelagonMessage& message, uint8_t* body, int32_t length) {
  ByteStream* stream = message.getByteStream();
  if (stream == nullptr) {
    delete[] body;
    Debugger::warning(String::format("Message of type %d has no stream, body dropped",
                                     message.getMessageType()));
    return false;
  }
  stream->setByteArray(body, length);
  message.decode();
  if (message.hasDecodeFailed()) {
    Debugger::warning(String::format("Malformed body of message type %d (%d bytes) dropped",
                                     message.getMessageType(), std::max(length, 0)));
    return false;
  }
  return true;
}

int32_t readListCount(ByteStream& stream, int32_t minElementBytes, NegativeCount negative) {
  const int32_t count = stream.readInt();
  if (stream.hasReadError() || count == -1) return -1;
  if (count < -1 && negative == NegativeCount::kNoList) return -1;
  // Every element takes at least one byte, so a count never exceeds the bytes that remain.
  const int64_t needed = static_cast<int64_t>(count) * std::max(minElementBytes, 1);
  if (count < -1 || needed > stream.getRemaining()) {
    Debugger::warning(String::format("Malformed list count %d (%d bytes remain)", count,
                                     stream.getRemaining()));
    stream.setReadError();
    return -1;
  }
  return count;
}

void readEmbeddedString(ByteStream& stream, String& target) {
  std::unique_ptr<String> text(stream.readString());
  if (text)
    target = std::move(*text);
  else
    target = String();
}

void MessageBytes::set(const uint8_t* data, int32_t length) {
  m_length = length;
  if (data == nullptr || length < 0) {
    m_data.reset();
    return;
  }
  m_data = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
  if (length > 0) std::memcpy(m_data.get(), data, static_cast<size_t>(length));
}

void MessageBytes::encode(ByteStream& stream) const { stream.writeBytes(m_data.get(), m_length); }

void MessageBytes::decode(ByteStream& stream) {
  const int32_t length = stream.readBytesLength();
  adopt(stream.readBytes(length), length);
}

}  // namespace ostrel
