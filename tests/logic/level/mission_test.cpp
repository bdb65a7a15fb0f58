// Missions: the manager opens rows in table order, missions measure their progress on full
// ticks and pay their rewards once (reward troops into the army camps closest to the map
// origin), a defend mission runs its computer attack through the
// mission progress command (also replayed in a second game), and the project's mission chain
// starts where a new player starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/command/logic_replay.h"
#include "tests/logic/component/army_test_support.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

using test::makeHome;
using test::replayTurn;
using test::wireCopy;

const char kMissionColumns[] =
    "Name,Dependencies,BuildBuilding,BuildBuildingCount,BuildBuildingLevel,DefendNPC,AttackNPC,"
    "ChangeName,TrainTroops,RewardResource,RewardResourceCount,RewardXP,RewardTroop,"
    "RewardTroopCount\n"
    "String,String,String,int,int,String,String,boolean,int,String,int,int,String,int\n";

// Records what the avatar's change listener hears.
class RecordingAvatarListener : public LogicAvatarChangeListener {
 public:
  explicit RecordingAvatarListener(std::vector<std::string>* log) : log_(log) {}
  void commodityCountChanged(int32_t type, const LogicData* data, int32_t count) override {
    log_->push_back(std::to_string(type) + " " + data->getName().c_str() + " " +
                    std::to_string(count));
  }
  void freeDiamondsAdded(int32_t amount) override {
    log_->push_back("free diamonds " + std::to_string(amount));
  }

 private:
  std::vector<std::string>* log_;
};

class MissionTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addVillageData(data);
    // A tower of four levels for the build missions, a troop and a computer raid.
    data.files["csv/buildings.csv"] +=
        "Tower,Resource,300,Gold,100,2,2,\n,,320,,,,,\n,,340,,,,,\n,,360,,,,,\n";
    data.files["csv/townhall_levels.csv"] =
        "Name,AttackCost,Town Hall,Wall,Worker Hut,Gold Storage,Tower\n"
        "String,int,int,int,int,int,int\n1,10,1,3,1,1,4\n2,20,1,5,2,2,4\n";
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,HousingSpace,AttackSpeed\n"
        "String,String,String,int,int\nBrute,Elixir,Elixir,2,1000\n";
    data.files["csv/npcs.csv"] =
        "Name,MapInstanceName,ExpLevel,Gold,Elixir,UnitType,UnitCount\n"
        "String,String,int,int,int,String,int\nRaid,,1,0,0,Brute,3\nFord,spot_1,1,400,300,,\n";
  }

  void loadMissions(const std::string& rows) {
    data.files["csv/missions.csv"] = kMissionColumns + rows;
    data.load();
  }

  static const LogicMissionData* mission(const char* name) {
    return LogicDataTables::getMissionByName(name, nullptr);
  }

  // A home game of the village text for a new player (experience level 1).
  std::unique_ptr<LogicGameMode> home(const std::string& village, LogicClientAvatar* avatar) {
    auto game = std::make_unique<LogicGameMode>();
    EXPECT_TRUE(game->loadHomeState(makeHome(village.c_str()), avatar, 0));
    return game;
  }
  static LogicClientAvatar* newPlayer() {
    auto* avatar = new LogicClientAvatar();
    avatar->setExpLevel(1);
    return avatar;
  }
  static void fullTick(LogicGameMode& game) {
    for (int32_t i = 0; i < 4; ++i) game.update();
  }
  static const char* current(const LogicGameMode& game) {
    static std::string name;
    const LogicMissionData* row =
        game.getLevel()->getMissionManager()->getCurrentMissionData();
    name = row ? row->getName().c_str() : "none";
    return name.c_str();
  }
};

const char kTownHallOnly[] =
    "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20}],\"obstacles\":[],"
    "\"traps\":[],\"decos\":[]}";

TEST_F(MissionTest, RefreshOpensRowsInTableOrderAndTheLastOpenOneStays) {
  loadMissions(
      "First,,Tower,1,1,,,,,,,,,\n"
      "Second,,Tower,2,1,,,,,,,,,\n"
      "Later,First,Tower,1,1,,,,,,,,,\n");
  auto game = home(kTownHallOnly, newPlayer());
  // Both rows without dependencies open in turn; the second replaces the first.
  EXPECT_STREQ(current(*game), "Second");
  EXPECT_TRUE(game->getLevel()->hasOpenMission());
  EXPECT_EQ(game->getLevel()->getMissionManager()->getMissionByData(mission("First")), nullptr);

  // Above experience level 9 no mission opens.
  auto* veteran = newPlayer();
  veteran->setExpLevel(10);
  auto other = home(kTownHallOnly, veteran);
  EXPECT_STREQ(current(*other), "none");
  EXPECT_FALSE(other->getLevel()->hasOpenMission());
}

TEST_F(MissionTest, BuildMissionCountsBuildingsAtTheLevelOutsideFirstConstruction) {
  loadMissions("Towers,,Tower,2,3,,,,,,,,,\nNever,Towers,Tower,9,1,,,,,,,,,\n");
  struct Case {
    const char* buildings;
    int32_t progress;
  } cases[] = {
      // At level 2 (the row's "BuildBuildingLevel" 3, counted from 0): counts.
      {"{\"data\":1000004,\"lvl\":2,\"x\":5,\"y\":5}", 1},
      // At level 1, being upgraded to 2: does not count yet.
      {"{\"data\":1000004,\"lvl\":1,\"const_t\":100,\"x\":5,\"y\":5}", 0},
      // Being upgraded from level 2: counts.
      {"{\"data\":1000004,\"lvl\":2,\"const_t\":100,\"x\":5,\"y\":5}", 1},
      // Under first construction: does not count.
      {"{\"data\":1000004,\"lvl\":-1,\"const_t\":100,\"x\":5,\"y\":5}", 0},
      // Another row at a high level: does not count.
      {"{\"data\":1000002,\"lvl\":0,\"x\":5,\"y\":5}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buildings);
    std::string village = std::string("{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,"
                                      "\"y\":20},") +
                          c.buildings + "],\"obstacles\":[],\"traps\":[],\"decos\":[]}";
    auto game = home(village, newPlayer());
    fullTick(*game);
    LogicMission* open = game->getLevel()->getMissionManager()->getCurrentMission();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->getProgress(), c.progress);
    EXPECT_EQ(open->getRequired(), 2);
    EXPECT_FALSE(open->isFinished());
  }

  // Two towers at level 3 complete it at once; the next row opens in the same pass.
  auto game = home(
      "{\"buildings\":[{\"data\":1000004,\"lvl\":3,\"x\":5,\"y\":5},{\"data\":1000004,\"lvl\":2,"
      "\"x\":9,\"y\":5}],\"obstacles\":[],\"traps\":[],\"decos\":[]}",
      newPlayer());
  EXPECT_TRUE(game->getLevel()->getHomeOwnerAvatar()->isMissionCompleted(mission("Towers")));
  EXPECT_STREQ(current(*game), "Never");
}

TEST_F(MissionTest, BuildMissionOutsideTheHomeStateMakesNoProgress) {
  loadMissions("Towers,,Tower,1,1,,,,,,,,,\nNothing,,Tower,0,1,,,,,,,,,\n");
  LogicGameMode game;
  ASSERT_TRUE(game.loadVisitState(
      makeHome("{\"buildings\":[{\"data\":1000004,\"lvl\":0,\"x\":5,\"y\":5}]}"), newPlayer(),
      newPlayer(), 0));
  // No mission opens in a visit; a mission made by hand measures 0 there.
  EXPECT_STREQ(current(game), "none");
  LogicMission towers(mission("Towers"), game.getLevel());
  towers.update();
  EXPECT_EQ(towers.getProgress(), 0);
  EXPECT_FALSE(towers.isFinished());
  // A count of 0 is met in any state.
  LogicMission nothing(mission("Nothing"), game.getLevel());
  nothing.update();
  EXPECT_TRUE(nothing.isFinished());
  EXPECT_TRUE(game.getLevel()->getVisitorAvatar()->isMissionCompleted(mission("Nothing")));
}

TEST_F(MissionTest, TrainAndNameMissionsFinishAtTheFullTickTheGoalIsMet) {
  loadMissions("Army,,,,,,,,20,Gold,100,0,,\nName,Army,,,,,,true,,,,7,,\n");
  auto* avatar = newPlayer();
  const auto* brute = static_cast<const LogicCharacterData*>(
      LogicDataTables::getTable(LogicDataType::kCharacter)->getItemAt(0));
  auto game = home(kTownHallOnly, avatar);
  EXPECT_STREQ(current(*game), "Army");
  avatar->setUnitCount(brute, 9);  // 18 housing space
  fullTick(*game);
  EXPECT_EQ(game->getLevel()->getMissionManager()->getCurrentMission()->getProgress(), 18);
  avatar->setUnitCount(brute, 10);  // 20: the number of units does not matter
  const int32_t gold = avatar->getResourceCount(LogicDataTables::getGoldData());
  fullTick(*game);
  // Finished and paid at this tick, which also opens the name mission.
  EXPECT_TRUE(avatar->isMissionCompleted(mission("Army")));
  EXPECT_EQ(avatar->getResourceCount(LogicDataTables::getGoldData()), gold + 100);
  EXPECT_STREQ(current(*game), "Name");

  const int32_t points = avatar->getExpPoints();
  fullTick(*game);
  EXPECT_FALSE(game->getLevel()->getMissionManager()->getCurrentMission()->isFinished());
  avatar->setNameSetByUser(true);
  fullTick(*game);
  EXPECT_TRUE(avatar->isMissionCompleted(mission("Name")));
  EXPECT_EQ(avatar->getExpPoints(), points + 7);
  EXPECT_STREQ(current(*game), "none");
}

TEST_F(MissionTest, AChainMetAlreadyCompletesInOnePassWithEveryReward) {
  // D comes first in the table: the pass has gone past it when C completes.
  loadMissions(
      "D,C,Tower,1,1,,,,,,,,,\n"
      "A,,Town Hall,1,1,,,,,Gold,10,1,,\n"
      "B,A,Town Hall,1,1,,,,,Elixir,20,2,,\n"
      "C,B,Town Hall,1,1,,,,,Gold,30,3,,\n");
  auto* avatar = newPlayer();
  std::vector<std::string> heard;
  avatar->setChangeListener(new RecordingAvatarListener(&heard));
  auto game = home(kTownHallOnly, avatar);
  // A, B and C complete while loading; C stays current, finished, until the next tick.
  for (const char* name : {"A", "B", "C"}) EXPECT_TRUE(avatar->isMissionCompleted(mission(name)));
  EXPECT_STREQ(current(*game), "C");
  EXPECT_TRUE(game->getLevel()->getMissionManager()->getCurrentMission()->isFinished());
  EXPECT_EQ(avatar->getResourceCount(LogicDataTables::getGoldData()), 40);
  EXPECT_EQ(avatar->getResourceCount(LogicDataTables::getElixirData()), 20);
  EXPECT_EQ(avatar->getExpPoints(), 6);
  // The counts' changes (type 0), in order; the load's new caps (type 1) are not rewards.
  std::erase_if(heard, [](const std::string& e) { return e.rfind("0 ", 0) != 0; });
  EXPECT_EQ(heard, (std::vector<std::string>{"0 A 1", "0 Gold 10", "0 B 1", "0 Elixir 20",
                                              "0 C 1", "0 Gold 30"}));
  fullTick(*game);
  EXPECT_STREQ(current(*game), "D");

  // finish of a row already completed pays nothing twice.
  LogicMission again(mission("A"), game->getLevel());
  again.finish();
  EXPECT_TRUE(again.isFinished());
  EXPECT_EQ(avatar->getResourceCount(LogicDataTables::getGoldData()), 40);
}

// A reward in the premium currency goes to the diamond balance (free diamonds), not through
// the resource count, which refuses it with a warning; the second game (the server's) pays it
// the same way at the same turn, so the checksums, which hold both balances, agree.
TEST_F(MissionTest, ADiamondRewardIsPaidIntoTheDiamondBalanceInBothGames) {
  loadMissions("Taller,,Tower,1,2,,,,,Diamonds,25,3,,\nNext,Taller,Tower,2,2,,,,,,,,,\n");
  const char village[] =
      "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20},"
      "{\"data\":1000002,\"lvl\":0,\"x\":30,\"y\":30},"
      "{\"data\":1000004,\"lvl\":0,\"const_t\":3,\"x\":5,\"y\":5}],"
      "\"obstacles\":[],\"traps\":[],\"decos\":[]}";
  LogicClientAvatar* avatar = newPlayer();
  avatar->setDiamonds(100);
  avatar->setFreeDiamonds(40);
  std::vector<std::string> heard;
  avatar->setChangeListener(new RecordingAvatarListener(&heard));
  LogicGameMode original;
  LogicGameMode replay;
  CommandStorage* recorder = test::loadReplayedHome(original, replay, makeHome(village), avatar);
  ASSERT_NE(recorder, nullptr);
  EXPECT_STREQ(current(original), "Taller");
  takeWarnings();
  // The tower's upgrade ends after 3 seconds: the mission finishes in the turn after it.
  for (int32_t turn = 0; turn < 5; ++turn) {
    for (int32_t i = 0; i < 60; ++i) original.update();
    ASSERT_TRUE(replayTurn(original, recorder, replay)) << "turn " << turn;
  }
  EXPECT_TRUE(avatar->isMissionCompleted(mission("Taller")));
  EXPECT_STREQ(current(original), "Next");
  auto* server = static_cast<LogicClientAvatar*>(replay.getLevel()->getHomeOwnerAvatar());
  for (const LogicClientAvatar* paid : {static_cast<const LogicClientAvatar*>(avatar),
                                        static_cast<const LogicClientAvatar*>(server)}) {
    EXPECT_TRUE(paid->isMissionCompleted(mission("Taller")));
    EXPECT_EQ(paid->getDiamonds(), 125);
    EXPECT_EQ(paid->getFreeDiamonds(), 65);
    EXPECT_EQ(paid->getExpPoints(), 3);
  }
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "free diamonds 25"), 1);
  EXPECT_TRUE(takeWarnings().empty());
}

TEST_F(MissionTest, DefendMissionRunsItsRaidThroughTheProgressCommand) {
  loadMissions("Defend,,,,,Raid,,,,Gold,250,10,,\nAfter,Defend,Tower,1,1,,,,,,,,,\n");
  auto* avatar = newPlayer();
  auto game = home(kTownHallOnly, avatar);
  LogicLevel* level = game->getLevel();
  LogicMission* defend = level->getMissionManager()->getCurrentMission();
  ASSERT_NE(defend, nullptr);
  EXPECT_EQ(defend->getMissionType(), LogicMissionData::kDefendNpc);
  fullTick(*game);
  EXPECT_EQ(defend->getProgress(), 0);

  // The first command switches to the defend state within the update: the second one, a home
  // command now out of its state, is refused with a warning and the game goes on.
  game->getCommandManager()->addCommand(new LogicMissionProgressCommand(mission("Defend")));
  game->getCommandManager()->addCommand(new LogicMissionProgressCommand(mission("Defend")));
  takeWarnings();
  game->update();
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{
                                "Execute command failed! Command is only allowed in home state."});
  EXPECT_EQ(game->getState(), LogicGameMode::kStateDefend);
  ASSERT_NE(level->getVisitorAvatar(), nullptr);
  EXPECT_TRUE(level->getVisitorAvatar()->isNpcAvatar());
  EXPECT_EQ(defend->getProgress(), 1);

  // A second command changes nothing (and home commands are refused in the defend state).
  game->getCommandManager()->addCommand(new LogicMissionProgressCommand(mission("Defend")));
  fullTick(*game);
  EXPECT_EQ(defend->getProgress(), 1);
  EXPECT_EQ(game->getState(), LogicGameMode::kStateDefend);
  EXPECT_FALSE(defend->isFinished());

  // The defence ends: back home, the mission finishes and pays, the next tick moves on.
  game->endAttackState();
  EXPECT_EQ(game->getState(), LogicGameMode::kStateHome);
  EXPECT_EQ(level->getVisitorAvatar(), nullptr);
  fullTick(*game);
  EXPECT_TRUE(defend->isFinished());
  EXPECT_EQ(avatar->getResourceCount(LogicDataTables::getGoldData()), 250);
  fullTick(*game);
  EXPECT_STREQ(current(*game), "After");
}

TEST_F(MissionTest, ProgressCommandIsRefusedWithoutARowOrAMission) {
  loadMissions("Towers,,Tower,1,1,,,,,,,,,\n");
  auto game = home(kTownHallOnly, newPlayer());
  LogicLevel* level = game->getLevel();
  LogicMissionProgressCommand noRow(nullptr);
  EXPECT_FALSE(noRow.execute(level));
  // Any row will do: the step is taken on the current mission, a build mission ignores it.
  LogicMissionProgressCommand build(mission("Towers"));
  EXPECT_TRUE(build.execute(level));
  EXPECT_EQ(game->getState(), LogicGameMode::kStateHome);
  EXPECT_EQ(level->getMissionManager()->getCurrentMission()->getProgress(), 0);

  auto* veteran = newPlayer();
  veteran->setExpLevel(10);
  auto other = home(kTownHallOnly, veteran);
  EXPECT_FALSE(build.execute(other->getLevel()));
}

TEST_F(MissionTest, AttackMissionFinishesAsSoonAsAComputerVillageIsAttacked) {
  loadMissions("Attack,,,,,,Ford,,,Diamonds,25,5,,\nNext,Attack,Tower,1,1,,,,,,,,,\n");
  auto* visitor = newPlayer();
  LogicGameMode game;
  ASSERT_TRUE(game.loadNpcAttackState(
      makeHome(kTownHallOnly), LogicNpcAvatar::create(LogicDataTables::getNpcByName("Ford", nullptr)),
      visitor, 0));
  EXPECT_STREQ(current(game), "Attack");
  fullTick(game);
  EXPECT_TRUE(visitor->isMissionCompleted(mission("Attack")));
  EXPECT_EQ(visitor->getDiamonds(), 25);  // the reward, paid in the attack
  fullTick(game);
  EXPECT_STREQ(current(game), "Next");
}

TEST_F(MissionTest, ProgressCommandRoundTripsAndReplaysTheDefence) {
  loadMissions("Defend,,,,,Raid,,,,Gold,250,10,,\nAfter,Defend,Tower,1,1,,,,,,,,,\n");
  // Singly and in a command list, a known row and none.
  for (const LogicMissionData* row : {mission("Defend"), static_cast<const LogicMissionData*>(nullptr)}) {
    LogicMissionProgressCommand original(row);
    original.setExecuteSubTick(77);
    ByteStream single;
    LogicCommandManager::encodeCommand(single, &original);
    single.resetOffset();
    std::unique_ptr<LogicCommand, void (*)(LogicCommand*)> decoded(
        LogicCommandManager::decodeCommand(single), LogicCommand::release);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->getCommandType(), LogicMissionProgressCommand::kType);
    EXPECT_EQ(static_cast<LogicMissionProgressCommand*>(decoded.get())->getMissionData(), row);
    EXPECT_EQ(decoded->getExecuteSubTick(), 77);
  }
  LogicArrayList<LogicCommand*> list;
  list.add(new LogicMissionProgressCommand(mission("Defend")));
  list.add(new LogicEndCombatCommand());
  list.add(new LogicMissionProgressCommand(mission("After")));
  ByteStream wire;
  LogicCommandManager::encodeCommandList(wire, list);
  wire.resetOffset();
  LogicArrayList<LogicCommand*> back;
  ASSERT_TRUE(LogicCommandManager::decodeCommandList(wire, &back));
  ASSERT_EQ(back.size(), 3);
  EXPECT_EQ(static_cast<LogicMissionProgressCommand*>(back.get(2))->getMissionData(),
            mission("After"));
  LogicCommandManager::releaseAll(&list);
  LogicCommandManager::releaseAll(&back);

  // An id of another table reads as no row.
  ByteStream other;
  other.writeInt(LogicMissionProgressCommand::kType);
  other.writeInt(1000000);
  other.writeInt(5);
  other.resetOffset();
  std::unique_ptr<LogicCommand, void (*)(LogicCommand*)> stray(
      LogicCommandManager::decodeCommand(other), LogicCommand::release);
  ASSERT_NE(stray, nullptr);
  EXPECT_EQ(static_cast<LogicMissionProgressCommand*>(stray.get())->getMissionData(), nullptr);

  // The replay: the defence started by the command, every turn through the wire.
  LogicClientHome* homeRecord = makeHome(kTownHallOnly);
  LogicClientAvatar* avatar = newPlayer();
  LogicGameMode original;
  LogicGameMode replay;
  CommandStorage* recorder = test::loadReplayedHome(original, replay, homeRecord, avatar);
  ASSERT_NE(recorder, nullptr);
  for (int32_t turn = 0; turn < 4; ++turn) {
    if (turn == 1) {
      original.getCommandManager()->addCommand(new LogicMissionProgressCommand(mission("Defend")));
    }
    for (int32_t i = 0; i < 60; ++i) original.update();
    ASSERT_TRUE(replayTurn(original, recorder, replay));
  }
  EXPECT_EQ(original.getState(), LogicGameMode::kStateDefend);
  EXPECT_EQ(replay.getState(), LogicGameMode::kStateDefend);
}

// Records the troop arrivals of one named game object.
class ArrivalListener : public LogicGameObjectListener {
 public:
  ArrivalListener(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}
  void unitArrived(const LogicCharacterData* character, LogicGameObject* source) override {
    log_->push_back(name_ + " " + character->getName().c_str() + (source ? " from" : ""));
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Reward troops on the army data set: camps (20 housing space) far from, near and between the
// map origin, listed in that order so that the closest is not the first registered.
class MissionRewardTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addArmyData(data);
    data.files["csv/missions.csv"] = std::string(kMissionColumns) +
                                     "Raid Ford,,,,,,Ford,,,,,,Giant,5\n"
                                     "Name Yourself,,,,,,,true,,,,,Giant,5\n";
    data.files["csv/npcs.csv"] =
        "Name,MapInstanceName,ExpLevel,Gold,Elixir\nString,String,int,int,int\nFord,spot_1,1,0,0\n";
    data.load();
    giant = LogicDataTables::getCharacterByName("Giant", nullptr);
    archer = LogicDataTables::getCharacterByName("Archer", nullptr);
  }

  static LogicBuilding* campAt(LogicLevel* level, int32_t tile) {
    const LogicArrayList<LogicGameObject*>& buildings =
        level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
    for (int32_t i = 0; i < buildings.size(); ++i) {
      auto* building = static_cast<LogicBuilding*>(buildings.get(i));
      if (building->getData()->getGlobalID() == test::kArmyCampId &&
          building->getTileX() == tile) {
        return building;
      }
    }
    return nullptr;
  }

  static const LogicMissionData* mission(const char* name) {
    return LogicDataTables::getMissionByName(name, nullptr);
  }

  const LogicCharacterData* giant = nullptr;
  const LogicCharacterData* archer = nullptr;
};

const char kThreeCamps[] =
    "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":30,\"y\":30},"
    "{\"data\":1000004,\"lvl\":0,\"x\":20,\"y\":20,\"units\":[[4000000,20]]},"
    "{\"data\":1000004,\"lvl\":0,\"x\":2,\"y\":2,\"units\":[[4000000,15]]},"
    "{\"data\":1000004,\"lvl\":0,\"x\":10,\"y\":10,\"units\":[[4000000,10]]}],"
    "\"obstacles\":[],\"traps\":[],\"decos\":[]}";

TEST_F(MissionRewardTest, RewardTroopsFillTheCampsClosestToTheOriginAndTheRestIsDropped) {
  // Both rows open in table order; the name row, the later one, stays current.
  auto* avatar = new LogicClientAvatar();
  avatar->setExpLevel(1);
  avatar->setUnitCount(archer, 45);
  std::vector<std::string> heard;
  avatar->setChangeListener(new RecordingAvatarListener(&heard));
  LogicGameMode game;
  ASSERT_TRUE(game.loadHomeState(makeHome(kThreeCamps), avatar, 0));
  LogicLevel* level = game.getLevel();
  ASSERT_STREQ(level->getMissionManager()->getCurrentMissionData()->getName().c_str(),
               "Name Yourself");
  std::vector<std::string> arrivals;
  const struct {
    const char* name;
    int32_t tile;
  } camps[] = {{"far", 20}, {"near", 2}, {"middle", 10}};
  for (const auto& camp : camps) {
    ASSERT_NE(campAt(level, camp.tile), nullptr);
    campAt(level, camp.tile)->setListener(new ArrivalListener(camp.name, &arrivals));
  }

  takeWarnings();
  heard.clear();
  avatar->setNameSetByUser(true);
  for (int32_t i = 0; i < 4; ++i) game.update();
  EXPECT_TRUE(avatar->isMissionCompleted(mission("Name Yourself")));
  // Room for one giant (5 space) in the near camp, two in the middle one, none in the far
  // one: three arrive, from no building, and the avatar counts them; two are lost.
  EXPECT_EQ(arrivals, (std::vector<std::string>{"near Giant", "middle Giant", "middle Giant"}));
  EXPECT_EQ(avatar->getUnitCount(giant), 3);
  EXPECT_EQ(avatar->getUnitCount(archer), 45);
  EXPECT_EQ(heard, (std::vector<std::string>{"0 Name Yourself 1", "0 Giant 1", "0 Giant 2",
                                              "0 Giant 3"}));
  const struct {
    int32_t tile;
    int32_t giants;
    int32_t used;
  } held[] = {{2, 1, 20}, {10, 2, 20}, {20, 0, 20}};
  for (const auto& camp : held) {
    SCOPED_TRACE(camp.tile);
    const LogicUnitStorageComponent* storage = campAt(level, camp.tile)->getUnitStorageComponent();
    EXPECT_EQ(storage->getUnitCountByData(giant), camp.giants);
    EXPECT_EQ(storage->getUsedCapacity(), camp.used);
  }
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{});
}

TEST_F(MissionRewardTest, RewardTroopsOfAnAttackGoIntoTheComputerVillagesCampsUnheard) {
  // A computer village's camps take any number of units; outside the home and defend states
  // the camp's listener hears nothing, while the attacking player's count still rises.
  auto* visitor = new LogicClientAvatar();
  visitor->setExpLevel(1);
  visitor->setMissionCompleted(mission("Name Yourself"), true);
  LogicGameMode game;
  ASSERT_TRUE(game.loadNpcAttackState(
      makeHome("{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":30,\"y\":30},"
               "{\"data\":1000004,\"lvl\":0,\"x\":10,\"y\":10}]}"),
      LogicNpcAvatar::create(LogicDataTables::getNpcByName("Ford", nullptr)), visitor, 0));
  LogicLevel* level = game.getLevel();
  // The attack row is open (the name row was done before); the first full tick finishes it.
  LogicMission* open = level->getMissionManager()->getCurrentMission();
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(open->getMissionData()->getName().c_str(), "Raid Ford");
  std::vector<std::string> arrivals;
  campAt(level, 10)->setListener(new ArrivalListener("camp", &arrivals));
  for (int32_t i = 0; i < 4; ++i) game.update();
  EXPECT_TRUE(visitor->isMissionCompleted(mission("Raid Ford")));
  EXPECT_EQ(visitor->getUnitCount(giant), 5);
  EXPECT_EQ(campAt(level, 10)->getUnitStorageComponent()->getUnitCountByData(giant), 5);
  EXPECT_EQ(arrivals, std::vector<std::string>{});
}

TEST_F(MissionRewardTest, RewardTroopsPaidWhileLoadingReplayWithTheSameChecksum) {
  // A row met at once pays its troops during the load, in both games alike.
  LogicClientAvatar* avatar = new LogicClientAvatar();
  avatar->setExpLevel(1);
  avatar->setUnitCount(archer, 45);
  avatar->setNameSetByUser(true);
  LogicClientHome* homeRecord = makeHome(kThreeCamps);
  LogicGameMode original;
  LogicGameMode replay;
  CommandStorage* recorder = test::loadReplayedHome(original, replay, homeRecord, avatar);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(avatar->getUnitCount(giant), 3);
  for (int32_t turn = 0; turn < 2; ++turn) {
    for (int32_t i = 0; i < 60; ++i) original.update();
    ASSERT_TRUE(replayTurn(original, recorder, replay));
  }
  EXPECT_EQ(replay.getLevel()->getHomeOwnerAvatar()->getUnitCount(giant), 3);
}

// The project's data set: a new player's home opens the first mission of the chain.
TEST(ContentMissionTest, ANewPlayerStartsTheChainAtItsFirstRow) {
  test::ScopedFatalThrow fatal;
  test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  {
    const LogicMissionData* first = LogicDataTables::getMissionByName("Build Cannon Tower", nullptr);
    ASSERT_NE(first, nullptr);
    auto* avatar = LogicClientAvatar::getDefaultAvatar();
    LogicGameMode game;
    const LogicData* townHall = LogicDataTables::getTable(LogicDataType::kBuilding)
                                    ->getDataByName("Town Hall", nullptr);
    ASSERT_NE(townHall, nullptr);
    std::string village = "{\"buildings\":[{\"data\":" + std::to_string(townHall->getGlobalID()) +
                          ",\"lvl\":0,\"x\":20,\"y\":20}]}";
    ASSERT_TRUE(game.loadHomeState(makeHome(village.c_str()), avatar, 0));
    EXPECT_EQ(game.getLevel()->getMissionManager()->getCurrentMissionData(), first);
    // Placing a cannon tower (done by hand here) finishes it at the next full tick and opens
    // the defence, which the tutorial's command starts.
    const LogicData* cannon = LogicDataTables::getTable(LogicDataType::kBuilding)
                                  ->getDataByName("Cannon Tower", nullptr);
    ASSERT_NE(cannon, nullptr);
    LogicGameObject* tower = LogicGameObjectFactory::createGameObject(cannon, game.getLevel());
    tower->setPositionXY(10 * 512, 10 * 512);
    game.getLevel()->getGameObjectManager()->addGameObject(tower);
    for (int32_t i = 0; i < 8; ++i) game.update();
    const LogicMissionData* defend = LogicDataTables::getMissionByName("Defend Village", nullptr);
    EXPECT_EQ(game.getLevel()->getMissionManager()->getCurrentMissionData(), defend);
    EXPECT_TRUE(avatar->isMissionCompleted(first));
    game.getCommandManager()->addCommand(new LogicMissionProgressCommand(defend));
    game.update();
    EXPECT_EQ(game.getState(), LogicGameMode::kStateDefend);
  }
}

}  // namespace
}  // namespace ostrel
