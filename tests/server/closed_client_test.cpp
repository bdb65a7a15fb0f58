// A client that gives up waiting for an answer closes its connection: the server then carries
// out no request of it whose answer would move the player (a visit, a matched attack, the next
// opponent, a computer village), while the turns it sent before are handled and stored as ever.
// Played here with the turns, the request and the close in one write, and on the game-server
// program stopped (SIGSTOP) while the client's frames and close and the same player's new login
// wait in its sockets, in either order: the new session gets the home with every turn of the old
// connection, nothing charged and no defender locked.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logic/command/logic_unit_commands.h"
#include "logic/data/logic_npc_data.h"
#include "logic/message/home_messages.h"
#include "server/server_log.h"
#include "tests/server/alliance_fixture.h"
#include "tests/support/project_paths.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

constexpr const char* kDroppedLine = "after its client closed the connection; not carried out";

int32_t goldHeld(const LogicAvatar& avatar) {
  return avatar.getResourceCount(LogicDataTables::getGoldData());
}

// The player's avatar in the client's own game: the home's owner at home, the attacker in a
// battle.
const LogicAvatar& playedAvatar(ScriptedClient& client) {
  LogicLevel* level = client.game()->getLevel();
  return client.game()->getState() == LogicGameMode::kStateAttack ? *level->getVisitorAvatar()
                                                                  : *level->getHomeOwnerAvatar();
}

// `count` turns of `ticks` each, the first three training a brawler at home, as frames not
// sent.
std::vector<uint8_t> turnsOf(ScriptedClient& client, int count, int32_t ticks) {
  std::vector<uint8_t> frames;
  for (int i = 0; i < count; ++i) {
    if (i < 3 && client.game()->getState() != LogicGameMode::kStateAttack) {
      client.addCommand(new LogicTrainUnitCommand(kBarracks, brawler(), 1));
    }
    client.advance(ticks);
    const std::vector<uint8_t> turn = client.turnFrame();
    frames.insert(frames.end(), turn.begin(), turn.end());
  }
  return frames;
}

std::string wholeFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The bytes the server has not read yet of what the client at `clientPort` sent to the server
// at `serverPort` on 127.0.0.1 (the kernel's receive queue of the server's socket, from
// /proc/net/tcp); -1 when there is no such connection.
long unreadByServer(int serverPort, int clientPort) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the header
  char local[64];
  char remote[64];
  const std::string wantedLocal = "0100007F:" + [&] {
    char port[8];
    std::snprintf(port, sizeof port, "%04X", serverPort);
    return std::string(port);
  }();
  while (std::getline(table, line)) {
    unsigned state = 0;
    unsigned long sendQueue = 0;
    unsigned long receiveQueue = 0;
    if (std::sscanf(line.c_str(), " %*d: %63s %63s %x %lx:%lx", local, remote, &state, &sendQueue,
                    &receiveQueue) != 5) {
      continue;
    }
    unsigned port = 0;
    const char* colon = std::strchr(remote, ':');
    if (wantedLocal != local || colon == nullptr ||
        std::sscanf(colon + 1, "%x", &port) != 1 || static_cast<int>(port) != clientPort) {
      continue;
    }
    return static_cast<long>(receiveQueue);
  }
  return -1;
}

// A matched search from home, its battle loaded into the client.
bool scoutAMatch(ScriptedClient& client) {
  if (!client.send(new AttackMatchedHomeMessage())) return false;
  ReceivedMessage enemy = client.receiveType(EnemyHomeDataMessage::kMessageType);
  return enemy && client.loadFrom(*enemy);
}

PelagonMessage* visitRequest(int64_t home) {
  auto* visit = new VisitHomeMessage();
  visit->setHomeId(new LogicLong(0, static_cast<int32_t>(home)));
  return visit;
}

PelagonMessage* npcAttackRequest() {
  auto* attack = new AttackNpcMessage();
  attack->setNpcData(static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
  return attack;
}

class ClosedClientTest : public AllianceTest {
 protected:
  void TearDown() override {
    AllianceTest::TearDown();
    closeServerLogFile();
  }
};

TEST_F(ClosedClientTest, ARequestThatMovesTheClientIsNotCarriedOutOnceItsClientHasClosed) {
  const std::string logPath = dir.str("server.log");
  ASSERT_TRUE(openServerLogFile(logPath, 0));
  startServer();
  const int32_t cost = LogicDataTables::getGlobals()->getAttackCost(
      LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1);
  struct Case {
    const char* name;
    bool scouting;  // the request comes from a matched battle being scouted
    std::function<PelagonMessage*(int64_t defender)> request;
  };
  const Case cases[] = {
      {"a visit", false, [](int64_t defender) { return visitRequest(defender); }},
      {"a matched attack", false, [](int64_t) { return new AttackMatchedHomeMessage(); }},
      {"a computer village", false, [](int64_t) { return npcAttackRequest(); }},
      {"the next opponent", true, [](int64_t) { return new AttackMatchedHomeMessage(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A defender to offer, past newbie protection and offline; the player with gold for
    // searches.
    const int64_t defender = player(false, 0, -1, true)->accountId();
    std::unique_ptr<ScriptedClient> client = player(false, 0, 10 * cost, true);
    const int64_t id = client->accountId();
    if (c.scouting) {
      ASSERT_TRUE(scoutAMatch(*client));
    }
    ASSERT_TRUE(client->sync());
    const int64_t searches = server->context().stats.matchSearches.load();
    const size_t linesBefore = occurrences(wholeFile(logPath), kDroppedLine);

    std::vector<uint8_t> frames = turnsOf(*client, 5, 1);
    const std::vector<uint8_t> request = client->frameOf(c.request(defender));
    frames.insert(frames.end(), request.begin(), request.end());
    ASSERT_TRUE(client->sendAndClose(frames));
    ASSERT_TRUE(eventually([&] { return !server->context().registry.isOnline(id); }))
        << "the session never ended";

    const std::optional<PlayerRecord> record = stored().loadPlayer(id);
    ASSERT_TRUE(record);
    if (!c.scouting) {
      // Every turn stored, the home as the client's game left it.
      EXPECT_EQ(record->subTick, client->subTick());
      EXPECT_EQ(record->checksum, client->checksum());
    }
    // Nothing more charged than the client's own game holds: no search (the next opponent
    // from the scouted battle keeps only the first search's cost), no computer battle.
    EXPECT_EQ(goldHeld(*avatarOf(id).avatar), goldHeld(playedAvatar(*client)));
    EXPECT_EQ(server->context().stats.matchSearches.load(), searches);
    EXPECT_TRUE(stored().battlesOf(id, 10).empty());
    EXPECT_FALSE(server->context().registry.isLocked(defender));
    EXPECT_EQ(occurrences(wholeFile(logPath), kDroppedLine), linesBefore + 1);
  }
}

// The same player logs in again while the session of the connection it gave up still has that
// connection's turns to handle: the worker finds the new login first, then the old frames (more
// than a round's share) and their close, and its periodic work (which hands an account over to
// a waiting login) is due in that pass. The old session is not displaced before its turns are
// handled; the new one gets the home with all of them.
TEST_F(ClosedClientTest, ALoginWaitingForAClosedClientsSessionGetsEveryTurnItDelivered) {
  options.workers = 1;  // both connections on the worker the hook holds
  startServer();
  std::unique_ptr<ScriptedClient> old = player(false, 0);
  const int64_t id = old->accountId();
  const int64_t turnsBefore = stored().loadPlayer(id)->turns;
  constexpr int kTurns = 40;
  std::vector<uint8_t> frames = turnsOf(*old, kTurns, 60);
  const std::vector<uint8_t> visit = old->frameOf(visitRequest(id));
  frames.insert(frames.end(), visit.begin(), visit.end());

  // The new connection is the worker's (it has read the login's first bytes).
  ScriptedClient again;
  ASSERT_TRUE(again.connect(server->port()));
  const std::vector<uint8_t> login = again.loginFrame(id, old->passToken());
  ASSERT_TRUE(again.sendRaw({login.begin(), login.begin() + 3}));
  ASSERT_TRUE(eventually([&] { return unreadByServer(server->port(), again.localPort()) == 0; }));
  // The worker's next round waits for input on both connections; the login comes first, and
  // the round is held longer than the period of the worker's timers, so that they run in the
  // same pass.
  server->context().testHooks.roundWaitsForInputs.store(2);
  ASSERT_TRUE(again.sendRaw({login.begin() + 3, login.end()}));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(old->sendAndClose(frames));
  ASSERT_TRUE(again.awaitLogin()) << "error " << again.lastLoginError();

  const std::optional<PlayerRecord> record = stored().loadPlayer(id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->turns, turnsBefore + kTurns);
  EXPECT_EQ(record->subTick, old->subTick());
  EXPECT_EQ(record->checksum, old->checksum());
  EXPECT_TRUE(playTurn(again)) << "the new session's home is not the old client's last";
}

// A client that closed still has its turns stored when answers of its own frames (or mail) are
// due to it meanwhile: the server's first answer to the closed client is met with a reset, and
// the answers after it find the connection broken; what the client sent is handled all the same.
TEST_F(ClosedClientTest, AClosedClientsTurnsAreStoredThoughItsAnswersCannotGoOut) {
  options.workers = 1;
  startServer();
  std::unique_ptr<ScriptedClient> client = player(false, 0);
  const int64_t id = client->accountId();
  const int64_t turnsBefore = stored().loadPlayer(id)->turns;
  // Rounds of a share each, every one with a request the server answers.
  constexpr int kTurns = 120;
  std::vector<uint8_t> frames;
  for (int i = 0; i < kTurns; ++i) {
    const std::vector<uint8_t> turn = turnsOf(*client, 1, 60);
    frames.insert(frames.end(), turn.begin(), turn.end());
    if (i % 10 == 0) {
      const std::vector<uint8_t> query = client->frameOf(new AskForAddableFriendsMessage());
      frames.insert(frames.end(), query.begin(), query.end());
    }
  }
  ASSERT_TRUE(client->sendAndClose(frames));
  ASSERT_TRUE(eventually([&] { return !server->context().registry.isOnline(id); }));
  const std::optional<PlayerRecord> record = stored().loadPlayer(id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->turns, turnsBefore + kTurns);
  EXPECT_EQ(record->subTick, client->subTick());
  EXPECT_EQ(record->checksum, client->checksum());
}

// The game-server program, stopped, finds on resuming: the old connection's turns, its request
// and its close; and the same player's new login. Turns are more than several rounds' shares,
// so the new login comes while the old session still has frames to handle.
TEST(ClosedClientProgram, APausedServerResumesWithTheOldFramesAndTheNewLoginInEitherOrder) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  const std::string database = dir.str("game.sqlite");
  const std::string logPath = dir.str("server.log");
  ServerProcess server(database, "", false, {"--log-file", logPath});
  ASSERT_GT(server.port(), 0);
  // A failure while the server is stopped still lets it end (a stopped process keeps SIGTERM
  // pending).
  struct ResumeAtEnd {
    ServerProcess& server;
    ~ResumeAtEnd() { server.signal(SIGCONT); }
  } resume{server};
  std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(database);
  ASSERT_TRUE(storage);
  const int32_t cost = LogicDataTables::getGlobals()->getAttackCost(
      LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1);

  // A new player, taken past newbie protection with gold for searches while away, back home.
  const auto grownPlayer = [&](std::unique_ptr<ScriptedClient>& client) {
    client = std::make_unique<ScriptedClient>();
    ASSERT_TRUE(client->connect(server.port()));
    ASSERT_TRUE(client->login());
    const int64_t id = client->accountId();
    const std::string token = client->passToken();
    client = std::make_unique<ScriptedClient>();
    ASSERT_TRUE(eventually([&] { return storage->loadPlayer(id).has_value(); }));
    // The first session's end releases the account once its last round is stored.
    outgrowNewbieProtection(*storage, id);
    std::optional<PlayerRecord> record = storage->loadPlayer(id);
    std::unique_ptr<LogicClientAvatar> avatar = storedAvatar(*storage, id);
    avatar->setResourceCount(LogicDataTables::getGoldData(), 10 * cost);
    record->avatar = encodeAvatar(avatar.get());
    StorageBatch batch;
    batch.players.push_back(*record);
    ASSERT_TRUE(storage->apply(batch));
    ASSERT_TRUE(client->connect(server.port()));
    ASSERT_TRUE(client->login(id, token)) << "error " << client->lastLoginError();
    client->advance(60);
    ASSERT_TRUE(client->sendTurn());
    ASSERT_TRUE(client->sync());
  };

  struct Case {
    const char* name;
    bool loginFirst;
    std::function<PelagonMessage*(int64_t defender)> request;
  };
  const Case cases[] = {
      {"visit, frames first", false, [](int64_t defender) { return visitRequest(defender); }},
      {"visit, login first", true, [](int64_t defender) { return visitRequest(defender); }},
      {"matched attack, frames first", false,
       [](int64_t) { return new AttackMatchedHomeMessage(); }},
      {"matched attack, login first", true,
       [](int64_t) { return new AttackMatchedHomeMessage(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> defenderClient;
    ASSERT_NO_FATAL_FAILURE(grownPlayer(defenderClient));
    const int64_t defender = defenderClient->accountId();
    defenderClient.reset();
    std::unique_ptr<ScriptedClient> old;
    ASSERT_NO_FATAL_FAILURE(grownPlayer(old));
    const int64_t id = old->accountId();
    const std::string token = old->passToken();
    const size_t battlesBefore = storage->battlesOf(id, 10).size();
    const int64_t turnsBefore = storage->loadPlayer(id)->turns;
    constexpr int kTurns = 40;
    std::vector<uint8_t> frames = turnsOf(*old, kTurns, 60);
    const std::vector<uint8_t> request = old->frameOf(c.request(defender));
    frames.insert(frames.end(), request.begin(), request.end());

    ScriptedClient again;
    const std::vector<uint8_t> login = again.loginFrame(id, token);
    if (c.loginFirst) {
      // The new connection is in the server's hands before the stop (it has read the login's
      // first bytes), so that its login is the first input the server finds on resuming.
      ASSERT_TRUE(again.connect(server.port()));
      ASSERT_TRUE(again.sendRaw({login.begin(), login.begin() + 3}));
      ASSERT_TRUE(eventually(
          [&] { return unreadByServer(server.port(), again.localPort()) == 0; }));
      ASSERT_TRUE(server.pause());
      ASSERT_TRUE(again.sendRaw({login.begin() + 3, login.end()}));
      ASSERT_TRUE(old->sendAndClose(frames));
    } else {
      ASSERT_TRUE(server.pause());
      ASSERT_TRUE(old->sendAndClose(frames));
      ASSERT_TRUE(again.connect(server.port()));
      ASSERT_TRUE(again.sendRaw(login));
    }
    // Stopped a while, as a server that stops answering is (for seconds there; here long
    // enough that its periodic work, which hands an account to a waiting login, runs in the
    // first pass after it resumes).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.signal(SIGCONT);
    ASSERT_TRUE(again.awaitLogin()) << "error " << again.lastLoginError() << "; the server's log:\n"
                                    << wholeFile(logPath);

    // The new session's home is the stored one with every turn of the old connection: the
    // record holds the old client's last turn, and the new client's turns on the home it got
    // are taken.
    const std::optional<PlayerRecord> record = storage->loadPlayer(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->subTick, old->subTick());
    EXPECT_EQ(record->checksum, old->checksum());
    EXPECT_EQ(record->turns, turnsBefore + kTurns);
    std::unique_ptr<LogicClientAvatar> avatar = storedAvatar(*storage, id);
    EXPECT_EQ(goldHeld(*avatar), goldHeld(playedAvatar(*old))) << "a search charged";
    EXPECT_EQ(goldHeld(*again.game()->getLevel()->getHomeOwnerAvatar()), goldHeld(playedAvatar(*old)));
    EXPECT_EQ(storage->battlesOf(id, 10).size(), battlesBefore);
    again.advance(60);
    ASSERT_TRUE(again.sendTurn());
    ASSERT_TRUE(again.send(new AskForAddableFriendsMessage()));
    ReceivedMessage answer;
    while ((answer = again.receive(10000)) &&
           answer->getMessageType() != AddableFriendsMessage::kMessageType) {
      EXPECT_NE(answer->getMessageType(), OutOfSyncMessage::kMessageType);
    }
    EXPECT_TRUE(answer) << "the new session's turn was not answered";
  }
  server.kill(SIGTERM);
  const std::string log = wholeFile(logPath);
  EXPECT_EQ(occurrences(log, kDroppedLine), std::size(cases)) << log;
  EXPECT_EQ(log.find("out of sync"), std::string::npos) << log;
}

}  // namespace
}  // namespace varko::server::test
