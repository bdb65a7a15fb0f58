// The protocol's frame codec, shared by the client's transport, the game server and the tests'
// scripted server: a 7-byte clear header (type u16, body length u24, version u16; big-endian)
// and the body, which each direction's RC4 state enciphers continuously.
//
// FrameReader takes bytes as they arrive (any split) and hands out whole frames with their
// bodies deciphered. A header announcing more than the reader's body cap is refused before
// anything is allocated for it; a refused reader stays refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

class PelagonMessage;
class RC4Cipher;

struct FrameHeader {
  static constexpr int32_t kBytes = 7;
  static constexpr int32_t kMaxBodyBytes = 0xFFFFFF;

  int32_t type = 0;
  int32_t length = 0;
  int32_t version = 0;

  void write(uint8_t* out) const;
  static FrameHeader read(const uint8_t* in);
};

// Encodes the message (once) and appends its frame to out, the body enciphered with cipher
// (null: in clear). False, with nothing appended, for a body above the 24-bit length.
bool appendMessageFrame(PelagonMessage& message, RC4Cipher* cipher, std::vector<uint8_t>* out);
// Appends a frame of the given clear body (enciphered like any other).
void appendFrame(int32_t type, int32_t version, const uint8_t* body, int32_t length,
                 RC4Cipher* cipher, std::vector<uint8_t>* out);

// A message of the frame's type decoded from its body (the caller releases it: destruct, then
// delete), or null for a type without a class or a body that does not decode.
PelagonMessage* decodeFrameMessage(int32_t type, int32_t version, const uint8_t* body,
                                   int32_t length);

class FrameReader {
 public:
  struct Frame {
    FrameHeader header;
    std::vector<uint8_t> body;  // deciphered
  };

  // cipher: the receive state (not owned; null reads bodies in clear).
  FrameReader(RC4Cipher* cipher, int32_t maxBodyBytes);

  // Takes the bytes into the reader. False once a header announced a body above the cap.
  bool feed(const uint8_t* data, size_t size);
  // The next whole frame, or false when none is complete yet.
  bool next(Frame* frame);
  bool isRefused() const { return m_refused; }
  // Bytes held that next has not taken yet: whole frames and the start of one not complete
  // yet (0 between frames).
  size_t pendingBytes() const { return m_buffer.size() - m_start; }
  // Whether a whole frame waits for next.
  bool hasFrame() const;

 private:
  RC4Cipher* m_cipher;
  int32_t m_maxBodyBytes;
  std::vector<uint8_t> m_buffer;
  size_t m_start = 0;
  bool m_refused = false;
};

}  // namespace ostrel
