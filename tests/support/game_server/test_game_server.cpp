/*
 * A loopback TCP server for tests that accepts on a system-chosen port and, on one reader thread
 * per connection, reads frames of a 7-byte header and an RC4-processed body. Each frame is
 * recorded, and any replies registered for its message type are sent back. One accept thread owns
 * the listener, and each new connection replaces the current one after shutting the previous
 * socket down. m_mutex guards the shared record (frames, replies, counts, current connection), and
 * m_changed wakes the waitFor methods whenever any of it changes. Test-initiated sends go to the
 * current connection through writeFrame, which serializes each connection's send cipher.
 * UnansweredPort builds a listener whose accept queue is full, so further connects stall.
 */
#include "tests/support/game_server/test_game_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/rc4_cipher.h"
#include "common/ostrel/string.h"
#include "logic/message/frame_codec.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/pelagon_message.h"

namespace varko::test {

using ostrel::LogicVanticMessageFactory;
using ostrel::PelagonMessage;
using ostrel::RC4Cipher;

// Each direction keeps its own RC4 state started from the same key and nonce, so a stream stays in
// step only while every byte passes through it once and in order.
struct TestGameServer::Connection {
  explicit Connection(int descriptor, int32_t index)
      : fd(descriptor),
        number(index),
        receive(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce),
        send(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce) {}
  // The socket is closed only when the last shared_ptr goes (the current slot or the reader's
  // copy), so shutdown elsewhere never leaves the reader with a dangling descriptor.
  ~Connection() { ::close(fd); }
  int fd;
  int32_t number;
  RC4Cipher receive;  // reader thread only
  std::mutex writeMutex;
  RC4Cipher send;  // under writeMutex
  std::atomic<bool> closed{false};
};

namespace {

// recv may return fewer bytes than asked, hence the loop; a closed peer (0) or an error gives
// false, possibly after a partial read into out.
bool readAll(int fd, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::recv(fd, out + done, n - done, 0);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in
    // the test process.
    ssize_t sent = ::send(fd, data + done, n - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

// Binding port 0 lets the system pick a free port, which getsockname reads back; on any failure it
// answers -1 and *port is left unset.
int listenOnLoopback(uint16_t* port, int backlog = 8) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// The stop pipe exists so the destructor can wake the accept thread out of its poll, which has no
// timeout.
TestGameServer::TestGameServer() {
  m_listen = listenOnLoopback(&m_port);
  if (::pipe(m_stopPipe) != 0) m_stopPipe[0] = m_stopPipe[1] = -1;
  m_acceptThread = std::thread([this] { acceptLoop(); });
}

// The accept loop is stopped first so no reader is added, then the current socket is shut so its
// reader's recv returns, and readers are joined before the listener and pipe are closed.
TestGameServer::~TestGameServer() {
  m_stopping = true;
  if (m_stopPipe[1] >= 0) (void)!::write(m_stopPipe[1], "x", 1);
  m_acceptThread.join();
  closeClient();
  for (std::thread& reader : m_readers) reader.join();
  m_current.reset();
  if (m_listen >= 0) ::close(m_listen);
  for (int fd : m_stopPipe) {
    if (fd >= 0) ::close(fd);
  }
}

// Learns a free port and closes its listener, so a connect to the returned port is refused unless
// something else takes it meanwhile.
std::string TestGameServer::refusingPort() {
  uint16_t port = 0;
  int fd = listenOnLoopback(&port);
  ::close(fd);
  return std::to_string(port);
}

void TestGameServer::setReply(int32_t type, Reply reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies.emplace_back(type, std::move(reply));
}

void TestGameServer::refuse() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // After shutdown the accept loop ends once poll reports POLLERR, POLLHUP or POLLNVAL on the
  // listener.
  if (m_listen >= 0) ::shutdown(m_listen, SHUT_RDWR);
}

void TestGameServer::closeOnAccept() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_closeOnAccept = true;
}

void TestGameServer::acceptLoop() {
  while (!m_stopping) {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    // A failed poll, for example one interrupted by a signal, is retried.
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;  // refused from now
    int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(m_mutex);
    // In this mode a connection is counted and closed at once, with no reader and no change to the
    // current connection.
    if (m_closeOnAccept) {
      ++m_connections;
      ::close(fd);
      m_changed.notify_all();
      continue;
    }
    // Only one connection is current: the older one is shut down so its reader sees end of stream
    // and marks it closed, while its thread stays in m_readers until the destructor joins it.
    if (m_current) ::shutdown(m_current->fd, SHUT_RDWR);
    // Numbers start at 1 and also count connections closed on accept, so the second client after
    // one refused gets 2.
    m_current = std::make_shared<Connection>(fd, ++m_connections);
    m_readers.emplace_back([this, connection = m_current] { readLoop(connection); });
    m_changed.notify_all();
  }
}

void TestGameServer::readLoop(std::shared_ptr<Connection> connection) {
  for (;;) {
    uint8_t header[7];
    // A short read at any point ends the loop, and a partly received frame is not recorded.
    if (!readAll(connection->fd, header, sizeof header)) break;
    Frame frame;
    frame.connection = connection->number;
    const ostrel::FrameHeader read = ostrel::FrameHeader::read(header);
    frame.type = read.type;
    const int32_t length = read.length;
    frame.version = read.version;
    frame.body.resize(static_cast<size_t>(length));
    if (!readAll(connection->fd, frame.body.data(), frame.body.size())) break;
    // The body is deciphered in place before decoding, so recorded frames hold plain bytes.
    connection->receive.process(frame.body.data(), length);
    // Only whether the bytes parse as a message is kept; the message itself is freed at once.
    if (PelagonMessage* message =
            ostrel::decodeFrameMessage(frame.type, frame.version, frame.body.data(), length)) {
      frame.decoded = true;
      message->destruct();
      delete message;
    }
    // Matching replies are copied under the lock and run outside it, so a reply may itself take
    // m_mutex through setReply or frames(); all replies for the type run, in registration order,
    // and a null answer sends nothing.
    std::vector<Reply> replies;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // The frame is recorded before its replies run, so waitForFrames can return before an answer
      // is written; waitForHandled counts frames whose replies are done.
      m_frames.push_back(frame);
      for (auto& [type, reply] : m_replies) {
        if (type == frame.type) replies.push_back(reply);
      }
      m_changed.notify_all();
    }
    for (Reply& reply : replies) {
      if (PelagonMessage* answer = reply(frame)) {
        answer->encode();
        int32_t n = answer->getEncodingLength();
        const ostrel::ByteStream* stream = answer->getByteStream();
        std::vector<uint8_t> body(stream->getByteArray(), stream->getByteArray() + n);
        writeFrame(*connection, answer->getMessageType(), answer->getMessageVersion(),
                   std::move(body));
        answer->destruct();
        delete answer;
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_handled;
      m_changed.notify_all();
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  connection->closed = true;
  m_changed.notify_all();
}

bool TestGameServer::writeFrame(Connection& connection, int32_t type, int32_t version,
                                std::vector<uint8_t> body, int32_t announced) {
  std::vector<uint8_t> out;
  // The send cipher advances with each frame, so the lock keeps concurrent frames from
  // interleaving both on the socket and in cipher order.
  std::lock_guard<std::mutex> lock(connection.writeMutex);
  ostrel::appendFrame(type, version, body.data(), static_cast<int32_t>(body.size()),
                      &connection.send, &out);
  // Only the header is rewritten after appendFrame; the body stays enciphered at its true length,
  // so 4 bytes announced as 10 leave the client waiting for 6 more.
  if (announced >= 0) {
    // A frame whose header announces another length than the bytes that follow.
    ostrel::FrameHeader{type, announced, version}.write(out.data());
  }
  return writeAll(connection.fd, out.data(), out.size());
}

bool TestGameServer::waitForFrames(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // wait_for with a predicate returns the predicate's final value, so false means the timeout
  // passed before the count was reached.
  return m_changed.wait_for(lock, timeout, [&] { return m_frames.size() >= count; });
}

bool TestGameServer::waitForHandled(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return m_handled >= count; });
}

bool TestGameServer::waitForConnections(int32_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return m_connections >= count; });
}

bool TestGameServer::waitForClientClose(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Looks only at the current connection, and stays false while none has been accepted.
  return m_changed.wait_for(lock, timeout, [&] { return m_current && m_current->closed; });
}

std::vector<TestGameServer::Frame> TestGameServer::frames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames;
}

int32_t TestGameServer::connections() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connections;
}

bool TestGameServer::send(PelagonMessage* message) {
  message->encode();
  int32_t n = message->getEncodingLength();
  const ostrel::ByteStream* stream = message->getByteStream();
  std::vector<uint8_t> body;
  // An empty encoding leaves body empty instead of reading from the stream.
  if (n > 0) body.assign(stream->getByteArray(), stream->getByteArray() + n);
  bool sent = sendFrame(message->getMessageType(), message->getMessageVersion(), body);
  // The message is freed here whether or not a connection existed to send it on.
  message->destruct();
  delete message;
  return sent;
}

bool TestGameServer::sendFrame(int32_t type, int32_t version, const std::vector<uint8_t>& body) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    connection = m_current;
  }
  // The pointer is copied under m_mutex and written through outside it, so an accept replacing the
  // connection cannot free it mid-write.
  return connection && writeFrame(*connection, type, version, body);
}

bool TestGameServer::sendTruncatedFrame(int32_t type, int32_t announced, int32_t sent,
                                        bool thenClose) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    connection = m_current;
  }
  if (!connection) return false;
  // The body is sent bytes of 0x5a with version 0; with thenClose the socket is shut afterwards so
  // the client sees the stream end inside the frame.
  bool written = writeFrame(*connection, type, 0,
                            std::vector<uint8_t>(static_cast<size_t>(sent), 0x5a), announced);
  if (thenClose) ::shutdown(connection->fd, SHUT_RDWR);
  return written;
}

bool TestGameServer::sendRawAndClose(const std::vector<uint8_t>& bytes) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    connection = m_current;
  }
  if (!connection) return false;
  bool written;
  {
    std::lock_guard<std::mutex> lock(connection->writeMutex);
    // The bytes go out with no frame header or cipher, under writeMutex so they do not interleave
    // with a reply's frame.
    written = writeAll(connection->fd, bytes.data(), bytes.size());
  }
  ::shutdown(connection->fd, SHUT_RDWR);
  return written;
}

// Shutdown rather than close keeps the descriptor valid for the reader, which then sees end of
// stream and marks the connection closed.
void TestGameServer::closeClient() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_current) ::shutdown(m_current->fd, SHUT_RDWR);
}

UnansweredPort::UnansweredPort() {
  // A backlog of 0 makes the accept queue fill after very few connects, and nothing ever accepts
  // from this listener.
  m_listen = listenOnLoopback(&m_port, 0);
  if (m_listen < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(m_port);
  // Connect until one stays in progress: the accept queue is full from then on, and the
  // listener drops every further handshake.
  for (int i = 0; i < 16; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    m_fillers.push_back(fd);
    // A connect that completes immediately took a queue slot without stalling, so another filler
    // is tried.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
    if (errno != EINPROGRESS) return;
    pollfd wait = {fd, POLLOUT, 0};
    // A connect that finishes or fails within 100 ms moves on to the next filler; any early return
    // keeps the fillers opened so far.
    if (::poll(&wait, 1, 100) == 0) return;  // in progress: the backlog is full
  }
}

UnansweredPort::~UnansweredPort() {
  for (int fd : m_fillers) ::close(fd);
  if (m_listen >= 0) ::close(m_listen);
}

}  // namespace varko::test
