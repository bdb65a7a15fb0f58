// TestGameServer: a game server for tests, on 127.0.0.1 with an ephemeral port. It speaks the
// client's protocol with the same message classes: each accepted connection gets its own RC4
// pair (the protocol's key and nonce), every frame it receives is deciphered, decoded and
// recorded, and the test answers with messages, raw frames, a close in the middle of a body or
// silence. A login reply can be scripted to go out by itself.
//
// One connection is served at a time: a new one replaces the previous. Meant to grow into a
// local game server for end-to-end runs (a reply per message type is the hook for that).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {
class PelagonMessage;
class RC4Cipher;
}  // namespace ostrel

namespace varko::test {

class TestGameServer {
 public:
  // How long the waits below give their condition by default: they end as soon as it holds, and
  // a sanitizer build on a busy machine can take seconds to connect and answer on loopback.
  static constexpr std::chrono::milliseconds kWait{30000};

  struct Frame {
    int32_t connection = 0;  // 1 for the first accepted connection, and so on
    int32_t type = 0;
    int32_t version = 0;
    std::vector<uint8_t> body;  // deciphered
    bool decoded = false;       // the factory knew the type and its body decoded
  };
  // Makes the answer to a received frame (owned by the server), or null for none.
  using Reply = std::function<ostrel::PelagonMessage*(const Frame&)>;

  TestGameServer();
  ~TestGameServer();
  TestGameServer(const TestGameServer&) = delete;
  TestGameServer& operator=(const TestGameServer&) = delete;

  std::string port() const { return std::to_string(m_port); }
  // A port on 127.0.0.1 that refuses connections (bound once, then closed).
  static std::string refusingPort();

  // Answers every received frame of this type with the reply's message.
  void setReply(int32_t type, Reply reply);
  // Stops accepting: later connects are refused.
  void refuse();
  // Accepts every later connection and closes it at once (it is counted, never read).
  void closeOnAccept();

  // Waits until `count` frames were received in all; false on time-out.
  bool waitForFrames(size_t count, std::chrono::milliseconds timeout = kWait);
  // Waits until `count` received frames were handled in all: their scripted replies written.
  bool waitForHandled(size_t count, std::chrono::milliseconds timeout = kWait);
  bool waitForConnections(int32_t count,
                          std::chrono::milliseconds timeout = kWait);
  std::vector<Frame> frames();
  int32_t connections();
  // True once the current connection's peer has closed it (the reader saw its end).
  bool waitForClientClose(std::chrono::milliseconds timeout = kWait);

  // Sends to the current connection (encode, encipher, frame); releases the message.
  bool send(ostrel::PelagonMessage* message);
  // A frame of any type with the given clear body, enciphered like any other.
  bool sendFrame(int32_t type, int32_t version, const std::vector<uint8_t>& body);
  // Sends the header of a frame announcing `announced` body bytes, then `sent` of them
  // (enciphered), then closes the connection, or goes silent when thenClose is false.
  bool sendTruncatedFrame(int32_t type, int32_t announced, int32_t sent, bool thenClose = true);
  // Writes raw bytes to the current connection (no framing, no cipher), then closes it.
  bool sendRawAndClose(const std::vector<uint8_t>& bytes);
  void closeClient();

 private:
  struct Connection;
  void acceptLoop();
  void readLoop(std::shared_ptr<Connection> connection);
  bool writeFrame(Connection& connection, int32_t type, int32_t version,
                  std::vector<uint8_t> body, int32_t announced = -1);

  int m_listen = -1;
  int m_stopPipe[2] = {-1, -1};
  uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::thread m_acceptThread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Frame> m_frames;
  size_t m_handled = 0;  // frames whose replies are written
  std::vector<std::pair<int32_t, Reply>> m_replies;
  std::shared_ptr<Connection> m_current;
  std::vector<std::thread> m_readers;
  int32_t m_connections = 0;
  bool m_closeOnAccept = false;
};

// A loopback port nobody answers: a listening socket whose backlog is full (filled by
// connections of its own), so a connect to it stays in progress until it times out, or is
// refused where the system does so. It lives as long as the object.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;
  std::string port() const { return std::to_string(m_port); }

 private:
  int m_listen = -1;
  uint16_t m_port = 0;
  std::vector<int> m_fillers;
};

}  // namespace varko::test
