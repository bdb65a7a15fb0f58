// A round of a worker bounds each session's work: a burst of requests in one write, a client
// that never reads, a client reading slowly beside a busy worker, and a session whose game
// throws leave an honest player on the same worker playing at its pace. The honest player's
// turns are measured on its own thread (HonestPlayer); its 99th percentile stays under 50 ms
// (500 ms under a sanitizer on a loaded machine), and a new player's login beside a burst is
// not held by it. A round stores each home once, from its last turn, and a turn's latency
// counts from when its bytes arrived.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/command/logic_command.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

// GCC says so with macros, clang with __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VARKO_HOSTILE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VARKO_HOSTILE_SANITIZED 1
#endif

#ifdef VARKO_HOSTILE_SANITIZED
constexpr double kHonestP99Ms = 500.0;
constexpr double kLoginMs = 2500.0;
#else
constexpr double kHonestP99Ms = 50.0;
constexpr double kLoginMs = 250.0;  // a login loads the home's game: a few ms of its own
#endif

using Frames = std::vector<uint8_t>;

void append(Frames& frames, const Frames& frame) {
  frames.insert(frames.end(), frame.begin(), frame.end());
}

// Requests of one kind, `count` times, as one write's bytes.
Frames targetLists(ScriptedClient& client, int count) {
  Frames frames;
  for (int i = 0; i < count; ++i) append(frames, client.frameOf(new AskForTargetHomeListMessage()));
  return frames;
}

Frames visitsAndGoHome(ScriptedClient& client, int64_t home, int pairs) {
  Frames frames;
  for (int i = 0; i < pairs; ++i) {
    auto* visit = new VisitHomeMessage();
    visit->setHomeId(new LogicLong(0, static_cast<int32_t>(home)));
    append(frames, client.frameOf(visit));
    append(frames, client.frameOf(new GoHomeMessage()));
  }
  return frames;
}

// Reads on its own thread until `wanted` messages of the type came, the connection closed or
// the time ran out; the count so far.
class Reader {
 public:
  Reader(ScriptedClient& client, int32_t type, int wanted, int timeoutMs)
      : m_thread([this, &client, type, wanted, timeoutMs] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
          while (m_count < wanted && std::chrono::steady_clock::now() < end) {
            ReceivedMessage message = client.receive(100);
            if (!message) {
              if (client.isClosed()) return;
              continue;
            }
            if (message->getMessageType() == type) ++m_count;
          }
        }) {}
  ~Reader() { join(); }
  int join() {
    if (m_thread.joinable()) m_thread.join();
    return m_count;
  }

 private:
  std::atomic<int> m_count{0};
  std::thread m_thread;
};

// While it lives, an engine warning that holds `text` raises what `raise` throws, on the
// thread that warned (the Debugger's tracking hook hears every warning).
class RaiseOnWarning : public DebuggerTracking {
 public:
  RaiseOnWarning(const char* text, std::function<void()> raise)
      : m_text(text), m_raise(std::move(raise)), m_previous(Debugger::setTracking(this)) {}
  ~RaiseOnWarning() override { Debugger::setTracking(m_previous); }
  bool hasSession() override { return true; }
  void event(const String& type) override {
    if (std::strstr(type.c_str(), m_text) == nullptr) return;
    ++m_raised;
    m_raise();
  }
  int raised() const { return m_raised; }

 private:
  const char* m_text;
  std::function<void()> m_raise;
  DebuggerTracking* m_previous;
  std::atomic<int> m_raised{0};
};

class HostileRoundTest : public ServerTest {
 protected:
  // Players whose homes the requests load (a target list loads up to ten).
  void storeOtherPlayers(int count) {
    for (int i = 0; i < count; ++i) {
      std::unique_ptr<ScriptedClient> other = newPlayer();
      m_others.push_back(other->accountId());
    }
  }
  std::vector<int64_t> m_others;
};

TEST_F(HostileRoundTest, BurstOfRequestsInOneWriteLeavesTheHonestPlayerFast) {
  startServer();
  storeOtherPlayers(10);
  struct Case {
    const char* name;
    int32_t answerType;
    int answers;
    std::function<Frames(ScriptedClient&)> burst;
  };
  const int64_t home = m_others.front();
  const Case cases[] = {
      {"target lists", TargetHomeListMessage::kMessageType, 1500,
       [](ScriptedClient& c) { return targetLists(c, 1500); }},
      {"visits and go-home", VisitedHomeDataMessage::kMessageType, 500,
       [home](ScriptedClient& c) { return visitsAndGoHome(c, home, 500); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> hostile = newPlayer();
    const Frames burst = c.burst(*hostile);
    HonestPlayer honest(newPlayer());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The hostile client reads its answers: it only asks for a great deal of work at once.
    Reader answers(*hostile, c.answerType, c.answers, 30000);
    ASSERT_TRUE(hostile->sendRaw(burst));
    // A new player logs in meanwhile.
    const auto loginStart = std::chrono::steady_clock::now();
    std::unique_ptr<ScriptedClient> late = newPlayer();
    const std::chrono::duration<double, std::milli> login =
        std::chrono::steady_clock::now() - loginStart;
    EXPECT_TRUE(late->game() != nullptr);
    EXPECT_LT(login.count(), kLoginMs);
    const int answered = answers.join();
    const double p99 = honest.stop();
    EXPECT_FALSE(honest.failed());
    EXPECT_GE(honest.turns(), 5u);
    EXPECT_LT(p99, kHonestP99Ms) << "after " << answered << " of " << c.answers << " answers";
  }
}

TEST_F(HostileRoundTest, ClientThatNeverReadsHoldsNoWorker) {
  options.stallTimeoutMs = 500;
  startServer();
  storeOtherPlayers(1);
  auto deaf = std::make_unique<ScriptedClient>();
  ASSERT_TRUE(deaf->connect(server->port(), 16 * 1024));
  ASSERT_TRUE(deaf->login());
  HonestPlayer honest(newPlayer());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Each pair answers a home and the player's own home: megabytes of answers, none read.
  ASSERT_TRUE(deaf->sendRaw(visitsAndGoHome(*deaf, m_others.front(), 2000)));
  // The deaf connection is dropped once its output has not moved for the stall time-out.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server->context().stats.dropped.load() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server->context().stats.dropped.load(), 1);
  const double p99 = honest.stop();
  EXPECT_FALSE(honest.failed());
  EXPECT_GE(honest.turns(), 5u);
  EXPECT_LT(p99, kHonestP99Ms);
}

TEST_F(HostileRoundTest, SlowReaderIsNotDroppedWhileTheWorkerIsBusy) {
  options.stallTimeoutMs = 300;
  startServer();
  storeOtherPlayers(10);
  // A client with megabytes of answers coming that reads them slowly but all the time.
  auto slow = std::make_unique<ScriptedClient>();
  ASSERT_TRUE(slow->connect(server->port(), 8 * 1024));
  ASSERT_TRUE(slow->login());
  const int kVisits = 1000;
  ASSERT_TRUE(slow->sendRaw(visitsAndGoHome(*slow, m_others.front(), kVisits)));
  std::atomic<int> slowAnswers{0};  // visited homes
  std::atomic<bool> slowClosed{false};
  std::thread slowReader([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (slowAnswers < kVisits && std::chrono::steady_clock::now() < end) {
      ReceivedMessage message = slow->receive(20);
      if (message) {
        if (message->getMessageType() == VisitedHomeDataMessage::kMessageType) ++slowAnswers;
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
      } else if (slow->isClosed()) {
        slowClosed = true;
        return;
      }
    }
  });
  // Meanwhile another client keeps the worker busy with bursts of work.
  std::unique_ptr<ScriptedClient> busy = newPlayer();
  for (int burst = 0; burst < 3; ++burst) {
    Reader answers(*busy, TargetHomeListMessage::kMessageType, 2000, 30000);
    ASSERT_TRUE(busy->sendRaw(targetLists(*busy, 2000)));
    answers.join();
  }
  slowReader.join();
  EXPECT_FALSE(slowClosed) << "after " << slowAnswers << " answers";
  EXPECT_EQ(slowAnswers.load(), kVisits);
  EXPECT_EQ(server->context().stats.dropped.load(), 0);
}

TEST_F(HostileRoundTest, ExceptionInOneSessionEndsThatSessionOnly) {
  startServer();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  // What goes wrong inside one session's handling of a frame, raised where the engine warns
  // that the frame's body does not decode (a login whose body is two bytes): an allocation
  // that failed, another standard exception, something that is no standard exception at all.
  struct Case {
    const char* name;
    std::function<void()> raise;
  };
  const Case cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }},
      {"logic_error", [] { throw std::logic_error("a broken invariant"); }},
      {"not a std::exception", [] { throw 7; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaiseOnWarning raising("Malformed body of message type 10101", c.raise);
    std::unique_ptr<ScriptedClient> victim = connect();
    ASSERT_TRUE(victim->sendFrame(LoginMessage::kMessageType, 0, {1, 2}));
    EXPECT_TRUE(victim->waitForClose(3000));
    EXPECT_EQ(raising.raised(), 1);
    // Every other player goes on.
    player->advance(60);
    ASSERT_TRUE(player->sendTurn());
    ASSERT_TRUE(player->sync(5000));
  }
  EXPECT_EQ(stored().loadPlayer(player->accountId())->turns, 3);
}

// Counts the writes of each account's home (a trigger of the test's own on the server's
// database).
class HomeWrites {
 public:
  explicit HomeWrites(const std::string& database) {
    sqlite3_open_v2(database.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(m_db, 5000);
    m_ok = sqlite3_exec(m_db,
                        "CREATE TABLE home_writes(account_id INTEGER);"
                        "CREATE TRIGGER count_home_writes AFTER UPDATE ON homes BEGIN "
                        "INSERT INTO home_writes VALUES(NEW.account_id); END;",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~HomeWrites() { sqlite3_close(m_db); }
  bool ok() const { return m_ok; }
  int of(int64_t account) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT count(*) FROM home_writes WHERE account_id=?1", -1, &query,
                       nullptr);
    sqlite3_bind_int64(query, 1, account);
    const int count = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : -1;
    sqlite3_finalize(query);
    return count;
  }

 private:
  sqlite3* m_db = nullptr;
  bool m_ok = false;
};

TEST_F(HostileRoundTest, TurnsOfOneRoundStoreTheHomeOnceFromTheLast) {
  startServer();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  HomeWrites writes(options.database);
  ASSERT_TRUE(writes.ok());
  // Twenty turns in one write, and the request that acknowledges them.
  Frames frames;
  for (int turn = 0; turn < 20; ++turn) {
    player->advance(60);
    append(frames, player->turnFrame());
  }
  append(frames, player->frameOf(new AskForTargetHomeListMessage()));
  ASSERT_TRUE(player->sendRaw(frames));
  ASSERT_TRUE(player->receiveType(TargetHomeListMessage::kMessageType, 10000));
  std::optional<PlayerRecord> record = stored().loadPlayer(player->accountId());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->turns, 20);
  EXPECT_EQ(record->subTick, player->subTick());
  EXPECT_EQ(record->homeJson, player->homeJson());
  // One round takes them all, unless the machine is so slow that a round's share of time
  // runs out first: a write or a few, not one per turn.
  EXPECT_GE(writes.of(player->accountId()), 1);
  EXPECT_LE(writes.of(player->accountId()), 4);
}

TEST_F(HostileRoundTest, TurnRefusedAfterUnstoredTurnsLeavesTheStoredHomeWhole) {
  startServer();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  player->advance(60);
  ASSERT_TRUE(player->sendTurn());
  ASSERT_TRUE(player->sync());
  // The client's home after each turn (index = turns).
  std::vector<std::string> homes = {"", player->homeJson()};
  Frames frames;
  for (int turn = 0; turn < 5; ++turn) {
    player->advance(60);
    append(frames, player->turnFrame());
    homes.push_back(player->homeJson());
  }
  // A sixth whose checksum is not the game's.
  player->advance(60);
  auto* wrong = new EndClientTurnMessage();
  wrong->setCommands(new LogicArrayList<LogicCommand*>());
  wrong->setSubTick(player->subTick());
  wrong->setChecksum(player->checksum() + 1);
  append(frames, player->frameOf(wrong));
  append(frames, player->frameOf(new AskForTargetHomeListMessage()));
  ASSERT_TRUE(player->sendRaw(frames));
  ASSERT_TRUE(player->receiveType(OutOfSyncMessage::kMessageType, 10000));
  ASSERT_TRUE(player->receiveType(TargetHomeListMessage::kMessageType, 10000));
  // Whichever of the turns are stored, the stored home is the one after the stored count.
  std::optional<PlayerRecord> record = stored().loadPlayer(player->accountId());
  ASSERT_TRUE(record);
  ASSERT_GE(record->turns, 1);
  ASSERT_LE(record->turns, 6);
  EXPECT_EQ(record->homeJson, homes[static_cast<size_t>(record->turns)]);
}

TEST_F(HostileRoundTest, TurnLatencyCountsFromTheArrivalOfItsBytes) {
  startServer();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  {
    // The worker's commit waits on the writers' lock, and the player's next turns wait in the
    // socket meanwhile.
    std::unique_lock<std::mutex> writers(server->context().writeMutex);
    player->advance(6);
    ASSERT_TRUE(player->sendTurn());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int turn = 0; turn < 9; ++turn) {
      player->advance(6);
      ASSERT_TRUE(player->sendTurn());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Acknowledged once they are surely read (a later write would be read with them, and a
  // read is stamped with its last piece's arrival).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(player->sync());
  server->stop();
  ServerStats& stats = server->context().stats;
  std::lock_guard<std::mutex> lock(stats.latencyMutex);
  EXPECT_EQ(stats.latency.count(), 10);
  EXPECT_GE(stats.latency.percentileUs(0.5), 250000);
}

}  // namespace
}  // namespace varko::server::test
