// What one client, or one address, can take of the server's descriptors, accounts, memory,
// log and disk: each is bounded, and an honest player goes on playing. The cases that change
// the process's limits or read its memory and output run the built program (game-server) in a
// child process; the others run the server in the test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/ostrel/checksum_encoder.h"
#include "common/ostrel/logic_array_list.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_replay.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using ostrel::test::countOccurrences;

using namespace ostrel;
namespace fs = std::filesystem;

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game-server program in a child process, on an ephemeral loopback port, with its
// standard output and error in files of the folder, and optionally a lower open-file limit
// (soft and hard, so that the server cannot raise it).
class ServerChild {
 public:
  ServerChild(const std::string& folder, const std::vector<std::string>& extra,
              rlim_t fileLimit = 0)
      : m_out(folder + "/server.out"), m_err(folder + "/server.err") {
    const ProgramCommand command = gameServerCommand(
        folder + "/game.sqlite", test_support::projectSourceDir() + "/content", "100000", extra);
    m_pid = ::fork();
    if (m_pid == 0) {
      if (fileLimit > 0) {
        const rlimit limit{fileLimit, fileLimit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      command.exec();
    }
    for (int i = 0; i < 400 && m_port == 0; ++i) {
      std::sscanf(readWhole(m_out).c_str(), "[server] listening on 127.0.0.1:%d", &m_port);
      if (m_port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~ServerChild() { stop(); }
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;

  // Stops it as SIGTERM does (every session's writes committed).
  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
  int port() const { return m_port; }
  pid_t pid() const { return m_pid; }
  std::string output() const { return readWhole(m_out) + readWhole(m_err); }
  size_t outputBytes() const { return readWhole(m_out).size() + readWhole(m_err).size(); }
  // User and system CPU time of the whole process so far.
  double cpuSeconds() const {
    std::string stat = readWhole("/proc/" + std::to_string(m_pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long long user = 0;
    long long system = 0;
    // After the command: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) user = std::atoll(field.c_str());
      if (i == 15) system = std::atoll(field.c_str());
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  size_t residentBytes() const {
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/statm");
    size_t pages = 0;
    size_t resident = 0;
    in >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  }

 private:
  std::string m_out;
  std::string m_err;
  pid_t m_pid = -1;
  int m_port = 0;
};

// Bare TCP connections from one loopback address that send nothing (the server has accepted
// them, or they wait in its backlog).
class IdleConnections {
 public:
  IdleConnections(int port, const char* from, int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in source{};
      source.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &source.sin_addr);
      sockaddr_in target{};
      target.sin_family = AF_INET;
      target.sin_port = htons(static_cast<uint16_t>(port));
      target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
          ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        continue;
      }
      m_fds.push_back(fd);
    }
  }
  ~IdleConnections() { closeAll(); }
  void closeAll() {
    for (int fd : m_fds) ::close(fd);
    m_fds.clear();
  }
  size_t opened() const { return m_fds.size(); }
  // How many the server has closed (a read sees the end), once at least `atLeast` are or
  // `seconds` have passed.
  size_t closedByServer(size_t atLeast, double seconds = 10.0) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      size_t closed = 0;
      for (int fd : m_fds) {
        char byte = 0;
        if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++closed;
      }
      if (closed >= atLeast || std::chrono::steady_clock::now() > end) return closed;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::vector<int> m_fds;
};

std::unique_ptr<ScriptedClient> playerFrom(int port, const char* address) {
  auto client = std::make_unique<ScriptedClient>();
  if (!client->connect(port, 0, address) || !client->login()) return nullptr;
  return client;
}

// At 256 open files, one address opens 400 idle connections: it holds at most its share, the
// accepting thread does not spin on a full descriptor table, and a player from another address
// logs in and plays.
TEST(ServerHostileResources, IdleConnectionsOfOneAddressLeaveRoomAndDoNotSpin) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  ServerChild server(dir.str(), {}, 256);
  ASSERT_GT(server.port(), 0) << server.output();

  IdleConnections hostile(server.port(), "127.0.0.2", 400);
  EXPECT_EQ(hostile.opened(), 400u);
  // The address keeps its cap (64 by default); the rest are closed as they are accepted.
  EXPECT_GE(hostile.closedByServer(400u - 64u), 400u - 64u);
  // Then, with every connection accepted, two seconds of idle connections cost next to nothing
  // (the time is what is measured).
  const double cpuBefore = server.cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double cpuSpent = server.cpuSeconds() - cpuBefore;
  EXPECT_LT(cpuSpent, 0.3) << "the server is busy with idle connections";

  std::unique_ptr<ScriptedClient> player = playerFrom(server.port(), "127.0.0.1");
  ASSERT_TRUE(player) << server.output();
  player->advance(60);
  ASSERT_TRUE(player->sendTurn());
  EXPECT_TRUE(player->sync(5000));
}

// With its caps set above what the open-file limit allows, the server itself runs out of
// descriptors: it accepts and closes what waits (no spinning), says so once, and takes
// players again once descriptors are free.
TEST(ServerHostileResources, OutOfDescriptorsAcceptsAndClosesAndRecovers) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  ServerChild server(dir.str(), {"--max-connections", "1000", "--max-connections-per-address", "0"},
                     128);
  ASSERT_GT(server.port(), 0) << server.output();

  auto hostile = std::make_unique<IdleConnections>(server.port(), "127.0.0.2", 300);
  // Out of descriptors, what waits is accepted and closed.
  EXPECT_GT(hostile->closedByServer(1), 0u);
  EXPECT_TRUE(eventually([&] {
    return countOccurrences(server.output(), "no descriptor left") > 0;
  })) << server.output();
  // Then two seconds (the time is what is measured) in which the accepting thread does not spin.
  const double cpuBefore = server.cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(server.cpuSeconds() - cpuBefore, 0.3) << "the accepting thread spins";
  EXPECT_EQ(countOccurrences(server.output(), "no descriptor left"), 1) << server.output();

  hostile->closeAll();
  std::unique_ptr<ScriptedClient> player;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!player && std::chrono::steady_clock::now() < end) {
    player = playerFrom(server.port(), "127.0.0.1");
    if (!player) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(player) << server.output();
  player->advance(60);
  ASSERT_TRUE(player->sendTurn());
  EXPECT_TRUE(player->sync(5000));
}

TEST_F(ServerTest, ConnectionsAreCappedPerAddressAndInTotal) {
  options.maxConnections = 5;
  options.maxConnectionsPerAddress = 3;
  startServer();
  auto from = [&](const char* address) {
    auto client = std::make_unique<ScriptedClient>();
    EXPECT_TRUE(client->connect(server->port(), 0, address));
    return client;
  };
  // Three from one address get in; its fourth is closed. One let in would be closed only at
  // the login's time-out (10 s): half of that tells them apart with room for a busy machine.
  const int closedWithinMs = options.loginTimeoutMs / 2;
  std::vector<std::unique_ptr<ScriptedClient>> first;
  for (int i = 0; i < 3; ++i) first.push_back(from("127.0.0.2"));
  std::unique_ptr<ScriptedClient> fourth = from("127.0.0.2");
  EXPECT_TRUE(fourth->waitForClose(closedWithinMs));
  for (auto& client : first) EXPECT_TRUE(client->login());
  // Another address fills the server; then any address is closed.
  std::unique_ptr<ScriptedClient> second = from("127.0.0.3");
  std::unique_ptr<ScriptedClient> third = from("127.0.0.3");
  EXPECT_TRUE(second->login());
  EXPECT_TRUE(third->login());
  std::unique_ptr<ScriptedClient> overflow = from("127.0.0.4");
  EXPECT_TRUE(overflow->waitForClose(closedWithinMs));
  // A connection that ends frees its place.
  first[0]->disconnect();
  std::unique_ptr<ScriptedClient> later;
  const auto laterEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!later && std::chrono::steady_clock::now() < laterEnd) {
    later = std::make_unique<ScriptedClient>();
    if (!later->connect(server->port(), 0, "127.0.0.4") || !later->login(0, "")) later.reset();
    if (!later) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(later);
  EXPECT_GE(server->context().stats.refusedConnections.load(), 2);
}

TEST_F(ServerTest, NewAccountsAreLimitedPerAddressAndWindow) {
  // The window runs in whole seconds of the wall clock from the second of the address's first
  // new account: with a window of 2 s the refusal below had to come within one to two seconds
  // of that account, three logins later, which a sanitizer build on a busy machine can miss
  // (the window over, the fourth account is rightly made). Six seconds leave room for that; the
  // wait for the window's end is counted from the clock's second, not a fixed sleep.
  constexpr int kWindowSeconds = 6;
  options.newAccountsPerAddress = 3;
  options.newAccountWindowSeconds = kWindowSeconds;
  startServer();
  std::vector<std::unique_ptr<ScriptedClient>> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(playerFrom(server->port(), "127.0.0.2"));
    ASSERT_TRUE(made.back());
  }
  // The window began at the latest in the second the third account was made.
  const auto windowBegunBy = std::chrono::floor<std::chrono::seconds>(
      std::chrono::system_clock::now());
  // The fourth new account of the address in the window is refused with the project's code;
  // the connection stays, as for any refused login.
  auto refused = std::make_unique<ScriptedClient>();
  ASSERT_TRUE(refused->connect(server->port(), 0, "127.0.0.2"));
  EXPECT_FALSE(refused->login());
  EXPECT_EQ(refused->lastLoginError(), Session::kLoginTooManyAccounts);
  // A stored account logs in from there, and a new account from another address is made.
  auto again = std::make_unique<ScriptedClient>();
  ASSERT_TRUE(again->connect(server->port(), 0, "127.0.0.2"));
  const int64_t id = made[0]->accountId();
  const std::string token = made[0]->passToken();
  made[0].reset();
  EXPECT_TRUE(again->login(id, token));
  EXPECT_TRUE(playerFrom(server->port(), "127.0.0.3"));
  // Once the window is over the address may make accounts again.
  std::this_thread::sleep_until(windowBegunBy + std::chrono::seconds(kWindowSeconds) +
                                std::chrono::milliseconds(100));
  EXPECT_TRUE(refused->login()) << refused->lastLoginError();
}

// Players sending turns as fast as they are stored keep the write-ahead log under a small
// bound (a passive checkpoint never empties it while writers append), and once they stop the
// log file is emptied.
TEST_F(ServerTest, WriteAheadLogStaysBoundedUnderLoadAndIsEmptiedWhenIdle) {
  options.walLimitBytes = 256 * 1024;
  startServer();
  const fs::path wal = dir.path() / "game.sqlite-wal";
  std::vector<std::shared_ptr<ScriptedClient>> clients = newPlayers(8);
  ASSERT_EQ(clients.size(), 8u);
  TurnPlayers players(std::move(clients));
  // The log's size every 10 ms, for five seconds and until the checkpoint thread has started it
  // over five times (a restart keeps the file's size below its bound, so the file's size alone
  // does not show one; a busy disk makes each take longer).
  ServerStats& stats = server->context().stats;
  const int64_t restartsBefore = stats.logRestarts.load();
  std::vector<uintmax_t> sizes;
  const auto start = std::chrono::steady_clock::now();
  const auto done = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - start > std::chrono::seconds(60)) return true;
    return now - start > std::chrono::seconds(5) && stats.logRestarts.load() - restartsBefore >= 5;
  };
  while (!done()) {
    std::error_code error;
    const uintmax_t size = fs::file_size(wal, error);
    if (!error) sizes.push_back(size);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  players.stop();
  EXPECT_GT(players.turns(), 1000);
  // Started over while they played, and under a small bound most of the time (a log that is
  // never started over grows with the turns, to twelve megabytes in five seconds on a quiet
  // machine). Not at every moment: a busy machine may leave the housekeeping thread (or the
  // reader it waits for) without a core for a while, and the log grows meanwhile, as it should
  // rather than holding the writers.
  EXPECT_GE(stats.logRestarts.load() - restartsBefore, 5)
      << "the log was not started over; " << players.turns() << " turns";
  ASSERT_FALSE(sizes.empty());
  std::vector<uintmax_t> sorted = sizes;
  std::sort(sorted.begin(), sorted.end());
  const uintmax_t median = sorted[sorted.size() / 2];
  EXPECT_LT(median, 2u << 20) << "bytes of write-ahead log, the median of " << sizes.size()
                              << " samples (the largest " << sorted.back() << ") over "
                              << players.turns() << " turns";
  // Idle for a second, the log file is emptied (its turns are in the database file; a busy
  // disk may take seconds more).
  uintmax_t idle = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (idle != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code error;
    idle = fs::file_size(wal, error);
  }
  EXPECT_EQ(idle, 0u);
}

// SQLite's default file system, with a slow sync of database files on the threads that ask
// for it: a checkpoint copies the log into the database file and syncs it holding the
// checkpoint lock, so such a sync keeps that lock as long as a checkpoint thread that gets no
// core on a busy machine does.
class SlowSyncFiles {
 public:
  SlowSyncFiles() {
    s_real = sqlite3_vfs_find(nullptr);
    m_vfs = *s_real;
    m_vfs.pNext = nullptr;
    m_vfs.zName = "slow-sync";
    m_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_real->szOsFile;
    m_vfs.xOpen = &open;
    sqlite3_vfs_register(&m_vfs, 1);  // the default for the connections opened from now
  }
  ~SlowSyncFiles() { sqlite3_vfs_unregister(&m_vfs); }
  SlowSyncFiles(const SlowSyncFiles&) = delete;
  SlowSyncFiles& operator=(const SlowSyncFiles&) = delete;
  // The database files' syncs on the calling thread take this long.
  static void slowOnThisThread(std::chrono::milliseconds wait) { t_syncWait = wait; }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool database;
  };
  static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
    auto* shim = reinterpret_cast<File*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int result = s_real->xOpen(s_real, name, shim->real, flags, out);
    shim->base.pMethods = shim->real->pMethods != nullptr ? &kMethods : nullptr;
    return result;
  }
  static int sync(sqlite3_file* file, int flags) {
    if (reinterpret_cast<File*>(file)->database) std::this_thread::sleep_for(t_syncWait);
    return real(file)->pMethods->xSync(real(file), flags);
  }
  static constexpr sqlite3_io_methods kMethods = {
      3,
      [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
      [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
        return real(f)->pMethods->xRead(real(f), b, n, o);
      },
      [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return real(f)->pMethods->xWrite(real(f), b, n, o);
      },
      [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); },
      &sync,
      [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); },
      [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
      [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
      [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); },
      [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); },
      [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
      [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
      [](sqlite3_file* f, int i, int n, int w, void volatile** p) {
        return real(f)->pMethods->xShmMap(real(f), i, n, w, p);
      },
      [](sqlite3_file* f, int o, int n, int l) { return real(f)->pMethods->xShmLock(real(f), o, n, l); },
      [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
      [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
      [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
        return real(f)->pMethods->xFetch(real(f), o, n, p);
      },
      [](sqlite3_file* f, sqlite3_int64 o, void* p) {
        return real(f)->pMethods->xUnfetch(real(f), o, p);
      },
  };
  static inline sqlite3_vfs* s_real = nullptr;
  static inline thread_local std::chrono::milliseconds t_syncWait{0};
  sqlite3_vfs m_vfs{};
};

// The checkpoint thread copies the log into the database file holding the checkpoint lock:
// when its thread gets no core there (or the disk syncs slowly), the committer's emptying of
// the log past its bound cannot start, and every commit meanwhile grew the log (to 36 times a
// 256 KB bound on the shared machine at load 130). Past twice the bound the committer waits
// for that copy instead. Here a checkpointer of the test's copies beside the server's, each
// copy holding the lock 1.5 s.
TEST_F(ServerTest, WriteAheadLogStaysBoundedWhileACheckpointHoldsIt) {
  constexpr uintmax_t kLimit = 256 * 1024;
  SlowSyncFiles files;
  options.walLimitBytes = kLimit;
  startServer();
  const fs::path wal = dir.path() / "game.sqlite-wal";
  std::vector<std::shared_ptr<ScriptedClient>> clients = newPlayers(8);
  ASSERT_EQ(clients.size(), 8u);
  TurnPlayers players(std::move(clients));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the turns are going
  std::atomic<bool> stopCopies{false};
  std::thread copier([&] {
    SlowSyncFiles::slowOnThisThread(std::chrono::milliseconds(1500));
    sqlite3* db = nullptr;
    // Opened and read once, the connection knows the database is in WAL mode.
    if (sqlite3_open_v2(options.database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, "SELECT COUNT(*) FROM homes", nullptr, nullptr, nullptr) == SQLITE_OK) {
      while (!stopCopies.load()) {
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    sqlite3_close(db);
  });
  uintmax_t largest = 0;
  const int turnsBefore = players.turns();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    std::error_code error;
    largest = std::max<uintmax_t>(largest, fs::file_size(wal, error));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int turnsAfter = players.turns();
  stopCopies = true;
  copier.join();
  players.stop();
  stopServer();  // its connections go before the file system does
  EXPECT_GT(turnsAfter, turnsBefore + 100);  // turns were stored meanwhile
  EXPECT_LT(largest, 3 * kLimit) << "bytes of write-ahead log after " << turnsAfter << " turns";
}

// 300 players at home, then none: what each costs the server, and that their memory goes back
// to the system once they are gone (the players come from 30 addresses, within the default
// caps).
TEST(ServerHostileResources, SessionMemoryIsSmallAndGivenBackWhenSessionsClose) {
  if (kUnderSanitizer) GTEST_SKIP() << "a sanitizer's allocator keeps freed memory";
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  ServerChild server(dir.str(), {});
  ASSERT_GT(server.port(), 0) << server.output();
  // A first session makes what every session shares (the content's level files, the
  // statements' caches).
  ASSERT_TRUE(playerFrom(server.port(), "127.0.0.1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double before = static_cast<double>(server.residentBytes());
  constexpr int kPlayers = 300;
  std::vector<std::unique_ptr<ScriptedClient>> players;
  for (int i = 0; i < kPlayers; ++i) {
    const std::string address = "127.0.1." + std::to_string(1 + i / 10);
    players.push_back(playerFrom(server.port(), address.c_str()));
    ASSERT_TRUE(players.back()) << i << server.output();
    // A player at home plays: its home game is loaded (a login alone does not load it).
    players.back()->advance(6);
    ASSERT_TRUE(players.back()->sendTurn()) << i;
    ASSERT_TRUE(players.back()->sync(5000)) << i << server.output();
  }
  const double during = static_cast<double>(server.residentBytes());
  const double perSession = (during - before) / kPlayers;
  EXPECT_LT(perSession, 250e3) << "bytes of memory per player at home";
  players.clear();
  // The sessions end, and the housekeeping gives their memory back within a second or two.
  double after = during;
  for (int i = 0; i < 50 && after - before > 0.2 * (during - before); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = static_cast<double>(server.residentBytes());
  }
  EXPECT_LT(after - before, 0.2 * (during - before))
      << "before " << before / 1e6 << " MB, with the players " << during / 1e6 << " MB, after "
      << after / 1e6 << " MB";
}

// A turn of `count` commands the game refuses at home (a unit placed as in an attack): the
// game warns of each and runs none, so the turn is accepted with the client's own checksum.
// The commands run at the turn's first sub-tick (one at its end would be refused with the turn).
std::vector<uint8_t> refusedCommandsTurn(ScriptedClient& client, int count) {
  const int32_t start = client.subTick();
  client.advance(6);
  LogicArrayList<LogicCommand*> commands;
  for (int i = 0; i < count; ++i) {
    auto* command = new LogicPlaceAttackerCommand(brawler(), 512 * 20, 512 * 20);
    command->setExecuteSubTick(start);
    commands.add(command);
  }
  ByteStream body;
  LogicReplay::encodeTurn(body, client.subTick(), client.checksum(), commands);
  LogicCommandManager::releaseAll(&commands);
  return std::vector<uint8_t>(body.getByteArray(), body.getByteArray() + body.getOffset());
}

// A client floods turns whose commands the game refuses (each a warning of the engine) and
// turns out of sync: the server's output stays small, writes no "debug.log", logs the warning
// and the checksum dump once, and an honest player's turns stay fast.
TEST(ServerHostileResources, RefusalFloodWritesBoundedLogAndHonestPlayerStaysFast) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  ServerChild server(dir.str(), {});
  ASSERT_GT(server.port(), 0) << server.output();
  std::unique_ptr<ScriptedClient> hostile = playerFrom(server.port(), "127.0.0.2");
  ASSERT_TRUE(hostile);
  const Threads serverThreads = Threads::of(server.pid());
  const double alone =
      honestP99Alone([&] { return playerFrom(server.port(), "127.0.0.3"); }, serverThreads);
  std::unique_ptr<ScriptedClient> honestClient = playerFrom(server.port(), "127.0.0.1");
  ASSERT_TRUE(honestClient);
  ControlPlayer control;
  HonestPlayer honest(std::move(honestClient), serverThreads);

  // Three seconds of it, and at least five turns however slow the machine (a sanitizer makes
  // each turn of 2,000 commands several times slower to make and to refuse).
  size_t commandsSent = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end || commandsSent < 10000) {
    ASSERT_TRUE(hostile->sendFrame(EndClientTurnMessage::kMessageType, 0,
                                   refusedCommandsTurn(*hostile, 2000)));
    commandsSent += 2000;
    hostile->pump();
    // 400,000 refused commands a second: the log's flood, not a flood of work, which the
    // server bounds per round elsewhere.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Out of sync three times (a wrong checksum), going home in between.
  for (int i = 0; i < 3; ++i) {
    hostile->advance(6);
    LogicArrayList<LogicCommand*> none;
    ByteStream body;
    LogicReplay::encodeTurn(body, hostile->subTick(), hostile->checksum() + 1, none);
    ASSERT_TRUE(hostile->sendFrame(
        EndClientTurnMessage::kMessageType, 0,
        std::vector<uint8_t>(body.getByteArray(), body.getByteArray() + body.getOffset())));
    ASSERT_TRUE(hostile->receiveType(OutOfSyncMessage::kMessageType, 5000));
    ASSERT_TRUE(hostile->send(new GoHomeMessage()));
    ReceivedMessage home = hostile->receiveType(OwnHomeDataMessage::kMessageType, 5000);
    ASSERT_TRUE(home);
    ASSERT_TRUE(hostile->loadFrom(*home));
  }
  const double p99 = honest.stop();
  const double machine = std::max(alone, control.stop());
  EXPECT_FALSE(honest.failed());
  EXPECT_LT(p99, honestP99BoundMs(machine))
      << honest.turns() << " turns; " << alone << " ms alone, " << control.p99()
      << " ms on a server of its own";
  server.stop();

  const std::string output = server.output();
  EXPECT_GE(commandsSent, 10000u);
  EXPECT_LT(server.outputBytes(), 16u * 1024u) << output.substr(0, 4000);
  // The warning and the out-of-sync turn each once in full, then counted.
  EXPECT_EQ(countOccurrences(output,
                             "[warning] Execute command failed! Command is only allowed in attack "
                             "state."),
            1)
      << output;
  EXPECT_NE(output.find("more of \"Execute command failed!"), std::string::npos) << output;
  EXPECT_EQ(countOccurrences(output, "out of sync at sub-tick"), 1) << output;
  EXPECT_EQ(countOccurrences(output, "checksum dump"), 1) << output;
  EXPECT_FALSE(fs::exists(dir.path() / "debug.log"));
}

}  // namespace
}  // namespace varko::server::test
