// The computer attack on the own home: its drop spot, the rhythm of its units (one at the
// first full tick, then one every four full ticks, first kind first), the defence's start and
// end on the level, and the missing "Defense" class.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_npc_attack.h"
#include "logic/level/logic_time.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

using test::makeHome;

class NpcAttackTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addVillageData(data);
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,HousingSpace,AttackSpeed\n"
        "String,String,String,int,int\nBrute,Elixir,Elixir,2,1000\nArcher,Elixir,Elixir,1,1000\n";
  }

  static const LogicCharacterData* character(int32_t index) {
    return static_cast<const LogicCharacterData*>(
        LogicDataTables::getTable(LogicDataType::kCharacter)->getItemAt(index));
  }

  // A home game with the village and a computer raid of 3 brutes and 2 archers begun.
  std::unique_ptr<LogicGameMode> defend(const char* village) {
    auto game = std::make_unique<LogicGameMode>();
    EXPECT_TRUE(game->loadHomeState(makeHome(village), new LogicClientAvatar(), 0));
    auto* npc = new LogicNpcAvatar();
    npc->setUnitCount(character(0), 3);
    npc->setUnitCount(character(1), 2);
    game->startDefendState(npc);
    return game;
  }
};

const char kNpcAttackHome[] =
    "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20},"
    "{\"data\":1000001,\"lvl\":0,\"x\":10,\"y\":10}],\"obstacles\":[]}";

TEST_F(NpcAttackTest, UnitsFallOneEveryFourFullTicksFirstKindFirst) {
  data.load();
  auto game = defend(kNpcAttackHome);
  LogicLevel* level = game->getLevel();
  ASSERT_NE(level->getNpcAttack(), nullptr);
  EXPECT_EQ(level->getVisitorAvatar()->getUnitsTotalCount(), 5);
  // The town hall counts, the wall does not.
  EXPECT_EQ(level->getBuildingCountAtStart(), 1);
  EXPECT_EQ(level->getAliveBuildingCount(), 1);

  // Remaining brutes and archers after each full tick of the attack.
  std::vector<std::string> seen;
  // The defence starts at sub-tick 0: every four updates hold one full tick.
  for (int32_t fullTick = 1; fullTick <= 21; ++fullTick) {
    for (int32_t i = 0; i < 4; ++i) game->update();
    const LogicAvatar* npc = level->getVisitorAvatar();
    seen.push_back(std::to_string(npc->getUnitCount(character(0))) + "/" +
                   std::to_string(npc->getUnitCount(character(1))));
  }
  const std::vector<std::string> expected = {
      "2/2", "2/2", "2/2", "2/2", "1/2", "1/2", "1/2", "1/2", "0/2", "0/2", "0/2",
      "0/2", "0/1", "0/1", "0/1", "0/1", "0/0", "0/0", "0/0", "0/0", "0/0"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(level->getNpcAttack()->isFinished());
  EXPECT_EQ(level->getBattleLog()->getUnitCount(character(0)), 3);
  EXPECT_EQ(level->getBattleLog()->getUnitCount(character(1)), 2);
  // With every top tile passable the drop spot is the top middle.
  EXPECT_EQ(level->getNpcAttack()->getAttackPositionX(), 22);
  EXPECT_EQ(level->getNpcAttack()->getAttackPositionY(), 1);

  // The defence ends: the attack and the computer visitor are gone.
  game->endDefendState();
  EXPECT_EQ(level->getNpcAttack(), nullptr);
  EXPECT_EQ(level->getVisitorAvatar(), nullptr);
}

TEST_F(NpcAttackTest, ASecondRaidDuringTheDefenceReplacesTheFirstRaidsAvatarAndAttack) {
  data.load();
  auto game = defend(kNpcAttackHome);
  LogicLevel* level = game->getLevel();
  for (int32_t i = 0; i < 4; ++i) game->update();
  ASSERT_EQ(level->getVisitorAvatar()->getUnitsTotalCount(), 4);

  // The first raid's avatar is freed while its attack still points at it: the attack goes
  // with it, and the new attack drops the new avatar's units only (run under ASan).
  auto* second = new LogicNpcAvatar();
  second->setUnitCount(character(1), 1);
  game->startDefendState(second);
  EXPECT_EQ(level->getVisitorAvatar(), second);
  ASSERT_NE(level->getNpcAttack(), nullptr);
  EXPECT_FALSE(level->getNpcAttack()->isFirstUnitPlaced());
  for (int32_t i = 0; i < 4 * 6; ++i) game->update();
  EXPECT_EQ(second->getUnitsTotalCount(), 0);
  EXPECT_TRUE(level->getNpcAttack()->isFinished());
  EXPECT_EQ(level->getBattleLog()->getUnitCount(character(0)), 0);
  EXPECT_EQ(level->getBattleLog()->getUnitCount(character(1)), 1);
  // The game is freed in the defend state, attack and computer visitor with it.
}

// The computer attack holds its visitor: a new visitor set on the level takes the attack with
// the old one, so no later update places units of a freed avatar (run under ASan).
TEST_F(NpcAttackTest, ANewVisitorEndsTheAttackOfTheOldOne) {
  data.load();
  auto game = defend(kNpcAttackHome);
  LogicLevel* level = game->getLevel();
  for (int32_t i = 0; i < 4; ++i) game->update();
  ASSERT_NE(level->getNpcAttack(), nullptr);
  level->setVisitorAvatar(new LogicClientAvatar());
  EXPECT_EQ(level->getNpcAttack(), nullptr);
  for (int32_t i = 0; i < 4 * 6; ++i) game->update();
}

TEST_F(NpcAttackTest, ABlockedMiddleGivesTheNearestTileScannedFirst) {
  data.load();
  // A tree covers columns 22 and 23 of rows 0 and 1: (21, 1) and (22, 2) are both one away,
  // and column 21 is scanned first.
  auto game = defend(
      "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20}],"
      "\"obstacles\":[{\"data\":8000000,\"x\":22,\"y\":0}]}");
  ASSERT_TRUE(game->getLevel()->getNpcAttack()->placeOneUnit());
  EXPECT_EQ(game->getLevel()->getNpcAttack()->getAttackPositionX(), 21);
  EXPECT_EQ(game->getLevel()->getNpcAttack()->getAttackPositionY(), 1);
}

TEST_F(NpcAttackTest, ADataSetWithoutDefenseClassIsFatal) {
  data.files["csv/building_classes.csv"] =
      "Name,CanBuy\nString,boolean\nTown Hall,false\nWall,true\nWorker,true\nResource,true\n";
  data.load();
  LogicGameMode game;
  ASSERT_TRUE(game.loadHomeState(makeHome(kNpcAttackHome), new LogicClientAvatar(), 0));
  EXPECT_THROW(game.startDefendState(new LogicNpcAvatar()), test::FatalError);
}

}  // namespace
}  // namespace ostrel
