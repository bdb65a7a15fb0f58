// The replay of an attack in which a trap blasts the attackers, a trap throws them off the map,
// the alliance castle releases its defenders and the attacker's alliance portal releases its
// troops: every turn, re-run in a second game from the wire, reaches the same checksum. And a
// defence whose last raider dies inside a trap's action, which ends the defence (freeing the
// computer attack and its avatar) in the middle of the object manager's tick.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/command/logic_replay.h"
#include "tests/logic/component/combat_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

constexpr int32_t kPortalId = 16000000;

// Town hall, cannon and gold storage in a row (tiles 14 to 28, 24 to 26), the alliance castle
// below them; on the way from the north to the town hall a bomb (tile 21, 16) and a spring
// (tile 21, 20).
const char kTrappedVillage[] =
    "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":24},"
    "{\"data\":1000001,\"lvl\":0,\"x\":26,\"y\":24},{\"data\":1000002,\"lvl\":0,\"x\":14,\"y\":24},"
    "{\"data\":1000003,\"lvl\":0,\"x\":20,\"y\":30}],"
    "\"traps\":[{\"data\":12000000,\"x\":21,\"y\":16},{\"data\":12000001,\"x\":21,\"y\":20}]}";

class TrapBunkerReplayTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addBattleData(data);
    data.files["csv/building_classes.csv"] =
        "Name,CanBuy\nString,boolean\nTown Hall,false\nDefense,true\nResource,true\nArmy,true\n";
    data.files["csv/buildings.csv"] =
        "Name,BuildingClass,Hitpoints,BuildResource,BuildCost,Width,Height,MaxStoredGold,"
        "HousingSpace,Bunker,Damage,AttackSpeed,AttackRange,Projectile,AirTargets,GroundTargets\n"
        "String,String,int,String,int,int,int,int,int,boolean,int,int,int,String,boolean,boolean\n"
        "Town Hall,Town Hall,1000,Gold,0,3,3,1000,,,,,,,,\n"
        "Cannon,Defense,400,Gold,250,3,3,,,,10,800,900,Ball,false,true\n"
        "Gold Storage,Resource,400,Gold,300,3,3,1000,,,,,,,,\n"
        "Alliance Castle,Army,1000,Gold,1000,3,3,,10,true,,,,,,\n";
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,Hitpoints,Speed,Damage,AttackSpeed,AttackRange,"
        "HousingSpace,Projectile,AirTargets,GroundTargets\n"
        "String,String,String,int,int,int,int,int,int,String,boolean,boolean\n"
        "Fighter,Elixir,Gold,45,200,8,1000,100,5,,false,true\n"
        "Giant,Elixir,Gold,500,150,10,2000,100,5,,false,true\n"
        "Archer,Elixir,Gold,30,200,7,1000,350,1,Arrow,true,true\n";
    data.files["csv/traps.csv"] =
        "Name,Width,Height,TriggerRadius,BuildResource,BuildCost,Damage,DamageRadius,"
        "EjectVictims,EjectHousingLimit,ActionFrame\n"
        "String,int,int,int,String,int,int,int,boolean,int,int\n"
        "Bomb,1,1,150,Gold,400,20,150,false,,0\n"
        "Spring,1,1,100,Gold,2000,,,true,10,3\n"
        "Mine,1,1,150,Gold,400,100,150,false,,0\n";
    data.files["csv/alliance_portal.csv"] = "Name,Width,Height\nString,int,int\nPortal,1,1\n";
    data.load();
    fighter = LogicDataTables::getCharacterByName("Fighter", nullptr);
    giant = LogicDataTables::getCharacterByName("Giant", nullptr);
    archer = LogicDataTables::getCharacterByName("Archer", nullptr);
  }

  const LogicCharacterData* fighter = nullptr;
  const LogicCharacterData* giant = nullptr;
  const LogicCharacterData* archer = nullptr;
};

TEST_F(TrapBunkerReplayTest, TrapsCastleAndPortalReplayTurnByTurn) {
  // The defender's castle holds three archers; the attacker brings ten fighters and two
  // giants of its alliance.
  auto* owner = new LogicClientAvatar();
  owner->setAllianceCastleLevel(0);
  owner->setAllianceUnitCount(archer, 3);
  auto* visitor = new LogicClientAvatar();
  visitor->setUnitCount(fighter, 10);
  visitor->setAllianceCastleLevel(0);
  visitor->setAllianceUnitCount(giant, 2);
  visitor->setUnitUpgradeLevel(giant, 0);

  LogicClientHome* home = test::makeHome(kTrappedVillage);
  LogicGameMode original;
  LogicGameMode replay;
  CommandStorage* recorder = test::loadReplayedAttack(original, replay, home, owner, visitor);
  ASSERT_NE(recorder, nullptr);
  const LogicGameObjectManager* objects = original.getLevel()->getGameObjectManager();
  ASSERT_EQ(objects->getGameObjects(LogicGameObject::kTypeTrap).size(), 2);

  bool sawEjected = false;
  bool sawDefender = false;
  bool sawPortalTroop = false;
  const int32_t north = 21 * 512 + 256;
  for (int32_t i = 0; i < 60 * 60; ++i) {
    LogicCommandManager* commands = original.getCommandManager();
    // Three fighters from the north, on the line through both traps; the portal in the
    // north-east; two more fighters later.
    if (i == 90 || i == 94 || i == 98) {
      commands->addCommand(new LogicPlaceAttackerCommand(fighter, north + (i - 94) * 20, 10 * 512));
    }
    if (i == 300) {
      commands->addCommand(new LogicPlaceAlliancePortalCommand(
          LogicDataTables::getDataById(kPortalId), 30 * 512, 12 * 512));
    }
    if (i == 600 || i == 610) commands->addCommand(new LogicPlaceAttackerCommand(fighter, north, 8 * 512));
    original.update();
    if (test::subTickOf(original) % 60 != 0) continue;
    ASSERT_TRUE(test::replayTurn(original, recorder, replay));
    const auto& characters = objects->getGameObjects(LogicGameObject::kTypeCharacter);
    for (int32_t c = 0; c < characters.size(); ++c) {
      const auto* character = static_cast<const LogicCharacter*>(characters.get(c));
      sawEjected = sawEjected || character->isEjected();
      sawDefender = sawDefender || character->getHitpointComponent()->getTeam() == 1;
      sawPortalTroop = sawPortalTroop || character->getCharacterData() == giant;
    }
  }
  // Both traps acted and were purged; the spring threw troops off the map; the castle and
  // the portal released their troops.
  EXPECT_EQ(objects->getGameObjects(LogicGameObject::kTypeTrap).size(), 0);
  EXPECT_TRUE(sawEjected);
  EXPECT_TRUE(sawDefender);
  EXPECT_TRUE(sawPortalTroop);
  EXPECT_TRUE(original.getLevel()->getBattleLog()->isAllianceUsed());
  EXPECT_EQ(original.getLevel()->getBattleLog()->getUnitCount(giant), 2);
}

TEST_F(TrapBunkerReplayTest, ARaidersDeathInsideATrapEndsTheDefenceMidTick) {
  // The raid's only fighter comes from the north edge towards the town hall over the trap
  // (tile 21, 5); nothing else in the village can hurt it. The spring throws it off the map,
  // the mine kills it: either death inside the trap's action ends the defence, and the
  // object manager's tick goes on in the home state.
  struct Case {
    int32_t trapId;
    bool ejected;
  };
  for (const Case& c : {Case{12000001, true}, Case{12000002, false}}) {
    SCOPED_TRACE(c.trapId);
    const std::string village =
        "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":24},"
        "{\"data\":1000002,\"lvl\":0,\"x\":14,\"y\":24}],\"traps\":[{\"data\":" +
        std::to_string(c.trapId) + ",\"x\":21,\"y\":5}]}";
    LogicGameMode game;
    ASSERT_TRUE(game.loadHomeState(test::makeHome(village.c_str()), new LogicClientAvatar(), 0));
    auto* raiders = new LogicNpcAvatar();
    raiders->setUnitCount(fighter, 1);
    game.startDefendState(raiders);
    LogicLevel* level = game.getLevel();
    const LogicGameObjectManager* objects = level->getGameObjectManager();
    const auto& characters = objects->getGameObjects(LogicGameObject::kTypeCharacter);
    for (int32_t i = 0; i < 60 * 60 && game.getState() == LogicGameMode::kStateDefend; ++i) {
      game.update();
    }
    ASSERT_EQ(game.getState(), LogicGameMode::kStateHome);
    ASSERT_EQ(characters.size(), 1);
    const auto* raider = static_cast<const LogicCharacter*>(characters.get(0));
    EXPECT_FALSE(raider->isAlive());
    EXPECT_EQ(raider->isEjected(), c.ejected);
    EXPECT_EQ(level->getVisitorAvatar(), nullptr);
    EXPECT_EQ(level->getNpcAttack(), nullptr);
    EXPECT_TRUE(level->getBattleLog()->isBattleEnded());
    EXPECT_EQ(level->getAliveBuildingCount(), 2);

    // The home goes on: the fallen raider is purged at the next tick, the spent trap once it
    // has faded.
    for (int32_t i = 0; i < 20 * 4; ++i) game.update();
    EXPECT_EQ(characters.size(), 0);
    EXPECT_EQ(objects->getGameObjects(LogicGameObject::kTypeTrap).size(), 0);
    EXPECT_EQ(objects->getGameObjects(LogicGameObject::kTypeBuilding).size(), 2);
  }
}

}  // namespace
}  // namespace ostrel
