// A small army data set on top of the village one, and a level fixture to train, house and
// research troops on.
//
// Buildings (after the village's four): Army Camp (1000004, 3 x 3, housing 20 / 30), Barracks
// (1000005, 3 x 3, training capacity 20 / 25 / 30), Laboratory (1000006, 3 x 3, two levels),
// Alliance Castle (1000007, 3 x 3, the bunker, housing 10 / 15), Elixir Storage (1000008,
// 100,000 elixir). Characters (4000000 ...):
// Archer (housing 1, 20 s, 25 elixir, three levels, research 1 h for 500 elixir at level 0),
// Giant (housing 5, 60 s, 250 elixir, needs barracks level 3, laboratory level 2 for its
// research), Dragon (housing 20, BarrackLevel 0: never trained). Alliance badges Oak
// (13000000) and Pine (13000001).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/component/logic_unit_upgrade_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_time.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel::test {

inline constexpr int32_t kArmyCampId = 1000004;
inline constexpr int32_t kBarracksId = 1000005;
inline constexpr int32_t kLaboratoryId = 1000006;
inline constexpr int32_t kCastleId = 1000007;
inline constexpr int32_t kElixirStorageId = 1000008;
inline constexpr int32_t kArmyArcherId = 4000000;
inline constexpr int32_t kArmyGiantId = 4000001;
inline constexpr int32_t kArmyDragonId = 4000002;

inline void addArmyData(DataSet& data) {
  addVillageData(data);
  data.files["csv/building_classes.csv"] =
      "Name,CanBuy\nString,boolean\nTown Hall,false\nWall,true\nWorker,true\nResource,true\n"
      "Army,true\n";
  data.files["csv/buildings.csv"] =
      "Name,BuildingClass,Hitpoints,BuildResource,BuildCost,Width,Height,MaxStoredGold,"
      "MaxStoredElixir,HousingSpace,UnitProduction,UpgradesUnits,Bunker\n"
      "String,String,int,String,int,int,int,int,int,int,int,boolean,boolean\n"
      "Town Hall,Town Hall,1000,Gold,0,3,3,,,,,,\n,,1200,,,,,,,,,,\n"
      "Wall,Wall,100,Gold,50,1,1,,,,,,\n"
      "Worker Hut,Worker,250,Gold,0,2,2,,,,,,\n"
      "Gold Storage,Resource,400,Gold,300,3,3,1000,,,,,\n"
      "Army Camp,Army,250,Elixir,250,3,3,,,20,,,\n,,270,,,,,,,30,,,\n"
      "Barracks,Army,250,Elixir,200,3,3,,,,20,,\n,,290,,,,,,,,25,,\n,,330,,,,,,,,30,,\n"
      "Laboratory,Army,500,Elixir,2500,3,3,,,,,true,\n,,550,,,,,,,,,,\n"
      "Alliance Castle,Army,1000,Gold,1000,3,3,,,10,,,true\n,,1200,,,,,,,15,,,\n"
      "Elixir Storage,Resource,400,Gold,300,3,3,,100000,,,,\n";
  data.files["csv/townhall_levels.csv"] =
      "Name,AttackCost,Town Hall,Wall,Worker Hut,Gold Storage,Army Camp,Barracks,Laboratory,"
      "Alliance Castle,Elixir Storage\n"
      "String,int,int,int,int,int,int,int,int,int,int\n1,10,1,3,1,1,2,2,1,1,1\n"
      "2,20,1,5,2,2,3,3,1,1,1\n";
  data.files["csv/characters.csv"] =
      "Name,TrainingTime,TrainingCost,TrainingResource,UpgradeTimeH,UpgradeCost,UpgradeResource,"
      "LaboratoryLevel,BarrackLevel,HousingSpace,Hitpoints\n"
      "String,int,int,String,int,int,String,int,int,int,int\n"
      "Archer,20,25,Elixir,1,500,Elixir,1,1,1,20\n,15,40,,2,1500,,2,,,23\n,10,60,,,,,,,,26\n"
      "Giant,60,250,Elixir,4,5000,Elixir,2,3,5,300\n,,400,,,,,,,,360\n"
      "Dragon,300,2500,Elixir,,,Elixir,1,0,20,1000\n";
  data.files["csv/alliance_badges.csv"] =
      "Name,IconSWF,IconExportName\nString,String,String\nOak,sc/b.sc,badge_oak\n"
      "Pine,sc/b.sc,badge_pine\n";  // One mission, open until the player names himself: tests open it with the mission
  // manager's refresh to put the tutorial's limits in force.
  data.files["csv/missions.csv"] = "Name,ChangeName\nString,boolean\nName Yourself,true\n";
}

// A command of type T decoded from the body that write puts on the wire, with id 1 and
// sub-tick 0 appended (server commands have no other constructor).
template <typename T>
std::unique_ptr<T> decoded(const std::function<void(ByteStream&)>& write) {
  ByteStream stream;
  write(stream);
  stream.writeInt(1);
  stream.writeInt(0);
  stream.resetOffset();
  auto command = std::make_unique<T>();
  command->decode(stream);
  EXPECT_FALSE(stream.hasReadError());
  return command;
}

// Records what the game listener and the avatar's change listener hear.
class ArmyGameListener : public LogicGameListener {
 public:
  explicit ArmyGameListener(std::vector<std::string>* log) : log_(log) {}
  void notEnoughResources(const LogicResourceData*, int32_t amount, LogicCommand*) override {
    log_->push_back("notEnoughResources " + std::to_string(amount));
  }
  void notEnoughDiamonds() override { log_->push_back("notEnoughDiamonds"); }
  void showMessage(const String& tid, bool) override {
    log_->push_back(std::string("showMessage ") + tid.c_str());
  }
  void allianceCreated() override { log_->push_back("allianceCreated"); }
  void allianceJoined() override { log_->push_back("allianceJoined"); }
  void allianceStreamChanged() override { log_->push_back("allianceStreamChanged"); }
  void unitUpgradeStarted(const LogicCharacterData*, int32_t level) override {
    log_->push_back("unitUpgradeStarted " + std::to_string(level));
  }
  void unitUpgradeCompleted(const LogicCharacterData*, int32_t level) override {
    log_->push_back("unitUpgradeCompleted " + std::to_string(level));
  }
  void allianceUnitDonated(int32_t value, const LogicCharacterData*) override {
    log_->push_back("allianceUnitDonated " + std::to_string(value));
  }
  void allianceUnitReceived(const String& sender, const LogicCharacterData*) override {
    log_->push_back(std::string("allianceUnitReceived ") + sender.c_str());
  }
  void allianceSettingsChanged() override { log_->push_back("allianceSettingsChanged"); }
  void unitSpeedUpSucceeded() override { log_->push_back("unitSpeedUpSucceeded"); }
  void avatarNameChanged() override { log_->push_back("avatarNameChanged"); }
  void gemBuyConfirmation() override { log_->push_back("gemBuyConfirmation"); }

 private:
  std::vector<std::string>* log_;
};

class ArmyChangeListener : public LogicAvatarChangeListener {
 public:
  explicit ArmyChangeListener(std::vector<std::string>* log) : log_(log) {}
  void diamondsSpent(int32_t kind, int32_t, int32_t value, int32_t diamonds) override {
    log_->push_back("diamondsSpent " + std::to_string(kind) + " " + std::to_string(value) + " " +
                    std::to_string(diamonds));
  }
  void allianceUnitDonated(const LogicCharacterData*, int32_t value) override {
    log_->push_back("changeUnitDonated " + std::to_string(value));
  }
  void allianceUnitDonateFailed(const LogicCharacterData*, int32_t value) override {
    log_->push_back("changeUnitDonateFailed " + std::to_string(value));
  }
  void allianceJoined(const LogicLong*, const String* name, const LogicAllianceBadgeData*) override {
    log_->push_back(std::string("changeAllianceJoined ") + (name ? name->c_str() : "-"));
  }
  void allianceLeft() override { log_->push_back("changeAllianceLeft"); }
  void allianceUnitsRequested(int32_t level, int32_t used, int32_t total) override {
    log_->push_back("allianceUnitsRequested " + std::to_string(level) + " " + std::to_string(used) +
                    " " + std::to_string(total));
  }

 private:
  std::vector<std::string>* log_;
};

// Records the troop events of one game object.
class ArmyObjectListener : public LogicGameObjectListener {
 public:
  explicit ArmyObjectListener(std::vector<std::string>* log) : log_(log) {}
  void unitAdded(const LogicCharacterData*) override { log_->push_back("unitAdded"); }
  void unitDonated(const LogicCharacterData*) override { log_->push_back("unitDonated"); }
  void unitArrived(const LogicCharacterData*, LogicGameObject*) override {
    log_->push_back("unitArrived");
  }
  void productionBlocked(bool blocked) override {
    log_->push_back(blocked ? "blocked" : "unblocked");
  }

 private:
  std::vector<std::string>* log_;
};

// The army data set, a level in the home state with a client avatar as home owner (set by
// setOwner, after the buildings), and helpers to place buildings and run full ticks.
class ArmyTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    addArmyData(data);
    data.load();
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateHome);
    level->setGameListener(new ArmyGameListener(&log));
    archer = LogicDataTables::getCharacterByName("Archer", nullptr);
    giant = LogicDataTables::getCharacterByName("Giant", nullptr);
    dragon = LogicDataTables::getCharacterByName("Dragon", nullptr);
    elixir = LogicDataTables::getElixirData();
  }
  void TearDown() override {
    level.reset();
    DataTest::TearDown();
  }

  // A finished building of that row and level at the tile.
  LogicBuilding* build(int32_t dataId, int32_t tileX, int32_t tileY, int32_t upgradeLevel = 0) {
    auto* building = static_cast<LogicBuilding*>(
        LogicGameObjectFactory::createGameObject(LogicDataTables::getDataById(dataId), level.get()));
    building->setPositionXY(tileX * 512, tileY * 512);
    level->getGameObjectManager()->addGameObject(building);
    building->setUpgradeLevel(upgradeLevel);
    return building;
  }

  // A client avatar with 10,000 elixir (cap 100,000) and the diamonds given, as home owner.
  LogicClientAvatar* setOwner(int32_t diamonds = 0) {
    auto* avatar = new LogicClientAvatar();
    avatar->setResourceCap(elixir, 100000);
    avatar->setResourceCount(elixir, 10000);
    avatar->setDiamonds(diamonds);
    avatar->setChangeListener(new ArmyChangeListener(&log));
    level->setHomeOwnerAvatar(avatar);
    return avatar;
  }

  void fullTicks(int32_t count) {
    LogicTime* time = level->getTime();
    for (int32_t done = 0; done < count;) {
      level->subTick();
      if (time->isFullTick()) {
        level->tick();
        ++done;
      }
      time->increaseSubTick();
    }
  }
  void seconds(int32_t count) { fullTicks(count * 15); }

  std::vector<std::string> takeLog() { return std::exchange(log, {}); }

  std::unique_ptr<LogicLevel> level;
  std::vector<std::string> log;
  const LogicCharacterData* archer = nullptr;
  const LogicCharacterData* giant = nullptr;
  const LogicCharacterData* dragon = nullptr;
  const LogicResourceData* elixir = nullptr;
};

// A barracks at level 2 (capacity 30, every troop but the dragon unlocked), a 20-space army
// camp beside it, and the home owner with 1,000 diamonds.
class BarracksTest : public ArmyTest {
 protected:
  void SetUp() override {
    ArmyTest::SetUp();
    barracks = build(kBarracksId, 10, 10, 2);
    production = barracks->getUnitProductionComponent();
    camp = build(kArmyCampId, 15, 10)->getUnitStorageComponent();
    owner = setOwner(1000);
    takeLog();
  }

  LogicBuilding* barracks = nullptr;
  LogicUnitProductionComponent* production = nullptr;
  LogicUnitStorageComponent* camp = nullptr;
  LogicClientAvatar* owner = nullptr;
};

}  // namespace ostrel::test
