// Mission rows (kinds, rewards, tutorial steps, who may start them) and computer-village rows
// (troops, unlocking, dependency depth, cycles).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/ostrel/logic_tutorial_step.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_data_slot.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

using test::loadError;
using test::TestAvatar;

// The header declares 18 columns, so every row that setMissions gets must have 17 commas.
const char kMissionColumns[] =
    "Name,Dependencies,BuildBuilding,BuildBuildingCount,BuildBuildingLevel,DefendNPC,AttackNPC,"
    "ChangeName,TrainTroops,RewardResource,RewardResourceCount,RewardXP,RewardTroop,"
    "RewardTroopCount,TutorialText,TutorialStep,ButtonText,Darken\n"
    "String,String,String,int,int,String,String,boolean,int,String,int,int,String,int,String,int,"
    "String,boolean\n";

class MissionNpcDataTest : public test::DataTest {
 protected:
  // The shared tables are set after the base SetUp. The NPC graph is: Ford has no dependencies,
  // Hollow → Ford, Gate → Hollow, Keep → Ford and Gate (Gate on its continuation line), and Crown
  // → Keep. Raid has no map instance name, and Ford's second troop line has a count of 0.
  void SetUp() override {
    DataTest::SetUp();
    data.files["csv/building_classes.csv"] = "Name,CanBuy\nString,boolean\nArmy,true\n";
    data.files["csv/buildings.csv"] = "Name,BuildingClass\nString,String\nCamp,Army\n";
    data.files["csv/effects.csv"] = "Name,SWF\nString,String\nGeneric Pick Up,\nGeneric Placing,\n";
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource\nString,String,String\nBrute,Elixir,Elixir\n";
    data.files["csv/npcs.csv"] =
        "Name,MapInstanceName,ExpLevel,UnitType,UnitCount,MapDependencies\n"
        "String,String,int,String,int,String\n"
        "Ford,spot_1,,Brute,5,\n"
        ",,,Brute,0,\n"
        "Hollow,spot_2,3,,,Ford\n"
        "Gate,spot_3,,,,Hollow\n"
        "Keep,spot_4,,,,Ford\n"
        ",,,,,Gate\n"
        "Crown,spot_5,,,,Keep\n"
        "Raid,,1,Brute,2,\n";
  }
  // Rows are appended to the header as they are given, without a check of their cell count.
  void setMissions(const std::string& rows) {
    data.files["csv/missions.csv"] = kMissionColumns + rows;
  }
  static const LogicMissionData* mission(const char* name) {
    return LogicDataTables::getMissionByName(name, nullptr);
  }
  static const LogicNpcData* npc(const char* name) {
    return LogicDataTables::getNpcByName(name, nullptr);
  }
};

TEST_F(MissionNpcDataTest, MissionKinds) {
  setMissions(
      "Build,,Camp,1,1,,Raid,,,,,,,,,,,\n"
      "Upgrade,,Camp,2,3,,,,,,,,,,,,,\n"
      "NoLevel,,Camp,1,,,,,,,,,,,,,,\n"
      "Defend,,,,,Raid,Ford,,,,,,,,,,,\n"
      "Attack,,,,,,Ford,true,,,,,,,,,,\n"
      "Name,,,,,,,true,3,,,,,,,,,\n"
      "Train,,,,,,,,3,,,,,,,,,\n");
  // The kind follows from the first filled column in a fixed order. Build also names AttackNPC,
  // Defend also names AttackNPC, and Name also sets TrainTroops, yet each takes the earlier kind.
  data.load();
  struct Case {
    const char* name;
    int32_t kind;
    int32_t level;
    const LogicNpcData* defend;
    const LogicNpcData* attack;
  } cases[] = {
      {"Build", LogicMissionData::kBuildBuilding, 0, nullptr, nullptr},
      {"Upgrade", LogicMissionData::kUpgradeBuilding, 2, nullptr, nullptr},
      {"NoLevel", LogicMissionData::kUpgradeBuilding, -1, nullptr, nullptr},
      {"Defend", LogicMissionData::kDefendNpc, 0, npc("Raid"), nullptr},
      {"Attack", LogicMissionData::kAttackNpc, 0, nullptr, npc("Ford")},
      {"Name", LogicMissionData::kChangeName, 0, nullptr, nullptr},
      {"Train", LogicMissionData::kTrainTroops, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LogicMissionData* m = mission(c.name);
    EXPECT_EQ(m->getMissionType(), c.kind);
    // BuildBuildingLevel is stored one lower. A level of 1 means building (0), a higher level
    // means upgrading (3 → 2), and an empty level is an upgrade with -1.
    EXPECT_EQ(m->getBuildBuildingLevel(), c.level);
    EXPECT_EQ(m->getDefendNpc(), c.defend);
    EXPECT_EQ(m->getAttackNpc(), c.attack);
  }
  EXPECT_EQ(mission("Upgrade")->getBuildBuildingCount(), 2);
  EXPECT_EQ(mission("Train")->getTrainTroops(), 3);
  EXPECT_EQ(mission("Name")->getTrainTroops(), 0);  // a later rule's column is not read
}

TEST_F(MissionNpcDataTest, MissionRewards) {
  setMissions(
      "NoResource,,Camp,1,1,,,,,,500,-5,,7,,,,\n"
      "ZeroCount,,Camp,1,1,,,,,Gold,0,10,Brute,0,,,,\n"
      "Both,,Camp,1,1,,,,,Diamonds,25,10,Brute,3,,,,\n");
  // A count with no resource, or a troop count with no troop, reads as 0 and warns, and a negative
  // XP reward also reads as 0 and warns. A reward with a count of 0 is dropped to nullptr without
  // a warning, and the warnings come in column order.
  data.load();
  EXPECT_EQ(mission("NoResource")->getRewardResourceCount(), 0);
  EXPECT_EQ(mission("NoResource")->getRewardXp(), 0);
  EXPECT_EQ(mission("NoResource")->getRewardTroopCount(), 0);
  EXPECT_EQ(mission("ZeroCount")->getRewardResource(), nullptr);
  EXPECT_EQ(mission("ZeroCount")->getRewardTroop(), nullptr);
  EXPECT_EQ(mission("Both")->getRewardResource(), LogicDataTables::getDiamondsData());
  EXPECT_EQ(mission("Both")->getRewardResourceCount(), 25);
  EXPECT_EQ(mission("Both")->getRewardTroop(),
            LogicDataTables::getCharacterByName("Brute", nullptr));
  EXPECT_EQ(mission("Both")->getRewardTroopCount(), 3);
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "missions.csv: RewardResourceCount defined but RewardResource is not!");
  EXPECT_EQ(warnings[1], "missions.csv: RewardXP is negative!");
  EXPECT_EQ(warnings[2], "missions.csv: RewardTroopCount defined but RewardTroop is not!");
}

TEST_F(MissionNpcDataTest, MissionFatalChecks) {
  struct Case {
    const char* rows;
    std::string message;
  } cases[] = {
      {"Bad,,Camp,-1,1,,,,,,,,,,,,,\n", "missions.csv: BuildBuildingCount is invalid!"},
      {"Idle,,,,,,,,0,,,,,,,,,\n", "missions.csv: invalid mission (Idle)"},
      {"Idle,,Shed,1,1,,,,,,,,,,,,,\n", "missions.csv: invalid mission (Idle)"},
      {"Debt,,Camp,1,1,,,,,Gold,-1,,,,,,,\n", "missions.csv: RewardResourceCount is negative!"},
      {"Debt,,Camp,1,1,,,,,,,,Brute,-2,,,,\n", "missions.csv: RewardTroopCount is negative!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    setMissions(c.rows);
    EXPECT_EQ(loadError(data), c.message);
  }
}

TEST_F(MissionNpcDataTest, TutorialStepsArePlacedByNumber) {
  setMissions(
      "Six,,Camp,1,1,,,,,,,,,,t0,0,ok,true\n"
      ",,,,,,,,,,,,,,t1,0,,\n"
      ",,,,,,,,,,,,,,t2,1,,\n"
      ",,,,,,,,,,,,,,t3,0,,\n"
      ",,,,,,,,,,,,,,t4,2,,\n"
      ",,,,,,,,,,,,,,t5,,,\n"
      "Twice,,Camp,1,1,,,,,,,,,,u0,,,\n"
      ",,,,,,,,,,,,,,u1,1,,\n"
      ",,,,,,,,,,,,,,u2,0,,\n"
      ",,,,,,,,,,,,,,u3,1,,\n"
      "Four,,Camp,1,1,,,,,,,,,,v0,4,,\n"
      ",,,,,,,,,,,,,,v1,,,\n");
  // An empty step number counts as 0. Lines numbered 0 open the mission until a numbered line
  // appears, and after that they close it. Steps 1 to 3 fill their own slots; a repeated number
  // keeps the first line and warns, so Twice's u3 is dropped. Four's v0, numbered 4, lands in
  // neither list but still ends the opening steps.
  data.load();
  const LogicMissionData* six = mission("Six");
  ASSERT_EQ(six->getOpeningTutorialStepCount(), 2);
  EXPECT_EQ(six->getOpeningTutorialStep(0)->getText(), String("t0"));
  // ButtonText and Darken are read per line, so only t0 carries "ok" and the darkening.
  EXPECT_EQ(six->getOpeningTutorialStep(0)->getButtonText(), String("ok"));
  EXPECT_TRUE(six->getOpeningTutorialStep(0)->isDarken());
  EXPECT_EQ(six->getOpeningTutorialStep(1)->getText(), String("t1"));
  EXPECT_FALSE(six->getOpeningTutorialStep(1)->isDarken());
  ASSERT_NE(six->getTutorialStep1(), nullptr);
  EXPECT_EQ(six->getTutorialStep1()->getText(), String("t2"));
  EXPECT_EQ(six->getTutorialStep2()->getText(), String("t4"));
  EXPECT_EQ(six->getTutorialStep3(), nullptr);
  ASSERT_EQ(six->getClosingTutorialStepCount(), 2);
  EXPECT_EQ(six->getClosingTutorialStep(0)->getText(), String("t3"));
  EXPECT_EQ(six->getClosingTutorialStep(1)->getText(), String("t5"));
  // An index past the closing count raises a fatal error.
  EXPECT_THROW(six->getClosingTutorialStep(2), test::FatalError);

  const LogicMissionData* twice = mission("Twice");
  EXPECT_EQ(twice->getTutorialStep1()->getText(), String("u1"));
  ASSERT_EQ(twice->getClosingTutorialStepCount(), 1);
  EXPECT_EQ(twice->getClosingTutorialStep(0)->getText(), String("u2"));

  const LogicMissionData* four = mission("Four");
  EXPECT_EQ(four->getOpeningTutorialStepCount(), 0);
  ASSERT_EQ(four->getClosingTutorialStepCount(), 1);
  EXPECT_EQ(four->getClosingTutorialStep(0)->getText(), String("v1"));

  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Twice Tutorial step 1 found multiple tiles");
}

TEST_F(MissionNpcDataTest, MissionOpensForAvatar) {
  setMissions(
      "First,,Camp,1,1,,,,,,,,,,,,,\n"
      "Second,First,Camp,1,1,,,,,,,,,,,,,\n"
      ",Nowhere,,,,,,,,,,,,,,,,\n");
  data.load();
  // The continuation line's "Nowhere" resolves to nothing, so only First counts as a dependency.
  EXPECT_EQ(mission("Second")->getDependencyCount(), 1);  // the unknown name adds nothing
  TestAvatar avatar;
  avatar.expLevel = 9;
  EXPECT_TRUE(mission("First")->isOpenForAvatar(&avatar));
  EXPECT_FALSE(mission("Second")->isOpenForAvatar(&avatar));
  avatar.completed.push_back(mission("First"));
  EXPECT_FALSE(mission("First")->isOpenForAvatar(&avatar));
  EXPECT_TRUE(mission("Second")->isOpenForAvatar(&avatar));
  // The test expects Second to be closed at experience level 10 even though First is completed.
  avatar.expLevel = 10;
  EXPECT_FALSE(mission("Second")->isOpenForAvatar(&avatar));
}

TEST_F(MissionNpcDataTest, NpcTroopsAndUnlocking) {
  data.load();
  EXPECT_TRUE(takeWarnings().empty());
  const LogicNpcData* ford = npc("Ford");
  EXPECT_EQ(ford->getExpLevel(), 0);   // empty, not the constructor's 1
  ASSERT_EQ(ford->getUnitCount(), 1);  // the line with count 0 adds nothing
  EXPECT_EQ(ford->getUnit(0)->getData(), LogicDataTables::getCharacterByName("Brute", nullptr));
  EXPECT_EQ(ford->getUnit(0)->getCount(), 5);
  // cloneUnits returns new slots with the same character and count, separate from the row's own
  // slots.
  const LogicDataSlots clones = ford->cloneUnits();
  ASSERT_EQ(clones.size(), 1u);
  EXPECT_NE(clones[0].get(), ford->getUnit(0));
  EXPECT_EQ(clones[0]->getData(), ford->getUnit(0)->getData());
  EXPECT_EQ(clones[0]->getCount(), 5);
  EXPECT_TRUE(npc("Gate")->cloneUnits().empty());

  TestAvatar avatar;
  // A village without a MapInstanceName is never unlocked.
  EXPECT_FALSE(npc("Raid")->isUnlocked(&avatar));  // not on the map
  EXPECT_TRUE(ford->isUnlocked(&avatar));          // no dependencies
  EXPECT_FALSE(npc("Keep")->isUnlocked(&avatar));
  avatar.stars[npc("Gate")] = 1;  // one star on either dependency opens it
  EXPECT_TRUE(npc("Keep")->isUnlocked(&avatar));

  struct Case {
    const char* name;
    int32_t depth;
  } depths[] = {{"Ford", 0}, {"Hollow", 1}, {"Gate", 2}, {"Keep", 3}, {"Crown", 4}};
  for (const Case& c : depths) EXPECT_EQ(npc(c.name)->getDependencyDepth(), c.depth) << c.name;
}

TEST_F(MissionNpcDataTest, NpcTroopWithoutCharacterIsSkipped) {
  data.files["csv/npcs.csv"] =
      "Name,MapInstanceName,UnitType,UnitCount\nString,String,String,int\n"
      "Camp,spot,Brute,2\n,,,3\n,,Ghost,4\n,,Brute,1\n";
  // A count without a UnitType is skipped with a warning. An unresolved "Ghost" first warns as a
  // bad reference and is then skipped as if it had no type, so only the Brute lines remain, 2 and
  // 1.
  data.load();
  const LogicNpcData* camp = npc("Camp");
  ASSERT_EQ(camp->getUnitCount(), 2);
  for (int32_t i = 0; i < camp->getUnitCount(); ++i)
    EXPECT_NE(camp->getUnit(i)->getData(), nullptr);
  EXPECT_EQ(camp->getUnit(1)->getCount(), 1);
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "npcs.csv: Camp has 3 troops without a UnitType, skipped");
  EXPECT_EQ(warnings[1], "CSV row (Camp) has an invalid reference (Ghost)");
  EXPECT_EQ(warnings[2], "npcs.csv: Camp has 4 troops without a UnitType, skipped");
}

TEST_F(MissionNpcDataTest, CyclicDependenciesEndAndWarn) {
  data.files["csv/npcs.csv"] =
      "Name,MapInstanceName,MapDependencies\nString,String,String\n"
      "A,a,B\nB,b,C\nC,c,A\nD,d,A\nSelf,s,Self\n";
  data.load();
  // D reaches the cycle through A but is not part of it, so D reports no cycle and logs no
  // warning.
  EXPECT_EQ(npc("A")->getDependencyDepth(), 2);  // A -> B -> C, whose way back to A is cut
  EXPECT_EQ(npc("D")->getDependencyDepth(), 3);
  EXPECT_EQ(npc("Self")->getDependencyDepth(), 0);
  EXPECT_TRUE(npc("A")->hasDependencyCycle());
  EXPECT_FALSE(npc("D")->hasDependencyCycle());
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 2u);  // once per row that a dependency leads back to
  EXPECT_EQ(warnings[0], "npcs.csv: MapDependencies of A form a cycle");
  EXPECT_EQ(warnings[1], "npcs.csv: MapDependencies of Self form a cycle");
}

// Each village depends on the two before it: following every path would take 2^n steps, and
// a long chain would recurse as deep as it is long.
TEST_F(MissionNpcDataTest, DependencyDepthOfLargeGraphs) {
  // N0 has no dependencies and N1 depends on N0. Each Ni below 200 depends on both N(i-1) and
  // N(i-2), the second on a continuation line, and from N200 on each row depends only on the one
  // before it. That makes 20000 rows in all, and each depth equals the row's number.
  std::string npcs = "Name,MapInstanceName,MapDependencies\nString,String,String\nN0,m,\nN1,m,N0\n";
  for (int i = 2; i < 200; ++i) {
    npcs += "N" + std::to_string(i) + ",m,N" + std::to_string(i - 1) + "\n,,N" +
            std::to_string(i - 2) + "\n";
  }
  for (int i = 200; i < 20000; ++i) {
    npcs += "N" + std::to_string(i) + ",m,N" + std::to_string(i - 1) + "\n";
  }
  data.files["csv/npcs.csv"] = npcs;
  data.load();
  EXPECT_EQ(npc("N199")->getDependencyDepth(), 199);
  EXPECT_EQ(npc("N19999")->getDependencyDepth(), 19999);
  // The test expects no cycle warning for these acyclic graphs.
  EXPECT_TRUE(takeWarnings().empty());
}

}  // namespace
}  // namespace ostrel
