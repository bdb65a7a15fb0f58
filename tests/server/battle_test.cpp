// Battles: a player attacks another player's stored home (troops placed through commands) and
// a computer village; the server re-runs every turn of the battle with equal checksums, stores
// the result for both sides, and the defender finds the battle in its reports and its stream.
#include <gtest/gtest.h>

#include "common/ostrel/byte_stream.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_npc_data.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/login_messages.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/home_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

TEST_F(ServerTest, MatchedAttackIsReRunAndStoredForBothSides) {
  startServer();
  int64_t defenderId = 0;
  std::string defenderToken;
  {
    std::unique_ptr<ScriptedClient> defender = newPlayer();
    defenderId = defender->accountId();
    defenderToken = defender->passToken();
  }
  int64_t attackerId = 0;
  std::string attackerToken;
  {
    std::unique_ptr<ScriptedClient> first = newPlayer();
    attackerId = first->accountId();
    attackerToken = first->passToken();
  }
  outgrowNewbieProtection(stored(), defenderId);
  outgrowNewbieProtection(stored(), attackerId);
  giveArmy(stored(), attackerId, 20);
  const Bytes defenderBefore = stored().loadPlayer(defenderId)->avatar;

  std::unique_ptr<ScriptedClient> attacker = connect();
  ASSERT_TRUE(attacker->login(attackerId, attackerToken));
  attacker->advance(60);
  ASSERT_TRUE(attacker->sendTurn());
  ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
  ReceivedMessage enemy = attacker->receiveType(EnemyHomeDataMessage::kMessageType);
  ASSERT_TRUE(enemy);
  EXPECT_EQ(static_cast<EnemyHomeDataMessage&>(*enemy).getAttackSource(), 3);
  ASSERT_TRUE(attacker->loadFrom(*enemy));
  // While the attack runs, the defender's home is locked: its owner waits.
  {
    std::unique_ptr<ScriptedClient> early = connect();
    auto* login = new LoginMessage();
    login->setAccountId(new LogicLong(0, static_cast<int32_t>(defenderId)));
    login->setPassToken(new String(defenderToken.c_str()));
    login->setClientMajorVersion(1);
    ASSERT_TRUE(early->send(login));
    EXPECT_TRUE(early->receiveType(WaitingToGoHomeMessage::kMessageType));
  }
  ASSERT_NO_FATAL_FAILURE(fight(*attacker, 20));
  const int32_t stars = attacker->game()->getLevel()->getBattleLog()->getStars();
  ASSERT_TRUE(attacker->send(new GoHomeMessage()));
  ASSERT_TRUE(attacker->receiveType(OwnHomeDataMessage::kMessageType));
  ASSERT_TRUE(attacker->sync());

  std::vector<BattleRecord> battles = stored().battlesOf(defenderId, 10);
  ASSERT_EQ(battles.size(), 1u);
  EXPECT_EQ(battles[0].attackerId, attackerId);
  EXPECT_EQ(battles[0].stars, stars);
  EXPECT_GT(battles[0].destruction, 0) << battles[0].logJson;
  EXPECT_NE(battles[0].logJson.find("\"units\""), std::string::npos);
  EXPECT_NE(stored().loadPlayer(defenderId)->avatar, defenderBefore) << "the defender's side";

  // The defender logs in: an attack report with the home's first turn, then the battle in
  // its stream.
  std::unique_ptr<ScriptedClient> defender = connect();
  ASSERT_TRUE(defender->login(defenderId, defenderToken));
  defender->advance(60);
  ASSERT_TRUE(defender->sendTurn());
  ReceivedMessage reports = defender->receiveType(AttackReportListMessage::kMessageType);
  ASSERT_TRUE(reports);
  ASSERT_EQ(static_cast<AttackReportListMessage&>(*reports).getReports()->size(), 1);
  ASSERT_TRUE(defender->send(new AskForAvatarStreamMessage()));
  ReceivedMessage stream = defender->receiveType(AvatarStreamMessage::kMessageType);
  ASSERT_TRUE(stream);
  const auto* entries = static_cast<AvatarStreamMessage&>(*stream).getStreamEntries();
  ASSERT_EQ(entries->size(), 1);
  const auto* entry = static_cast<const BattleReportStreamEntry*>(entries->get(0));
  EXPECT_EQ(entry->getSenderAvatarId()->getLowerInt(), attackerId);
  EXPECT_EQ(std::string(entry->getBattleLog()->c_str()), battles[0].logJson);
}

TEST_F(ServerTest, ComputerVillageAttackIsReRunAndStored) {
  startServer();
  int64_t id = 0;
  std::string token;
  {
    std::unique_ptr<ScriptedClient> first = newPlayer();
    id = first->accountId();
    token = first->passToken();
  }
  giveArmy(stored(), id, 15);
  std::unique_ptr<ScriptedClient> attacker = connect();
  ASSERT_TRUE(attacker->login(id, token));
  auto* attack = new AttackNpcMessage();
  attack->setNpcData(static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
  ASSERT_TRUE(attacker->send(attack));
  ReceivedMessage npc = attacker->receiveType(NpcDataMessage::kMessageType);
  ASSERT_TRUE(npc);
  ASSERT_TRUE(attacker->loadFrom(*npc));
  ASSERT_NO_FATAL_FAILURE(fight(*attacker, 15));
  ASSERT_TRUE(attacker->send(new GoHomeMessage()));
  ASSERT_TRUE(attacker->receiveType(OwnHomeDataMessage::kMessageType));
  ASSERT_TRUE(attacker->sync());
  std::vector<BattleRecord> battles = stored().battlesOf(id, 10);
  ASSERT_EQ(battles.size(), 1u);
  EXPECT_EQ(battles[0].npcId, kMossyFord);
  EXPECT_EQ(battles[0].defenderId, 0);
}

// A battle on a village that no player owns (a computer village, or the generated village a
// search offers when no stored home is open), cut off by a lost connection, is settled as it
// stands, as one on a player's village is: the troops placed are spent and the battle is stored
// (a player who quits a losing battle keeps neither the army nor the search's cost).
TEST_F(ServerTest, ABattleOnAVillageWithoutAnOwnerCutOffByALostConnectionIsSettled) {
  struct Case {
    const char* name;
    bool computerVillage;  // else the generated village
  };
  const Case cases[] = {{"a computer village", true}, {"the generated village", false}};
  constexpr int32_t kArmy = 10;
  constexpr int32_t kPlaced = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A server of its own: the attacker's is the only stored home.
    restartOnAFreshDatabase();
    // A variable of its own, not a structured binding: the lambdas below capture it, which
    // clang 14 (the sanitizer trees' compiler) refuses for a binding.
    const auto [account, token] = newAccount();
    const int64_t id = account;
    outgrowNewbieProtection(stored(), id);
    giveArmy(stored(), id, kArmy);
    std::unique_ptr<ScriptedClient> attacker = connect();
    ASSERT_TRUE(attacker->login(id, token));
    if (c.computerVillage) {
      auto* attack = new AttackNpcMessage();
      attack->setNpcData(
          static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
      ASSERT_TRUE(attacker->send(attack));
      ReceivedMessage npc = attacker->receiveType(NpcDataMessage::kMessageType);
      ASSERT_TRUE(npc);
      ASSERT_TRUE(attacker->loadFrom(*npc));
    } else {
      ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
      ReceivedMessage enemy = attacker->receiveType(EnemyHomeDataMessage::kMessageType);
      ASSERT_TRUE(enemy);
      const LogicLong* home = static_cast<EnemyHomeDataMessage&>(*enemy).getHome()->getHomeId();
      ASSERT_EQ(home != nullptr ? home->getLowerInt() : 0, 0) << "a stored home offered";
      ASSERT_TRUE(attacker->loadFrom(*enemy));
    }
    for (int32_t second = 0; second < kPlaced; ++second) {
      attacker->addCommand(
          new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, (10 + second) * 512 + 256));
      attacker->advance(60);
      ASSERT_TRUE(attacker->sendTurn());
    }
    ASSERT_TRUE(attacker->sync());  // every turn re-run: the troops are on the field
    const int32_t goldAtTheCut = attacker->game()->getLevel()->getVisitorAvatar()->getResourceCount(
        LogicDataTables::getGoldData());
    attacker->disconnect();

    ASSERT_TRUE(eventually([&] { return !stored().battlesOf(id, 10).empty(); }))
        << "the battle was never settled";
    const std::vector<BattleRecord> battles = stored().battlesOf(id, 10);
    ASSERT_EQ(battles.size(), 1u);
    EXPECT_EQ(battles[0].npcId, c.computerVillage ? kMossyFord : 0);
    EXPECT_EQ(battles[0].defenderId, 0);
    EXPECT_EQ(storedAvatar(stored(), id)->getUnitCount(brawler()), kArmy - kPlaced);
    const int32_t goldAfter =
        storedAvatar(stored(), id)->getResourceCount(LogicDataTables::getGoldData());
    EXPECT_EQ(goldAfter, goldAtTheCut) << "the loot, or the search's cost, given back";
    // The player's next login brings the army as the battle left it.
    std::unique_ptr<ScriptedClient> again = connect();
    ASSERT_TRUE(again->login(id, token));
    EXPECT_EQ(again->game()->getLevel()->getHomeOwnerAvatar()->getUnitCount(brawler()),
              kArmy - kPlaced);
  }
}

// Gold and elixir held by one side of a battle: its avatar's counts, and for a village also what
// its gold mine and elixir pump hold.
struct Holdings {
  int32_t gold = 0;
  int32_t elixir = 0;
};

Holdings avatarHoldings(const LogicAvatar& avatar) {
  return {avatar.getResourceCount(LogicDataTables::getGoldData()),
          avatar.getResourceCount(LogicDataTables::getElixirData())};
}

int32_t collectorHolds(const LogicLevel& level, int32_t id) {
  auto* building = static_cast<LogicBuilding*>(level.getGameObjectManager()->getGameObjectByID(id));
  return building && building->getResourceProductionComponent()
             ? building->getResourceProductionComponent()->getResourceCount()
             : -1;
}

Holdings collectorHoldings(const LogicLevel& level) {
  return {collectorHolds(level, kGoldMine), collectorHolds(level, kElixirPump)};
}

// What the collectors of a stored village hold that many seconds after its save.
Holdings storedCollectors(const std::string& json, int32_t secondsAfterSave) {
  auto* home = new LogicClientHome();
  home->setHomeJSON(new String(json.c_str(), static_cast<int32_t>(json.size())));
  LogicGameMode game;
  EXPECT_TRUE(game.loadHomeState(home, LogicClientAvatar::getDefaultAvatar(), secondsAfterSave));
  return collectorHoldings(*game.getLevel());
}

// A battle moves resources and makes none: what the attacker gains, the defender loses from its
// storages and its collectors; the defender's village is stored as the battle left it (its
// collectors looted), saved as of the battle's end.
TEST_F(ServerTest, ABattleMovesResourcesBetweenTheSidesAndMakesNone) {
  startServer();
  int64_t defenderId = 0;
  {
    // Half an hour of play fills the defender's gold mine and elixir pump part of the way.
    std::unique_ptr<ScriptedClient> defender = newPlayer();
    defenderId = defender->accountId();
    defender->advance(30 * 60 * 60);
    ASSERT_TRUE(defender->sendTurn());
    ASSERT_TRUE(defender->sync());
  }
  std::unique_ptr<ScriptedClient> attacker = newPlayer();
  const int64_t attackerId = attacker->accountId();
  const std::string token = attacker->passToken();
  attacker.reset();
  outgrowNewbieProtection(stored(), defenderId);
  outgrowNewbieProtection(stored(), attackerId);
  giveArmy(stored(), attackerId, 40);
  attacker = connect();
  ASSERT_TRUE(attacker->login(attackerId, token));
  // A turn at home: the attacker's storages give its avatar room for the loot.
  attacker->advance(60);
  ASSERT_TRUE(attacker->sendTurn());
  ASSERT_TRUE(attacker->sync());
  const PlayerRecord defenderBefore = *stored().loadPlayer(defenderId);
  const Holdings attackerBefore = avatarHoldings(*storedAvatar(stored(), attackerId));
  const Holdings defenderAvatarBefore = avatarHoldings(*storedAvatar(stored(), defenderId));
  // The defender's is the only other home: the search offers it, and its load takes the
  // search's cost, which leaves the game.
  ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
  ReceivedMessage enemy = attacker->receiveType(EnemyHomeDataMessage::kMessageType);
  ASSERT_TRUE(enemy);
  ASSERT_EQ(static_cast<EnemyHomeDataMessage&>(*enemy).getHome()->getHomeId()->getLowerInt(),
            defenderId);
  const int32_t searchCost = LogicDataTables::getGlobals()->getAttackCost(
      storedAvatar(stored(), attackerId)->getTownHallLevel());
  ASSERT_TRUE(attacker->loadFrom(*enemy));
  ASSERT_NO_FATAL_FAILURE(fight(*attacker, 40));
  const LogicLevel& battle = *attacker->game()->getLevel();
  const Holdings attackerEnd = avatarHoldings(*battle.getVisitorAvatar());
  const Holdings defenderEnd = avatarHoldings(*battle.getHomeOwnerAvatar());
  const Holdings collectorsEnd = collectorHoldings(battle);
  ASSERT_TRUE(attacker->send(new GoHomeMessage()));
  ASSERT_TRUE(attacker->receiveType(OwnHomeDataMessage::kMessageType));
  ASSERT_TRUE(attacker->sync());

  // Stored as the battle ended: both avatars and the defender's collectors.
  const PlayerRecord defenderAfter = *stored().loadPlayer(defenderId);
  const Holdings attackerAfter = avatarHoldings(*storedAvatar(stored(), attackerId));
  const Holdings defenderAvatarAfter = avatarHoldings(*storedAvatar(stored(), defenderId));
  const Holdings collectorsAfter = storedCollectors(defenderAfter.homeJson, 0);
  EXPECT_EQ(attackerAfter.gold, attackerEnd.gold);
  EXPECT_EQ(attackerAfter.elixir, attackerEnd.elixir);
  EXPECT_EQ(defenderAvatarAfter.gold, defenderEnd.gold);
  EXPECT_EQ(defenderAvatarAfter.elixir, defenderEnd.elixir);
  EXPECT_EQ(collectorsAfter.gold, collectorsEnd.gold) << "the gold mine as the battle left it";
  EXPECT_EQ(collectorsAfter.elixir, collectorsEnd.elixir) << "the elixir pump likewise";

  // Before and after add up at the same moment (the collectors of the village without the
  // battle, carried to the battle's end). The game itself rounds: every hit on a collector
  // restarts its timer at a whole second for the units left, which may shift what it makes
  // afterwards by a unit, so a few units either way are the simulation's own; a village stored
  // as it was before the battle gives the attacker the collectors' loot a second time (tens).
  const Holdings collectorsBefore = storedCollectors(
      defenderBefore.homeJson, static_cast<int32_t>(defenderAfter.savedAt - defenderBefore.savedAt));
  const int32_t gained = attackerAfter.gold - (attackerBefore.gold - searchCost);
  ASSERT_GT(gained, 0) << "the attacker took gold";
  ASSERT_GT(collectorsBefore.gold - collectorsAfter.gold, 10) << "some of it from the mine";
  ASSERT_GT(collectorsBefore.elixir - collectorsAfter.elixir, 10) << "and elixir from the pump";
  const int32_t goldBefore =
      attackerBefore.gold - searchCost + defenderAvatarBefore.gold + collectorsBefore.gold;
  const int32_t goldAfter = attackerAfter.gold + defenderAvatarAfter.gold + collectorsAfter.gold;
  const int32_t elixirBefore =
      attackerBefore.elixir + defenderAvatarBefore.elixir + collectorsBefore.elixir;
  const int32_t elixirAfter =
      attackerAfter.elixir + defenderAvatarAfter.elixir + collectorsAfter.elixir;
  EXPECT_NEAR(goldAfter, goldBefore, 3);
  EXPECT_NEAR(elixirAfter, elixirBefore, 3);
}

// Every computer village of the data set has a level file that loads for an attack, and the
// starting village loads as a home.
TEST(ServerContent, ProjectLevelsLoad) {
  const GameContent& content = projectContent();
  const LogicDataTable* npcs = LogicDataTables::getTable(16);
  ASSERT_NE(npcs, nullptr);
  for (int32_t i = 0; i < npcs->getItemCount(); ++i) {
    const auto* npc = static_cast<const LogicNpcData*>(npcs->getItemAt(i));
    SCOPED_TRACE(npc->getName().c_str());
    const std::string json = content.npcLevelJson(npc->getLevelFile().c_str());
    ASSERT_FALSE(json.empty());
    auto* home = new LogicClientHome();
    home->setHomeJSON(new String(json.c_str()));
    LogicGameMode game;
    EXPECT_TRUE(game.loadNpcAttackState(home, LogicNpcAvatar::create(npc),
                                        LogicClientAvatar::getDefaultAvatar(), 0));
  }
  auto* home = new LogicClientHome();
  home->setHomeJSON(new String(content.startingHomeJson().c_str()));
  LogicGameMode game;
  EXPECT_TRUE(game.loadHomeState(home, LogicClientAvatar::getDefaultAvatar(), 0));
}

}  // namespace
}  // namespace varko::server::test
