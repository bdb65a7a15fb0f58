#include "server/content_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/ostrel/file_system.h"
#include "server/content_http_request.h"
#include "server/server_log.h"

namespace varko::server {

namespace {

// The most one sendfile call sends; and the most of an answer a socket holds unsent before a
// write waits for room (TCP_NOTSENT_LOWAT).
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kUnsentBytes = 128 * 1024;

// Opens <folder>/<name> for reading, one component at a time, none of them followed when it is
// a symbolic link; -1 when a component is missing or a link, or the file is not a regular one.
int openInside(const std::string& folder, const std::string& name, off_t* size) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t begin = 0;
  while (dir >= 0) {
    const size_t slash = name.find('/', begin);
    const std::string part = name.substr(begin, slash == std::string::npos ? slash : slash - begin);
    const bool last = slash == std::string::npos;
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY);
    const int next = part.empty() ? -1 : ::openat(dir, part.c_str(), flags);
    ::close(dir);
    if (next < 0 || !last) {
      dir = next;
      begin = slash + 1;
      continue;
    }
    struct stat status {};
    if (::fstat(next, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(next);
      return -1;
    }
    *size = status.st_size;
    return next;
  }
  return -1;
}

int64_t steadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The address of a connection's peer as text.
std::string addressOf(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                sizeof text);
  } else if (address.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                sizeof text);
  }
  return text;
}

// What the bytes read from a connection (and not answered yet) begin with.
enum class Head {
  kPartial,  // a part of a head, within the cap
  kWhole,    // a whole head within the cap
  kTooLong,  // a head longer than the cap (whole or not)
};

// What `bytes` begin with; for a whole head, `*end` is just past its blank line. The cap counts
// the whole head, its blank line included: a head of kMaxHeadBytes is served.
Head headIn(const std::string& bytes, size_t* end = nullptr) {
  const size_t at = bytes.find("\r\n\r\n");
  if (at == std::string::npos) {
    return bytes.size() >= ContentHttpServer::kMaxHeadBytes ? Head::kTooLong : Head::kPartial;
  }
  if (at + 4 > ContentHttpServer::kMaxHeadBytes) return Head::kTooLong;
  if (end != nullptr) *end = at + 4;
  return Head::kWhole;
}

// A socket listening on host:port (0: an ephemeral port) with the endpoint's backlog, not
// blocking; -1 with a message when there is none.
int listenOn(const std::string& host, int port, int backlog, int* boundPort) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int error = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(),
                                      &hints, &found);
      error != 0) {
    serverLog("the content endpoint cannot listen on %s:%d: %s", host.c_str(), port,
              ::gai_strerror(error));
    return -1;
  }
  int fd = -1;
  int lastError = 0;
  for (const addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
      lastError = errno;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (fd >= 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    lastError = errno;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    serverLog("the content endpoint cannot listen on %s:%d: %s", host.c_str(), port,
              std::strerror(lastError));
    return -1;
  }
  *boundPort = ntohs(address.ss_family == AF_INET6
                         ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                         : reinterpret_cast<const sockaddr_in&>(address).sin_port);
  return fd;
}

const char* reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    default: return "";
  }
}

}  // namespace

// An open file, closed with its owner.
struct ContentHttpServer::OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
};

// What a request is answered with: a status, the header fields that go with it, and the file
// range that is its body, if any.
struct ContentHttpServer::Reply {
  int status = 404;
  std::string fields;  // each ended by CRLF
  std::unique_ptr<OpenFile> file;
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct ContentHttpServer::Connection {
  int fd = -1;
  std::string address;
  std::string bytes;  // read and not answered yet
  // Waiting for its head: the head must be whole by then. Waiting for room: the connection
  // closes if none comes by then.
  int64_t deadlineUs = 0;
  // Without progress since then: waiting for a head since its start or the end of its last
  // answer (the bytes of a head that is not whole are no progress), or waiting for room since
  // its socket last took bytes of its answer. Of the connections the gate holds, the one without
  // progress for the longest is closed to make room for a new connection.
  int64_t stillSinceUs = 0;
  bool idle = false;  // kept alive, no byte of its next request yet
  int answered = 0;
  // The answer going out: its status line and headers, then a range of a file; the connection
  // closes once it is out when `closesAfter`.
  std::string out;
  size_t outSent = 0;
  std::unique_ptr<OpenFile> file;
  off_t fileOffset = 0;
  size_t fileLeft = 0;
  bool closesAfter = false;
  int64_t answerDeadlineUs = 0;  // the whole answer must be out by then
  bool evicted = false;  // closed to make room: its place released, its socket for the pool to reset

  bool writing() const { return outSent < out.size() || fileLeft > 0; }
  // The bytes of the answer not sent yet.
  size_t left() const { return out.size() - outSent + fileLeft; }
};

ContentHttpServer::ContentHttpServer(std::string folder, std::string masterHash, Limits limits)
    : m_folder(std::move(folder)), m_masterHash(std::move(masterHash)), m_limits(limits) {}

ContentHttpServer::~ContentHttpServer() { stop(); }

bool ContentHttpServer::start(const std::string& host, int port) {
  if (m_listen >= 0) return false;
  m_stopping = false;
  m_listen = listenOn(host, port, kListenBacklog, &m_port);
  if (m_listen < 0) {
    m_port = 0;
    return false;
  }
  m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
  m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  for (int fd : {m_listen, m_wake}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
  }
  m_gateDone = false;
  m_poolDone = false;
  m_acceptPaused = false;
  for (int i = 0; i < kThreads; ++i) {
    m_answerers.emplace_back([this] { answerDispatched(); });
    ::pthread_setname_np(m_answerers.back().native_handle(), "content-answer");
  }
  m_thread = std::thread([this] { gate(); });
  ::pthread_setname_np(m_thread.native_handle(), "content-gate");  // for top -H and perf
  return true;
}

void ContentHttpServer::stop() {
  if (m_listen < 0) return;
  m_stopping = true;
  if (m_thread.joinable()) {
    uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    m_thread.join();
  }
  // The gate is done: what the pool hands back now is closed at once, and what waits for the
  // pool is closed by it (the answers see the stop).
  {
    std::lock_guard<std::mutex> lock(m_dispatchMutex);
    m_poolDone = true;
  }
  m_dispatched.notify_all();
  for (std::thread& answerer : m_answerers) answerer.join();
  m_answerers.clear();
  for (int fd : {m_listen, m_epoll, m_wake}) {
    if (fd >= 0) ::close(fd);
  }
  m_listen = m_epoll = m_wake = -1;
}

int ContentHttpServer::openConnections() const {
  std::lock_guard<std::mutex> lock(m_capsMutex);
  return m_open;
}

void ContentHttpServer::gate() {
  int64_t lastSweepUs = steadyUs();
  epoll_event events[64];
  while (!m_stopping) {
    if (m_acceptPaused && mayAccept()) listenFor(true);
    const int n = ::epoll_wait(m_epoll, events, 64, 100);
    const int64_t nowUs = steadyUs();
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == m_listen) {
        accept(nowUs);
      } else if (fd == m_wake) {
        uint64_t count = 0;
        (void)!::read(m_wake, &count, sizeof count);
        std::vector<ConnectionPtr> back;
        {
          std::lock_guard<std::mutex> lock(m_backMutex);
          back.swap(m_back);
        }
        for (ConnectionPtr& connection : back) route(std::move(connection));
      } else {
        // Not found: closed earlier in this batch to make room.
        auto found = m_watched.find(fd);
        if (found == m_watched.end()) continue;
        // Room for an answer (or the socket failed: the pool's send finds out), or bytes of a
        // head.
        if (found->second->writing() || !readHead(*found->second, nowUs)) {
          pass(unwatch(found));
        }
      }
    }
    // Deadlines, ten times a second.
    if (nowUs - lastSweepUs >= 100000) {
      lastSweepUs = nowUs;
      for (auto it = m_watched.begin(); it != m_watched.end();) {
        if (it->second->deadlineUs > nowUs) {
          ++it;
          continue;
        }
        ConnectionPtr connection = unwatch(it++);
        const bool stalled = connection->writing();
        if (stalled) {
          ++m_stalled;  // no room for its answer in time: a client that does not read
        } else if (!connection->idle) {
          ++m_refused;  // an idle kept-alive connection just ends
        }
        close(std::move(connection), stalled);
      }
    }
  }
  while (!m_watched.empty()) close(unwatch(m_watched.begin()));
  std::vector<ConnectionPtr> back;
  {
    std::lock_guard<std::mutex> lock(m_backMutex);
    m_gateDone = true;
    back.swap(m_back);
  }
  for (ConnectionPtr& connection : back) close(std::move(connection));
}

bool ContentHttpServer::mayAccept() {
  if (!m_still.empty() || m_limits.connections <= 0) return true;
  std::lock_guard<std::mutex> lock(m_capsMutex);
  return m_open < m_limits.connections;
}

void ContentHttpServer::listenFor(bool connections) {
  epoll_event event{};
  event.events = connections ? static_cast<uint32_t>(EPOLLIN) : 0u;
  event.data.fd = m_listen;
  ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_listen, &event);
  m_acceptPaused = !connections;
}

void ContentHttpServer::accept(int64_t nowUs) {
  for (int taken = 0; taken < 256; ++taken) {
    // Full, and every connection is with the pool: none can make room, so the new ones wait in
    // the listening queue (an honest one among them gets its turn) instead of being closed.
    if (!mayAccept()) return listenFor(false);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&address), &length,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Out of descriptors: the waiting connection stays queued; the listening socket is polled
      // again after a pause instead of at once.
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return;
    }
    // Each write goes out at once: the head of an answer and its body are two writes, and the
    // body's first segment would otherwise wait for the acknowledgement of the head, which a
    // client delays (about 40 ms a file on a kept-alive connection).
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A write stops once this much of what the socket holds is not sent yet: what a client that
    // does not read makes the kernel keep for it is bounded (on loopback a socket's buffer grows
    // to megabytes, and every answer of its pipelined requests went into it), and a reader's
    // socket still holds as much in flight as its window takes.
    const int unsent = static_cast<int>(kUnsentBytes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->address = addressOf(address);
    connection->deadlineUs = nowUs + static_cast<int64_t>(m_limits.headDeadlineMs) * 1000;
    connection->stillSinceUs = nowUs;
    Admission admission = admit(connection->address);
    // A full endpoint makes room: otherwise connections that hold their places without progress
    // (never a whole head, or answers never read), opened again as soon as they are closed,
    // would take every place the moment it is freed.
    if (admission == Admission::kFull && makeRoom()) admission = admit(connection->address);
    if (admission != Admission::kAdmitted) {
      ++m_refused;
      ::close(fd);
      continue;
    }
    // A client's head mostly comes with its connection: read at once, it goes to the pool
    // without waiting for the gate's next round, in which a busy full endpoint may already
    // have made room among the new connections (the one without progress for the longest).
    if (readHead(*connection, nowUs)) {
      watch(std::move(connection));
    } else {
      pass(std::move(connection));
    }
  }
}

ContentHttpServer::Admission ContentHttpServer::admit(const std::string& address) {
  std::lock_guard<std::mutex> lock(m_capsMutex);
  auto [fromAddress, added] = m_perAddress.try_emplace(address, 0);
  Admission admission = Admission::kAdmitted;
  if (m_limits.connectionsPerAddress > 0 && fromAddress->second >= m_limits.connectionsPerAddress) {
    admission = Admission::kAddressFull;
  } else if (m_limits.connections > 0 && m_open >= m_limits.connections) {
    admission = Admission::kFull;
  }
  if (admission == Admission::kAdmitted) {
    ++m_open;
    ++fromAddress->second;
  } else if (added) {
    m_perAddress.erase(fromAddress);
  }
  return admission;
}

bool ContentHttpServer::makeRoom() {
  // The address that holds the most connections without progress (of those that hold as many,
  // the one whose oldest has been without progress for the longest), and its connection without
  // progress for the longest. Connections opened again as soon as they are closed are always
  // the newest: among all of them, every other connection would be older than the flood's after
  // a few hundred of them, and a client that waited as long for its next bytes would be closed.
  auto chosen = m_still.end();
  for (auto it = m_still.begin(); it != m_still.end(); ++it) {
    if (chosen == m_still.end() || it->second.size() > chosen->second.size() ||
        (it->second.size() == chosen->second.size() &&
         *it->second.begin() < *chosen->second.begin())) {
      chosen = it;
    }
  }
  if (chosen == m_still.end()) return false;
  ++m_refused;
  ConnectionPtr connection = unwatch(m_watched.find(chosen->second.begin()->second));
  if (!connection->writing()) {
    close(std::move(connection));
    return true;
  }
  // Its place is the new connection's at once; its socket is reset (its answer's unsent bytes
  // dropped, see close) by a thread of the pool: freeing what the kernel holds for it took the
  // gate longer than the rest of its work for a connection, and new ones waited meanwhile.
  release(*connection);
  connection->evicted = true;
  dispatch(std::move(connection));
  return true;
}

bool ContentHttpServer::readHead(Connection& connection, int64_t nowUs) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      if (connection.idle) {
        // The next request began: its head has the whole deadline from its first byte.
        connection.idle = false;
        connection.deadlineUs = nowUs + static_cast<int64_t>(m_limits.headDeadlineMs) * 1000;
      }
      connection.bytes.append(buffer, static_cast<size_t>(got));
      if (headIn(connection.bytes) != Head::kPartial) return false;  // whole, or too long
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;  // closed by the client, or failed
  }
}

void ContentHttpServer::pass(ConnectionPtr connection) {
  if (connection->writing() || headIn(connection->bytes) != Head::kPartial) {
    dispatch(std::move(connection));
  } else {
    ++m_refused;  // closed by its client, or failed, before its head was whole
    close(std::move(connection));
  }
}

void ContentHttpServer::watch(ConnectionPtr connection) {
  epoll_event event{};
  // Waiting for room for its answer, or for its head's bytes (its next request's bytes stay in
  // the socket while an answer goes out).
  event.events = connection->writing() ? EPOLLOUT : EPOLLIN | EPOLLRDHUP;
  event.data.fd = connection->fd;
  if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, connection->fd, &event) != 0) {
    close(std::move(connection));
    return;
  }
  const int fd = connection->fd;
  m_still[connection->address].emplace(connection->stillSinceUs, fd);
  m_watched[fd] = std::move(connection);
}

ContentHttpServer::ConnectionPtr ContentHttpServer::unwatch(Watched::iterator watched) {
  const int fd = watched->first;
  ConnectionPtr connection = std::move(watched->second);
  m_watched.erase(watched);
  ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
  auto still = m_still.find(connection->address);
  still->second.erase({connection->stillSinceUs, fd});
  if (still->second.empty()) m_still.erase(still);
  return connection;
}

void ContentHttpServer::route(ConnectionPtr connection) {
  if (!connection->writing() && headIn(connection->bytes) != Head::kPartial) {
    dispatch(std::move(connection));  // a kept-alive connection's next head, read already
  } else {
    watch(std::move(connection));
  }
}

void ContentHttpServer::dispatch(ConnectionPtr connection) {
  {
    std::lock_guard<std::mutex> lock(m_dispatchMutex);
    m_dispatchQueue.push_back(std::move(connection));
  }
  m_dispatched.notify_one();
}

void ContentHttpServer::answerDispatched() {
  // sendfile has no MSG_NOSIGNAL: a write to a connection its client closed and then reset
  // raises SIGPIPE, which would end a process that has not set it aside (the tests' and the
  // benchmarks', which run the endpoint in process). Blocked on this thread, it stays pending
  // here and the write fails with EPIPE.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  for (;;) {
    ConnectionPtr connection;
    {
      std::unique_lock<std::mutex> lock(m_dispatchMutex);
      m_dispatched.wait(lock, [this] { return m_poolDone || !m_dispatchQueue.empty(); });
      if (m_dispatchQueue.empty()) return;
      connection = std::move(m_dispatchQueue.front());
      m_dispatchQueue.pop_front();
    }
    if (connection->evicted) {
      closeSocket(connection->fd, true);  // its place is released already
    } else {
      answer(std::move(connection));
    }
  }
}

void ContentHttpServer::answer(ConnectionPtr connection) {
  bool progressed = false;  // a head taken, or bytes of an answer sent
  for (;;) {
    if (m_stopping) return close(std::move(connection));
    if (!connection->writing()) {
      if (connection->closesAfter) return close(std::move(connection));
      if (headIn(connection->bytes) == Head::kPartial) break;
      prepare(*connection);
      progressed = true;
    }
    const size_t left = connection->left();
    const Sent sent = send(*connection);
    progressed = progressed || connection->left() < left;
    if (sent == Sent::kFailed) {
      const bool late = steadyUs() > connection->answerDeadlineUs;
      if (late) ++m_stalled;
      return close(std::move(connection), late);
    }
    if (sent == Sent::kNoRoom) {
      // The gate waits for room: the write time-out from now, within the answer's deadline.
      const int64_t nowUs = steadyUs();
      if (progressed) connection->stillSinceUs = nowUs;
      connection->deadlineUs =
          std::min(nowUs + static_cast<int64_t>(kWriteTimeoutSeconds) * 1000000,
                   connection->answerDeadlineUs);
      return handBack(std::move(connection));
    }
  }
  // Every head read is answered: the gate waits for the next one.
  const int64_t nowUs = steadyUs();
  connection->idle = connection->bytes.empty();
  connection->stillSinceUs = nowUs;
  connection->deadlineUs =
      nowUs + (connection->idle ? static_cast<int64_t>(kKeepAliveSeconds) * 1000000
                                : static_cast<int64_t>(m_limits.headDeadlineMs) * 1000);
  handBack(std::move(connection));
}

void ContentHttpServer::prepare(Connection& connection) {
  // A head longer than the cap is refused with 431 unread, with the bytes read after it.
  size_t end = connection.bytes.size();
  HttpRequestHead head;
  if (headIn(connection.bytes, &end) == Head::kWhole) {
    head = parseRequestHead(std::string_view(connection.bytes).substr(0, end));
  } else {
    head.error = 431;
  }
  ++connection.answered;
  // A head that does not parse says nothing its connection's next bytes could be trusted to
  // follow; another method than GET and HEAD, or a request with a body, comes with bytes that
  // are not a request: the answer ends the connection.
  bool closes = connection.answered >= kKeepAliveRequests || m_stopping || head.error != 0;
  Reply reply;
  if (head.error != 0) {
    reply.status = head.error;
  } else if (head.method != "GET" && head.method != "HEAD") {
    reply.status = 405;
    reply.fields = "Allow: GET, HEAD\r\n";
    closes = true;
  } else {
    reply = serve(head.path, head.asksForPart(), head.range);
    closes = closes || head.hasBody || head.closeAsked || (head.http10 && !head.keepAliveAsked);
  }
  std::string& out = connection.out;
  out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
  out += reply.fields;
  if (closes) {
    out += "Connection: close\r\n";
  } else {
    if (head.http10) out += "Connection: keep-alive\r\n";
    out += "Keep-Alive: timeout=" + std::to_string(kKeepAliveSeconds) +
           ", max=" + std::to_string(kKeepAliveRequests - connection.answered) + "\r\n";
  }
  out += "Content-Length: " + std::to_string(reply.length) + "\r\n\r\n";
  connection.outSent = 0;
  // A HEAD request's answer says the length of the body a GET would have, and sends none.
  const bool sendsBody = head.method == "GET";
  connection.bytes.erase(0, end);  // the head's views end here
  if (reply.file && reply.length > 0 && sendsBody) {
    connection.file = std::move(reply.file);
    connection.fileOffset = static_cast<off_t>(reply.offset);
    connection.fileLeft = static_cast<size_t>(reply.length);
  }
  connection.closesAfter = closes;
  connection.answerDeadlineUs = steadyUs() + static_cast<int64_t>(kAnswerDeadlineSeconds) * 1000000;
}

ContentHttpServer::Sent ContentHttpServer::send(Connection& connection) {
  // The head of an answer with a body is held for the body's first bytes, so that a small file
  // goes out with its head in one segment.
  const int more = connection.fileLeft > 0 ? MSG_MORE : 0;
  while (connection.outSent < connection.out.size()) {
    const ssize_t sent =
        ::send(connection.fd, connection.out.data() + connection.outSent,
               connection.out.size() - connection.outSent, MSG_NOSIGNAL | MSG_DONTWAIT | more);
    if (sent > 0) {
      connection.outSent += static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return Sent::kNoRoom;
    } else {
      return Sent::kFailed;
    }
  }
  connection.out.clear();
  connection.outSent = 0;
  while (connection.fileLeft > 0) {
    if (m_stopping || steadyUs() > connection.answerDeadlineUs) return Sent::kFailed;
    // The socket is non-blocking: the kernel copies what fits, from the file's pages.
    const ssize_t sent = ::sendfile(connection.fd, connection.file->fd, &connection.fileOffset,
                                    std::min(connection.fileLeft, kChunkBytes));
    if (sent > 0) {
      connection.fileLeft -= static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return Sent::kNoRoom;
    } else {
      return Sent::kFailed;  // the file shrank or cannot be read, or the socket failed
    }
  }
  connection.file.reset();
  return Sent::kAll;
}

void ContentHttpServer::handBack(ConnectionPtr connection) {
  {
    std::lock_guard<std::mutex> lock(m_backMutex);
    if (!m_gateDone) {
      m_back.push_back(std::move(connection));
      uint64_t one = 1;
      (void)!::write(m_wake, &one, sizeof one);
      return;
    }
  }
  close(std::move(connection));
}

void ContentHttpServer::close(ConnectionPtr connection, bool abort) {
  closeSocket(connection->fd, abort);
  release(*connection);
}

void ContentHttpServer::closeSocket(int fd, bool abort) {
  if (abort) {
    const linger now{1, 0};  // a reset instead of a close queued behind what waits unsent
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  ::close(fd);
}

void ContentHttpServer::release(const Connection& connection) {
  {
    std::lock_guard<std::mutex> lock(m_capsMutex);
    --m_open;
    auto found = m_perAddress.find(connection.address);
    if (found != m_perAddress.end() && --found->second <= 0) m_perAddress.erase(found);
  }
  // A place freed while the gate waits for one: it takes the next connection queued (at worst
  // its next round, a tenth of a second later, takes it without this).
  if (m_acceptPaused) {
    uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
  }
}

ContentHttpServer::Reply ContentHttpServer::serve(std::string_view path, bool asksForPart,
                                                  std::string_view range) const {
  Reply reply;  // 404
  // The name as the request gave it, without a query: percent escapes are not taken (none of
  // the content's names needs one), so that every name is checked as it will be opened.
  if (path.find('%') != std::string_view::npos || path.empty() || path.front() != '/') {
    return reply;
  }
  std::string name(path.substr(1, path.find('?') - 1));
  // The client's form: the content's master hash, then the file's name.
  const std::string versioned = m_masterHash + "/";
  if (!m_masterHash.empty() && name.compare(0, versioned.size(), versioned) == 0) {
    name.erase(0, versioned.size());
  }
  if (name.empty() || !ostrel::FileSystem::isSafeRelativeName(name.c_str())) return reply;
  off_t fileSize = 0;
  const int fd = openInside(m_folder, name, &fileSize);
  if (fd < 0) return reply;
  reply.file = std::make_unique<OpenFile>(fd);
  const auto size = static_cast<uint64_t>(fileSize);
  // One Range field of a GET asks for a part; several fields, like several ranges, get the
  // whole file.
  const ByteRange part = asksForPart ? byteRangeOf(range, size) : ByteRange();
  switch (part.kind) {
    case ByteRange::Kind::kUnsatisfiable:
      reply.status = 416;
      reply.fields = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
      reply.file.reset();
      return reply;
    case ByteRange::Kind::kPart:
      reply.status = 206;
      reply.fields = "Content-Range: bytes " + std::to_string(part.first) + "-" +
                     std::to_string(part.first + part.length - 1) + "/" + std::to_string(size) +
                     "\r\n";
      reply.offset = part.first;
      reply.length = part.length;
      break;
    case ByteRange::Kind::kWhole:
      reply.status = 200;
      reply.length = size;
      break;
  }
  reply.fields += "Accept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n";
  return reply;
}

}  // namespace varko::server
