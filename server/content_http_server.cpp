#include "server/content_http_server.h"
#include "server/server_log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "common/ostrel/file_system.h"

namespace varko::server {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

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

// The address of a socket's peer (or its own end) as text, and its port.
void addressOf(const sockaddr_storage& address, std::string* ip, int* port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    if (port != nullptr) *port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    if (port != nullptr) *port = ntohs(v6.sin6_port);
  }
  *ip = text;
}

// The end of a request head in the bytes read (just past its blank line), or 0 when it is not
// whole yet.
size_t headEnd(const std::string& bytes) {
  const size_t at = bytes.find("\r\n\r\n");
  return at == std::string::npos ? 0 : at + 4;
}

// A connection as the library's request handling sees it: reads give the head the gate read
// and then end (a request of this endpoint has no body, and the bytes of a next request stay
// with the connection for the gate); what the library writes (a status line and headers, and
// the body of an answer without a file) goes into memory, up to a cap, and leaves through the
// connection's own sending, which never waits for room.
class AnswerStream : public httplib::Stream {
 public:
  AnswerStream(int fd, const char* head, size_t length, std::string* out)
      : m_fd(fd), m_head(head), m_left(length), m_out(out) {}

  // Whether the library wrote more than an answer of this endpoint holds.
  bool overflowed() const { return m_overflowed; }

  bool is_readable() const override { return m_left > 0; }
  bool is_writable() const override { return !m_overflowed; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t taken = std::min(size, m_left);
    std::memcpy(ptr, m_head, taken);
    m_head += taken;
    m_left -= taken;
    return static_cast<ssize_t>(taken);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (m_overflowed || m_out->size() + size > kMaxWrittenBytes) {
      m_overflowed = true;
      return -1;
    }
    m_out->append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      addressOf(address, &ip, &port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      addressOf(address, &ip, &port);
    }
  }
  socket_t socket() const override { return m_fd; }

 private:
  // A status line and headers, or an error's body: far less than this.
  static constexpr size_t kMaxWrittenBytes = 64 * 1024;
  int m_fd;
  const char* m_head;
  size_t m_left;
  std::string* m_out;
  bool m_overflowed = false;
};

}  // namespace

// The library's server, for its request handling alone: it binds the listening socket, and
// makes the answer to one request read by the gate.
class ContentHttpServer::Server : public httplib::Server {
 public:
  int listeningSocket() const { return svr_sock_; }
  // Answers one request from the stream (`last`: with "Connection: close"); false when the
  // library could not write its answer or ended it early (a file's body is not written by
  // the library: see serve). `closed`: the client asked for the connection to close.
  bool answer(httplib::Stream& stream, bool last, bool* closed) {
    *closed = false;
    return process_request(stream, last, *closed, [](httplib::Request& request) {
      // One range at most: several would go out as parts between the library's own lines,
      // and the body of an answer is one range of its file; the whole file answers them.
      if (request.ranges.size() > 1) request.ranges.clear();
    });
  }
};

// An open file, closed with its last owner.
struct ContentHttpServer::OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
};

// The answer being made on a thread of the pool (set around the library's handling of a
// request, which calls serve and the error handler on that thread): the file range that is
// its body, and whether it ends its connection.
struct ContentHttpServer::Answer {
  std::shared_ptr<OpenFile> file;
  off_t offset = 0;
  size_t length = 0;
  bool hasBody = false;
  bool closes = false;
};

ContentHttpServer::Answer*& ContentHttpServer::currentAnswer() {
  thread_local Answer* answer = nullptr;
  return answer;
}

struct ContentHttpServer::Connection {
  int fd = -1;
  std::string address;
  std::string bytes;  // read and not answered yet
  // Waiting for its head: the head must be whole by then. Waiting for room: the connection
  // closes if none comes by then.
  int64_t deadlineUs = 0;
  bool idle = false;  // kept alive, no byte of its next request yet
  int answered = 0;
  // The answer going out: what the library wrote (status line and headers), then a range of a
  // file; the connection closes once it is out when `closesAfter`.
  std::string out;
  size_t outSent = 0;
  std::shared_ptr<OpenFile> file;
  off_t fileOffset = 0;
  size_t fileLeft = 0;
  bool closesAfter = false;
  int64_t answerDeadlineUs = 0;  // the whole answer must be out by then

  bool writing() const { return outSent < out.size() || fileLeft > 0; }
};

ContentHttpServer::ContentHttpServer(std::string folder, std::string masterHash, Limits limits)
    : m_folder(std::move(folder)), m_masterHash(std::move(masterHash)), m_limits(limits) {}

ContentHttpServer::~ContentHttpServer() { stop(); }

bool ContentHttpServer::start(const std::string& host, int port) {
  m_stopping = false;
  m_server = std::make_unique<Server>();
  m_server->set_payload_max_length(0);  // requests have no body
  // What the answers' "Keep-Alive" header tells the client: the gate's own bounds.
  m_server->set_keep_alive_max_count(kKeepAliveRequests);
  m_server->set_keep_alive_timeout(kKeepAliveSeconds);
  m_server->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  });
  // A head the library could not parse (400) or whose target is too long (414) says nothing
  // the connection's next bytes could be trusted to follow: its answer closes the connection.
  m_server->set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) {
        if (response.status == 400 || response.status == 414) {
          response.set_header("Connection", "close");
          if (Answer* answer = currentAnswer()) answer->closes = true;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      }));
  m_port = port == 0 ? m_server->bind_to_any_port(host) : port;
  if (m_port <= 0 || (port != 0 && !m_server->bind_to_port(host, port))) {
    serverLog("the content endpoint cannot listen on %s:%d", host.c_str(), port);
    m_server.reset();
    m_port = 0;
    return false;
  }
  m_listen = m_server->listeningSocket();
  // Listening again sets the backlog (the library listens with its own, 5).
  ::listen(m_listen, kListenBacklog);
  ::fcntl(m_listen, F_SETFL, ::fcntl(m_listen, F_GETFL) | O_NONBLOCK);
  m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
  m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  for (int fd : {m_listen, m_wake}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
  }
  m_gateDone = false;
  m_pool = std::make_unique<httplib::ThreadPool>(kThreads);
  m_thread = std::thread([this] { gate(); });
  ::pthread_setname_np(m_thread.native_handle(), "content-gate");  // for top -H and perf
  return true;
}

void ContentHttpServer::stop() {
  if (!m_server) return;
  m_stopping = true;
  if (m_thread.joinable()) {
    uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    m_thread.join();
  }
  // The gate is done: what the pool hands back now is closed at once.
  if (m_pool) m_pool->shutdown();
  m_pool.reset();
  for (int fd : {m_listen, m_epoll, m_wake}) {
    if (fd >= 0) ::close(fd);
  }
  m_listen = m_epoll = m_wake = -1;
  m_server.reset();
}

void ContentHttpServer::gate() {
  int64_t lastSweepUs = steadyUs();
  epoll_event events[64];
  while (!m_stopping) {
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
        auto found = m_watched.find(fd);
        if (found == m_watched.end()) continue;
        // Room for an answer (or the socket failed: the pool's send finds out), or bytes of a
        // head.
        if (found->second->writing() || !readHead(*found->second, nowUs)) {
          ConnectionPtr connection = std::move(found->second);
          m_watched.erase(found);
          ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
          if (connection->writing() || headEnd(connection->bytes) != 0) {
            dispatch(std::move(connection));
          } else {
            ++m_refused;
            close(std::move(connection));
          }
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
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->first, nullptr);
        const bool stalled = it->second->writing();
        if (stalled) {
          ++m_stalled;  // no room for its answer in time: a client that does not read
        } else if (!it->second->idle) {
          ++m_refused;  // an idle kept-alive connection just ends
        }
        close(std::move(it->second), stalled);
        it = m_watched.erase(it);
      }
    }
  }
  for (auto& [fd, connection] : m_watched) close(std::move(connection));
  m_watched.clear();
  std::vector<ConnectionPtr> back;
  {
    std::lock_guard<std::mutex> lock(m_backMutex);
    m_gateDone = true;
    back.swap(m_back);
  }
  for (ConnectionPtr& connection : back) close(std::move(connection));
}

void ContentHttpServer::accept(int64_t nowUs) {
  for (int taken = 0; taken < 256; ++taken) {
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
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    addressOf(address, &connection->address, nullptr);
    connection->deadlineUs = nowUs + static_cast<int64_t>(m_limits.headDeadlineMs) * 1000;
    bool admitted = false;
    {
      std::lock_guard<std::mutex> lock(m_capsMutex);
      int& fromAddress = m_perAddress[connection->address];
      admitted = (m_limits.connections <= 0 || m_open < m_limits.connections) &&
                 (m_limits.connectionsPerAddress <= 0 ||
                  fromAddress < m_limits.connectionsPerAddress);
      if (admitted) {
        ++m_open;
        ++fromAddress;
      } else if (fromAddress == 0) {
        m_perAddress.erase(connection->address);
      }
    }
    if (!admitted) {
      ++m_refused;
      ::close(fd);
      continue;
    }
    watch(std::move(connection));
  }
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
      if (headEnd(connection.bytes) != 0) return false;
      if (connection.bytes.size() > kMaxHeadBytes) return false;
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;  // closed by the client, or failed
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
  m_watched[fd] = std::move(connection);
}

void ContentHttpServer::route(ConnectionPtr connection) {
  if (!connection->writing() && headEnd(connection->bytes) != 0) {
    dispatch(std::move(connection));  // a kept-alive connection's next head, read already
  } else {
    watch(std::move(connection));
  }
}

void ContentHttpServer::dispatch(ConnectionPtr connection) {
  // The pool's queue takes copyable tasks: the connection rides in a shared pointer.
  std::shared_ptr<Connection> shared(std::move(connection));
  m_pool->enqueue([this, shared]() mutable {
    answer(ConnectionPtr(new Connection(std::move(*shared))));
  });
}

void ContentHttpServer::answer(ConnectionPtr connection) {
  for (;;) {
    if (m_stopping) return close(std::move(connection));
    if (!connection->writing()) {
      if (connection->closesAfter) return close(std::move(connection));
      if (headEnd(connection->bytes) == 0) break;
      prepare(*connection);
    }
    const Sent sent = send(*connection);
    if (sent == Sent::kFailed) {
      const bool late = steadyUs() > connection->answerDeadlineUs;
      if (late) ++m_stalled;
      return close(std::move(connection), late);
    }
    if (sent == Sent::kNoRoom) {
      // The gate waits for room: the write time-out from now, within the answer's deadline.
      connection->deadlineUs =
          std::min(steadyUs() + static_cast<int64_t>(kWriteTimeoutSeconds) * 1000000,
                   connection->answerDeadlineUs);
      return handBack(std::move(connection));
    }
  }
  // Every head read is answered: the gate waits for the next one.
  const int64_t nowUs = steadyUs();
  connection->idle = connection->bytes.empty();
  connection->deadlineUs =
      nowUs + (connection->idle ? static_cast<int64_t>(kKeepAliveSeconds) * 1000000
                                : static_cast<int64_t>(m_limits.headDeadlineMs) * 1000);
  handBack(std::move(connection));
}

void ContentHttpServer::prepare(Connection& connection) {
  const size_t end = headEnd(connection.bytes);
  ++connection.answered;
  const bool last = connection.answered >= kKeepAliveRequests || m_stopping;
  Answer made;
  connection.out.clear();
  connection.outSent = 0;
  AnswerStream stream(connection.fd, connection.bytes.data(), end, &connection.out);
  currentAnswer() = &made;
  bool closed = false;
  const bool written = m_server->answer(stream, last, &closed);
  currentAnswer() = nullptr;
  connection.bytes.erase(0, end);
  // A file's body is the range serve handed over, which the library did not write; any other
  // answer the library did not write whole ends the connection after what it wrote.
  if (made.hasBody) {
    connection.file = std::move(made.file);
    connection.fileOffset = made.offset;
    connection.fileLeft = made.length;
  }
  connection.closesAfter = last || closed || made.closes || stream.overflowed() ||
                           (!written && !made.hasBody);
  connection.answerDeadlineUs = steadyUs() + static_cast<int64_t>(kAnswerDeadlineSeconds) * 1000000;
}

ContentHttpServer::Sent ContentHttpServer::send(Connection& connection) {
  while (connection.outSent < connection.out.size()) {
    const ssize_t sent =
        ::send(connection.fd, connection.out.data() + connection.outSent,
               connection.out.size() - connection.outSent, MSG_NOSIGNAL | MSG_DONTWAIT);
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
  if (abort) {
    const linger now{1, 0};  // a reset instead of a close queued behind what waits unsent
    ::setsockopt(connection->fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  ::close(connection->fd);
  std::lock_guard<std::mutex> lock(m_capsMutex);
  --m_open;
  auto found = m_perAddress.find(connection->address);
  if (found != m_perAddress.end() && --found->second <= 0) m_perAddress.erase(found);
}

void ContentHttpServer::serve(const httplib::Request& request,
                              httplib::Response& response) const {
  response.status = 404;
  // The name as the request gave it: percent escapes are not taken (none of the content's
  // names needs one), so that every name is checked as it will be opened.
  if (request.target.find('%') != std::string::npos || request.path.empty()) return;
  std::string name = request.path.substr(1);
  // The client's form: the content's master hash, then the file's name.
  const std::string versioned = m_masterHash + "/";
  if (!m_masterHash.empty() && name.compare(0, versioned.size(), versioned) == 0) {
    name.erase(0, versioned.size());
  }
  if (name.empty() || name.find('\0') != std::string::npos ||
      !ostrel::FileSystem::isSafeRelativeName(name.c_str())) {
    return;
  }
  off_t size = 0;
  const int fd = openInside(m_folder, name, &size);
  if (fd < 0) return;
  auto file = std::make_shared<OpenFile>(fd);
  if (size == 0) {
    // No body: the library says "Content-Length: 0" for an empty one (for an empty provider it
    // would say no length at all, and the answer would end only with its connection).
    response.status = 200;
    response.set_content(std::string(), "application/octet-stream");
    return;
  }
  // Part of the file when one range was asked for (the library writes its Content-Range).
  response.status = request.ranges.empty() ? 200 : 206;
  // The library writes the status line and headers (the range asked for, if one was, and its
  // length); it then asks for the body, which is not written by it: the range goes to the
  // answer, whose connection sends it from the file as its client takes it, and the library's
  // answer ends there.
  response.set_content_provider(
      static_cast<size_t>(size), "application/octet-stream",
      [file](size_t offset, size_t length, httplib::DataSink&) {
        Answer* answer = currentAnswer();
        if (answer == nullptr || answer->hasBody) return false;
        answer->file = file;
        answer->offset = static_cast<off_t>(offset);
        answer->length = length;
        answer->hasBody = true;
        return false;
      });
}

}  // namespace varko::server
