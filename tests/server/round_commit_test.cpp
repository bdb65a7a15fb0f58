// The workers' rounds and the committer: a round that waits in the committer's queue while the
// server stops is committed and handed back to its worker before anything of that worker is
// destroyed (ThreadSanitizer sees each hand-over end before the worker goes).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

// Holds the writers' lock on a thread of its own until released (a std::mutex is unlocked by
// the thread that locked it, and the test's own thread is blocked in the server's stop).
class WritersHeld {
 public:
  explicit WritersHeld(std::mutex& writers)
      : m_thread([this, &writers] {
          std::unique_lock<std::mutex> held(writers);
          std::unique_lock<std::mutex> lock(m_mutex);
          m_held = true;
          m_changed.notify_all();
          m_changed.wait(lock, [this] { return m_release; });
          // The time the stopping server waits on the writers: its workers reach their last
          // rounds meanwhile.
          lock.unlock();
          std::this_thread::sleep_for(std::chrono::milliseconds(m_holdMs));
        }) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_held; });
  }
  ~WritersHeld() {
    release(0);
    m_thread.join();
  }
  // Lets go of the lock after that many milliseconds.
  void release(int afterMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_release) return;
    m_holdMs = afterMs;
    m_release = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_release = false;
  int m_holdMs = 0;
  std::thread m_thread;
};

TEST_F(ServerTest, StopWhileARoundWaitsForTheCommitterStoresItAndEndsCleanly) {
  options.workers = 2;
  startServer();
  // Connections go to the workers in turn: the first player's to the first worker.
  std::unique_ptr<ScriptedClient> first = newPlayer();
  std::unique_ptr<ScriptedClient> second = newPlayer();
  ServerStats& stats = server->context().stats;
  {
    WritersHeld writers(server->context().writeMutex);
    // The second worker commits its round itself and waits on the writers' lock; the first
    // worker's round goes to the committer's queue behind it.
    const int64_t begun = stats.commitsBegun.load();
    second->advance(60);
    ASSERT_TRUE(second->sendTurn());
    ASSERT_TRUE(eventually([&] { return stats.commitsBegun.load() > begun; }))
        << "the second worker's commit did not begin";
    const int64_t queued = stats.roundsQueued.load();
    first->advance(60);
    ASSERT_TRUE(first->sendTurn());
    ASSERT_TRUE(eventually([&] { return stats.roundsQueued.load() > queued; }))
        << "the first worker's round was not queued";
    // The first worker stops with its round still queued: it ends its session and waits for
    // the committer's thread to hand its rounds back.
    writers.release(300);
    server->stop();
  }
  for (const auto& player : {first.get(), second.get()}) {
    std::optional<PlayerRecord> record = stored().loadPlayer(player->accountId());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->turns, 1);
    EXPECT_EQ(record->homeJson, player->homeJson());
  }
}

}  // namespace
}  // namespace varko::server::test
