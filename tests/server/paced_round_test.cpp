// A player at its own pace sends each turn alone: the turn is a round and a commit of its own,
// and what the server does around it decides its latency. A lone worker commits without
// waking another thread, a round queued during another worker's commit is committed as that
// commit ends, and on a busy disk the write-ahead log is started over under load holding the
// writers for its last frames only, and never behind a reader that keeps its snapshot.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

namespace fs = std::filesystem;

// A disk that takes its time (while installed, the default file system of SQLite): a sync
// costs in proportion to the bytes written to the file since its last sync (from any
// connection, as the kernel's page cache does), and cutting a file costs in proportion to the
// bytes it drops.
class SlowDisk {
 public:
  SlowDisk(int64_t syncNsPerByte, int64_t truncateNsPerByte)
      : m_syncNsPerByte(syncNsPerByte), m_truncateNsPerByte(truncateNsPerByte) {
    s_disk = this;
    m_real = sqlite3_vfs_find(nullptr);
    m_vfs = *m_real;
    m_vfs.iVersion = 2;
    m_vfs.zName = "varko-slow-disk";
    m_vfs.pNext = nullptr;
    m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
    m_vfs.xOpen = &SlowDisk::open;
    m_vfs.xDelete = [](sqlite3_vfs*, const char* name, int sync) {
      return s_disk->m_real->xDelete(s_disk->m_real, name, sync);
    };
    m_vfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
      return s_disk->m_real->xAccess(s_disk->m_real, name, flags, out);
    };
    m_vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
      return s_disk->m_real->xFullPathname(s_disk->m_real, name, size, out);
    };
    m_vfs.xRandomness = [](sqlite3_vfs*, int size, char* out) {
      return s_disk->m_real->xRandomness(s_disk->m_real, size, out);
    };
    m_vfs.xSleep = [](sqlite3_vfs*, int us) { return s_disk->m_real->xSleep(s_disk->m_real, us); };
    m_vfs.xCurrentTime = [](sqlite3_vfs*, double* out) {
      return s_disk->m_real->xCurrentTime(s_disk->m_real, out);
    };
    m_vfs.xGetLastError = [](sqlite3_vfs*, int size, char* out) {
      return s_disk->m_real->xGetLastError(s_disk->m_real, size, out);
    };
    m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
      return s_disk->m_real->xCurrentTimeInt64(s_disk->m_real, out);
    };
    sqlite3_vfs_register(&m_vfs, 1);
  }
  ~SlowDisk() {
    sqlite3_vfs_unregister(&m_vfs);
    sqlite3_vfs_register(m_real, 1);
    s_disk = nullptr;
  }
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* name;
  };
  static File* self(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
  static sqlite3_file* real(sqlite3_file* file) { return self(file)->real; }
  std::atomic<int64_t>& dirty(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dirty[name];
  }
  void wait(int64_t bytes, int64_t nsPerByte) {
    if (bytes > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(bytes * nsPerByte));
  }

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags,
                  int* outFlags) {
    File* f = self(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->name = new std::string(name != nullptr ? name : "");
    std::memset(f->real, 0, static_cast<size_t>(s_disk->m_real->szOsFile));
    const int result = s_disk->m_real->xOpen(s_disk->m_real, name, f->real, flags, outFlags);
    if (result != SQLITE_OK || f->real->pMethods == nullptr) {
      delete f->name;
      f->base.pMethods = nullptr;
      return result;
    }
    f->base.pMethods = &s_disk->methods(f->real->pMethods);
    return result;
  }
  const sqlite3_io_methods& methods(const sqlite3_io_methods* realMethods) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_methods.iVersion != 0) return m_methods;
    m_methods = *realMethods;
    m_methods.xClose = [](sqlite3_file* file) {
      const int result = real(file)->pMethods->xClose(real(file));
      delete self(file)->name;
      return result;
    };
    m_methods.xRead = [](sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
      return real(file)->pMethods->xRead(real(file), data, amount, offset);
    };
    m_methods.xWrite = [](sqlite3_file* file, const void* data, int amount,
                          sqlite3_int64 offset) {
      s_disk->dirty(*self(file)->name) += amount;
      return real(file)->pMethods->xWrite(real(file), data, amount, offset);
    };
    m_methods.xTruncate = [](sqlite3_file* file, sqlite3_int64 size) {
      sqlite3_int64 before = 0;
      real(file)->pMethods->xFileSize(real(file), &before);
      s_disk->wait(before - size, s_disk->m_truncateNsPerByte);
      return real(file)->pMethods->xTruncate(real(file), size);
    };
    m_methods.xSync = [](sqlite3_file* file, int flags) {
      s_disk->wait(s_disk->dirty(*self(file)->name).exchange(0), s_disk->m_syncNsPerByte);
      return real(file)->pMethods->xSync(real(file), flags);
    };
    m_methods.xFileSize = [](sqlite3_file* file, sqlite3_int64* size) {
      return real(file)->pMethods->xFileSize(real(file), size);
    };
    m_methods.xLock = [](sqlite3_file* file, int level) {
      return real(file)->pMethods->xLock(real(file), level);
    };
    m_methods.xUnlock = [](sqlite3_file* file, int level) {
      return real(file)->pMethods->xUnlock(real(file), level);
    };
    m_methods.xCheckReservedLock = [](sqlite3_file* file, int* out) {
      return real(file)->pMethods->xCheckReservedLock(real(file), out);
    };
    m_methods.xFileControl = [](sqlite3_file* file, int op, void* arg) {
      return real(file)->pMethods->xFileControl(real(file), op, arg);
    };
    m_methods.xSectorSize = [](sqlite3_file* file) {
      return real(file)->pMethods->xSectorSize(real(file));
    };
    m_methods.xDeviceCharacteristics = [](sqlite3_file* file) {
      return real(file)->pMethods->xDeviceCharacteristics(real(file));
    };
    m_methods.xShmMap = [](sqlite3_file* file, int page, int size, int extend,
                           void volatile** out) {
      return real(file)->pMethods->xShmMap(real(file), page, size, extend, out);
    };
    m_methods.xShmLock = [](sqlite3_file* file, int offset, int n, int flags) {
      return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
    };
    m_methods.xShmBarrier = [](sqlite3_file* file) {
      real(file)->pMethods->xShmBarrier(real(file));
    };
    m_methods.xShmUnmap = [](sqlite3_file* file, int deleteFlag) {
      return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
    };
    m_methods.xFetch = [](sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
      return real(file)->pMethods->xFetch(real(file), offset, amount, out);
    };
    m_methods.xUnfetch = [](sqlite3_file* file, sqlite3_int64 offset, void* data) {
      return real(file)->pMethods->xUnfetch(real(file), offset, data);
    };
    return m_methods;
  }

  static inline SlowDisk* s_disk = nullptr;
  int64_t m_syncNsPerByte;
  int64_t m_truncateNsPerByte;
  sqlite3_vfs* m_real = nullptr;
  sqlite3_vfs m_vfs{};
  sqlite3_io_methods m_methods{};
  std::mutex m_mutex;
  std::map<std::string, std::atomic<int64_t>> m_dirty;
};

// The voluntary context switches so far of the thread of this process with that name, or -1
// when there is none.
int64_t voluntarySwitches(const std::string& name) {
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string threadName;
    std::getline(comm, threadName);
    if (threadName != name) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    while (std::getline(status, line)) {
      if (line.compare(0, key.size(), key) == 0) return std::stoll(line.substr(key.size()));
    }
  }
  return -1;
}

using PacedRoundTest = ServerTest;

TEST_F(PacedRoundTest, LoneWorkerCommitsWithoutWakingTheCommitter) {
  startServer();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  ASSERT_TRUE(player);
  const int64_t before = voluntarySwitches("committer");
  ASSERT_GE(before, 0) << "no thread named committer";
  for (int turn = 0; turn < 100; ++turn) {
    player->advance(6);
    ASSERT_TRUE(player->sendTurn());
    ASSERT_TRUE(player->sync());
  }
  // A hundred rounds, each committed on the worker's thread: the committer's thread has
  // nothing to do and sleeps all along.
  EXPECT_LT(voluntarySwitches("committer") - before, 10);
}

TEST_F(PacedRoundTest, RoundQueuedDuringACommitIsCommittedByTheWorkerThatEndsIt) {
  options.workers = 2;
  startServer();
  // Connections go to the workers in turn: one player on each.
  std::unique_ptr<ScriptedClient> first = newPlayer();
  std::unique_ptr<ScriptedClient> second = newPlayer();
  ASSERT_TRUE(first && second);
  const int64_t before = voluntarySwitches("committer");
  ASSERT_GE(before, 0) << "no thread named committer";
  ServerStats& stats = server->context().stats;
  {
    // The first worker's commit waits on the writers' lock; the second worker's round comes
    // meanwhile and is queued.
    std::unique_lock<std::mutex> writers(server->context().writeMutex);
    const int64_t begun = stats.commitsBegun.load();
    first->advance(6);
    ASSERT_TRUE(first->sendTurn());
    ASSERT_TRUE(eventually([&] { return stats.commitsBegun.load() > begun; }))
        << "the first worker's commit did not begin";
    const int64_t queued = stats.roundsQueued.load();
    second->advance(6);
    ASSERT_TRUE(second->sendTurn());
    ASSERT_TRUE(eventually([&] { return stats.roundsQueued.load() > queued; }))
        << "the second worker's round was not queued";
  }
  ASSERT_TRUE(second->sync());
  ASSERT_TRUE(first->sync());
  // The first worker committed the queued round as soon as its own commit ended: the
  // committer's thread was never woken for it.
  EXPECT_EQ(voluntarySwitches("committer") - before, 0);
  EXPECT_EQ(stats.turns.load(), 2);
}

// Players keep a server on a busy disk writing: the log passes half its bound again and again
// and is copied over and started again each time. The writers wait for its last frames only,
// never for the sync of all that was copied nor for the log file to be emptied (a disk that
// syncs 33 MB a second and drops 5 MB a second held every commit for over a second at a time).
// The players play for six seconds and until the log was started over twice (two minutes at
// most). Half the bound is passed every two seconds or so; the whole bound, past which the
// committer itself empties the log with the writers held (the bound's back-pressure, not the
// path this test measures), is reached only when the checkpoint thread gets no core for
// seconds (at 8 MB, a busy machine's second did it, and the writers waited two seconds for the
// slow disk to cut the file; under the sanitizer with every core busy, the committer emptied
// it so often that two minutes saw one restart, and its holds of 0.45 s were the longest). So
// what is judged is the holds of the restarts themselves, of which there must be one.
TEST_F(PacedRoundTest, LogStartedOverUnderLoadHoldsTheWritersBriefly) {
  SlowDisk disk(30, 200);
  options.walLimitBytes = kUnderSanitizer ? 16u << 20 : 32u << 20;
  startServer();
  std::vector<std::shared_ptr<ScriptedClient>> clients = newPlayers(8);
  ASSERT_EQ(clients.size(), 8u);
  const std::atomic<int64_t>& restarts = server->context().stats.logRestarts;
  const int64_t restartsBefore = restarts.load();
  TurnPlayers players(std::move(clients), std::chrono::milliseconds(2));
  // Six seconds of turns and two restarts (two minutes at most); meanwhile, how late the
  // machine wakes a thread that sleeps a millisecond. A thread that holds the writers' lock is
  // late so too (after each of the slow disk's waits, or whenever it is descheduled).
  int64_t lateUs = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto now = start; now < start + std::chrono::seconds(120) &&
                         (now < start + std::chrono::seconds(6) ||
                          restarts.load() - restartsBefore < 2);
       now = std::chrono::steady_clock::now()) {
    const auto before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lateUs = std::max<int64_t>(lateUs, std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - before)
                                               .count() -
                                           1000);
  }
  players.stop();
  // The longest a restart held the writers' lock (the server's own figure: a writer that asks
  // waits for one hold, or, when others take the lock before it wakes, for several). 80 ms on
  // a quiet machine; a busy one adds its own delays, twice (a sync's and a descheduling), but
  // never the seconds of a sync of all that was copied.
  const int64_t longestUs = server->context().stats.longestLogRestartHoldUs.load();
  const int64_t restarted = restarts.load() - restartsBefore;
  stopServer();  // the stats go with the server
  EXPECT_GE(restarted, 1);
  EXPECT_GT(players.turns(), 1000);
  EXPECT_LT(longestUs, 80000 + 2 * lateUs)
      << "after " << players.turns() << " turns; the machine woke a sleeper up to " << lateUs
      << " us late";
}

// A reader that keeps its snapshot (its transaction open) keeps the log from being emptied or
// started over. Neither the checkpoint thread nor the committer waits for it with the writers
// held: each tried again at every period and at every commit, waiting 200 ms each time.
TEST_F(PacedRoundTest, ReaderHoldingTheLogDoesNotHoldTheCommits) {
  options.walLimitBytes = 64 * 1024;
  startServer();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  ASSERT_TRUE(player);
  sqlite3* snapshot = nullptr;
  ASSERT_EQ(sqlite3_open_v2(options.database.c_str(), &snapshot, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(snapshot, "BEGIN; SELECT COUNT(*) FROM homes;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The log passes its bound after a few turns, and stays past it while the reader reads.
  std::vector<double> millis;
  for (int turn = 0; turn < 40; ++turn) {
    const auto start = std::chrono::steady_clock::now();
    player->advance(60);
    ASSERT_TRUE(player->sendTurn());
    ASSERT_TRUE(player->sync());
    millis.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  sqlite3_exec(snapshot, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(snapshot);
  EXPECT_GT(fs::file_size(dir.path() / "game.sqlite-wal"), options.walLimitBytes);
  std::sort(millis.begin(), millis.end());
  EXPECT_LT(millis[millis.size() / 2], 50.0) << "ms for a turn and its acknowledgement";
}

}  // namespace
}  // namespace varko::server::test
