// A game on the project's own data set (content/csv) for the economy's tests: a home with a
// town hall at level 1 (storing 2,500 gold and elixir), a worker hut and a gold vault
// (1,500 gold), a client avatar with the resources and diamonds a test asks for, and a game
// listener that records what the player is told.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/logic_json_node.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_game_listener.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_worker_manager.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel::test {

// Records the game listener's calls as short texts ("noFreeWorker 500", ...).
class EconomyGameListener : public LogicGameListener {
 public:
  explicit EconomyGameListener(std::vector<std::string>* log) : log_(log) {}
  void notEnoughResources(const LogicResourceData* resource, int32_t amount,
                          LogicCommand* command) override {
    log_->push_back("notEnoughResources " + name(resource) + " " + std::to_string(amount) + " " +
                    std::to_string(command ? command->getCommandType() : 0));
  }
  void notEnoughDiamonds() override { log_->push_back("notEnoughDiamonds"); }
  void noFreeWorker(LogicCommand* command) override {
    log_->push_back("noFreeWorker " + std::to_string(command ? command->getCommandType() : 0));
  }
  void townHallLevelTooLow(int32_t level) override {
    log_->push_back("townHallLevelTooLow " + std::to_string(level));
  }
  void buildingCapReached(const LogicBuildingData* row) override {
    log_->push_back("buildingCapReached " + name(row));
  }
  void trapCapReached(const LogicTrapData* row) override {
    log_->push_back("trapCapReached " + name(row));
  }
  void decoCapReached(const LogicDecoData* row) override {
    log_->push_back("decoCapReached " + name(row));
  }
  void resourceStorageFull(const LogicResourceData* resource) override {
    log_->push_back("resourceStorageFull " + name(resource));
  }
  void gameObjectBought(LogicGameObject*) override { log_->push_back("gameObjectBought"); }
  void buildingUpgradeStarted() override { log_->push_back("buildingUpgradeStarted"); }
  void diamondsFound(const LogicObstacleData*, int32_t diamonds) override {
    log_->push_back("diamondsFound " + std::to_string(diamonds));
  }
  void resourceBuyConfirmation() override { log_->push_back("resourceBuyConfirmation"); }
  void shieldBuyConfirmation() override { log_->push_back("shieldBuyConfirmation"); }
  void combatStateChanged() override { log_->push_back("combatStateChanged"); }

 private:
  static std::string name(const LogicData* row) { return row ? row->getName().c_str() : "null"; }
  std::vector<std::string>* log_;
};

inline constexpr int32_t kTownHallTile = 20;

class EconomyTest : public ProjectDataTest {
 protected:
  void TearDown() override {
    // The economy runs without a warning.
    EXPECT_EQ(takeWarnings(), std::vector<std::string>{});
    game_.reset();
    ProjectDataTest::TearDown();
  }

  static int32_t id(const char* building) {
    return LogicDataTables::getBuildingByName(building, nullptr)->getGlobalID();
  }
  static const LogicBuildingData* row(const char* building) {
    return LogicDataTables::getBuildingByName(building, nullptr);
  }
  static const LogicResourceData* gold() { return LogicDataTables::getGoldData(); }
  static const LogicResourceData* elixir() { return LogicDataTables::getElixirData(); }

  // The standard village, with extra elements appended to "buildings" and "obstacles".
  static std::string village(const std::string& buildings = "", const std::string& obstacles = "") {
    return "{\"buildings\":[{\"data\":" + std::to_string(id("Town Hall")) +
           ",\"lvl\":1,\"x\":20,\"y\":20},{\"data\":" + std::to_string(id("Worker Hut")) +
           ",\"lvl\":0,\"x\":5,\"y\":5},{\"data\":" + std::to_string(id("Gold Vault")) +
           ",\"lvl\":0,\"x\":30,\"y\":5}" + buildings + "],\"obstacles\":[" + obstacles +
           "],\"traps\":[],\"decos\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,"
           "\"respawnSeed\":112,\"obstacleClearCounter\":0}}";
  }
  // A building element at a tile ("lvl" and more members in extra).
  static std::string element(int32_t dataId, int32_t x, int32_t y, const std::string& extra) {
    return "{\"data\":" + std::to_string(dataId) + "," + extra + ",\"x\":" + std::to_string(x) +
           ",\"y\":" + std::to_string(y) + "}";
  }

  static LogicClientAvatar* makeAvatar(int32_t goldCount, int32_t elixirCount, int32_t diamonds) {
    auto* avatar = new LogicClientAvatar();
    avatar->setResourceCount(gold(), goldCount);
    avatar->setResourceCount(elixir(), elixirCount);
    avatar->setDiamonds(diamonds);
    avatar->setFreeDiamonds(diamonds);
    return avatar;
  }

  // A new game in the home state on that village, its listener recording into log.
  void start(const std::string& json, int32_t goldCount, int32_t elixirCount, int32_t diamonds,
             int32_t shieldSeconds = 0) {
    game_ = std::make_unique<LogicGameMode>();
    ASSERT_TRUE(game_->loadHomeState(makeHome(json.c_str(), shieldSeconds),
                                     makeAvatar(goldCount, elixirCount, diamonds), 0));
    level()->setGameListener(new EconomyGameListener(&log));
  }

  LogicLevel* level() const { return game_->getLevel(); }
  LogicGameObjectManager* objects() const { return level()->getGameObjectManager(); }
  LogicClientAvatar* avatar() const {
    return static_cast<LogicClientAvatar*>(level()->getHomeOwnerAvatar());
  }
  int32_t goldCount() const { return avatar()->getResourceCount(gold()); }
  int32_t elixirCount() const { return avatar()->getResourceCount(elixir()); }

  // The first building of the row, or null.
  LogicBuilding* first(const char* building) const {
    const auto& list = objects()->getGameObjects(LogicGameObject::kTypeBuilding);
    for (int32_t i = 0; i < list.size(); ++i) {
      if (list.get(i)->getData() == row(building)) return static_cast<LogicBuilding*>(list.get(i));
    }
    return nullptr;
  }
  LogicObstacle* obstacle(int32_t index) const {
    return static_cast<LogicObstacle*>(
        objects()->getGameObjects(LogicGameObject::kTypeObstacle).get(index));
  }

  // Runs updates up to and including the next full tick.
  void toNextTick() {
    do {
      game_->update();
    } while (level()->getTime()->getSubTick() % 4 != 0);
  }

  // The saved village, compact.
  std::string saved() const {
    LogicJSONObject root;
    level()->saveToJSON(&root);
    return jsonText(&root);
  }

  // Executes the command on the level as the command manager would (result returned), then
  // releases it.
  bool run(LogicCommand* command) {
    const bool result = command->execute(level());
    LogicCommand::release(command);
    return result;
  }

  ScopedFatalThrow fatal_;
  std::unique_ptr<LogicGameMode> game_;
  std::vector<std::string> log;
};

}  // namespace ostrel::test
