// Messaging: the transport of the game-server connection. It turns messages into framed,
// enciphered bytes on the socket and back, on a network thread of its own, while the game
// thread only pushes messages into a bounded outgoing queue and pops decoded messages from a
// bounded incoming queue.
//
// Frame (both directions): type id (u16 BE), body length (u24 BE), message version (u16 BE),
// then the body; each direction's RC4 state runs over the bodies of all its messages in order
// (headers in clear), including bodies of messages dropped for an unknown type.
//
// Each connect or reconnect stops and joins the previous network thread and starts a new one.
// On every new connection the LoginMessage goes out first: messages queued before it wait.
// A failed connect is retried with a back-off (waking at once for a disconnect).
//
// Decoding can be held: the game connects and logs in while its start-up loading still fills
// the data tables that decoding reads. While held, the network thread reads and deciphers each
// received frame in order and keeps it undecoded, as many as the received queue holds (later
// ones are discarded, as a full queue discards them); releaseDecoding decodes the kept frames
// on the calling thread, in order, into the received queue, before anything received later.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/socket.h"

namespace ostrel {

class LogicMessageFactory;
class PelagonMessage;
class RC4Cipher;

// A mutex-protected ring of message pointers; it does not own what it holds.
class MessageQueue {
 public:
  explicit MessageQueue(int32_t capacity);
  // False when full, unless growWhenFull: then the ring doubles and takes it.
  bool push(PelagonMessage* message, bool growWhenFull = false);
  bool pop(PelagonMessage** message);
  int32_t size();
  int32_t capacity();

 private:
  std::mutex m_mutex;
  std::vector<PelagonMessage*> m_slots;
  int32_t m_count = 0;
  int32_t m_head = 0;
  int32_t m_tail = 0;
};

class Messaging : private IConnectionListener {
 public:
  static constexpr int32_t kQueueCapacity = 50;
  static constexpr int32_t kHeaderBytes = 7;  // FrameHeader::kBytes
  static constexpr int32_t kMaxBodyBytes = 0xFFFFFF;

  // The socket comes from the platform unless given (tests give their own).
  explicit Messaging(std::unique_ptr<Socket> socket = nullptr);
  ~Messaging() override;
  Messaging(const Messaging&) = delete;
  Messaging& operator=(const Messaging&) = delete;

  // Adopts the factory of received messages; set before connect.
  void setMessageFactory(LogicMessageFactory* factory);
  // The two cipher states (not owned; null sends bodies in clear). Only while no network
  // thread runs: the owner disconnects first.
  void setCiphers(RC4Cipher* receive, RC4Cipher* send);
  // Adds the port to the port list (once) and starts connecting to host at the current port
  // index, stopping any previous network thread first. The host text is copied.
  void connect(const char* host, const char* port);
  // disconnect, then connect again to the same host and port list at the current index.
  void reconnect();
  // Stops and joins the network thread (interrupting a connect or a half-read frame), then
  // releases every queued message of both directions.
  void disconnect();
  // Stops and joins the network thread and keeps what is queued (before the ciphers change).
  void stop() { stopThread(); }

  // Queues a message to send and takes it. When the outgoing queue is full the message is
  // released and false is answered, except a client turn: the queue grows for it, because a
  // lost turn leaves the server's copy of the game behind for good (a fast-forward after a
  // short trip to the background makes up to 180 turns at once).
  bool send(PelagonMessage* message);
  // The next received message (the caller owns it), or null.
  PelagonMessage* popReceivedMessage();
  // Received frames wait undecoded from now on (see the file comment); a disconnect releases
  // the frames kept, not the hold.
  void holdDecoding();
  // Decodes the kept frames here, in order, and lets the network thread decode again.
  void releaseDecoding();
  bool isDecodingHeld() const;
  // Whether frames are kept undecoded now (the server has answered, the game cannot read it yet).
  bool hasHeldFrames() const;

  bool isConnected() const;
  bool hasConnectFailed() const { return m_failed.load(); }
  // True once the current connect or reconnect opened its connection; it stays true after
  // that connection ends, so a caller that never saw it open still knows it was made and lost.
  bool hasConnected() const { return m_opened.load(); }
  int32_t getPortIndex() const { return m_portIndex.load(); }
  std::vector<std::string> getPorts() const { return m_ports; }
  // Milliseconds of the first pause after a failed connect (doubled up to 32 times that).
  void setRetryDelay(int32_t milliseconds) { m_retryDelayMs = milliseconds; }
  void setConnectTimeout(int32_t milliseconds) { m_socket->setConnectTimeout(milliseconds); }

 private:
  void start();
  void stopThread();
  void run();
  void connectNext();
  bool sendOne(PelagonMessage* message);
  // Decodes a deciphered body (taken) into the message and queues it, or releases both.
  void decodeAndQueue(PelagonMessage* message, uint8_t* body, int32_t length);
  void releaseQueued();
  static void release(PelagonMessage* message);

  void onConnected(Socket& socket) override;
  void onDisconnected(Socket& socket) override;
  void onWakeUp(Socket& socket) override;
  void onReceive(Socket& socket) override;
  void onConnectFailed(Socket& socket) override;

  std::unique_ptr<LogicMessageFactory> m_factory;
  MessageQueue m_outgoing{kQueueCapacity};
  MessageQueue m_incoming{kQueueCapacity};
  std::unique_ptr<Socket> m_socket;
  std::thread m_thread;
  std::string m_host;
  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_connecting{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_opened{false};
  RC4Cipher* m_receiveCipher = nullptr;
  RC4Cipher* m_sendCipher = nullptr;
  // The login of the current connection, waiting to go out first; guarded by m_loginMutex.
  std::mutex m_loginMutex;
  // Owned: released when replaced, dropped, or taken by the network thread to be sent.
  PelagonMessage* m_pendingLogin = nullptr;
  // Network thread only: whether this connection has sent its login.
  bool m_loginSent = false;
  std::vector<uint8_t> m_sendBuffer;
  // A received frame kept undecoded while decoding is held: the message of its type and the
  // deciphered body (new[], owned).
  struct HeldFrame {
    PelagonMessage* message;
    uint8_t* body;
    int32_t length;
  };
  mutable std::mutex m_decodeMutex;  // guards the hold and the kept frames
  bool m_decodeHeld = false;
  std::vector<HeldFrame> m_heldFrames;
  std::vector<std::string> m_ports;
  std::atomic<int32_t> m_portIndex{0};
  int32_t m_retryDelayMs = 250;
};

}  // namespace ostrel
