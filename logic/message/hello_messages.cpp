#include "logic/message/hello_messages.h"

#include "common/ostrel/byte_stream.h"

namespace ostrel {

namespace {
template <int32_t N>
bool validIndex(int32_t index) {
  return index >= 0 && index < N;
}
}  // namespace

int32_t ClientHelloMessage::getLeadingValue(int32_t index) const {
  return validIndex<kLeadingValueCount>(index) ? m_leading[index] : 0;
}

void ClientHelloMessage::setLeadingValue(int32_t index, int32_t value) {
  if (validIndex<kLeadingValueCount>(index)) m_leading[index] = value;
}

int32_t ClientHelloMessage::getTrailingValue(int32_t index) const {
  return validIndex<kTrailingValueCount>(index) ? m_trailing[index] : 0;
}

void ClientHelloMessage::setTrailingValue(int32_t index, int32_t value) {
  if (validIndex<kTrailingValueCount>(index)) m_trailing[index] = value;
}

void ClientHelloMessage::encodeBody(ByteStream& stream) {
  for (int32_t value : m_leading) stream.writeInt(value);
  stream.writeString(&m_text);
  for (int32_t value : m_trailing) stream.writeInt(value);
  m_data.encode(stream);
}

void ClientHelloMessage::decodeBody(ByteStream& stream) {
  for (int32_t& value : m_leading) value = stream.readInt();
  readEmbeddedString(stream, m_text);
  for (int32_t& value : m_trailing) value = stream.readInt();
  if (stream.hasReadError() || stream.getRemaining() <= 0) return;
  const int32_t length = stream.readBytesLength();
  if (length >= 1)
    m_data.adopt(stream.readBytes(length), length);
  else
    m_data.adopt(nullptr, length);
}

void ClientHelloMessage::destruct() {
  PelagonMessage::destruct();
  for (int32_t& value : m_leading) value = 0;
  for (int32_t& value : m_trailing) value = 0;
  m_text = String();
  m_data.clear();
}

}  // namespace ostrel
