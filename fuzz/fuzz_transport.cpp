// Feeds arbitrary frames to the transport's frame reading, as the network thread reads them from
// the game server: the 7-byte clear header (type u16, body length u24, version u16), the body
// through the receive cipher, the factory's message of the type, the decode, the incoming
// queue.
//
// Input: the frames in the clear, back to back; the last may be cut short. The harness
// enciphers every body byte with the server's send cipher (same key, same continuous
// keystream) and serves the result through a socket that reads from memory. Whatever the
// input, the transport must deliver exactly the messages that decoding each complete frame's
// clear body directly gives (same types, same fields: their encodings are compared), in order,
// so a dropped body (unknown type, malformed) must still have run through the cipher; a frame
// cut short ends the connection and delivers nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/net/messaging.h"
#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/rc4_cipher.h"
#include "fuzz/fuzz_data_set.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/pelagon_message.h"
#include "common/platform/socket.h"
#include "tests/support/project_paths.h"

using namespace ostrel;

namespace {

constexpr size_t kHeaderBytes = 7;

struct Release {
  void operator()(PelagonMessage* message) const {
    message->destruct();
    delete message;
  }
};
using MessagePtr = std::unique_ptr<PelagonMessage, Release>;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_transport: %s\n", what);
    std::abort();
  }
}

// A connected socket whose stream is a buffer: reads take from it, a read past its end fails
// and closes the socket, as a peer that hung up.
class MemorySocket : public Socket {
 public:
  explicit MemorySocket(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

  void setListener(IConnectionListener* listener) override { m_listener = listener; }
  void setCancelCheck(std::function<bool()>) override {}
  void setConnectTimeout(int32_t) override {}
  bool start() override { return true; }
  void connect(const char*, const char*) override {}
  bool isOpen() const override { return m_open; }
  bool read(uint8_t* buffer, int32_t n, int32_t* received = nullptr) override {
    if (received != nullptr) *received = 0;
    if (!m_open || n < 0) return false;
    const size_t want = static_cast<size_t>(n);
    if (m_bytes.size() - m_at < want) {
      // What is left arrives, then the stream ends.
      const size_t left = m_bytes.size() - m_at;
      if (left > 0) std::memcpy(buffer, m_bytes.data() + m_at, left);
      if (received != nullptr) *received = static_cast<int32_t>(left);
      close();
      return false;
    }
    if (received != nullptr) *received = n;
    if (want > 0) std::memcpy(buffer, m_bytes.data() + m_at, want);
    m_at += want;
    return true;
  }
  bool write(const uint8_t*, int32_t) override { return m_open; }
  bool poll(int32_t) override { return false; }
  void wakeUp() override {}
  void close() override { m_open = false; }

  bool hasUnread() const { return m_at < m_bytes.size(); }
  // What poll reports when the stream is readable.
  void deliver() {
    if (m_listener != nullptr) m_listener->onReceive(*this);
  }

 private:
  IConnectionListener* m_listener = nullptr;
  std::vector<uint8_t> m_bytes;
  size_t m_at = 0;
  bool m_open = true;
};

std::vector<uint8_t> Encode(PelagonMessage& message) {
  message.getByteStream()->reset();
  message.encode();
  const uint8_t* data = message.getByteStream()->getByteArray();
  return std::vector<uint8_t>(data, data + message.getEncodingLength());
}

// What one complete frame should deliver: its type and the encoding of the message decoded
// from its clear body; nothing when the type has no class or the body is refused.
struct Expected {
  int32_t type;
  std::vector<uint8_t> encoding;
};

bool DecodeDirectly(int32_t type, int32_t version, const uint8_t* body, size_t size,
                    Expected* out) {
  static const LogicVanticMessageFactory factory;
  PelagonMessage* made = factory.createMessageByType(type);
  if (made == nullptr) return false;
  MessagePtr message(made);
  message->setMessageVersion(version);
  auto* buffer = new uint8_t[std::max<size_t>(size, 1)];
  if (size > 0) std::memcpy(buffer, body, size);
  if (!decodeReceivedMessage(*message, buffer, static_cast<int32_t>(size))) return false;
  *out = Expected{type, Encode(*message)};
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Dropped messages are logged as warnings: keep them out of the fuzzer's output.
  Debugger::setQuiet(true);
  // The project's data set, so that the rows messages name resolve; loaded for the whole run.
  fuzz::loadProjectDataSet(test_support::projectSourceDir() + "/content");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The wire: clear headers, enciphered bodies; and what each complete frame should give.
  RC4Cipher serverSend(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce);
  std::vector<uint8_t> wire(data, data + size);
  std::vector<Expected> expected;
  for (size_t at = 0; at + kHeaderBytes <= size;) {
    const int32_t type = (data[at] << 8) | data[at + 1];
    const size_t length =
        static_cast<size_t>((data[at + 2] << 16) | (data[at + 3] << 8) | data[at + 4]);
    const int32_t version = (data[at + 5] << 8) | data[at + 6];
    at += kHeaderBytes;
    const size_t present = std::min(length, size - at);
    serverSend.process(wire.data() + at, static_cast<int32_t>(present));
    if (present == length) {
      Expected one;
      if (DecodeDirectly(type, version, data + at, length, &one)) expected.push_back(one);
    }
    at += present;
  }

  RC4Cipher receive(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce);
  RC4Cipher send(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce);
  auto owned = std::make_unique<MemorySocket>(std::move(wire));
  MemorySocket* socket = owned.get();
  size_t delivered = 0;
  {
    Messaging messaging(std::move(owned));
    messaging.setMessageFactory(new LogicVanticMessageFactory());
    messaging.setCiphers(&receive, &send);
    while (socket->isOpen() && socket->hasUnread()) {
      socket->deliver();
      // Popped after every frame, as the game thread keeps up: the queue never fills here.
      while (PelagonMessage* popped = messaging.popReceivedMessage()) {
        MessagePtr message(popped);
        Check(delivered < expected.size(), "the transport delivered a message too many");
        Check(message->getMessageType() == expected[delivered].type,
              "the transport delivered another type");
        Check(Encode(*message) == expected[delivered].encoding,
              "the transport delivered other fields than the clear body holds");
        ++delivered;
      }
    }
  }
  Check(delivered == expected.size(), "the transport lost a message");
  return 0;
}
