// Durability: the built game-server is killed with SIGKILL in the middle of 1,000 turns from a
// scripted client. After a restart on the same database every acknowledged turn is stored, the
// stored home is the client's home after the last stored turn, and the account plays on from
// it with equal checksums. A server killed in the middle of a battle leaves both sides as they
// were before it (a battle is stored whole when it ends, or not at all), and the defender's
// home is free after the restart; a revenge cut off so keeps its revenge for another try.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

struct TurnState {
  int32_t subTick;
  int32_t checksum;
  std::string json;
};

// Two new accounts on the server (id and pass token each: the defender, then the attacker),
// both past the newbie protection, and the storage of its database.
void makeTwoPlayers(ServerProcess& server, const std::string& database,
                    std::pair<int64_t, std::string>* defender,
                    std::pair<int64_t, std::string>* attacker,
                    std::unique_ptr<SqliteStorage>* storage) {
  for (auto* account : {defender, attacker}) {
    ScriptedClient client;
    ASSERT_TRUE(client.connect(server.port()));
    ASSERT_TRUE(client.login());
    *account = {client.accountId(), client.passToken()};
  }
  *storage = SqliteStorage::open(database);
  ASSERT_NE(*storage, nullptr);
  for (auto* account : {defender, attacker}) {
    ASSERT_NO_FATAL_FAILURE(outgrowNewbieProtection(**storage, account->first));
  }
}

// A matched search from home that offers `target` (the only other home that may be attacked),
// its village loaded.
void searchAndLoad(ScriptedClient& client, int64_t target) {
  ASSERT_TRUE(client.send(new AttackMatchedHomeMessage()));
  ReceivedMessage enemy = client.receiveType(EnemyHomeDataMessage::kMessageType);
  ASSERT_TRUE(enemy);
  ASSERT_EQ(static_cast<EnemyHomeDataMessage&>(*enemy).getHome()->getHomeId()->getLowerInt(),
            target);
  ASSERT_TRUE(client.loadFrom(*enemy));
}

TEST(ServerDurability, KilledServerKeepsEveryAcknowledgedTurn) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  const std::string database = dir.str("game.sqlite");
  auto server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);

  ScriptedClient client;
  ASSERT_TRUE(client.connect(server->port()));
  ASSERT_TRUE(client.login());
  const int64_t id = client.accountId();
  const std::string token = client.passToken();
  // The client's state after each turn (index = turns sent so far).
  std::vector<TurnState> states = {{0, 0, ""}};
  int64_t acknowledged = 0;
  const int kTurns = 1000;
  const int kKillAt = 613;
  for (int turn = 1; turn <= kTurns; ++turn) {
    if (turn % 7 == 0) client.addCommand(new LogicCollectResourcesCommand(kGoldMine));
    client.advance(60);
    if (!client.sendTurn()) break;
    states.push_back({client.subTick(), client.checksum(), client.homeJson()});
    if (turn % 10 == 0) {
      if (!client.sync(5000)) break;
      acknowledged = turn;
    }
    if (turn == kKillAt) server->kill(SIGKILL);
  }
  ASSERT_GE(acknowledged, 600);
  ASSERT_LT(acknowledged, kTurns);
  client.disconnect();

  server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);
  std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(database);
  std::optional<PlayerRecord> player = storage->loadPlayer(id);
  ASSERT_TRUE(player);
  EXPECT_GE(player->turns, acknowledged);
  ASSERT_LT(player->turns, static_cast<int64_t>(states.size()));
  const TurnState& state = states[static_cast<size_t>(player->turns)];
  EXPECT_EQ(player->subTick, state.subTick);
  EXPECT_EQ(player->checksum, state.checksum);
  EXPECT_EQ(player->homeJson, state.json);

  // The account plays on from the stored home: its turns re-run to the same checksums.
  ScriptedClient again;
  ASSERT_TRUE(again.connect(server->port()));
  ASSERT_TRUE(again.login(id, token));
  for (int turn = 0; turn < 10; ++turn) {
    again.advance(60);
    ASSERT_TRUE(again.sendTurn());
  }
  ASSERT_TRUE(again.sync());
  EXPECT_FALSE(again.receive(200)) << "no out-of-sync";
  EXPECT_EQ(storage->loadPlayer(id)->turns, player->turns + 10);
}

TEST(ServerDurability, BattleCutOffByAKilledServerLeavesBothSidesAsBefore) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  const std::string database = dir.str("game.sqlite");
  auto server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);
  std::pair<int64_t, std::string> defender, attacker;
  std::unique_ptr<SqliteStorage> storage;
  ASSERT_NO_FATAL_FAILURE(makeTwoPlayers(*server, database, &defender, &attacker, &storage));
  ASSERT_NO_FATAL_FAILURE(giveArmy(*storage, attacker.first, 10));
  const PlayerRecord defenderBefore = *storage->loadPlayer(defender.first);
  const PlayerRecord attackerBefore = *storage->loadPlayer(attacker.first);

  {
    ScriptedClient client;
    ASSERT_TRUE(client.connect(server->port()));
    ASSERT_TRUE(client.login(attacker.first, attacker.second));
    ASSERT_NO_FATAL_FAILURE(searchAndLoad(client, defender.first));
    for (int32_t second = 0; second < 6; ++second) {
      if (second < 4) {
        client.addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256,
                                                        (10 + second) * 512 + 256));
      }
      client.advance(60);
      ASSERT_TRUE(client.sendTurn());
    }
    ASSERT_TRUE(client.sync());  // every turn re-run: troops are on the field
    server->kill(SIGKILL);
  }

  server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);
  // Nothing of the battle: no log, no report, both homes and avatars as before it.
  EXPECT_TRUE(storage->battlesOf(attacker.first, 10).empty());
  EXPECT_TRUE(storage->streamOf(defender.first, 10).empty());
  for (const PlayerRecord* before : {&defenderBefore, &attackerBefore}) {
    std::optional<PlayerRecord> after = storage->loadPlayer(before->accountId);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->homeJson, before->homeJson);
    EXPECT_EQ(after->avatar, before->avatar) << "account " << before->accountId;
  }
  EXPECT_EQ(storedAvatar(*storage, attacker.first)->getUnitCount(brawler()), 10)
      << "the troops placed in the lost battle are not spent";

  // The defender's home is free: its owner logs in at once and plays on; then it can be
  // attacked again.
  {
    ScriptedClient owner;
    ASSERT_TRUE(owner.connect(server->port()));
    ASSERT_TRUE(owner.login(defender.first, defender.second));
    owner.advance(60);
    ASSERT_TRUE(owner.sendTurn());
    ASSERT_TRUE(owner.sync());
    EXPECT_FALSE(owner.receive(200)) << "no out-of-sync";
  }
  ScriptedClient again;
  ASSERT_TRUE(again.connect(server->port()));
  ASSERT_TRUE(again.login(attacker.first, attacker.second));
  ASSERT_NO_FATAL_FAILURE(searchAndLoad(again, defender.first));
}

// A revenge's report is used with the battle's settlement: a server killed during the revenge
// keeps nothing of it, the flag included, and the player takes the revenge again after the
// restart.
TEST(ServerDurability, RevengeCutOffByAKilledServerIsNotUsedUp) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  const std::string database = dir.str("game.sqlite");
  auto server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);
  std::pair<int64_t, std::string> defender, attacker;
  std::unique_ptr<SqliteStorage> storage;
  ASSERT_NO_FATAL_FAILURE(makeTwoPlayers(*server, database, &defender, &attacker, &storage));
  ASSERT_NO_FATAL_FAILURE(giveArmy(*storage, attacker.first, 5));
  ASSERT_NO_FATAL_FAILURE(giveArmy(*storage, defender.first, 5));
  // Places troops for a few seconds of the battle the client has loaded.
  auto fightBriefly = [](ScriptedClient& client) {
    for (int32_t second = 0; second < 4; ++second) {
      client.addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256,
                                                      (10 + second) * 512 + 256));
      client.advance(60);
      ASSERT_TRUE(client.sendTurn());
    }
    ASSERT_TRUE(client.sync());
  };
  auto revengeOn = [](ScriptedClient& client, int64_t target, int32_t entry) {
    auto* attack = new AttackHomeMessage();
    attack->setHomeId(new LogicLong(0, static_cast<int32_t>(target)));
    attack->setAttackSource(2);
    attack->setStreamEntryId(entry);
    EXPECT_TRUE(client.send(attack));
    ReceivedMessage enemy = client.receiveType(EnemyHomeDataMessage::kMessageType);
    return enemy && client.loadFrom(*enemy);
  };

  // The attack that the revenge answers, settled.
  {
    ScriptedClient client;
    ASSERT_TRUE(client.connect(server->port()));
    ASSERT_TRUE(client.login(attacker.first, attacker.second));
    ASSERT_NO_FATAL_FAILURE(searchAndLoad(client, defender.first));
    ASSERT_NO_FATAL_FAILURE(fightBriefly(client));
    ASSERT_TRUE(client.send(new GoHomeMessage()));
    ASSERT_TRUE(client.receiveType(OwnHomeDataMessage::kMessageType));
    ASSERT_TRUE(client.sync());
  }
  std::vector<StreamEntryRecord> stream = storage->streamOf(defender.first, 10);
  ASSERT_EQ(stream.size(), 1u);
  const int32_t entryId = static_cast<int32_t>(stream[0].id);

  // The revenge, cut off by a killed server.
  {
    ScriptedClient client;
    ASSERT_TRUE(client.connect(server->port()));
    ASSERT_TRUE(client.login(defender.first, defender.second));
    ASSERT_TRUE(revengeOn(client, attacker.first, entryId));
    ASSERT_NO_FATAL_FAILURE(fightBriefly(client));
    server->kill(SIGKILL);
  }
  server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);
  EXPECT_FALSE(storage->streamEntry(defender.first, entryId)->revengeUsed);
  EXPECT_EQ(storage->battlesOf(defender.first, 10).size(), 1u) << "only the first battle";

  // The revenge again: taken, and used once it is settled.
  ScriptedClient client;
  ASSERT_TRUE(client.connect(server->port()));
  ASSERT_TRUE(client.login(defender.first, defender.second));
  ASSERT_TRUE(revengeOn(client, attacker.first, entryId)) << "the revenge is still there";
  ASSERT_NO_FATAL_FAILURE(fightBriefly(client));
  ASSERT_TRUE(client.send(new GoHomeMessage()));
  ASSERT_TRUE(client.receiveType(OwnHomeDataMessage::kMessageType));
  ASSERT_TRUE(client.sync());
  EXPECT_TRUE(storage->streamEntry(defender.first, entryId)->revengeUsed);
}

// A server killed in the middle of the tutorial's raid on a new player's village keeps nothing
// of it, though every turn of it was acknowledged: the village, the avatar and the stream as
// before the raid, and the raid offered again at the next login.
TEST(ServerDurability, RaidCutOffByAKilledServerLeavesTheVillageAsBefore) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  const std::string database = dir.str("game.sqlite");
  auto server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);
  const auto* defend = static_cast<const LogicMissionData*>(
      LogicDataTables::getTable(LogicDataType::kMission)
          ->getDataByName(String("Defend Village"), nullptr));
  ASSERT_NE(defend, nullptr);
  std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(database);
  int64_t id = 0;
  std::string token;
  PlayerRecord before;
  {
    ScriptedClient client;
    ASSERT_TRUE(client.connect(server->port()));
    ASSERT_TRUE(client.login());
    id = client.accountId();
    token = client.passToken();
    client.advance(60);
    ASSERT_TRUE(client.sendTurn());
    ASSERT_TRUE(client.sync());
    before = *storage->loadPlayer(id);
    // "Ready", then the raid until it has done damage (a second a turn), every turn
    // acknowledged.
    client.addCommand(new LogicMissionProgressCommand(defend));
    for (int32_t turn = 0; turn < 60 && client.homeJson().find("\"hp\"") == std::string::npos;
         ++turn) {
      client.advance(60);
      ASSERT_TRUE(client.sendTurn());
    }
    ASSERT_TRUE(client.sync());
    ASSERT_EQ(client.game()->getState(), LogicGameMode::kStateDefend);
    ASSERT_NE(client.homeJson().find("\"hp\""), std::string::npos) << "the raid did damage";
    server->kill(SIGKILL);
  }

  server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);
  std::optional<PlayerRecord> after = storage->loadPlayer(id);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->homeJson, before.homeJson);
  EXPECT_EQ(after->avatar, before.avatar);
  EXPECT_TRUE(storage->battlesOf(id, 10).empty());
  EXPECT_TRUE(storage->streamOf(id, 10).empty());
  ScriptedClient again;
  ASSERT_TRUE(again.connect(server->port()));
  ASSERT_TRUE(again.login(id, token));
  const LogicMission* mission = again.game()->getLevel()->getMissionManager()->getCurrentMission();
  ASSERT_NE(mission, nullptr);
  EXPECT_EQ(mission->getMissionData(), defend);
  EXPECT_EQ(mission->getProgress(), 0) << "the raid offered again";
  again.advance(60);
  ASSERT_TRUE(again.sendTurn());
  ASSERT_TRUE(again.sync());
  EXPECT_FALSE(again.receive(200)) << "no out-of-sync";
}

}  // namespace
}  // namespace varko::server::test
