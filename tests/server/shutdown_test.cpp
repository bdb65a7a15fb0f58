// The server's stop: every player logged in is told (ShutdownStartedMessage), new logins are
// refused with code 10 and new battles of every kind with reason 10, while the battles under way
// go on and are stored when they end. The program's own stop, through its signals: with no
// battle under way it stops at once; with one, the battle has the grace to end, and at the
// grace's end (or at a second SIGTERM or SIGINT) it is settled as it stands, every write
// stored.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "logic/data/logic_npc_data.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "server/session.h"
#include "server/session_battle.h"
#include "tests/server/alliance_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

// Plays turns of a second at home and waits until they are stored.
bool playAtHome(ScriptedClient& client, int32_t seconds) {
  for (int32_t i = 0; i < seconds; ++i) {
    client.advance(60);
    if (!client.sendTurn()) return false;
  }
  return client.sync();
}

// The troops placed in the stored battle log of the defender's last battle.
bool battleHasTroops(SqliteStorage& storage, int64_t defender) {
  const std::vector<BattleRecord> battles = storage.battlesOf(defender, 10);
  return battles.size() == 1 && battles[0].logJson.find("\"units\"") != std::string::npos;
}

class ShutdownTest : public AllianceTest {};

TEST_F(ShutdownTest, PlayersAreToldNewLoginsAndBattlesRefusedAndTheBattleUnderWayEndsStored) {
  startServer();
  std::unique_ptr<ScriptedClient> defender = player(false, 0, -1, true);
  std::unique_ptr<ScriptedClient> open = player(false, 0, -1, true);
  const int64_t defenderId = defender->accountId();
  const int64_t openId = open->accountId();
  const std::string openToken = open->passToken();
  defender.reset();
  open.reset();
  PlayerRegistry& registry = server->context().registry;
  ASSERT_TRUE(
      eventually([&] { return !registry.isOnline(defenderId) && !registry.isOnline(openId); }));
  std::unique_ptr<ScriptedClient> attacker = player(false, 20, -1, true);
  std::unique_ptr<ScriptedClient> homebody = player(false, 20, 100000, true);
  ASSERT_EQ(matchedAttackOn(*attacker, defenderId), 0);
  ASSERT_NO_FATAL_FAILURE(fight(*attacker, 4, 6));

  server->beginShutdown();
  EXPECT_TRUE(attacker->receiveType(ShutdownStartedMessage::kMessageType)) << "in a battle";
  EXPECT_TRUE(homebody->receiveType(ShutdownStartedMessage::kMessageType)) << "at home";
  EXPECT_TRUE(eventually([&] { return server->battlesUnderWay() == 1; }));

  struct Login {
    const char* name;
    int64_t account;
    std::string token;
  };
  for (const Login& login :
       {Login{"a new account", 0, ""}, Login{"a stored one", openId, openToken}}) {
    SCOPED_TRACE(login.name);
    std::unique_ptr<ScriptedClient> late = connect();
    EXPECT_FALSE(late->login(login.account, login.token));
    EXPECT_EQ(late->lastLoginError(), Session::kLoginMaintenance);
  }

  struct Attack {
    const char* name;
    std::function<PelagonMessage*()> make;
  };
  const Attack attacks[] = {
      {"a matched attack", [] { return new AttackMatchedHomeMessage(); }},
      {"a direct attack on an open home", [&] { return directAttackOn(openId); }},
      {"a computer village",
       [] {
         auto* npc = new AttackNpcMessage();
         npc->setNpcData(
             static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
         return npc;
       }},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.name);
    EXPECT_EQ(attackOutcome(*homebody, attack.make()), AttackRefusal::kShutdown);
  }
  // Home goes on: the player's turns are stored.
  ASSERT_TRUE(playAtHome(*homebody, 3));
  EXPECT_EQ(stored().loadPlayer(homebody->accountId())->checksum, homebody->checksum());

  // The battle under way ends as it would have, and is stored; nothing is left to wait for.
  ASSERT_NO_FATAL_FAILURE(fight(*attacker, 0));
  EXPECT_TRUE(battleHasTroops(stored(), defenderId));
  EXPECT_TRUE(eventually([&] { return server->battlesUnderWay() == 0; }));
  EXPECT_TRUE(server->awaitBattles(60000, [](int waitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    return false;
  }));
  ASSERT_TRUE(attacker->send(new GoHomeMessage()));
  EXPECT_TRUE(attacker->receiveType(OwnHomeDataMessage::kMessageType));
}

// The program stopped by its signals. Each case: a player at home (and, in all but the first, an
// attacker whose battle is under way) is told; the program ends by itself, without a SIGKILL,
// within a bound far under the default grace (a battle's longest) unless the case shortens it;
// the battle is stored as it stood (its troops placed and spent) and the player's acknowledged
// turns are stored. With the default grace the server still serves until the second signal: a
// new login gets code 10, a new battle reason 10, and a turn is acknowledged.
TEST(ServerShutdown, TheProgramTellsItsPlayersAndGivesTheBattlesUnderWayTheirGrace) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool battle;
    int secondSignal;  // 0: none
  };
  const Case cases[] = {
      {"no battle under way: at once", {}, false, 0},
      {"the grace ends", {"--shutdown-grace", "1"}, true, 0},
      {"a second SIGTERM", {}, true, SIGTERM},
      {"a second SIGINT", {}, true, SIGINT},
  };
  constexpr int32_t kArmy = 20;
  constexpr int32_t kPlaced = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const std::string database = dir.str("game.sqlite");
    ServerProcess server(database, "", false, c.options);
    ASSERT_GT(server.port(), 0);
    // Three new accounts past newbie protection: the defender (offline), the attacker with an
    // army, and the player at home.
    std::vector<std::pair<int64_t, std::string>> accounts;
    for (int i = 0; i < 3; ++i) {
      ScriptedClient client;
      ASSERT_TRUE(client.connect(server.port()));
      ASSERT_TRUE(client.login());
      accounts.emplace_back(client.accountId(), client.passToken());
    }
    std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(database);
    for (const auto& account : accounts) {
      ASSERT_NO_FATAL_FAILURE(outgrowNewbieProtection(*storage, account.first));
    }
    ASSERT_NO_FATAL_FAILURE(giveArmy(*storage, accounts[1].first, kArmy));
    const int64_t defenderId = accounts[0].first;
    ScriptedClient attacker;
    ScriptedClient homebody;
    ASSERT_TRUE(homebody.connect(server.port()));
    ASSERT_TRUE(homebody.login(accounts[2].first, accounts[2].second));
    ASSERT_TRUE(playAtHome(homebody, 2));
    if (c.battle) {
      ASSERT_TRUE(attacker.connect(server.port()));
      ASSERT_TRUE(attacker.login(accounts[1].first, accounts[1].second));
      ASSERT_EQ(matchedAttackOn(attacker, defenderId), 0);
      ASSERT_NO_FATAL_FAILURE(fight(attacker, kPlaced, 6));
    }

    server.signal(SIGTERM);
    EXPECT_TRUE(homebody.receiveType(ShutdownStartedMessage::kMessageType)) << "at home";
    if (c.battle) {
      EXPECT_TRUE(attacker.receiveType(ShutdownStartedMessage::kMessageType)) << "in a battle";
    }
    if (c.secondSignal != 0) {
      ScriptedClient late;
      ASSERT_TRUE(late.connect(server.port()));
      EXPECT_FALSE(late.login());
      EXPECT_EQ(late.lastLoginError(), Session::kLoginMaintenance);
      auto* npc = new AttackNpcMessage();
      npc->setNpcData(static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
      EXPECT_EQ(attackOutcome(homebody, npc), AttackRefusal::kShutdown);
      EXPECT_TRUE(playAtHome(homebody, 2)) << "the server serves during the grace";
      server.signal(c.secondSignal);
    }
    const bool ended = server.ended(60);
    EXPECT_TRUE(ended) << "still running";
    if (!ended) server.kill(SIGKILL);
    EXPECT_TRUE(homebody.waitForClose());

    EXPECT_EQ(storage->loadPlayer(accounts[2].first)->checksum, homebody.checksum())
        << "the acknowledged turns are stored";
    if (c.battle) {
      EXPECT_TRUE(battleHasTroops(*storage, defenderId)) << "settled as it stood";
      EXPECT_EQ(storedAvatar(*storage, accounts[1].first)->getUnitCount(brawler()),
                kArmy - kPlaced);
    }
  }
}

}  // namespace
}  // namespace varko::server::test
