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
#include <memory>
#include <optional>

#include "common/ostrel/byte_stream.h"
#include "logic/command/recycled_blocks.h"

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

// What a list count below -1 means to a list's reader.
enum class NegativeCount {
  kNoList,     // the same as -1: no list (the caller may read it as empty), nothing read
  kMalformed,  // the body cannot be honoured: the decode fails
};

// Reads a list count from the wire and checks it before anything is allocated: -1 (a null
// list) answers -1; a count below -1 answers -1 as well, failing the decode (one warning) when
// `negative` says kMalformed; a count whose elements, at least minElementBytes bytes each,
// cannot fit in the bytes that remain fails the decode (one warning) and answers -1. Callers
// allocate only for a count >= 0 and stop reading once the stream has failed.
int32_t readListCount(ByteStream& stream, int32_t minElementBytes, NegativeCount negative);

// The message field kinds of the protocol, with their wire forms.

// An owned text that may be null: written with writeString, read as the new String (or null).
using OwnedString = std::unique_ptr<String>;

// A text copied into an embedded String, never null: a missing text (-1) reads as empty.
void readEmbeddedString(ByteStream& stream, String& target);

// An owned byte array with its length: writeBytes of both; null writes the length -1.
class MessageBytes {
 public:
  const uint8_t* getData() const { return m_data.get(); }
  int32_t getLength() const { return m_length; }
  // A copy of length bytes; a null data or a negative length keeps no array (the length is
  // still stored).
  void set(const uint8_t* data, int32_t length);
  void clear() {
    m_data.reset();
    m_length = 0;
  }
  void encode(ByteStream& stream) const;
  // The length (readInt, the same four bytes as readBytesLength), then readBytes of it: -1
  // gives no array; a malformed length fails the decode.
  void decode(ByteStream& stream);
  // Adopts an array-new array read with readBytes.
  void adopt(uint8_t* data, int32_t length) {
    m_data.reset(data);
    m_length = length;
  }

 private:
  std::unique_ptr<uint8_t[]> m_data;
  int32_t m_length = 0;
};

}  // namespace ostrel
