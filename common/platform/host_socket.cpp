/*
 * Provides a blocking TCP client over non-blocking descriptors, with a socket pair that lets
 * another thread interrupt its waits. wakeUp writes a byte to one end of the pair, and waitFor
 * polls the stream together with the other end. A drained wake-up is recorded in m_wakePending,
 * which poll reports through onWakeUp. connect tries each resolved address with connectOne under
 * the connect timeout and cancellation, while read and write loop until every byte has moved,
 * waiting in waitFor whenever the descriptor would block. Wake-ups only work after start; before
 * it m_wakeRead is -1 and waits see the stream alone.
 */
#include "common/platform/host_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace ostrel {

namespace {

void setNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

HostSocket::~HostSocket() {
  close();
  closeWakePair();
}

void HostSocket::closeWakePair() {
  // exchange takes the write end that wakeUp loads and leaves -1 in one step.
  int write = m_wakeWrite.exchange(-1);
  if (write >= 0) ::close(write);
  if (m_wakeRead >= 0) ::close(m_wakeRead);
  m_wakeRead = -1;
  m_wakePending = false;
}

bool HostSocket::start() {
  // start may run again: the old pair is closed and the pending flag cleared.
  closeWakePair();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  setNonBlocking(pair[0]);
  setNonBlocking(pair[1]);
  // Broken connections must not end the process; MSG_NOSIGNAL covers our sends, this covers
  // everything else the process writes to a closed peer.
  std::signal(SIGPIPE, SIG_IGN);
  // Both ends are non-blocking, so wakeUp never blocks on a full pair and drainWake stops once the
  // pair is empty.
  m_wakeRead = pair[1];
  m_wakeWrite.store(pair[0]);
  return true;
}

void HostSocket::wakeUp() {
  int fd = m_wakeWrite.load();
  if (fd < 0) return;
  uint8_t one = 1;
  (void)::send(fd, &one, 1, MSG_NOSIGNAL);
}

void HostSocket::drainWake() {
  uint8_t bytes[64];
  // Reads until recv gives 0 or -1 (EAGAIN when empty), so any number of wake bytes collapse into
  // one pending flag.
  while (m_wakeRead >= 0 && ::recv(m_wakeRead, bytes, sizeof bytes, 0) > 0) {
  }
  m_wakePending = true;
}

HostSocket::Wait HostSocket::waitFor(int fd, short events, int32_t timeoutMs) {
  // A negative timeout sets no deadline, and poll then waits with -1, without end.
  int64_t deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
  for (;;) {
    // A wake-up drained by an earlier wait that returned for the stream (both were ready at
    // once) is no longer in the pair: when it was a cancel, this wait must not start, or it
    // would wait for a wake-up that has already come and gone.
    if (m_wakePending && isCancelled()) return Wait::kWoken;
    pollfd fds[2] = {{fd, events, 0}, {m_wakeRead, POLLIN, 0}};
    int count = 0;
    // With no stream only the wake end is polled; with neither, poll waits on no descriptors until
    // the timeout.
    pollfd* first = fds;
    if (fd >= 0) {
      count = m_wakeRead >= 0 ? 2 : 1;
    } else {
      first = fds + 1;
      count = m_wakeRead >= 0 ? 1 : 0;
    }
    int wait = -1;
    if (deadline >= 0) {
      int64_t left = deadline - nowMs();
      // The remaining time is recomputed on each pass, so retries after EINTR do not stretch the
      // deadline; once it has passed, 0 makes poll return at once.
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    int result = ::poll(first, static_cast<nfds_t>(count), wait);
    if (result < 0) {
      if (errno == EINTR) continue;
      return Wait::kError;
    }
    if (result == 0) return Wait::kTimeout;
    if (m_wakeRead >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      drainWake();
      // When the stream is ready too, this falls through to kReady, and m_wakePending keeps the
      // wake-up for a later poll.
      if (fd < 0 || (fds[0].revents == 0)) return Wait::kWoken;
    }
    if (fd >= 0 && fds[0].revents != 0) return Wait::kReady;
  }
}

int HostSocket::connectOne(const void* address, unsigned addressLength, int family, int type,
                           int protocol) {
  int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return -1;
  setNonBlocking(fd);
  if (::connect(fd, static_cast<const sockaddr*>(address), addressLength) == 0) return fd;
  if (errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  // The deadline is fixed once; a wake-up that is not a cancel resumes waiting with only the time
  // left.
  int64_t deadline = nowMs() + m_connectTimeoutMs;
  for (;;) {
    int64_t left = deadline - nowMs();
    Wait wait = waitFor(fd, POLLOUT, left > 0 ? static_cast<int32_t>(left) : 0);
    if (wait == Wait::kReady) break;
    if (wait == Wait::kWoken && !isCancelled()) continue;
    ::close(fd);
    return -1;
  }
  int error = 0;
  socklen_t length = sizeof error;
  // Writability only says the attempt has ended; SO_ERROR says whether it succeeded.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void HostSocket::connect(const char* host, const char* port) {
  // Any earlier connection is closed first, which reports onDisconnected if it was open.
  close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* results = nullptr;
  int fd = -1;
  if (host != nullptr && port != nullptr && getaddrinfo(host, port, &hints, &results) == 0) {
    // Stops at the first address that connects; a cancel between addresses ends the attempts.
    for (addrinfo* at = results; at != nullptr && fd < 0; at = at->ai_next) {
      if (isCancelled()) break;
      fd = connectOne(at->ai_addr, at->ai_addrlen, at->ai_family, at->ai_socktype,
                      at->ai_protocol);
    }
    freeaddrinfo(results);
  }
  // A failed lookup, a null host or port, every address failing, or a cancel all end in exactly
  // one onConnectFailed.
  if (fd < 0) {
    if (m_listener != nullptr) m_listener->onConnectFailed(*this);
    return;
  }
  int one = 1;
  // Disables Nagle's algorithm so small messages leave at once; a failure here is ignored.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  m_descriptor = fd;
  // m_open turns true only after m_descriptor is set, with release ordering.
  m_open.store(true, std::memory_order_release);
  if (m_listener != nullptr) m_listener->onConnected(*this);
}

bool HostSocket::connectionEnded(int error) {
  // A temporary condition means wait and retry; any other error closes the socket.
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return false;
  close();
  return true;
}

bool HostSocket::read(uint8_t* buffer, int32_t n, int32_t* received) {
  int32_t done = 0;
  const bool whole = readInto(buffer, n, &done);
  // received reports the bytes read so far, also when the read fails.
  if (received != nullptr) *received = done;
  return whole;
}

bool HostSocket::readInto(uint8_t* buffer, int32_t n, int32_t* done) {
  // Zero bytes succeed and a negative count fails, both without touching the socket.
  if (n <= 0) return n == 0;
  while (*done < n) {
    if (!isOpen()) return false;
    ssize_t got = ::recv(m_descriptor, buffer + *done, static_cast<size_t>(n - *done), 0);
    if (got > 0) {
      *done += static_cast<int32_t>(got);
      continue;
    }
    // recv returning 0 means the peer shut the connection down.
    if (got == 0) {
      close();
      return false;
    }
    if (connectionEnded(errno)) return false;
    // Waits with no timeout: only a poll error or a cancel ends the read, and any other wake-up
    // just retries recv.
    Wait wait = waitFor(m_descriptor, POLLIN, -1);
    if (wait == Wait::kError || (wait == Wait::kWoken && isCancelled())) {
      close();
      return false;
    }
  }
  return true;
}

bool HostSocket::write(const uint8_t* buffer, int32_t n) {
  int32_t done = 0;
  while (done < n) {
    if (!isOpen()) return false;
    ssize_t sent =
        ::send(m_descriptor, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
    if (sent >= 0) {
      done += static_cast<int32_t>(sent);
      continue;
    }
    if (connectionEnded(errno)) return false;
    Wait wait = waitFor(m_descriptor, POLLOUT, -1);
    if (wait == Wait::kError || (wait == Wait::kWoken && isCancelled())) {
      close();
      return false;
    }
  }
  return true;
}

bool HostSocket::poll(int32_t timeoutMs) {
  // A wake-up drained earlier is reported without waiting; a closed socket polls only the wake
  // end.
  Wait wait = m_wakePending ? Wait::kWoken : waitFor(isOpen() ? m_descriptor : -1, POLLIN,
                                                      timeoutMs);
  if (wait == Wait::kError || wait == Wait::kTimeout) return false;
  if (wait == Wait::kReady && m_listener != nullptr) m_listener->onReceive(*this);
  // The wake-up is reported after any receive, also when both happened in the same wait.
  if (m_wakePending) {
    m_wakePending = false;
    if (m_listener != nullptr) m_listener->onWakeUp(*this);
  }
  return true;
}

void HostSocket::close() {
  // exchange makes onDisconnected fire at most once per connection, however often close runs.
  bool wasOpen = m_open.exchange(false, std::memory_order_acq_rel);
  if (m_descriptor >= 0) ::close(m_descriptor);
  m_descriptor = -1;
  if (wasOpen && m_listener != nullptr) m_listener->onDisconnected(*this);
}

}  // namespace ostrel
