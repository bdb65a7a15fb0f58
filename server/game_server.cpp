#include "server/game_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/content_http_server.h"
#include "server/server_log.h"
#include "server/session.h"
#include "server/sqlite_storage.h"

namespace varko::server {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Bytes read from one connection per round at most, and only while no whole frame waits in its
// reader: what it sent beyond stays in the socket until the reader is drained.
constexpr size_t kReadBudget = 256 * 1024;
// A session's share of a round: at most this many frames, and no further frame once it has
// taken this long (the first is handled whatever it costs).
constexpr size_t kFramesPerRound = 32;
constexpr int64_t kWorkUsPerRound = 1000;
// A session whose answers waiting to go out reach this many bytes is not handled (nor read)
// until they drain below it; the connection is dropped when they pass the output cap or stop
// moving for the stall time-out.
constexpr size_t kOutputShareBytes = 256 * 1024;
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
// How long the log's restart under load waits for readers, with the writers held: a reader's
// read is short, and one that is not is not waited for (the next period tries again).
constexpr int kRestartWaitMs = 5;
// Past twice its bound, when the log could not be emptied because the checkpoint thread was
// inside a copy (descheduled there on a busy machine, or syncing a slow disk), the committer
// waits for it before it commits more, trying again every millisecond, at most this long.
constexpr int kOverBoundWaitMs = 1000;
// Sessions closed since the last trim of the allocator that make the next one run while the
// workers are busy.
constexpr int64_t kClosedBeforeTrim = 64;
// How long the accepting thread waits when no descriptor is left and it has no spare one.
constexpr int kAcceptBackOffMs = 100;
// How often a stopping server looks whether the battles under way have ended, and how long it
// waits at most for the workers to tell their sessions and count their battles.
constexpr int64_t kShutdownLookUs = 20000;
constexpr int64_t kShutdownCountWaitUs = 1000000;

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

// Names the thread as the system shows it (at most 15 characters): "committer", "worker-0", ...
void nameThread(std::thread& thread, const std::string& name) {
  ::pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}

// What epoll hands back for a connection: its descriptor, and its id above it. A round can drop a
// connection and take a new one on the same descriptor while events read before are still
// being handled; the id keeps those from reaching the new connection. The worker's wake-up
// descriptor has id 0 (connections count from 1).
uint64_t epollTag(int fd, uint64_t id) { return (id << 32) | static_cast<uint32_t>(fd); }

// The workers' latencies go into the server's figures this often.
constexpr int64_t kLatencyMergeUs = 1000000;

// Whether the client has closed its side of the connection: its close (or its reset) has
// arrived, whether or not the bytes it sent before are read yet (epoll's report of it waits
// while the reader holds frames, so the socket is asked).
bool peerHasClosed(int fd) {
  pollfd probe{fd, POLLRDHUP, 0};
  return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int64_t realtimeNowUs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

// A worker's round once its sessions have had their share: its writes, what runs once they
// are committed, the accepted turns' arrival times, and the connections whose answers wait
// for the commit.
struct GameServer::Round {
  Worker* worker = nullptr;
  StorageBatch batch;
  std::vector<std::function<void(bool)>> after;
  std::vector<int64_t> receipts;
  std::vector<std::pair<int, uint64_t>> connections;  // (descriptor, connection id)
  bool committed = false;
  int64_t committedUs = 0;
};

// The one writer of the workers' rounds. A worker that finds it idle (nothing queued, nothing
// being committed) commits its round itself, on its own thread, as a lone worker always does;
// one that finds it busy queues the round and goes on with its other sessions (a session whose
// round is being committed is not handled until it is). The worker whose commit ends commits
// the rounds queued meanwhile at once, once; what is queued after that goes to the committer's
// thread, which commits every round queued, from any worker, in one transaction (each round's
// batch undone alone when it fails). Each round goes back to its worker. So no worker waits
// for another's commit, nor for a writer that the machine has descheduled, a lone worker pays
// no hand-over between threads, and the committer's thread is woken only for rounds left.
class GameServer::Committer {
 public:
  Committer(std::unique_ptr<SqliteStorage> writer, std::mutex& writeMutex, size_t walLimitBytes,
            ServerStats& stats)
      : m_writer(std::move(writer)),
        m_writeMutex(writeMutex),
        m_walLimitBytes(walLimitBytes),
        m_stats(stats) {
    m_thread = std::thread([this] { run(); });
    nameThread(m_thread, "committer");
  }
  ~Committer() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  // The round back when it was committed on the caller's thread; none when it was queued (its
  // worker gets it back through Worker::committed).
  std::unique_ptr<Round> submit(std::unique_ptr<Round> round) {
    // Made before the committer is taken: nothing may throw between taking it and freeing it.
    std::vector<std::unique_ptr<Round>> rounds;
    rounds.push_back(std::move(round));
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_busy || !m_queue.empty()) {
        m_queue.push_back(std::move(rounds.front()));
        m_stats.roundsQueued.fetch_add(1, std::memory_order_relaxed);
        // A commit under way hands what is queued on when it ends.
        if (!m_busy) m_changed.notify_all();
        return nullptr;
      }
      m_busy = true;
    }
    commit(rounds);
    // The rounds other workers queued meanwhile are committed here too, at once, in one
    // transaction: handed to the committer's thread they waited for it to wake and get a core
    // (milliseconds on a busy machine). Once only: what is queued after that goes to the
    // committer's thread, so that this worker's own sessions wait for one more commit at most.
    std::vector<std::unique_ptr<Round>> queued;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      queued.swap(m_queue);
      if (queued.empty()) m_busy = false;
    }
    if (!queued.empty()) {
      commit(queued);
      // Handed back while the committer is still busy, as the committer's thread does.
      handBack(queued);
      bool more = false;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
        more = !m_queue.empty();
      }
      // The committer's thread is woken only for rounds left (a wake for nothing costs a
      // context switch, and the woken thread preempts this worker).
      if (more) m_changed.notify_all();
    }
    return std::move(rounds.front());
  }

 private:
  void run();
  void commit(std::vector<std::unique_ptr<Round>>& rounds);
  // Each round back to its worker (Worker::committed).
  static void handBack(std::vector<std::unique_ptr<Round>>& rounds);

  std::unique_ptr<SqliteStorage> m_writer;
  std::mutex& m_writeMutex;  // the sessions' own writes (accounts, logins) take it too
  size_t m_walLimitBytes;
  ServerStats& m_stats;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::unique_ptr<Round>> m_queue;
  bool m_busy = false;  // a commit is under way (on any thread)
  bool m_stopping = false;
  std::thread m_thread;
};

class GameServer::Worker : public SessionHost {
 public:
  Worker(ServerContext& context, std::unique_ptr<GameStorage> storage, Committer& committer)
      : m_context(context), m_storage(std::move(storage)), m_committer(committer) {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = epollTag(m_wake, 0);
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    m_outputShare = std::min(kOutputShareBytes, context.options.maxOutputBytes / 2);
  }
  ~Worker() override {
    stop();
    ::close(m_epoll);
    ::close(m_wake);
  }

  void start(size_t index) {
    m_thread = std::thread([this] { run(); });
    nameThread(m_thread, "worker-" + std::to_string(index));
  }
  void stop() {
    m_stopping = true;
    wake();
    if (m_thread.joinable()) m_thread.join();
  }
  void wake() {
    uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
  }
  // Its battles under way, once it has told its sessions that the server stops; -1 until then.
  int battlesUnderWay() const { return m_battles.load(std::memory_order_acquire); }
  // A connection admitted from that address (released when the worker closes it).
  void add(int fd, std::string address) {
    {
      std::lock_guard<std::mutex> lock(m_newMutex);
      m_new.emplace_back(fd, std::move(address));
    }
    wake();
  }
  // A round of this worker's, committed or refused (from the committer's thread).
  void committed(std::unique_ptr<Round> round) {
    {
      std::lock_guard<std::mutex> lock(m_doneMutex);
      m_done.push_back(std::move(round));
    }
    m_doneSignal.notify_one();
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
    uint64_t id = 0;  // unique in the worker (a descriptor is reused)
    std::unique_ptr<Session> session;
    std::vector<uint8_t> out;
    size_t sent = 0;
    int64_t acceptedUs = 0;
    int64_t lastInputUs = 0;  // the last bytes read or frames handled
    // Since when output waits that the socket has taken nothing of (0: none waits, or it
    // moved at the last try).
    int64_t stalledSinceUs = 0;
    uint32_t armed = 0;    // the epoll events asked for
    int committing = 0;    // its rounds being committed: not handled until they are
    bool closing = false;  // peer closed its side: end once its frames are handled
    bool gone = false;     // the peer takes nothing more: answers are dropped, input handled
    bool ready = false;    // in m_ready: whole frames wait in its reader
    bool active = false;   // in m_active: handled (or given output) this round
  };

  void run();
  // The server stops: every session logged in is told, once.
  void announceShutdown();
  // The battles of its sessions, for battlesUnderWay (once the stop is announced).
  void countBattles();
  void takeNewConnections(const SessionClock& now);
  void readFrom(Connection& connection, const SessionClock& now);
  // Lets the session handle its share of the frames waiting.
  void serve(Connection& connection, const SessionClock& now);
  // Sends what the socket takes; false when the connection must be dropped (an error, or
  // output past the cap).
  bool flush(Connection& connection);
  // Asks epoll for input only while the session may take more, and for output while some
  // waits; queues a session with whole frames waiting for the next round.
  void rearm(Connection& connection);
  size_t pendingOutput(const Connection& connection) const {
    return connection.out.size() - connection.sent + connection.session->output().size();
  }
  bool isHeld(const Connection& connection) const {
    return pendingOutput(connection) >= m_outputShare;
  }
  void markActive(Connection& connection);
  // Runs a call into one session: any exception ends that session only.
  template <class Call>
  bool guarded(Connection& connection, const char* what, Call&& call);
  void drop(int fd, const char* reason, bool hostile);
  // Ends the round: every session handled stores its home, and the round goes to the
  // committer (or finishes at once when it wrote nothing); the drops of the round follow.
  void endRound(const SessionClock& now);
  // The round committed (or refused): its actions run and its answers go out.
  void finish(Round& round);
  void finishCommitted();
  void checkTimers(const SessionClock& now);
  void deliverMail(const SessionClock& now);
  void mergeLatency();
  // ServerTestHooks::roundWaitsForInputs: polls again until input has come on that many
  // connections (or 10 s have passed), then clears the hook; `events` and `n` are the last poll.
  bool waitForInputs(std::vector<epoll_event>& events, int& n);

  ServerContext& m_context;
  std::unique_ptr<GameStorage> m_storage;
  Committer& m_committer;
  int m_epoll = -1;
  int m_wake = -1;
  size_t m_outputShare = kOutputShareBytes;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_mail{false};  // mail arrived for one of the sessions
  bool m_announced = false;         // its sessions were told that the server stops
  std::atomic<int> m_battles{-1};   // battles under way, counted once the stop is announced
  std::mutex m_newMutex;
  std::vector<std::pair<int, std::string>> m_new;
  std::unordered_map<int, std::unique_ptr<Connection>> m_connections;
  uint64_t m_nextConnectionId = 1;
  std::vector<int> m_active;  // connections handled this round
  std::vector<int> m_ready;   // connections whose readers hold whole frames
  std::vector<std::pair<int, std::string>> m_toDrop;
  StorageBatch m_batch;
  std::vector<std::function<void(bool)>> m_after;
  std::vector<int64_t> m_receipts;
  size_t m_committing = 0;  // rounds with the committer
  std::mutex m_doneMutex;
  std::condition_variable m_doneSignal;
  std::vector<std::unique_ptr<Round>> m_done;  // rounds the committer handed back
  LatencyHistogram m_latency;  // merged into the server's figures now and then
  int64_t m_latencyEpoch = 0;  // the server's figures' epoch m_latency belongs to
  int64_t m_lastMergeUs = 0;
  int64_t m_lastTimersUs = 0;
  int64_t m_realOffsetUs = 0;  // the wall clock less the monotonic one, at the round's start
};

void GameServer::Committer::run() {
  for (;;) {
    std::vector<std::unique_ptr<Round>> rounds;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return m_stopping || (!m_busy && !m_queue.empty()); });
      if (m_queue.empty() || m_busy) return;
      rounds.swap(m_queue);
      m_busy = true;
    }
    commit(rounds);
    // Handed back while the committer is still busy: a worker's next round, which it commits
    // on its own thread once the committer is idle, then finishes after these (rounds finish
    // in order, and their after-commit actions with them).
    handBack(rounds);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_busy = false;
    }
  }
}

void GameServer::Committer::handBack(std::vector<std::unique_ptr<Round>>& rounds) {
  for (auto& round : rounds) {
    Worker* worker = round->worker;
    worker->committed(std::move(round));
  }
}

void GameServer::Committer::commit(std::vector<std::unique_ptr<Round>>& rounds) {
  // Nothing leaves here by an exception: the committer would stay busy for ever, and every
  // later round would wait in its queue. A round whose commit failed is refused; one committed
  // stays committed whatever fails after it.
  std::vector<bool> committed;
  bool applied = false;
  try {
    std::vector<StorageBatch*> batches;
    for (auto& round : rounds) batches.push_back(&round->batch);
    m_stats.commitsBegun.fetch_add(1, std::memory_order_relaxed);
    WritersHold write(m_writeMutex, m_stats);
    m_writer->applyGroup(batches, &committed);
    applied = true;
    // The writer itself keeps the log under its bound, whatever the machine leaves to the
    // checkpoint thread: past the bound it is copied over and emptied before the next commit.
    // Without waiting: while the checkpoint thread copies, or a reader reads, the next commit
    // tries again (waiting, every commit waited for them again, up to 200 ms each). Past twice
    // the bound, while the checkpoint thread holds the checkpoint lock, it waits for that copy
    // (kOverBoundWaitMs), which had already been under way for many commits: it is short
    // unless its thread gets no core, and meanwhile every commit grew the log. A reader
    // keeping its snapshot is still not waited for.
    const auto limit = static_cast<int64_t>(m_walLimitBytes);
    if (limit > 0 && m_writer->logFileBytes() > limit && !m_writer->truncateLog(0) &&
        m_writer->checkpointWasBusy() && m_writer->logFileBytes() > 2 * limit) {
      const int64_t deadline = SessionClock::steadyNowUs() + int64_t{kOverBoundWaitMs} * 1000;
      bool emptied = false;
      while (!emptied && m_writer->checkpointWasBusy() &&
             SessionClock::steadyNowUs() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        emptied = m_writer->truncateLog(0);
      }
      if (!emptied && m_writer->checkpointWasBusy()) {
        serverLog("the write-ahead log is past twice its bound, and a checkpoint held it %d ms",
                  kOverBoundWaitMs);
      }
    }
  } catch (const std::exception& error) {
    serverLog("a commit failed: %s", error.what());
    if (!applied) committed.clear();
  } catch (...) {
    serverLog("a commit failed");
    if (!applied) committed.clear();
  }
  const int64_t done = SessionClock::steadyNowUs();
  for (size_t i = 0; i < rounds.size(); ++i) {
    rounds[i]->committed = i < committed.size() && committed[i];
    rounds[i]->committedUs = done;
  }
}

template <class Call>
bool GameServer::Worker::guarded(Connection& connection, const char* what, Call&& call) {
  try {
    return call();
  } catch (const std::exception& error) {
    serverLog("account %lld: %s (%s) %s; session ended",
                 static_cast<long long>(connection.session->accountId()),
                 dynamic_cast<const SessionFatalError*>(&error) ? "fatal error" : "exception",
                 error.what(), what);
  } catch (...) {
    serverLog("account %lld: an exception %s; session ended",
                 static_cast<long long>(connection.session->accountId()), what);
  }
  m_toDrop.emplace_back(connection.fd, "its session failed");
  return false;
}

void GameServer::Worker::run() {
  std::vector<epoll_event> events(256);
  while (!m_stopping.load()) {
    // Sessions with frames waiting get their next share at once.
    int n = ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()),
                         m_ready.empty() ? kPollMs : 0);
    // A test's hold (ServerTestHooks::roundWaitsForInputs): one round for that many inputs.
    const bool held = n > 0 && m_context.testHooks.roundWaitsForInputs.load() > 0 &&
                      waitForInputs(events, n);
    SessionClock now = SessionClock::now();
    m_realOffsetUs = realtimeNowUs() - now.steadyUs;
    int64_t roundStart = now.steadyUs;
    finishCommitted();
    if (!m_announced && m_context.shuttingDown.load(std::memory_order_acquire)) {
      announceShutdown();
    }
    // Fresh input first, in a round of its own: a session with a few frames is answered
    // without waiting for the shares of the sessions with a backlog, which follow.
    std::vector<int> ready;
    ready.swap(m_ready);
    for (int i = 0; i < n; ++i) {
      const uint64_t tag = events[static_cast<size_t>(i)].data.u64;
      const int fd = static_cast<int>(static_cast<uint32_t>(tag));
      const uint32_t flags = events[static_cast<size_t>(i)].events;
      if (fd == m_wake) {
        uint64_t count = 0;
        (void)!::read(m_wake, &count, sizeof count);
        takeNewConnections(now);
        if (m_mail.exchange(false)) deliverMail(now);
        continue;
      }
      auto found = m_connections.find(fd);
      if (found == m_connections.end() || epollTag(fd, found->second->id) != tag) continue;
      Connection& connection = *found->second;
      if ((flags & EPOLLOUT) != 0) {
        if (!flush(connection)) {
          m_toDrop.emplace_back(fd, "its output is not taken");
        } else {
          rearm(connection);
        }
      }
      if ((flags & (EPOLLIN | EPOLLRDHUP)) != 0) readFrom(connection, now);
      if ((flags & (EPOLLERR | EPOLLHUP)) != 0 && (flags & EPOLLIN) == 0) {
        if (connection.session->hasWork()) {
          // Broken (most often the reset with which a client that closed meets the answers
          // sent to it): the frames it delivered, waiting in the reader, are handled first (its
          // turns stored); its input is read to its end once they are, which ends it.
          connection.gone = true;
        } else {
          m_toDrop.emplace_back(fd, "");
        }
      }
      // A busy round goes to the committer in parts, so that its first turns do not wait for
      // its last.
      if (m_receipts.size() >= kTurnsPerCommit ||
          (!held && SessionClock::steadyNowUs() - roundStart > kRoundUs)) {
        endRound(now);
        now = SessionClock::now();
        roundStart = now.steadyUs;
      }
    }
    endRound(now);
    // Then each session with frames left from earlier rounds gets its next share.
    now = SessionClock::now();
    for (int fd : ready) {
      auto found = m_connections.find(fd);
      if (found == m_connections.end()) continue;
      found->second->ready = false;
      serve(*found->second, now);
    }
    endRound(now);
    now = SessionClock::now();
    if (now.steadyUs - m_lastTimersUs >= 100000) {
      m_lastTimersUs = now.steadyUs;
      checkTimers(now);
      endRound(now);
    }
    if (now.steadyUs - m_lastMergeUs >= kLatencyMergeUs) mergeLatency();
    if (m_announced) countBattles();
  }
  // Shutting down: the rounds being committed finish first (their answers, the stop's notice
  // among them, go out before the connections close); then every session ends (a battle in
  // progress is settled as it stands), and the worker waits until all it wrote is committed.
  while (m_committing > 0) {
    {
      std::unique_lock<std::mutex> lock(m_doneMutex);
      m_doneSignal.wait(lock, [this] { return !m_done.empty(); });
    }
    finishCommitted();
  }
  SessionClock now = SessionClock::now();
  std::vector<int> fds;
  for (auto& [fd, connection] : m_connections) fds.push_back(fd);
  for (int fd : fds) drop(fd, "", false);
  endRound(now);
  while (m_committing > 0) {
    {
      std::unique_lock<std::mutex> lock(m_doneMutex);
      m_doneSignal.wait(lock, [this] { return !m_done.empty(); });
    }
    finishCommitted();
  }
  mergeLatency();
  std::lock_guard<std::mutex> lock(m_newMutex);
  for (auto& [fd, address] : m_new) {
    ::close(fd);
    m_context.connectionCounter.release(address);
  }
  m_new.clear();
}

void GameServer::Worker::announceShutdown() {
  m_announced = true;
  for (auto& [fd, connection] : m_connections) {
    Connection& c = *connection;
    guarded(c, "told of the stop", [&] {
      if (c.session->announceShutdown()) markActive(c);
      return true;
    });
  }
  countBattles();
}

void GameServer::Worker::countBattles() {
  int battles = 0;
  for (const auto& [fd, connection] : m_connections) battles += connection->session->inBattle();
  m_battles.store(battles, std::memory_order_release);
}

bool GameServer::Worker::waitForInputs(std::vector<epoll_event>& events, int& n) {
  const int wanted = m_context.testHooks.roundWaitsForInputs.load();
  const auto inputs = [&] {
    int count = 0;
    for (int i = 0; i < n; ++i) {
      const epoll_event& event = events[static_cast<size_t>(i)];
      const int fd = static_cast<int>(static_cast<uint32_t>(event.data.u64));
      if (fd != m_wake && (event.events & EPOLLIN) != 0) ++count;
    }
    return count;
  };
  // Epoll reports a descriptor for as long as it is readable: each poll sees every input so
  // far (and a wake-up, which waits with them).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (inputs() < wanted && std::chrono::steady_clock::now() < end && !m_stopping.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = std::max(0, ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), 0));
  }
  m_context.testHooks.roundWaitsForInputs.store(0);
  return true;
}

void GameServer::Worker::mergeLatency() {
  m_lastMergeUs = SessionClock::steadyNowUs();
  if (m_latency.count() == 0) return;
  {
    std::lock_guard<std::mutex> lock(m_context.stats.latencyMutex);
    if (m_latencyEpoch == m_context.stats.latencyEpoch.load()) {
      m_context.stats.latency.merge(m_latency);
    }
  }
  m_latency = LatencyHistogram();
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
    connection->id = m_nextConnectionId++;
    connection->session = std::make_unique<Session>(m_context, *this);
    connection->session->setPeerAddress(address);
    Connection* probed = connection.get();  // owns the session, so outlives its calls
    connection->session->setPeerClosedCheck(
        [probed] { return probed->closing || probed->gone || peerHasClosed(probed->fd); });
    connection->address = std::move(address);
    connection->acceptedUs = connection->lastInputUs = now.steadyUs;
    // The kernel stamps what arrives: a turn's latency counts from then, the time it waited
    // in the socket included.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    epoll_event event{};
    event.events = connection->armed = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = epollTag(fd, connection->id);
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
      ::close(fd);
      m_context.connectionCounter.release(connection->address);
      continue;
    }
    m_connections.emplace(fd, std::move(connection));
  }
}

void GameServer::Worker::readFrom(Connection& connection, const SessionClock& now) {
  if (connection.closing || connection.active || connection.committing > 0 ||
      isHeld(connection)) {
    return;
  }
  uint8_t buffer[kReadChunk];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  size_t taken = 0;
  // Reads until a whole frame waits (the reader is drained before it is read again).
  while (taken < kReadBudget && !connection.session->hasWork()) {
    iovec piece{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(connection.fd, &message, MSG_DONTWAIT);
    if (got > 0) {
      // When the kernel received the read's last piece; the poll's time when it does not say.
      int64_t arrived = now.steadyUs;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec stamp{};
          std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
          const int64_t at = static_cast<int64_t>(stamp.tv_sec) * 1000000 +
                             stamp.tv_nsec / 1000 - m_realOffsetUs;
          arrived = std::clamp(at, connection.acceptedUs, now.steadyUs);
        }
      }
      taken += static_cast<size_t>(got);
      connection.lastInputUs = now.steadyUs;
      const bool fed = guarded(connection, "reading its input", [&] {
        return connection.session->feed(buffer, static_cast<size_t>(got), arrived);
      });
      if (!fed) {
        if (m_toDrop.empty() || m_toDrop.back().first != connection.fd) {
          m_toDrop.emplace_back(connection.fd, "hostile");
        }
        return;
      }
      continue;
    }
    if (got == 0) {
      connection.closing = true;  // the answers of what it sent still go out first
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      m_toDrop.emplace_back(connection.fd, "");
      return;
    }
    break;
  }
  serve(connection, now);
  // A closing connection is ended after its round even with nothing to handle.
  if (connection.closing) markActive(connection);
}

void GameServer::Worker::serve(Connection& connection, const SessionClock& now) {
  if (connection.active || connection.committing > 0 || isHeld(connection) ||
      !connection.session->hasWork()) {
    return;
  }
  markActive(connection);
  connection.lastInputUs = now.steadyUs;
  RoundBudget budget;
  budget.frames = kFramesPerRound;
  budget.untilUs = SessionClock::steadyNowUs() + kWorkUsPerRound;
  budget.outputBytes = m_outputShare - (connection.out.size() - connection.sent);
  const bool kept = guarded(connection, "handling its frames", [&] {
    return connection.session->work(now, budget);
  });
  if (!kept && (m_toDrop.empty() || m_toDrop.back().first != connection.fd)) {
    m_toDrop.emplace_back(connection.fd, "hostile");
  }
}

void GameServer::Worker::markActive(Connection& connection) {
  if (connection.active) return;
  connection.active = true;
  m_active.push_back(connection.fd);
}

bool GameServer::Worker::flush(Connection& connection) {
  bool moved = false;
  while (!connection.gone && connection.sent < connection.out.size()) {
    const ssize_t sent = ::send(connection.fd, connection.out.data() + connection.sent,
                                connection.out.size() - connection.sent,
                                MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      connection.sent += static_cast<size_t>(sent);
      moved = true;
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) {
      // The client has gone (it closed, and its side answered the answers with a reset): it
      // takes nothing more, but what it sent before is still handled (its turns stored), and
      // the connection ends once its input has (the end of its bytes, or the reset, is read).
      connection.gone = true;
      break;
    }
    return false;
  }
  if (connection.gone) {
    connection.out.clear();
    connection.sent = 0;
  }
  if (connection.sent == connection.out.size()) {
    connection.out.clear();
    connection.sent = 0;
  } else if (connection.sent > 65536) {
    connection.out.erase(connection.out.begin(),
                         connection.out.begin() + static_cast<std::ptrdiff_t>(connection.sent));
    connection.sent = 0;
  }
  // The stall clock runs from the first try that moved nothing, on the clock of that try: a
  // long round of the worker's own is no stall of the client's.
  if (connection.out.empty() || moved) {
    connection.stalledSinceUs = 0;
  } else if (connection.stalledSinceUs == 0) {
    connection.stalledSinceUs = SessionClock::steadyNowUs();
  }
  return connection.out.size() - connection.sent <= m_context.options.maxOutputBytes;
}

void GameServer::Worker::rearm(Connection& connection) {
  const bool free = connection.committing == 0 && !connection.active;
  const bool work = connection.session->hasWork();
  const bool held = isHeld(connection);
  uint32_t wanted = 0;
  if (free && !connection.closing && !held && !work) wanted |= EPOLLIN | EPOLLRDHUP;
  if (!connection.out.empty()) wanted |= EPOLLOUT;
  if (wanted != connection.armed) {
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = epollTag(connection.fd, connection.id);
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd, &event);
    connection.armed = wanted;
  }
  if (free && work && !held && !connection.ready) {
    connection.ready = true;
    m_ready.push_back(connection.fd);
  }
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
  } catch (const std::exception& error) {
    serverLog("error closing a session: %s", error.what());
  } catch (...) {
    serverLog("error closing a session");
  }
  ::close(fd);
  m_context.connectionCounter.release(found->second->address);
  m_context.stats.sessionsClosed.fetch_add(1, std::memory_order_relaxed);
  m_connections.erase(found);
}

void GameServer::Worker::endRound(const SessionClock& now) {
  if (m_active.empty() && m_batch.empty() && m_after.empty() && m_toDrop.empty()) return;
  for (;;) {
    auto round = std::make_unique<Round>();
    round->worker = this;
    // Each session handled stores its home once, after the round's last turn.
    for (int fd : m_active) {
      auto found = m_connections.find(fd);
      if (found == m_connections.end()) continue;
      Connection& connection = *found->second;
      guarded(connection, "storing its round", [&] {
        connection.session->endRound(now);
        return true;
      });
      connection.active = false;
      ++connection.committing;
      round->connections.emplace_back(fd, connection.id);
      rearm(connection);
    }
    m_active.clear();
    round->batch = std::move(m_batch);
    m_batch.clear();
    round->after.swap(m_after);
    round->receipts.swap(m_receipts);
    // A round that wrote nothing is done at once, unless an earlier one is still being
    // committed: rounds finish in order (a session's account is released only after the
    // round of its last writes).
    if (round->batch.empty() && m_committing == 0) {
      round->committed = true;
      round->committedUs = SessionClock::steadyNowUs();
      finish(*round);
    } else if (std::unique_ptr<Round> back = m_committer.submit(std::move(round))) {
      // Committed here: the committer was idle, so every earlier round of this worker is
      // committed too (those handed back finish first).
      finishCommitted();
      finish(*back);
    } else {
      ++m_committing;
    }
    // The round's drops close their sessions, whose last writes make a round of their own.
    std::vector<std::pair<int, std::string>> toDrop;
    toDrop.swap(m_toDrop);
    for (auto& [fd, reason] : toDrop) drop(fd, reason.c_str(), !reason.empty());
    if (m_batch.empty() && m_after.empty() && m_toDrop.empty()) return;
  }
}

void GameServer::Worker::finishCommitted() {
  std::vector<std::unique_ptr<Round>> done;
  {
    std::lock_guard<std::mutex> lock(m_doneMutex);
    done.swap(m_done);
  }
  for (auto& round : done) {
    --m_committing;
    finish(*round);
  }
}

void GameServer::Worker::finish(Round& round) {
  if (!round.committed) {
    // The storage logged why; the round's connections are dropped below.
    m_context.stats.commitFailures.fetch_add(1, std::memory_order_relaxed);
  } else {
    m_context.stats.commits.fetch_add(1, std::memory_order_relaxed);
    const int64_t epoch = m_context.stats.latencyEpoch.load(std::memory_order_acquire);
    if (epoch != m_latencyEpoch) {
      m_latency = LatencyHistogram();
      m_latencyEpoch = epoch;
    }
    const int64_t since = m_context.stats.latencySinceUs.load(std::memory_order_relaxed);
    for (int64_t received : round.receipts) {
      if (received >= since) m_latency.add(round.committedUs - received);
    }
  }
  for (auto& action : round.after) {
    try {
      action(round.committed);
    } catch (const std::exception& error) {
      serverLog("an action after a commit failed: %s", error.what());
    } catch (...) {
      serverLog("an action after a commit failed");
    }
  }
  for (const auto& [fd, id] : round.connections) {
    auto found = m_connections.find(fd);
    if (found == m_connections.end() || found->second->id != id) continue;
    Connection& connection = *found->second;
    --connection.committing;
    if (!round.committed) {
      m_toDrop.emplace_back(fd, "its writes were not stored");
      continue;
    }
    // The answers go out only now that what they tell of is stored.
    std::vector<uint8_t>& output = connection.session->output();
    if (!output.empty() && connection.committing == 0 && !connection.active) {
      connection.out.insert(connection.out.end(), output.begin(), output.end());
      output.clear();
    }
    if (!flush(connection)) {
      m_toDrop.emplace_back(fd, "its output is not taken");
      continue;
    }
    if (connection.closing && connection.committing == 0 && !connection.active &&
        !connection.session->hasWork()) {
      m_toDrop.emplace_back(fd, "");
      continue;
    }
    rearm(connection);
  }
}

void GameServer::Worker::deliverMail(const SessionClock& now) {
  for (auto& [fd, connection] : m_connections) {
    Connection& c = *connection;
    if (guarded(c, "taking its mail", [&] { return c.session->deliverMail(now); })) {
      markActive(c);
    }
  }
}

void GameServer::Worker::checkTimers(const SessionClock& now) {
  const ServerOptions& options = m_context.options;
  for (auto& [fd, connection] : m_connections) {
    Connection& c = *connection;
    Session& session = *c.session;
    // Output that waits is tried first: a client that read meanwhile is not stalled.
    if (!c.out.empty() && !flush(c)) {
      m_toDrop.emplace_back(fd, "its output is not taken");
      continue;
    }
    const bool reading = (c.armed & EPOLLIN) != 0;
    const int64_t quietMs = (now.steadyUs - c.lastInputUs) / 1000;
    const char* reason = nullptr;
    if (session.phase() == Session::Phase::kAwaitLogin && !c.ready && c.committing == 0 &&
        (now.steadyUs - c.acceptedUs) / 1000 > options.loginTimeoutMs) {
      reason = "no login in time";
    } else if (reading && session.partialFrameSinceUs() != 0 &&
               (now.steadyUs - session.partialFrameSinceUs()) / 1000 > options.stallTimeoutMs) {
      // Counted from the frame's first byte: a byte now and then does not keep it open.
      reason = "a frame stalled";
    } else if (reading && quietMs > options.idleTimeoutMs) {
      reason = "idle";
    } else if (c.stalledSinceUs != 0 &&
               (now.steadyUs - c.stalledSinceUs) / 1000 > options.stallTimeoutMs) {
      reason = "its output is not taken";
    }
    if (reason != nullptr) {
      m_toDrop.emplace_back(fd, reason);
      continue;
    }
    // A session whose round is being committed waits for it.
    if (c.committing > 0 || c.active) continue;
    const bool kept = guarded(c, "in its periodic work", [&] { return session.poll(now); });
    if (!kept) {
      if (m_toDrop.empty() || m_toDrop.back().first != fd) {
        m_toDrop.emplace_back(fd, "session ended");
      }
    } else if (!session.output().empty()) {
      markActive(c);
    } else {
      rearm(c);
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
  // The workers' rounds are written by one committer, through a connection of its own.
  std::unique_ptr<SqliteStorage> writer =
      SqliteStorage::open(options.database, false, options.fullSync, options.walLimitBytes);
  if (!writer) return false;
  m_committer = std::make_unique<Committer>(std::move(writer), m_context.writeMutex,
                                            options.walLimitBytes, m_context.stats);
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
    m_workers.push_back(std::make_unique<Worker>(m_context, std::move(storage), *m_committer));
  }
  if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) return false;
  std::shared_ptr<SqliteStorage> checkpointer =
      SqliteStorage::open(options.database, true, options.fullSync, options.walLimitBytes);
  if (!checkpointer) return false;
  for (size_t i = 0; i < m_workers.size(); ++i) m_workers[i]->start(i);
  m_acceptThread = std::thread([this] { acceptLoop(); });
  nameThread(m_acceptThread, "accept");
  m_checkpointThread = std::thread([this, checkpointer] { housekeeping(*checkpointer); });
  nameThread(m_checkpointThread, "housekeeping");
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
    // A passive copy never empties the log while writers keep appending to it. Past half its
    // bound it is copied over and started again with the writers held, for a moment only:
    // what the passive copies wrote is first synced to the disk and what came meanwhile
    // copied, without holding anyone, so that the writers wait for the last few frames (the
    // sync of tens of megabytes with the writers held, and the file's truncation, stopped
    // every worker's commits for 40 to 120 ms on a busy disk). Once the writers have been idle
    // a second, the log file is emptied.
    if (checkpointer.logBytesInUse() > halfLimit) {
      checkpointer.syncFiles();
      checkpointer.checkpoint();
      WritersHold lock(m_context.writeMutex, m_context.stats, &stats.longestLogRestartHoldUs);
      if (checkpointer.restartLog(kRestartWaitMs)) {
        stats.logRestarts.fetch_add(1, std::memory_order_relaxed);
      }
    } else if (idleTicks >= kIdleTicksBeforeTruncate && checkpointer.logFileBytes() > 0) {
      WritersHold lock(m_context.writeMutex, m_context.stats);
      checkpointer.truncateLog(kTruncateWaitMs);
    }
    // What the sessions that closed held goes back to the system: freed blocks stay with the
    // allocator's arenas otherwise. A trim holds every arena while it walks them (milliseconds,
    // and as long as this thread is descheduled on a busy machine), and every worker's
    // allocations wait meanwhile; so it runs once many sessions have closed since the last one,
    // or once the workers have been idle a second, and at most once a second.
    const int64_t closed = stats.sessionsClosed.load(std::memory_order_relaxed);
    const int64_t nowUs = SessionClock::now().steadyUs;
    if (closed != trimmedAtClosed && nowUs - lastTrimUs >= 1000000 &&
        (closed - trimmedAtClosed >= kClosedBeforeTrim ||
         idleTicks >= kIdleTicksBeforeTruncate)) {
      trimmedAtClosed = closed;
      lastTrimUs = nowUs;
      ::malloc_trim(0);
      stats.memoryTrims.fetch_add(1, std::memory_order_relaxed);
    }
  }
  checkpointer.checkpoint();
}

void GameServer::beginShutdown() {
  m_context.shuttingDown.store(true, std::memory_order_release);
  for (auto& worker : m_workers) worker->wake();
}

int GameServer::battlesUnderWay() const {
  int battles = 0;
  for (const auto& worker : m_workers) {
    const int counted = worker->battlesUnderWay();
    if (counted < 0) return -1;
    battles += counted;
  }
  return battles;
}

bool GameServer::awaitBattles(int64_t graceMs, const std::function<bool(int)>& interrupted) {
  const int64_t startUs = SessionClock::steadyNowUs();
  const int64_t endUs = startUs + std::max<int64_t>(graceMs, 0) * 1000;
  // Each worker tells its sessions and counts its battles as soon as it is woken: whatever the
  // grace, the stop waits for that (the notice goes out first), though not for ever.
  const int64_t countedByUs = startUs + kShutdownCountWaitUs;
  bool told = false;
  for (;;) {
    const int battles = battlesUnderWay();
    if (battles == 0) return true;
    if (battles > 0 && !told) {
      told = true;
      serverLog("stopping: %d battle(s) under way, given up to %lld s to end", battles,
                static_cast<long long>(graceMs / 1000));
    }
    const int64_t nowUs = SessionClock::steadyNowUs();
    const int64_t limitUs = battles < 0 ? std::max(endUs, countedByUs) : endUs;
    if (nowUs >= limitUs) {
      if (battles > 0) {
        serverLog("stopping: the grace is over; %d battle(s) settled as they stand", battles);
      }
      return false;
    }
    const int64_t waitUs = std::min<int64_t>(limitUs - nowUs, battles < 0 ? 1000 : kShutdownLookUs);
    if (interrupted(static_cast<int>(std::max<int64_t>(waitUs / 1000, 1)))) {
      serverLog("stopping at once: %d battle(s) settled as they stand", std::max(battles, 0));
      return false;
    }
  }
}

void GameServer::stop() {
  if (m_started) {
    (void)!::write(m_stopPipe[1], "x", 1);
    m_acceptThread.join();
    for (auto& worker : m_workers) worker->stop();
    m_checkpointThread.join();
    m_started = false;
  }
  // The committer's thread hands rounds back to the workers and wakes them: it ends before any
  // worker is destroyed (a worker may end on a round handed back while that thread is still
  // waking it).
  m_committer.reset();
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

void GameServer::restartLatency() {
  ServerStats& stats = m_context.stats;
  std::lock_guard<std::mutex> lock(stats.latencyMutex);
  stats.latency = LatencyHistogram();
  stats.latencySinceUs.store(SessionClock::steadyNowUs(), std::memory_order_relaxed);
  stats.latencyEpoch.fetch_add(1, std::memory_order_release);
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
