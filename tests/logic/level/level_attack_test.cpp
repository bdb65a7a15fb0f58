// The level's side of an attack load: the matched attack's cost, the wave number (never in
// the own home), and the detection of the battle's start with the revenge it uses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

using test::makeHome;

class RevengeListener : public LogicAvatarChangeListener {
 public:
  explicit RevengeListener(std::vector<int32_t>* heard) : heard_(heard) {}
  void revengeUsed(int32_t revengeId) override { heard_->push_back(revengeId); }

 private:
  std::vector<int32_t>* heard_;
};

class LevelAttackTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addVillageData(data);
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,HousingSpace\n"
        "String,String,String,int\nBrute,Elixir,Elixir,2\n";
    data.load();
    Debugger::setHudPrintEnabled(true);
  }
  void TearDown() override {
    Debugger::setHudPrintEnabled(false);
    DataTest::TearDown();
  }

  static LogicClientAvatar* withGold(int32_t gold, int32_t townHallLevel) {
    auto* avatar = new LogicClientAvatar();
    avatar->setResourceCount(LogicDataTables::getGoldData(), gold);
    avatar->setResourceCount(LogicDataTables::getElixirData(), 0);
    avatar->setTownHallLevel(townHallLevel);
    return avatar;
  }
  static std::string saved(const LogicGameMode& game) {
    LogicJSONObject root;
    game.saveHomeToJSON(&root);
    const LogicJSONNumber* wave = root.getJSONNumber("wave_num");
    return wave ? std::to_string(wave->getIntValue()) : "-";
  }
};

const char kWave3[] =
    "{\"wave_num\":3,\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20}]}";

TEST_F(LevelAttackTest, AttackLoadsChargeTheMatchedCostAndCountTheWave) {
  // Matched: the attack cost of the visitor's own town hall row (level 1: 20 gold).
  LogicGameMode matched;
  LogicClientAvatar* visitor = withGold(100, 1);
  ASSERT_TRUE(matched.loadMatchedAttackState(makeHome(kWave3), withGold(0, 0), visitor, 0));
  EXPECT_EQ(visitor->getResourceCount(LogicDataTables::getGoldData()), 80);
  EXPECT_EQ(matched.getLevel()->getWaveNumber(), 4);
  EXPECT_EQ(saved(matched), "4");
  EXPECT_EQ(test::countOccurrences(logDir_.readLog(), "[hud] Wave number 4\n"), 1);

  // The cost takes what there is, never below 0.
  LogicGameMode poor;
  LogicClientAvatar* broke = withGold(5, 0);
  ASSERT_TRUE(poor.loadMatchedAttackState(makeHome(kWave3), withGold(0, 0), broke, 0));
  EXPECT_EQ(broke->getResourceCount(LogicDataTables::getGoldData()), 0);

  // A town hall level the table lacks (from the server's avatar block) costs nothing and is
  // reported; the attack loads.
  LogicGameMode unknown;
  LogicClientAvatar* forged = withGold(100, 99);
  ASSERT_TRUE(unknown.loadMatchedAttackState(makeHome(kWave3), withGold(0, 0), forged, 0));
  EXPECT_EQ(forged->getResourceCount(LogicDataTables::getGoldData()), 100);
  EXPECT_EQ(test::countOccurrences(logDir_.readLog(), "town hall level 99 is not in the table"), 1);

  // Revenge and direct attacks cost nothing but count the wave too.
  LogicGameMode revenge;
  LogicClientAvatar* avenger = withGold(100, 1);
  ASSERT_TRUE(revenge.loadRevengeAttackState(makeHome(kWave3), withGold(0, 0), avenger, 0, 9));
  EXPECT_EQ(avenger->getResourceCount(LogicDataTables::getGoldData()), 100);
  EXPECT_EQ(revenge.getLevel()->getWaveNumber(), 4);

  // The own home always starts at wave 0 and saves none; so does a visit.
  LogicGameMode home;
  ASSERT_TRUE(home.loadHomeState(makeHome(kWave3), withGold(0, 0), 0));
  EXPECT_EQ(home.getLevel()->getWaveNumber(), 0);
  EXPECT_EQ(saved(home), "-");
  LogicGameMode visit;
  ASSERT_TRUE(visit.loadVisitState(makeHome(kWave3), withGold(0, 0), withGold(0, 0), 0));
  EXPECT_EQ(visit.getLevel()->getWaveNumber(), 3);
}

TEST_F(LevelAttackTest, TheFirstUsedUnitStartsTheBattleAndUsesTheRevenge) {
  const auto* brute = static_cast<const LogicCharacterData*>(
      LogicDataTables::getTable(LogicDataType::kCharacter)->getItemAt(0));
  std::vector<int32_t> heard;
  LogicGameMode game;
  LogicClientAvatar* avenger = withGold(0, 0);
  avenger->setChangeListener(new RevengeListener(&heard));
  ASSERT_TRUE(game.loadRevengeAttackState(makeHome(kWave3), withGold(0, 0), avenger, 0, 42));
  LogicLevel* level = game.getLevel();
  for (int32_t i = 0; i < 8; ++i) game.update();
  EXPECT_FALSE(level->isBattleStarted());
  level->getBattleLog()->increaseUnitCount(brute, 1);
  for (int32_t i = 0; i < 8; ++i) game.update();
  EXPECT_TRUE(level->isBattleStarted());
  // Once, at the first full tick that sees a used unit.
  EXPECT_EQ(heard, std::vector<int32_t>{42});
  const std::string log = logDir_.readLog();
  EXPECT_EQ(test::countOccurrences(log, "[hud] LogicLevel - battleStarted\n"), 1);
  EXPECT_EQ(test::countOccurrences(log, "[hud] Revenge used 42\n"), 1);

  // A matched attack starts its battle without a revenge.
  LogicGameMode matched;
  LogicClientAvatar* attacker = withGold(100, 0);
  attacker->setChangeListener(new RevengeListener(&heard));
  ASSERT_TRUE(matched.loadMatchedAttackState(makeHome(kWave3), withGold(0, 0), attacker, 0));
  matched.getLevel()->getBattleLog()->increaseUnitCount(brute, 1);
  for (int32_t i = 0; i < 4; ++i) matched.update();
  EXPECT_TRUE(matched.getLevel()->isBattleStarted());
  EXPECT_EQ(heard, std::vector<int32_t>{42});
}

}  // namespace
}  // namespace ostrel
