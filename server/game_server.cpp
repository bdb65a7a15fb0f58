#include "server/game_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "server/content_http_server.h"
#include "server/server_log.h"
#include "server/session.h"
#include "server/sqlite_storage.h"

namespace varko::server {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Bytes read from one connection per round before the others get their turn.
constexpr size_t kReadBudget = 256 * 1024;
constexpr size_t kReadChunkWhileAnswersWait = 4 * 1024;
constexpr int kPollMs = 50;
// A round commits early after this many turns or this long, so that the first turns of a busy
// round do not wait for the last.
constexpr size_t kTurnsPerCommit = 64;
constexpr int64_t kRoundUs = 1000;
constexpr int kSendBufferBytes = 256 * 1024;
// The checkpoint thread's period; after this many periods without a commit the log is emptied;
// how long it waits for readers to do so.
constexpr int kHousekeepingMs = 100;
constexpr int kIdleTicksBeforeTruncate = 10;
constexpr int kTruncateWaitMs = 200;
// How long the accepting thread waits when no descriptor is left and it has no spare one.
constexpr int kAcceptBackOffMs = 100;

// Raises the soft limit of open files to the hard one (at most 2^20); the soft limit then.
size_t raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, rlim_t{1} << 20);
  if (limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<size_t>(limit.rlim_cur);
}

}  // namespace

class GameServer::Worker : public SessionHost {
 public:
  Worker(ServerContext& context, std::unique_ptr<GameStorage> storage)
      : m_context(context), m_storage(std::move(storage)) {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
  }
  ~Worker() override {
    stop();
    ::close(m_epoll);
    ::close(m_wake);
  }

  void start() { m_thread = std::thread([this] { run(); }); }
  void stop() {
    m_stopping = true;
    wake();
    if (m_thread.joinable()) m_thread.join();
  }
  // A connection admitted from that address (released when the worker closes it).
  void add(int fd, std::string address) {
    {
      std::lock_guard<std::mutex> lock(m_newMutex);
      m_new.emplace_back(fd, std::move(address));
    }
    wake();
  }

  GameStorage& storage() override { return *m_storage; }
  StorageBatch& batch() override { return m_batch; }
  void afterCommit(std::function<void(bool)> action) override {
    m_after.push_back(std::move(action));
  }
  void turnAccepted(int64_t receivedUs) override { m_receipts.push_back(receivedUs); }
  std::function<void()> mailWaker() override {
    return [this] {
      m_mail.store(true);
      wake();
    };
  }

 private:
  struct Connection {
    int fd = -1;
    std::string address;  // where it comes from (counted against the caps)
    std::unique_ptr<Session> session;
    std::vector<uint8_t> out;
    size_t sent = 0;
    int64_t acceptedUs = 0;
    int64_t lastInputUs = 0;
    int64_t lastOutputUs = 0;  // the last time output moved (or began waiting)
    bool writing = false;      // EPOLLOUT is armed
    bool closing = false;      // peer closed its side: end after the round
  };

  void wake() {
    uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
  }

  void run();
  void takeNewConnections(const SessionClock& now);
  void readFrom(Connection& connection, const SessionClock& now);
  bool flush(Connection& connection, const SessionClock& now);
  void drop(int fd, const char* reason, bool hostile);
  void commitRound(const SessionClock& now);
  void checkTimers(const SessionClock& now);
  void deliverMail(const SessionClock& now);

  ServerContext& m_context;
  std::unique_ptr<GameStorage> m_storage;
  int m_epoll = -1;
  int m_wake = -1;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_mail{false};  // mail arrived for one of the sessions
  std::mutex m_newMutex;
  std::vector<std::pair<int, std::string>> m_new;
  std::unordered_map<int, std::unique_ptr<Connection>> m_connections;
  std::vector<int> m_active;  // connections with input this round
  std::vector<std::pair<int, std::string>> m_toDrop;
  StorageBatch m_batch;
  std::vector<std::function<void(bool)>> m_after;
  std::vector<int64_t> m_receipts;
  LatencyHistogram m_latency;
  int64_t m_lastTimersUs = 0;
};

void GameServer::Worker::run() {
  std::vector<epoll_event> events(256);
  while (!m_stopping.load()) {
    const int n = ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), kPollMs);
    SessionClock now = SessionClock::now();
    const int64_t roundStart = now.steadyUs;
    for (int i = 0; i < n; ++i) {
      const int fd = events[static_cast<size_t>(i)].data.fd;
      const uint32_t flags = events[static_cast<size_t>(i)].events;
      if (fd == m_wake) {
        uint64_t count = 0;
        (void)!::read(m_wake, &count, sizeof count);
        takeNewConnections(now);
        if (m_mail.exchange(false)) deliverMail(now);
        continue;
      }
      auto found = m_connections.find(fd);
      if (found == m_connections.end()) continue;
      Connection& connection = *found->second;
      if ((flags & EPOLLIN) != 0) readFrom(connection, now);
      if ((flags & (EPOLLERR | EPOLLHUP)) != 0 && (flags & EPOLLIN) == 0) {
        m_toDrop.emplace_back(fd, "");
      }
      if ((flags & EPOLLOUT) != 0 && !flush(connection, now)) {
        m_toDrop.emplace_back(fd, "output failed");
      }
      if (m_receipts.size() >= kTurnsPerCommit) {
        commitRound(now);
        now = SessionClock::now();
      } else if ((i & 7) == 7) {
        now = SessionClock::now();
        if (now.steadyUs - roundStart > kRoundUs) commitRound(now);
      }
    }
    commitRound(now);
    if (now.steadyUs - m_lastTimersUs >= 100000) {
      m_lastTimersUs = now.steadyUs;
      checkTimers(now);
      commitRound(now);
    }
  }
  // Shutting down: every session ends (a battle in progress is settled) and is committed.
  SessionClock now = SessionClock::now();
  std::vector<int> fds;
  for (auto& [fd, connection] : m_connections) fds.push_back(fd);
  for (int fd : fds) drop(fd, "", false);
  commitRound(now);
  std::lock_guard<std::mutex> lock(m_newMutex);
  for (auto& [fd, address] : m_new) {
    ::close(fd);
    m_context.connectionCounter.release(address);
  }
  m_new.clear();
}

void GameServer::Worker::takeNewConnections(const SessionClock& now) {
  std::vector<std::pair<int, std::string>> fresh;
  {
    std::lock_guard<std::mutex> lock(m_newMutex);
    fresh.swap(m_new);
  }
  for (auto& [fd, address] : fresh) {
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->session = std::make_unique<Session>(m_context, *this);
    connection->session->setPeerAddress(address);
    connection->address = std::move(address);
    connection->acceptedUs = connection->lastInputUs = connection->lastOutputUs = now.steadyUs;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
      ::close(fd);
      m_context.connectionCounter.release(connection->address);
      continue;
    }
    m_connections.emplace(fd, std::move(connection));
  }
}

void GameServer::Worker::readFrom(Connection& connection, const SessionClock& now) {
  uint8_t buffer[kReadChunk];
  size_t taken = 0;
  bool active = false;
  while (taken < kReadBudget) {
    // Backpressure: a connection whose answers wait untaken past the cap is read no further
    // (its requests stay in the socket) until they move, or the stall clock drops it. Reads go
    // in small pieces while answers wait, so that one round of tiny requests cannot build
    // megabytes of answers and hold up the worker's other connections.
    const size_t waiting = connection.out.size() - connection.sent +
                           connection.session->output().size();
    if (waiting > m_context.options.maxOutputBytes) break;
    const size_t piece = waiting > 0 ? kReadChunkWhileAnswersWait : sizeof buffer;
    const ssize_t got = ::recv(connection.fd, buffer, piece, MSG_DONTWAIT);
    if (got > 0) {
      taken += static_cast<size_t>(got);
      connection.lastInputUs = now.steadyUs;
      active = true;
      if (!connection.session->receive(buffer, static_cast<size_t>(got), now)) {
        m_toDrop.emplace_back(connection.fd, "hostile");
        break;
      }
      continue;
    }
    if (got == 0) {
      connection.closing = true;  // the answers of what it sent still go out first
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      m_toDrop.emplace_back(connection.fd, "");
    }
    break;
  }
  if (active || connection.closing) m_active.push_back(connection.fd);
}

bool GameServer::Worker::flush(Connection& connection, const SessionClock& now) {
  while (connection.sent < connection.out.size()) {
    const ssize_t sent = ::send(connection.fd, connection.out.data() + connection.sent,
                                connection.out.size() - connection.sent,
                                MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      connection.sent += static_cast<size_t>(sent);
      connection.lastOutputUs = now.steadyUs;
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    return false;
  }
  if (connection.sent == connection.out.size()) {
    connection.out.clear();
    connection.sent = 0;
  } else if (connection.sent > 65536) {
    connection.out.erase(connection.out.begin(),
                         connection.out.begin() + static_cast<std::ptrdiff_t>(connection.sent));
    connection.sent = 0;
  }
  const bool pending = !connection.out.empty();
  if (pending != connection.writing) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | (pending ? EPOLLOUT : 0u);
    event.data.fd = connection.fd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd, &event);
    connection.writing = pending;
  }
  return connection.out.size() - connection.sent <= m_context.options.maxOutputBytes;
}

void GameServer::Worker::drop(int fd, const char* reason, bool hostile) {
  auto found = m_connections.find(fd);
  if (found == m_connections.end()) return;
  if (reason != nullptr && reason[0] != '\0') {
    serverLog("connection of account %lld dropped: %s",
              static_cast<long long>(found->second->session->accountId()), reason);
  }
  if (hostile) m_context.stats.dropped.fetch_add(1, std::memory_order_relaxed);
  ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
  try {
    found->second->session->close(SessionClock::now());
  } catch (const SessionFatalError& error) {
    serverLog("fatal error closing a session: %s", error.what());
  }
  ::close(fd);
  m_context.connectionCounter.release(found->second->address);
  m_context.stats.sessionsClosed.fetch_add(1, std::memory_order_relaxed);
  m_connections.erase(found);
}

void GameServer::Worker::commitRound(const SessionClock& now) {
  bool committed = true;
  if (!m_batch.empty()) {
    {
      std::lock_guard<std::mutex> lock(m_context.writeMutex);
      committed = m_storage->apply(m_batch);
    }
    // A failed commit was reported by the storage; its connections are dropped below.
    (committed ? m_context.stats.commits : m_context.stats.commitFailures)
        .fetch_add(1, std::memory_order_relaxed);
    m_batch.clear();
  }
  const SessionClock done = SessionClock::now();
  if (committed) {
    for (int64_t received : m_receipts) m_latency.add(done.steadyUs - received);
  }
  m_receipts.clear();
  std::vector<std::function<void(bool)>> after;
  after.swap(m_after);
  for (auto& action : after) action(committed);

  for (int fd : m_active) {
    auto found = m_connections.find(fd);
    if (found == m_connections.end()) continue;
    Connection& connection = *found->second;
    if (!committed) {
      m_toDrop.emplace_back(fd, "its writes were not stored");
      continue;
    }
    std::vector<uint8_t>& output = connection.session->output();
    if (!output.empty()) {
      // The stall clock starts when output begins to wait; it moves only with sent bytes.
      if (connection.out.empty()) connection.lastOutputUs = now.steadyUs;
      connection.out.insert(connection.out.end(), output.begin(), output.end());
      output.clear();
    }
    if (!flush(connection, now)) m_toDrop.emplace_back(fd, "its output is not taken");
    if (connection.closing) m_toDrop.emplace_back(fd, "");
  }
  m_active.clear();
  std::vector<std::pair<int, std::string>> toDrop;
  toDrop.swap(m_toDrop);
  for (auto& [fd, reason] : toDrop) drop(fd, reason.c_str(), !reason.empty());
  if (!toDrop.empty() && (!m_batch.empty() || !m_after.empty())) commitRound(now);  // what the closes wrote
  if (m_latency.count() > 0) {
    std::lock_guard<std::mutex> lock(m_context.stats.latencyMutex);
    m_context.stats.latency.merge(m_latency);
    m_latency = LatencyHistogram();
  }
}

void GameServer::Worker::deliverMail(const SessionClock& now) {
  for (auto& [fd, connection] : m_connections) {
    if (connection->session->deliverMail(now)) m_active.push_back(fd);
  }
}

void GameServer::Worker::checkTimers(const SessionClock& now) {
  const ServerOptions& options = m_context.options;
  for (auto& [fd, connection] : m_connections) {
    Session& session = *connection->session;
    const int64_t quietMs = (now.steadyUs - connection->lastInputUs) / 1000;
    const char* reason = nullptr;
    if (session.phase() == Session::Phase::kAwaitLogin &&
        (now.steadyUs - connection->acceptedUs) / 1000 > options.loginTimeoutMs) {
      reason = "no login in time";
    } else if (session.hasPartialFrame() && quietMs > options.stallTimeoutMs) {
      reason = "a frame stalled";
    } else if (quietMs > options.idleTimeoutMs) {
      reason = "idle";
    } else if (!connection->out.empty() &&
               (now.steadyUs - connection->lastOutputUs) / 1000 > options.stallTimeoutMs) {
      reason = "its output is not taken";
    }
    if (reason != nullptr) {
      m_toDrop.emplace_back(fd, reason);
      continue;
    }
    bool keep = true;
    try {
      keep = session.poll(now);
    } catch (const SessionFatalError& error) {
      serverLog("fatal error in a session: %s", error.what());
      keep = false;
    }
    if (!keep) {
      m_toDrop.emplace_back(fd, "session ended");
    } else if (!session.output().empty()) {
      m_active.push_back(fd);
    }
  }
}

GameServer::GameServer(const ServerOptions& options, const GameContent& content) {
  m_context.options = options;
  m_context.content = &content;
}

GameServer::~GameServer() { stop(); }

int GameServer::httpPort() const { return m_http ? m_http->port() : -1; }

bool GameServer::start() {
  const ServerOptions& options = m_context.options;
  installSessionFatalHandler();
  installServerWarningHandler();
  // Every connection is a descriptor: the soft limit (often 1,024) is raised to the hard one,
  // and the connections are capped below it, leaving a reserve for the database files, the
  // content files read on demand, the workers' own descriptors and the log.
  const size_t fileLimit = raiseOpenFileLimit();
  const size_t workers = static_cast<size_t>(options.workers > 0 ? options.workers : 1);
  const size_t reserve = 64 + 8 * workers;
  m_maxConnections = options.maxConnections > 0 ? static_cast<size_t>(options.maxConnections)
                     : fileLimit > 2 * reserve  ? fileLimit - reserve
                                                : fileLimit / 2;
  // One descriptor kept free, closed when none is left to accept a waiting connection with
  // (which is then closed), so that the accepting thread never spins on a full table.
  m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int one = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options.port));
  if (::inet_pton(AF_INET, options.host.c_str(), &address.sin_addr) != 1) {
    serverLog("%s is no IPv4 address", options.host.c_str());
    return false;
  }
  socklen_t length = sizeof address;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(m_listen, 512) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    serverLog("cannot listen on %s:%d: %s", options.host.c_str(), options.port,
              std::strerror(errno));
    return false;
  }
  m_port = ntohs(address.sin_port);
  if (options.httpPort >= 0) {
    m_http = std::make_unique<ContentHttpServer>(m_context.content->folder(),
                                                 m_context.content->masterHash());
    if (!m_http->start(options.host, options.httpPort)) return false;
    // The client appends "/<master hash>/<name>".
    m_context.contentUrl = "http://" + options.host + ":" + std::to_string(m_http->port());
  }
  for (int i = 0; i < (options.workers > 0 ? options.workers : 1); ++i) {
    std::unique_ptr<SqliteStorage> storage =
        SqliteStorage::open(options.database, false, options.fullSync, options.walLimitBytes);
    if (!storage) return false;
    if (i == 0) {
      // The alliances live in memory from here on; server command ids continue above the
      // stored ones.
      m_context.alliances.load(*storage);
      m_context.nextCommandId.store(storage->lastCommandId() + 1);
    }
    m_workers.push_back(std::make_unique<Worker>(m_context, std::move(storage)));
  }
  if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) return false;
  std::shared_ptr<SqliteStorage> checkpointer =
      SqliteStorage::open(options.database, true, options.fullSync, options.walLimitBytes);
  if (!checkpointer) return false;
  for (auto& worker : m_workers) worker->start();
  m_acceptThread = std::thread([this] { acceptLoop(); });
  m_checkpointThread = std::thread([this, checkpointer] { housekeeping(*checkpointer); });
  m_started = true;
  return true;
}

void GameServer::housekeeping(SqliteStorage& checkpointer) {
  const auto halfLimit = static_cast<int64_t>(m_context.options.walLimitBytes / 2);
  ServerStats& stats = m_context.stats;
  int64_t lastCommits = -1;
  int idleTicks = 0;
  int64_t trimmedAtClosed = 0;
  int64_t lastTrimUs = 0;
  pollfd stop{m_stopPipe[0], POLLIN, 0};
  while (::poll(&stop, 1, kHousekeepingMs) == 0) {
    // The log is copied into the database file beside the workers, ten times a second.
    checkpointer.checkpoint();
    const int64_t commits = stats.commits.load(std::memory_order_relaxed);
    idleTicks = commits == lastCommits ? idleTicks + 1 : 0;
    lastCommits = commits;
    // A passive copy never empties the log while writers keep appending to it: past half its
    // bound, or once the writers have been idle a second, it is copied over and emptied with
    // the writers held (a moment: the passive copies have done most of it).
    const int64_t logBytes = checkpointer.logFileBytes();
    if (logBytes > halfLimit || (idleTicks >= kIdleTicksBeforeTruncate && logBytes > 0)) {
      std::lock_guard<std::mutex> lock(m_context.writeMutex);
      checkpointer.truncateLog(kTruncateWaitMs);
    }
    // What the sessions that closed held goes back to the system (at most once a second):
    // freed blocks stay with the allocator's arenas otherwise.
    const int64_t closed = stats.sessionsClosed.load(std::memory_order_relaxed);
    const int64_t nowUs = SessionClock::now().steadyUs;
    if (closed != trimmedAtClosed && nowUs - lastTrimUs >= 1000000) {
      trimmedAtClosed = closed;
      lastTrimUs = nowUs;
      ::malloc_trim(0);
    }
  }
  checkpointer.checkpoint();
}

void GameServer::stop() {
  if (m_started) {
    (void)!::write(m_stopPipe[1], "x", 1);
    m_acceptThread.join();
    for (auto& worker : m_workers) worker->stop();
    m_checkpointThread.join();
    m_started = false;
  }
  m_workers.clear();
  if (m_http) m_http->stop();
  for (int& fd : m_stopPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (m_listen >= 0) ::close(m_listen);
  m_listen = -1;
  if (m_spareFd >= 0) ::close(m_spareFd);
  m_spareFd = -1;
}

void GameServer::acceptLoop() {
  bool backOff = false;
  for (;;) {
    pollfd fds[2] = {{m_stopPipe[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
    // Backing off, the listening socket is left alone for a moment: it stays readable while
    // connections wait that no descriptor can take, and polling it would return at once.
    if (::poll(fds, backOff ? 1 : 2, backOff ? kAcceptBackOffMs : -1) < 0) continue;
    if (fds[0].revents != 0) return;
    if (m_spareFd < 0) m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    backOff = false;
    // Everything waiting now, within a bound, so that the stop is seen in a flood.
    for (int taken = 0; taken < 256; ++taken) {
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        admit(fd, peer);
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EMFILE || errno == ENFILE) {
        outOfDescriptors(errno);
        // The spare descriptor makes room for one waiting connection, which is closed; without
        // it (taken meanwhile) the loop waits a moment.
        if (m_spareFd >= 0) {
          ::close(m_spareFd);
          const int refused = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
          const int acceptError = errno;
          if (refused >= 0) ::close(refused);
          m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          if (refused >= 0) {
            m_context.stats.refusedConnections.fetch_add(1, std::memory_order_relaxed);
            continue;
          }
          if (acceptError == EAGAIN || acceptError == EWOULDBLOCK) break;
        }
      }
      // Out of descriptors without a spare, or out of memory or buffers: wait a moment.
      backOff = true;
      break;
    }
  }
}

void GameServer::admit(int fd, const sockaddr_in& peer) {
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  const std::string address = text;
  const ServerOptions& options = m_context.options;
  const ConnectionCounter::Admission admission = m_context.connectionCounter.admit(
      address, m_maxConnections,
      static_cast<size_t>(std::max(options.maxConnectionsPerAddress, 0)));
  if (admission != ConnectionCounter::Admission::kAdmitted) {
    ::close(fd);
    m_context.stats.refusedConnections.fetch_add(1, std::memory_order_relaxed);
    const bool serverFull = admission == ConnectionCounter::Admission::kServerFull;
    std::lock_guard<std::mutex> lock(m_context.refusals.mutex);
    m_context.refusals.log.refuse(
        serverFull ? "connection refused: the server is full"
                   : "connection refused: its address is full",
        SessionClock::now().steadyUs, "a connection from %s closed: %s holds %zu connections", text,
        serverFull ? "the server" : "the address",
        serverFull ? m_maxConnections : static_cast<size_t>(options.maxConnectionsPerAddress));
    return;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A bounded kernel buffer too, so that a client that does not read meets the output cap
  // instead of parking megabytes in the kernel.
  int sendBuffer = kSendBufferBytes;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  m_context.stats.connections.fetch_add(1, std::memory_order_relaxed);
  m_workers[m_nextWorker++ % m_workers.size()]->add(fd, address);
}

void GameServer::outOfDescriptors(int error) {
  std::lock_guard<std::mutex> lock(m_context.refusals.mutex);
  m_context.refusals.log.refuse(
      "out of descriptors", SessionClock::now().steadyUs,
      "no descriptor left for a connection (%s, %zu connections held); waiting connections "
      "are accepted and closed until one is free",
      std::strerror(error), m_context.connectionCounter.held());
}

std::string GameServer::summary() {
  ServerStats& stats = m_context.stats;
  std::lock_guard<std::mutex> lock(stats.latencyMutex);
  char line[512];
  std::snprintf(line, sizeof line,
                "turns %lld, refused %lld, connections %lld, dropped %lld, commit failures %lld, "
                "receipt to commit p50 %.3f ms p99 %.3f ms",
                static_cast<long long>(stats.turns.load()),
                static_cast<long long>(stats.refusedTurns.load()),
                static_cast<long long>(stats.connections.load()),
                static_cast<long long>(stats.dropped.load()),
                static_cast<long long>(stats.commitFailures.load()),
                static_cast<double>(stats.latency.percentileUs(0.5)) / 1000.0,
                static_cast<double>(stats.latency.percentileUs(0.99)) / 1000.0);
  return line;
}

}  // namespace varko::server
