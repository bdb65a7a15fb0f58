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

// An open file, closed with its last owner.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
};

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
// with the connection for the gate); writes wait for room at most the write time-out.
class HeadStream : public httplib::Stream {
 public:
  HeadStream(int fd, const char* head, size_t length) : m_fd(fd), m_head(head), m_left(length) {}

  bool is_readable() const override { return m_left > 0; }
  bool is_writable() const override {
    pollfd room{m_fd, POLLOUT, 0};
    return ::poll(&room, 1, ContentHttpServer::kWriteTimeoutSeconds * 1000) == 1 &&
           (room.revents & POLLOUT) != 0;
  }
  ssize_t read(char* ptr, size_t size) override {
    const size_t taken = std::min(size, m_left);
    std::memcpy(ptr, m_head, taken);
    m_head += taken;
    m_left -= taken;
    return static_cast<ssize_t>(taken);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(m_fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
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
  int m_fd;
  const char* m_head;
  size_t m_left;
};

}  // namespace

// The library's server, for its request handling alone: it binds the listening socket, and
// answers one request read by the gate.
class ContentHttpServer::Server : public httplib::Server {
 public:
  int listeningSocket() const { return svr_sock_; }
  // Answers one request from the stream; false when the connection must close (the client
  // asked for it, the answer failed, or `last`).
  bool answer(httplib::Stream& stream, bool last) {
    bool closed = false;
    const bool written = process_request(stream, last, closed, [](httplib::Request&) {});
    return written && !closed && !last;
  }
  // The library ends an answer under way at its next chunk once its listening socket is gone.
  void endAnswers() { svr_sock_ = INVALID_SOCKET; }
};

struct ContentHttpServer::Connection {
  int fd = -1;
  std::string address;
  std::string bytes;  // read and not answered yet
  int64_t deadlineUs = 0;  // the head must be whole by then
  bool idle = false;  // kept alive, no byte of its next request yet
  int answered = 0;
};

ContentHttpServer::ContentHttpServer(std::string folder, std::string masterHash, Limits limits)
    : m_folder(std::move(folder)), m_masterHash(std::move(masterHash)), m_limits(limits) {}

ContentHttpServer::~ContentHttpServer() { stop(); }

bool ContentHttpServer::start(const std::string& host, int port) {
  m_stopping = false;
  m_server = std::make_unique<Server>();
  m_server->set_payload_max_length(0);  // requests have no body
  m_server->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  });
  m_port = port == 0 ? m_server->bind_to_any_port(host) : port;
  if (m_port <= 0 || (port != 0 && !m_server->bind_to_port(host, port))) {
    serverLog("the content endpoint cannot listen on %s:%d", host.c_str(), port);
    m_server.reset();
    m_port = 0;
    return false;
  }
  m_listen = m_server->listeningSocket();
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
  m_server->endAnswers();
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
        for (ConnectionPtr& connection : back) {
          // A kept-alive connection may hold its next head already.
          if (headEnd(connection->bytes) != 0) {
            dispatch(std::move(connection));
          } else {
            watch(std::move(connection));
          }
        }
      } else {
        auto found = m_watched.find(fd);
        if (found == m_watched.end()) continue;
        if (!readHead(*found->second, nowUs)) {
          ConnectionPtr connection = std::move(found->second);
          m_watched.erase(found);
          ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
          if (headEnd(connection->bytes) != 0) {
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
        if (!it->second->idle) ++m_refused;  // an idle kept-alive connection just ends
        close(std::move(it->second));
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
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.fd = connection->fd;
  if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, connection->fd, &event) != 0) {
    close(std::move(connection));
    return;
  }
  const int fd = connection->fd;
  m_watched[fd] = std::move(connection);
}

void ContentHttpServer::dispatch(ConnectionPtr connection) {
  // The pool's queue takes copyable tasks: the connection rides in a shared pointer.
  std::shared_ptr<Connection> shared(std::move(connection));
  m_pool->enqueue([this, shared]() mutable {
    answer(ConnectionPtr(new Connection(std::move(*shared))));
  });
}

void ContentHttpServer::answer(ConnectionPtr connection) {
  const size_t end = headEnd(connection->bytes);
  ++connection->answered;
  const bool last = connection->answered >= kKeepAliveRequests || m_stopping;
  HeadStream stream(connection->fd, connection->bytes.data(), end);
  const bool kept = m_server->answer(stream, last);
  connection->bytes.erase(0, end);
  if (!kept || m_stopping) {
    close(std::move(connection));
    return;
  }
  const int64_t nowUs = steadyUs();
  connection->idle = connection->bytes.empty();
  connection->deadlineUs =
      nowUs + (connection->idle ? static_cast<int64_t>(kKeepAliveSeconds) * 1000000
                                : static_cast<int64_t>(m_limits.headDeadlineMs) * 1000);
  handBack(std::move(connection));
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

void ContentHttpServer::close(ConnectionPtr connection) {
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
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerDeadlineSeconds);
  response.status = 200;
  const std::atomic<bool>* stopping = &m_stopping;
  response.set_content_provider(
      static_cast<size_t>(size), "application/octet-stream",
      [file, deadline, stopping](size_t offset, size_t length, httplib::DataSink& sink) {
        if (*stopping || std::chrono::steady_clock::now() > deadline) return false;
        std::vector<char> buffer(std::min(length, kChunkBytes));
        const ssize_t got =
            ::pread(file->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got <= 0) return false;  // the file shrank or cannot be read: the answer ends
        return sink.write(buffer.data(), static_cast<size_t>(got));
      });
}

}  // namespace varko::server
