/*
 * Runs encode and decode on the message's own stream, which destruct drops; once dropped, encode
 * and decode do nothing, the length is 0 and no decode failure is reported. decodeReceivedMessage
 * hands a received body to that stream, decodes it and warns once when that fails.
 */
#include "logic/message/pelagon_message.h"

#include <algorithm>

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
  // The check lets destruct run again after the stream is gone.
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
    // The body was handed over to be adopted, so it is freed here when no stream can take it.
    delete[] body;
    Debugger::warning(String::format("Message of type %d has no stream, body dropped",
                                     message.getMessageType()));
    return false;
  }
  stream->setByteArray(body, length);
  message.decode();
  if (message.hasDecodeFailed()) {
    // A negative length is logged as 0 bytes.
    Debugger::warning(String::format("Malformed body of message type %d (%d bytes) dropped",
                                     message.getMessageType(), std::max(length, 0)));
    return false;
  }
  return true;
}

}  // namespace ostrel
