// A round of a worker bounds each session's work: a burst of work in one write, a client that
// never reads, a client reading slowly beside a busy worker, and a session whose game throws
// leave an honest player on the same worker playing at its pace. The honest player's turns are
// measured on its own thread (HonestPlayer), less the waits for a core of the threads on their
// path; its 99th percentile stays under honestP99BoundMs of its p99 alone just before, and a
// new player's login beside a burst is not held by it. The bursts are work that no request
// rate holds: turns, each followed by a request over its rate (the session stores the home the
// turn left before it looks at the request), and turns out of sync, each followed by the way
// home (the stored home loaded and sent again). A round stores each home once, from its last
// turn, and a turn's latency counts from when its bytes arrived.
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
#include "logic/message/social_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

// A new player's login beside a burst is bounded by this many honest-turn bounds (it makes an
// account and loads a home: a few turns' worth of work, and a few rounds).
constexpr double kLoginBounds = 5.0;

// Fewer requests under a sanitizer, whose bound only catches stalls of seconds.
constexpr int scaled(int count) { return kUnderSanitizer ? count / 4 : count; }

using Frames = std::vector<uint8_t>;

void append(Frames& frames, const Frames& frame) {
  frames.insert(frames.end(), frame.begin(), frame.end());
}

// `count` turns of one sub-tick, each followed by a target list request, as one write's bytes.
// Past its rate the request is refused, but first the session stores the home the turn left:
// its JSON, the dearest thing a turn makes. No rate holds this work, and it answers almost
// nothing.
Frames turnsAndRequests(ScriptedClient& client, int count) {
  Frames frames;
  for (int i = 0; i < count; ++i) {
    client.advance(1);
    append(frames, client.turnFrame());
    append(frames, client.frameOf(new AskForTargetHomeListMessage()));
  }
  return frames;
}

// `count` turns whose checksum is not the game's, each followed by the way home: each pair
// loads the stored home again and sends it (a kilobyte or two), and no rate holds either.
Frames outOfSyncAndHome(ScriptedClient& client, int count) {
  // The server's game is at the sub-tick of the home it loaded last, the client's own too; a
  // checksum with its top bits turned is never the game's.
  const int32_t wrong = client.checksum() ^ 0x40000000;
  Frames frames;
  for (int i = 0; i < count; ++i) {
    auto* turn = new EndClientTurnMessage();
    turn->setCommands(new LogicArrayList<LogicCommand*>());
    turn->setSubTick(client.subTick() + 1);
    turn->setChecksum(wrong);
    append(frames, client.frameOf(turn));
    append(frames, client.frameOf(new GoHomeMessage()));
  }
  return frames;
}

// The frame that acknowledges everything before it (the cheapest answer there is, taken in
// every phase once logged in, out of sync included).
Frames acknowledgement(ScriptedClient& client) {
  return client.frameOf(new AskForAddableFriendsMessage());
}

// Reads on its own thread until the acknowledgement came, the connection closed or the time
// ran out, counting the messages of `type`.
class Reader {
 public:
  Reader(ScriptedClient& client, int32_t type, int timeoutMs)
      : m_thread([this, &client, type, timeoutMs] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
          while (std::chrono::steady_clock::now() < end) {
            ReceivedMessage message = client.receive(100);
            if (!message) {
              if (client.isClosed()) return;
              continue;
            }
            if (message->getMessageType() == AddableFriendsMessage::kMessageType) {
              m_acknowledged = true;
              return;
            }
            if (message->getMessageType() == type) ++m_count;
          }
        }) {}
  ~Reader() { join(); }
  // The messages of the type counted; whether the acknowledgement came.
  int join() {
    if (m_thread.joinable()) m_thread.join();
    return m_count;
  }
  bool acknowledged() {
    join();
    return m_acknowledged;
  }

 private:
  std::atomic<int> m_count{0};
  std::atomic<bool> m_acknowledged{false};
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
  double honestAlone() {
    return honestP99Alone([&] { return newPlayer(); }, serverThreads);
  }
};

TEST_F(HostileRoundTest, BurstOfWorkInOneWriteLeavesTheHonestPlayerFast) {
  startServer();
  // Hostile clients on the worker, each sending a burst at once, in waves: the honest player's
  // turns meet the bursts many times. Work that answers almost nothing comes from four clients
  // (without the round's bounds their bursts stall the worker for a good part of a second);
  // work with big answers, which the output share bounds too, from two.
  struct Case {
    const char* name;
    int hostiles;
    int32_t answerType;  // counted, to tell how far the bursts got
    std::function<Frames(ScriptedClient&)> burst;
  };
  const Case cases[] = {
      {"turns and requests over their rate", 4, TargetHomeListMessage::kMessageType,
       [](ScriptedClient& c) { return turnsAndRequests(c, scaled(5000)); }},
      {"turns out of sync and the way home", 2, OwnHomeDataMessage::kMessageType,
       [](ScriptedClient& c) { return outOfSyncAndHome(c, scaled(1000)); }},
  };
  constexpr int kWaves = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double alone = honestAlone();
    ControlPlayer control;
    // The bound at this moment: the machine's latency alone before and beside, so far.
    const auto bound = [&] { return honestP99BoundMs(std::max(alone, control.p99())); };
    std::vector<std::unique_ptr<ScriptedClient>> hostiles;
    for (int i = 0; i < c.hostiles; ++i) hostiles.push_back(newPlayer());
    HonestPlayer honest(newPlayer(), serverThreads);
    ASSERT_TRUE(honest.waitForTurns(3)) << "the honest player plays before the bursts";
    int answered = 0;
    for (int wave = 0; wave < kWaves; ++wave) {
      std::vector<Frames> bursts;
      for (auto& hostile : hostiles) {
        bursts.push_back(c.burst(*hostile));
        append(bursts.back(), acknowledgement(*hostile));
      }
      // The hostile clients read their answers: they only ask for a great deal of work at once.
      std::vector<std::unique_ptr<Reader>> readers;
      for (size_t i = 0; i < hostiles.size(); ++i) {
        readers.push_back(std::make_unique<Reader>(*hostiles[i], c.answerType, 60000));
        ASSERT_TRUE(hostiles[i]->sendRaw(bursts[i]));
      }
      if (wave == 0) {
        // A new player logs in meanwhile (timed, as the turns are, less the waits for a core
        // of the threads on its path).
        Threads path = Threads::calling();
        path += serverThreads;
        const int64_t waitedBefore = path.runDelayNs();
        const auto loginStart = std::chrono::steady_clock::now();
        std::unique_ptr<ScriptedClient> late = newPlayer();
        const std::chrono::duration<double, std::milli> login =
            std::chrono::steady_clock::now() - loginStart;
        const double waitedMs = static_cast<double>(path.runDelayNs() - waitedBefore) / 1e6;
        EXPECT_TRUE(late->game() != nullptr);
        EXPECT_LT(login.count() - waitedMs, kLoginBounds * bound())
            << "alone: " << alone << " ms, control: " << control.p99() << " ms";
      }
      for (auto& answers : readers) {
        EXPECT_TRUE(answers->acknowledged());
        answered += answers->join();
      }
    }
    const double p99 = honest.stop();
    control.stop();
    EXPECT_FALSE(honest.failed());
    EXPECT_GE(honest.turns(), 5u);
    EXPECT_LT(p99, bound()) << honest.turns() << " turns, " << answered << " answers; alone: "
                            << alone << " ms, control: " << control.p99() << " ms";
  }
}

TEST_F(HostileRoundTest, ClientThatNeverReadsIsDroppedAndHoldsNoWorker) {
  options.stallTimeoutMs = 500;
  startServer();
  const double alone = honestAlone();
  ControlPlayer control;
  auto deaf = std::make_unique<ScriptedClient>();
  ASSERT_TRUE(deaf->connect(server->port(), 16 * 1024));
  ASSERT_TRUE(deaf->login());
  HonestPlayer honest(newPlayer(), serverThreads);
  ASSERT_TRUE(honest.waitForTurns(3)) << "the honest player plays before the deaf client asks";
  // Each pair answers the player's home: megabytes of answers, none read.
  const int kPairs = 4000;
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(deaf->sendRaw(outOfSyncAndHome(*deaf, kPairs)));
  // The deaf connection is dropped once its output has not moved for the stall time-out,
  // counted from the last pair the server handled (handling them is work a busy machine, or a
  // sanitizer, stretches; the time-out is not).
  const ServerStats& stats = server->context().stats;
  const auto end = sent + std::chrono::seconds(30);
  int64_t handled = stats.refusedTurns.load();
  auto lastHandled = sent;
  while (stats.dropped.load() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (stats.refusedTurns.load() != handled) {
      handled = stats.refusedTurns.load();
      lastHandled = std::chrono::steady_clock::now();
    }
  }
  const std::chrono::duration<double, std::milli> dropped =
      std::chrono::steady_clock::now() - lastHandled;
  ASSERT_EQ(stats.dropped.load(), 1);
  EXPECT_LT(dropped.count(), 5000.0) << "ms after its last pair was handled";
  // It was handled only while its answers fitted in the socket and its output share: most of
  // its pairs were never looked at.
  EXPECT_LT(server->context().stats.refusedTurns.load(), kPairs / 2);
  // The honest player goes on after the drop as before it.
  const size_t before = honest.turns();
  ASSERT_TRUE(honest.waitForTurns(before + 5)) << "the honest player plays on after the drop";
  const double p99 = honest.stop();
  const double machine = std::max(alone, control.stop());
  EXPECT_FALSE(honest.failed());
  EXPECT_GE(honest.turns(), 5u);
  EXPECT_LT(p99, honestP99BoundMs(machine))
      << honest.turns() << " turns; alone: " << alone << " ms, control: " << control.p99()
      << " ms";
}

// Giving closed sessions' memory back to the system (a trim of the allocator) holds every
// worker's allocations while it runs: a few sessions that close beside a player at play make
// none (a client dropped stalled the others so), and once the workers are idle it runs.
TEST_F(HostileRoundTest, SessionsClosingBesideAPlayerMakeNoTrimUntilTheWorkersAreIdle) {
  startServer();
  ServerStats& stats = server->context().stats;
  HonestPlayer honest(newPlayer(), serverThreads);
  for (int i = 0; i < 3; ++i) newPlayer()->disconnect();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (stats.sessionsClosed.load() < 3 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(stats.sessionsClosed.load(), 3);
  // A trim came within a second of the closes, before.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(stats.memoryTrims.load(), 0);
  // The player stops playing (its connection stays): the workers go idle, and the trim runs.
  honest.stop();
  EXPECT_FALSE(honest.failed());
  // Waited for with a deadline of its own (the closes above may have used most of theirs on a
  // busy machine).
  const auto idleEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (stats.memoryTrims.load() == 0 && std::chrono::steady_clock::now() < idleEnd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(stats.memoryTrims.load(), 1);
}

TEST_F(HostileRoundTest, SlowReaderIsNotDroppedWhileTheWorkerIsBusy) {
  options.stallTimeoutMs = 300;
  startServer();
  // A client with megabytes of answers coming that reads them slowly but all the time.
  auto slow = std::make_unique<ScriptedClient>();
  ASSERT_TRUE(slow->connect(server->port(), 8 * 1024));
  ASSERT_TRUE(slow->login());
  const int kHomes = 1000;
  Frames frames = outOfSyncAndHome(*slow, kHomes);
  append(frames, acknowledgement(*slow));
  ASSERT_TRUE(slow->sendRaw(frames));
  std::atomic<int> slowHomes{0};
  std::atomic<bool> slowDone{false};
  std::atomic<bool> slowClosed{false};
  // The longest the reader went without reading (from one read's end to the next one's start):
  // a busy machine may hold its thread past the stall time-out, and then a drop is right.
  std::atomic<int64_t> longestGapMs{0};
  std::thread slowReader([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto lastRead = std::chrono::steady_clock::now();
    while (!slowDone && std::chrono::steady_clock::now() < end) {
      const int64_t gapMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - lastRead)
                                .count();
      longestGapMs = std::max(longestGapMs.load(), gapMs);
      ReceivedMessage message = slow->receive(20);
      lastRead = std::chrono::steady_clock::now();
      if (message) {
        if (message->getMessageType() == OwnHomeDataMessage::kMessageType) ++slowHomes;
        if (message->getMessageType() == AddableFriendsMessage::kMessageType) slowDone = true;
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
      } else if (slow->isClosed()) {
        slowClosed = true;
        break;
      }
    }
    slowDone = true;
  });
  // Meanwhile another client keeps the worker busy with bursts of work, until the slow reader
  // has all its answers.
  std::unique_ptr<ScriptedClient> busy = newPlayer();
  int bursts = 0;
  while (!slowDone) {
    Frames burst = turnsAndRequests(*busy, scaled(4000));
    append(burst, acknowledgement(*busy));
    Reader answers(*busy, TargetHomeListMessage::kMessageType, 60000);
    const bool sent = busy->sendRaw(burst);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(answers.acknowledged());
    if (!sent) break;  // the slow reader ends by itself
    ++bursts;
  }
  slowReader.join();
  EXPECT_GE(bursts, 2);
  if (slowClosed) {
    // Dropped: right only if the reader itself stopped reading for the stall time-out.
    EXPECT_GE(longestGapMs.load(), options.stallTimeoutMs)
        << "dropped after " << slowHomes << " homes though it never paused as long";
    return;
  }
  EXPECT_EQ(slowHomes.load(), kHomes);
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
  HomeWrites writes(options.database);
  ASSERT_TRUE(writes.ok());
  // Twenty turns in one write, alone or each followed by a message that reads the home as
  // stored (a keep-alive), and the request that acknowledges them.
  for (const bool keepAlives : {false, true}) {
    SCOPED_TRACE(keepAlives ? "each turn followed by a keep-alive" : "turns alone");
    std::unique_ptr<ScriptedClient> player = newPlayer();
    const int64_t roundsBefore = server->context().stats.commits.load();
    Frames frames;
    for (int turn = 0; turn < 20; ++turn) {
      player->advance(60);
      append(frames, player->turnFrame());
      if (keepAlives) append(frames, player->frameOf(new KeepAliveMessage()));
    }
    append(frames, acknowledgement(*player));
    ASSERT_TRUE(player->sendRaw(frames));
    ASSERT_TRUE(player->receiveType(AddableFriendsMessage::kMessageType, 10000));
    std::optional<PlayerRecord> record = stored().loadPlayer(player->accountId());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->turns, 20);
    EXPECT_EQ(record->subTick, player->subTick());
    EXPECT_EQ(record->homeJson, player->homeJson());
    // One write of the home a round at most, whatever came between the turns.
    const int64_t rounds = server->context().stats.commits.load() - roundsBefore;
    EXPECT_GE(writes.of(player->accountId()), 1);
    EXPECT_LE(writes.of(player->accountId()), rounds);
    // A round takes 32 frames at most, and all of them unless its share of time runs out
    // first (after a turn or two under a sanitizer): a write or a few, not one per turn.
    if (!kUnderSanitizer) {
      EXPECT_LE(writes.of(player->accountId()), 4);
    }
  }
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
  // Acknowledged by a request the session takes out of sync.
  append(frames, acknowledgement(*player));
  ASSERT_TRUE(player->sendRaw(frames));
  ASSERT_TRUE(player->receiveType(OutOfSyncMessage::kMessageType, 10000));
  ASSERT_TRUE(player->receiveType(AddableFriendsMessage::kMessageType, 10000));
  // Whichever of the turns are stored, the stored home is the one after the stored count.
  std::optional<PlayerRecord> record = stored().loadPlayer(player->accountId());
  ASSERT_TRUE(record);
  ASSERT_GE(record->turns, 1);
  ASSERT_LE(record->turns, 6);
  EXPECT_EQ(record->homeJson, homes[static_cast<size_t>(record->turns)]);
  // Home again, from the stored home, and on: the next turn counts on from the stored turns,
  // not from those that were never stored.
  ASSERT_TRUE(player->send(new GoHomeMessage()));
  ReceivedMessage home = player->receiveType(OwnHomeDataMessage::kMessageType, 10000);
  ASSERT_TRUE(home);
  ASSERT_TRUE(player->loadFrom(*home));
  player->advance(60);
  ASSERT_TRUE(player->sendTurn());
  ASSERT_TRUE(player->sync());
  std::optional<PlayerRecord> after = stored().loadPlayer(player->accountId());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->turns, record->turns + 1);
  EXPECT_EQ(after->subTick, player->subTick());
  EXPECT_EQ(after->homeJson, player->homeJson());
}

TEST_F(HostileRoundTest, TurnLatencyCountsFromTheArrivalOfItsBytes) {
  startServer();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  ServerStats& stats = server->context().stats;
  {
    // The worker's commit waits on the writers' lock, and the player's next turns wait in the
    // socket meanwhile.
    std::unique_lock<std::mutex> writers(server->context().writeMutex);
    const int64_t begun = stats.commitsBegun.load();
    player->advance(6);
    ASSERT_TRUE(player->sendTurn());
    ASSERT_TRUE(eventually([&] { return stats.commitsBegun.load() > begun; }))
        << "the first turn's commit did not begin";
    for (int turn = 0; turn < 9; ++turn) {
      player->advance(6);
      ASSERT_TRUE(player->sendTurn());
    }
    // The time the nine turns wait in the socket: what their latency must count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Acknowledged once every turn is handled (a later write would be read with them, and a read
  // is stamped with its last piece's arrival).
  ASSERT_TRUE(eventually([&] { return stats.turns.load() == 10; })) << stats.turns.load();
  ASSERT_TRUE(player->sync());
  server->stop();
  std::lock_guard<std::mutex> lock(stats.latencyMutex);
  EXPECT_EQ(stats.latency.count(), 10);
  EXPECT_GE(stats.latency.percentileUs(0.5), 250000);
}

}  // namespace
}  // namespace varko::server::test
