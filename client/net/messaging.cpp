/*
 * Carries messages between the game thread and a network thread of its own. Messages to send go
 * into the outgoing ring, except a login, which waits in a single pending slot; the socket is then
 * woken. The thread started by start runs run, which connects through connectNext and polls the
 * socket. Its onWakeUp sends the login first and then the outgoing ring through sendOne. Its
 * onReceive reads a header, makes the message from the factory and reads and deciphers the body.
 * It then either keeps the frame under m_decodeMutex while decoding is held or decodes it into the
 * incoming ring, which popReceivedMessage drains.
 */
#include "client/net/messaging.h"

#include <algorithm>
#include <cstring>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/rc4_cipher.h"
#include "common/ostrel/string.h"
#include "logic/message/frame_codec.h"
#include "logic/message/logic_message_factory.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "logic/message/pelagon_message.h"
#include "common/platform/platform.h"

namespace ostrel {

// A non-positive capacity gives one slot, so the modulo in push and pop never divides by zero.
MessageQueue::MessageQueue(int32_t capacity)
    : m_slots(static_cast<size_t>(capacity > 0 ? capacity : 1), nullptr) {}

bool MessageQueue::push(PelagonMessage* message, bool growWhenFull) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto capacity = static_cast<int32_t>(m_slots.size());
  // Growing with capacity 4, head 3 and count 4: old slots 3,0,1,2 land in slots 0..3 of an 8-slot
  // ring, and the tail becomes 4.
  if (m_count >= capacity) {
    if (!growWhenFull) return false;
    // Twice the room, the held messages moved to its front in queue order.
    std::vector<PelagonMessage*> slots(static_cast<size_t>(capacity) * 2, nullptr);
    for (int32_t i = 0; i < m_count; ++i) {
      slots[static_cast<size_t>(i)] = m_slots[static_cast<size_t>((m_head + i) % capacity)];
    }
    m_slots.swap(slots);
    m_head = 0;
    m_tail = m_count;
    // The tail step below must wrap over the doubled ring, not the old one.
    capacity *= 2;
  }
  m_slots[static_cast<size_t>(m_tail)] = message;
  m_tail = (m_tail + 1) % capacity;
  ++m_count;
  return true;
}

bool MessageQueue::pop(PelagonMessage** message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_count < 1) return false;
  *message = m_slots[static_cast<size_t>(m_head)];
  // Clearing the slot leaves the ring no pointer to a message the caller now owns.
  m_slots[static_cast<size_t>(m_head)] = nullptr;
  m_head = (m_head + 1) % static_cast<int32_t>(m_slots.size());
  --m_count;
  return true;
}

int32_t MessageQueue::capacity() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int32_t>(m_slots.size());
}

int32_t MessageQueue::size() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_count;
}

Messaging::Messaging(std::unique_ptr<Socket> socket)
    : m_socket(socket ? std::move(socket) : platform().createSocket()), m_sendBuffer(1024) {
  m_socket->setListener(this);
  // The socket asks this during its blocking work; it answers cancel once stopThread clears
  // m_running.
  m_socket->setCancelCheck([this] { return !m_running.load(); });
}

Messaging::~Messaging() {
  // The thread is joined before the listener is cleared and the factory destroyed, so no callback
  // runs on a half-destroyed object.
  disconnect();
  m_socket->setListener(nullptr);
  if (m_factory) m_factory->destruct();
}

void Messaging::release(PelagonMessage* message) {
  if (message == nullptr) return;
  // destruct frees what the message holds; delete then frees the object itself.
  message->destruct();
  delete message;
}

void Messaging::setMessageFactory(LogicMessageFactory* factory) {
  if (m_factory) m_factory->destruct();
  m_factory.reset(factory);
}

void Messaging::setCiphers(RC4Cipher* receive, RC4Cipher* send) {
  m_receiveCipher = receive;
  m_sendCipher = send;
}

void Messaging::connect(const char* host, const char* port) {
  Debugger::doAssert(m_factory != nullptr, "Set message factory first");
  // A running thread reads m_host and m_ports, so it is joined before they change.
  stopThread();
  m_host = host != nullptr ? host : "";
  std::string text = port != nullptr ? port : "";
  // Ports are kept once each and m_portIndex is not reset, so the attempt starts at the current
  // index, which may name an earlier port.
  if (std::find(m_ports.begin(), m_ports.end(), text) == m_ports.end()) m_ports.push_back(text);
  m_connecting = true;
  m_failed = false;
  start();
}

void Messaging::reconnect() {
  disconnect();
  // Without any port there is nothing to connect to, and the thread stays stopped.
  if (m_ports.empty()) return;
  m_connecting = true;
  m_failed = false;
  start();
}

void Messaging::start() {
  // Reset for each attempt, so hasConnected tells only of this connect.
  m_opened = false;
  m_running = true;
  // When the socket cannot start, no thread is made and hasConnectFailed is true at once.
  if (!m_socket->start()) {
    m_running = false;
    m_failed = true;
    return;
  }
  m_thread = std::thread([this] { run(); });
}

void Messaging::stopThread() {
  m_connecting = false;
  m_running = false;
  // The wake-up ends a blocking poll(-1), so run sees m_running false and returns before the join.
  m_socket->wakeUp();
  if (m_thread.joinable()) m_thread.join();
}

void Messaging::disconnect() {
  stopThread();
  releaseQueued();
}

void Messaging::releaseQueued() {
  PelagonMessage* message = nullptr;
  while (m_incoming.pop(&message)) release(message);
  while (m_outgoing.pop(&message)) release(message);
  {
    std::lock_guard<std::mutex> lock(m_decodeMutex);
    for (HeldFrame& frame : m_heldFrames) {
      delete[] frame.body;
      release(frame.message);
    }
    m_heldFrames.clear();
  }
  std::lock_guard<std::mutex> lock(m_loginMutex);
  release(m_pendingLogin);
  m_pendingLogin = nullptr;
}

bool Messaging::send(PelagonMessage* message) {
  if (message == nullptr) return false;
  // A login never enters the ring: a newer login replaces the waiting one, which is released.
  if (message->getMessageType() == LoginMessage::kMessageType) {
    std::lock_guard<std::mutex> lock(m_loginMutex);
    release(m_pendingLogin);
    m_pendingLogin = message;
  } else if (!m_outgoing.push(message,
                              message->getMessageType() == EndClientTurnMessage::kMessageType)) {
    release(message);
    return false;
  }
  // The wake-up makes the network thread run onWakeUp, which sends what waits.
  m_socket->wakeUp();
  return true;
}

PelagonMessage* Messaging::popReceivedMessage() {
  PelagonMessage* message = nullptr;
  return m_incoming.pop(&message) ? message : nullptr;
}

void Messaging::holdDecoding() {
  std::lock_guard<std::mutex> lock(m_decodeMutex);
  m_decodeHeld = true;
}

void Messaging::releaseDecoding() {
  std::lock_guard<std::mutex> lock(m_decodeMutex);
  // Decoded under the lock that onReceive also takes, so a frame arriving now is queued after
  // these.
  for (HeldFrame& frame : m_heldFrames) decodeAndQueue(frame.message, frame.body, frame.length);
  m_heldFrames.clear();
  m_decodeHeld = false;
}

bool Messaging::isDecodingHeld() const {
  std::lock_guard<std::mutex> lock(m_decodeMutex);
  return m_decodeHeld;
}

bool Messaging::hasHeldFrames() const {
  std::lock_guard<std::mutex> lock(m_decodeMutex);
  return !m_heldFrames.empty();
}

void Messaging::decodeAndQueue(PelagonMessage* message, uint8_t* body, int32_t length) {
  const int32_t type = message->getMessageType();
  if (!decodeReceivedMessage(*message, body, length)) {
    release(message);
    return;
  }
  // No growth here: a full incoming ring discards the message with a warning.
  if (!m_incoming.push(message)) {
    Debugger::warning(
        String::format("Incoming message queue full. Message of type %i discarded.\n", type));
    release(message);
  }
}

bool Messaging::isConnected() const { return m_socket->isOpen(); }

void Messaging::run() {
  // With the default 250, the pauses are 250, 500, 1000 and so on up to 8000 ms. They start again
  // from 250 only when a new thread runs.
  int32_t delay = m_retryDelayMs;
  while (m_running.load()) {
    if (m_socket->isOpen()) {
      // Blocks until data, a wake-up or a close; the callbacks read and write on this thread.
      m_socket->poll(-1);
    } else if (m_connecting.load()) {
      connectNext();
      // The pause comes only once the ports are given up (m_failed); a connect still under way is
      // not paused.
      if (!m_socket->isOpen() && m_failed.load() && m_running.load()) {
        // Back off before the next attempt; a wake-up (disconnect) ends the pause early.
        m_socket->poll(delay);
        delay = std::min(delay * 2, m_retryDelayMs * 32);
      }
    } else {
      // onConnected clears m_connecting, so a connection that was open and is now lost ends up
      // here.
      break;  // the connection was lost: the loop ends
    }
  }
  // The socket is closed on this thread, after any read or write it was in.
  m_socket->close();
}

void Messaging::connectNext() {
  if (m_ports.empty()) return;
  auto count = static_cast<int32_t>(m_ports.size());
  const std::string& port = m_ports[static_cast<size_t>(m_portIndex.load() % count)];
  m_socket->connect(m_host.c_str(), port.c_str());
}

void Messaging::onConnected(Socket&) {
  m_connecting = false;
  m_connected = true;
  m_opened = true;
  // Every new connection must send its login again before anything else.
  m_loginSent = false;
}

void Messaging::onDisconnected(Socket&) {}

void Messaging::onConnectFailed(Socket&) {
  auto count = static_cast<int32_t>(m_ports.size());
  // m_connected is never cleared here, so after any connection has opened, a failed connect no
  // longer moves on. Before that, with ports A and B, a failure on A tries B, and a failure on B
  // sets m_failed, so run pauses and retries B.
  if (m_portIndex.load() < count - 1 && !m_connected.load()) {
    ++m_portIndex;
    connectNext();
  } else {
    m_failed = true;
  }
}

bool Messaging::sendOne(PelagonMessage* message) {
  // The buffer is reused for each send; clear keeps its capacity.
  m_sendBuffer.clear();
  if (!appendMessageFrame(*message, m_sendCipher, &m_sendBuffer)) {
    Debugger::error(
        String::format("Trying to send too big message, type %d", message->getMessageType()));
  }
  bool written = m_socket->write(m_sendBuffer.data(), static_cast<int32_t>(m_sendBuffer.size()));
  // The message is released whether or not the write succeeded.
  release(message);
  return written;
}

void Messaging::onWakeUp(Socket& socket) {
  if (!socket.isOpen()) return;  // messages wait for a connection
  if (!m_loginSent) {
    PelagonMessage* login = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_loginMutex);
      login = m_pendingLogin;
      m_pendingLogin = nullptr;
    }
    // The queued messages stay for a later wake-up once a login is there.
    if (login == nullptr) return;  // nothing goes out on a connection before its login
    // Set before the write, so a failed write never sends this login twice on one connection.
    m_loginSent = true;
    if (!sendOne(login)) return;
  }
  PelagonMessage* message = nullptr;
  while (socket.isOpen() && m_outgoing.pop(&message)) {
    // A failed write stops the draining; the rest stay queued.
    if (!sendOne(message)) return;
  }
}

void Messaging::onReceive(Socket& socket) {
  Debugger::doAssert(m_factory != nullptr, "m_pFactory");
  uint8_t header[kHeaderBytes];
  int32_t arrived = 0;
  // arrived counts the header bytes that came before a failure.
  if (!socket.read(header, kHeaderBytes, &arrived)) {
    // While stopping, a failed read is expected and not logged.
    if (m_running.load()) {
      // Only the bytes that arrived: the rest of the buffer holds nothing of this frame.
      String text;
      for (int32_t i = 0; i < arrived && i < kHeaderBytes; ++i) {
        text += String::format("%d,", static_cast<int8_t>(header[i]));
      }
      Debugger::warning(String("Messaging::onReceiv Read failed. Header ") + text);
    }
    socket.close();
    return;
  }
  const FrameHeader frame = FrameHeader::read(header);
  const int32_t type = frame.type;
  const int32_t length = frame.length;
  const int32_t version = frame.version;
  PelagonMessage* message = m_factory->createMessageByType(type);
  if (message == nullptr) {
    Debugger::warning(String::format("Ignoring message of unknown type %d\n", type));
    // The peer enciphered this body: run the receive keystream over it all the same, in
    // chunks, so that the next message deciphers.
    uint8_t chunk[4096];
    int32_t left = length;
    while (left > 0) {
      // A length of 10000 is read and deciphered as 4096, 4096 and 1808 bytes.
      int32_t part = std::min<int32_t>(left, static_cast<int32_t>(sizeof chunk));
      if (!socket.read(chunk, part)) {
        socket.close();
        return;
      }
      if (m_receiveCipher != nullptr) m_receiveCipher->process(chunk, part);
      left -= part;
    }
    return;
  }
  // The 24-bit length bounds this allocation at 16 MiB.
  auto* body = new uint8_t[static_cast<size_t>(length > 0 ? length : 1)];
  if (!socket.read(body, length)) {
    // A body that did not arrive whole is dropped, not decoded; the connection is closed.
    delete[] body;
    release(message);
    socket.close();
    return;
  }
  // The version is set before decoding.
  message->setMessageVersion(version);
  // The keystream must run over the bodies in arrival order, so each body is deciphered here,
  // before it is kept or decoded.
  if (m_receiveCipher != nullptr) m_receiveCipher->process(body, length);
  // Under the lock whether held or not, so a frame decoded here never overtakes kept ones.
  std::lock_guard<std::mutex> lock(m_decodeMutex);
  if (m_decodeHeld) {
    // No more are kept than the received queue holds: its release could queue no more, and a
    // server sending while the game loads would otherwise make the client keep every body.
    if (static_cast<int32_t>(m_heldFrames.size()) >= m_incoming.capacity()) {
      Debugger::warning(
          String::format("Incoming message queue full. Message of type %i discarded.\n", type));
      delete[] body;
      release(message);
      return;
    }
    m_heldFrames.push_back(HeldFrame{message, body, length});
    return;
  }
  decodeAndQueue(message, body, length);
}

}  // namespace ostrel
