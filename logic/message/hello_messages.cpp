/*
 * Gives bounds-checked access to the hello message's two int arrays, where an index outside the
 * array reads 0 and writes nothing.
 */
#include "logic/message/hello_messages.h"

#include "common/ostrel/byte_stream.h"

namespace ostrel {

namespace {
template <int32_t N>
bool validIndex(int32_t index) {
  // True for 0 up to N-1, so the leading array (N 5) accepts 0..4 and the trailing one 0..1.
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

}  // namespace ostrel
