// A player at its own pace sends each turn alone: the turn is a round and a commit of its own,
// and what the server does around it decides its latency. A lone worker commits without
// waking another thread, and the memory of closed sessions goes back to the system only while
// the workers are idle (giving it back holds every thread that allocates meanwhile).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

namespace fs = std::filesystem;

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
  {
    // The first worker's commit waits on the writers' lock; the second worker's round comes
    // meanwhile and is queued.
    std::unique_lock<std::mutex> writers(server->context().writeMutex);
    first->advance(6);
    ASSERT_TRUE(first->sendTurn());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    second->advance(6);
    ASSERT_TRUE(second->sendTurn());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(second->sync());
  ASSERT_TRUE(first->sync());
  // The first worker committed the queued round as soon as its own commit ended: the
  // committer's thread was never woken for it.
  EXPECT_EQ(voluntarySwitches("committer") - before, 0);
  EXPECT_EQ(server->context().stats.turns.load(), 2);
}

TEST_F(PacedRoundTest, ClosedSessionsMemoryGoesBackOnlyWhileTheWorkersAreIdle) {
  startServer();
  ServerStats& stats = server->context().stats;
  {
    // Players at their pace keep every period of the housekeeping busy with rounds.
    std::vector<std::unique_ptr<HonestPlayer>> playing;
    for (int i = 0; i < 3; ++i) playing.push_back(std::make_unique<HonestPlayer>(newPlayer()));
    // Meanwhile others come and go.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(newPlayer());
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_GE(stats.sessionsClosed.load(), 30);
    EXPECT_EQ(stats.memoryTrims.load(), 0) << "memory given back while turns were played";
    for (auto& player : playing) {
      player->stop();
      EXPECT_FALSE(player->failed());
    }
  }
  // Idle now: what the closed sessions held goes back.
  for (int i = 0; i < 50 && stats.memoryTrims.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(stats.memoryTrims.load(), 1);
}

}  // namespace
}  // namespace varko::server::test
