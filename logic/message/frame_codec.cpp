/*
 * Builds and parses the protocol's frames. The 7-byte header is packed and unpacked by hand.
 * appendFrame and appendMessageFrame grow an output vector by one frame and encipher its body in
 * place. decodeFrameMessage makes a message from a body through the factory. FrameReader buffers
 * incoming bytes and hands out frames from m_start onward. The cipher runs only over bodies, in
 * the order frames are appended or taken, so one cipher state must see the frames in wire order.
 */
#include "logic/message/frame_codec.h"

#include <cstring>
#include <memory>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/rc4_cipher.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/pelagon_message.h"

namespace ostrel {

void FrameHeader::write(uint8_t* out) const {
  // Each field is written high byte first, keeping only its low 16 or 24 bits; type 10100 (0x2774)
  // gives out[0] 0x27 and out[1] 0x74.
  out[0] = static_cast<uint8_t>(type >> 8);
  out[1] = static_cast<uint8_t>(type);
  out[2] = static_cast<uint8_t>(length >> 16);
  out[3] = static_cast<uint8_t>(length >> 8);
  out[4] = static_cast<uint8_t>(length);
  out[5] = static_cast<uint8_t>(version >> 8);
  out[6] = static_cast<uint8_t>(version);
}

FrameHeader FrameHeader::read(const uint8_t* in) {
  FrameHeader header;
  header.type = (in[0] << 8) | in[1];
  // Three bytes make the length, so it is never above 0xFFFFFF or negative.
  header.length = (in[2] << 16) | (in[3] << 8) | in[4];
  header.version = (in[5] << 8) | in[6];
  return header;
}

void appendFrame(int32_t type, int32_t version, const uint8_t* body, int32_t length,
                 RC4Cipher* cipher, std::vector<uint8_t>* out) {
  const size_t start = out->size();
  // Header and body room are reserved in one resize; the frame pointer is taken only afterwards
  // because the resize may move the vector's data.
  out->resize(start + FrameHeader::kBytes + static_cast<size_t>(length));
  uint8_t* frame = out->data() + start;
  FrameHeader{type, length, version}.write(frame);
  if (length > 0) {
    if (body != nullptr) {
      std::memcpy(frame + FrameHeader::kBytes, body, static_cast<size_t>(length));
    } else {
      // A null body with a positive length is sent as zeros, still enciphered, so the cipher
      // advances by length as for any body.
      std::memset(frame + FrameHeader::kBytes, 0, static_cast<size_t>(length));
    }
    if (cipher != nullptr) cipher->process(frame + FrameHeader::kBytes, length);
  }
}

bool appendMessageFrame(PelagonMessage& message, RC4Cipher* cipher, std::vector<uint8_t>* out) {
  message.encode();
  const int32_t length = message.getEncodingLength();
  // The check follows the encode; on refusal nothing is appended and the cipher is not touched.
  if (length < 0 || length > FrameHeader::kMaxBodyBytes) return false;
  const ByteStream* stream = message.getByteStream();
  const uint8_t* body = stream != nullptr ? stream->getByteArray() : nullptr;
  appendFrame(message.getMessageType(), message.getMessageVersion(), body, length, cipher, out);
  return true;
}

PelagonMessage* decodeFrameMessage(int32_t type, int32_t version, const uint8_t* body,
                                   int32_t length) {
  LogicVanticMessageFactory factory;
  // Released (with what its decode made) on a refusal, and on an exception out of the decode.
  struct Release {
    void operator()(PelagonMessage* message) const {
      message->destruct();
      delete message;
    }
  };
  std::unique_ptr<PelagonMessage, Release> message(factory.createMessageByType(type));
  if (message == nullptr) return nullptr;
  message->setMessageVersion(version);
  // At least one byte is allocated so that an empty body still gives a non-null buffer.
  auto* copy = new uint8_t[static_cast<size_t>(length > 0 ? length : 1)];
  if (length > 0) std::memcpy(copy, body, static_cast<size_t>(length));
  // Returning here lets the Release deleter destruct and delete the message.
  if (!decodeReceivedMessage(*message, copy, length)) return nullptr;
  return message.release();
}

// The cap is clamped to the largest length a header can carry.
FrameReader::FrameReader(RC4Cipher* cipher, int32_t maxBodyBytes)
    : m_cipher(cipher),
      m_maxBodyBytes(maxBodyBytes < FrameHeader::kMaxBodyBytes ? maxBodyBytes
                                                               : FrameHeader::kMaxBodyBytes) {}

bool FrameReader::feed(const uint8_t* data, size_t size) {
  if (m_refused) return false;
  // A fully consumed buffer is emptied first, so the new bytes start at index 0.
  if (m_start > 0 && m_start == m_buffer.size()) {
    m_buffer.clear();
    m_start = 0;
  }
  m_buffer.insert(m_buffer.end(), data, data + size);
  // Check the header of the frame in progress now, so that a huge announced length is refused
  // before its body is waited for.
  if (m_buffer.size() - m_start >= static_cast<size_t>(FrameHeader::kBytes)) {
    // Only the header at m_start is checked here; feed never takes frames out.
    FrameHeader header = FrameHeader::read(m_buffer.data() + m_start);
    if (header.length > m_maxBodyBytes) m_refused = true;
  }
  return !m_refused;
}

bool FrameReader::hasFrame() const {
  const size_t available = m_buffer.size() - m_start;
  if (m_refused || available < static_cast<size_t>(FrameHeader::kBytes)) return false;
  const FrameHeader header = FrameHeader::read(m_buffer.data() + m_start);
  // Repeats next's checks without taking the frame or setting the refused state.
  return header.length <= m_maxBodyBytes &&
         available >= static_cast<size_t>(FrameHeader::kBytes + header.length);
}

bool FrameReader::next(Frame* frame) {
  if (m_refused) return false;
  const size_t available = m_buffer.size() - m_start;
  if (available < static_cast<size_t>(FrameHeader::kBytes)) return false;
  FrameHeader header = FrameHeader::read(m_buffer.data() + m_start);
  if (header.length > m_maxBodyBytes) {
    m_refused = true;
    return false;
  }
  // The whole frame spans header and body: a length of 100 takes 107 bytes.
  const size_t whole = static_cast<size_t>(FrameHeader::kBytes + header.length);
  if (available < whole) return false;
  const uint8_t* body = m_buffer.data() + m_start + FrameHeader::kBytes;
  frame->header = header;
  frame->body.assign(body, body + header.length);
  // Only the copy is deciphered; moving m_start past the frame ensures that each body goes through
  // the cipher once.
  if (m_cipher != nullptr && header.length > 0) m_cipher->process(frame->body.data(), header.length);
  m_start += whole;
  if (m_start == m_buffer.size()) {
    m_buffer.clear();
    m_start = 0;
  } else if (m_start > 65536 && m_start * 2 > m_buffer.size()) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
    m_start = 0;
  }
  // The next frame's header may already be here: refuse it early too.
  if (m_buffer.size() - m_start >= static_cast<size_t>(FrameHeader::kBytes) &&
      FrameHeader::read(m_buffer.data() + m_start).length > m_maxBodyBytes) {
    // Refused now, although this frame was returned.
    m_refused = true;
  }
  return true;
}

}  // namespace ostrel
