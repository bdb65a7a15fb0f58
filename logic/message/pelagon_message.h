// PelagonMessage: the base of every message exchanged with the game server.
//
// A message is a type id, a message version (the 16-bit version of the frame header) and a
// body held in the message's own ByteStream. A class writes its fields into the stream in
// encodeBody and reads them back in decodeBody; encode and decode run them on the message's
// stream. Type ids 10000..19999 travel from the client to the server, 20000..29999 from the
// server to the client.
//
// Release: a holder calls destruct and then deletes the message. destruct releases the stream
// and everything the message owns and may be called again without harm; the destructor frees
// whatever destruct has not, so a plain delete leaks nothing either. A setter that takes a
// pointer adopts it; a getter keeps ownership; a remove accessor hands the object to the
// caller and clears the field.
//
// Received bodies are untrusted: a read past the end of the body, a malformed length or list
// count fails the decode (hasDecodeFailed) and the message is dropped (decodeReceivedMessage).
#pragma once

#include <cstdint>
#include <optional>

#include "common/ostrel/byte_stream.h"
#include "logic/command/recycled_blocks.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

class String;

class PelagonMessage {
 public:
  PelagonMessage() : PelagonMessage(0) {}
  explicit PelagonMessage(int32_t messageVersion);
  virtual ~PelagonMessage();
  PelagonMessage(const PelagonMessage&) = delete;
  PelagonMessage& operator=(const PelagonMessage&) = delete;

  // Writes the body into the message's stream (once per send).
  virtual void encode();
  // Reads the body from the message's stream (once, after the received body was handed to
  // the stream with setByteArray).
  virtual void decode();
  virtual int32_t getServiceGroup() const = 0;
  virtual int32_t getMessageType() const = 0;
  virtual bool isClientToServerMessage() const { return isClientToServerType(getMessageType()); }
  virtual bool isServerToClientMessage() const { return isServerToClientType(getMessageType()); }
  // The body length after encode: the larger of the stream's offset and its data length.
  virtual int32_t getEncodingLength() const;
  // Releases the stream and, in the classes, everything the message owns; fields go back to
  // their empty values.
  virtual void destruct();

  // Null after destruct.
  ByteStream* getByteStream() { return m_byteStream ? &*m_byteStream : nullptr; }
  const ByteStream* getByteStream() const { return m_byteStream ? &*m_byteStream : nullptr; }
  int32_t getMessageVersion() const { return m_messageVersion; }
  void setMessageVersion(int32_t version) { m_messageVersion = version; }

  // True when the last decode read past the end of the body or met a malformed length or
  // count; the message's fields are then incomplete and it must be dropped.
  bool hasDecodeFailed() const;

  static bool isClientToServerType(int32_t type) { return type >= 10000 && type < 20000; }
  static bool isServerToClientType(int32_t type) { return type >= 20000 && type < 30000; }

  // Every received and sent message is made and released once, so their memory is recycled
  // like the commands' (see RecycledBlocks); ownership is unchanged.
  static void* operator new(std::size_t size) {
    return RecycledBlocks<PelagonMessage>::allocate(size);
  }
  static void operator delete(void* block, std::size_t size) noexcept {
    RecycledBlocks<PelagonMessage>::release(block, size);
  }

 protected:
  virtual void encodeBody(ByteStream& stream);
  virtual void decodeBody(ByteStream& stream);

 private:
  int32_t m_messageVersion = 0;
  // Held in the message itself (no allocation of its own); empty after destruct.
  std::optional<ByteStream> m_byteStream;
};

// Hands a received body (array-new, adopted) to the message's stream and decodes it. On a
// failed decode logs one warning naming the type and answers false; the caller then releases
// the message (destruct, delete) instead of delivering it.
bool decodeReceivedMessage(PelagonMessage& message, uint8_t* body, int32_t length);

}  // namespace ostrel
