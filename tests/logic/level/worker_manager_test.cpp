// Workers: counting, allocation, the shortest task and its price; and the level's caps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/data/logic_building_data.h"
#include "logic/data/logic_deco_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_worker_manager.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel {
namespace {

using test::VillageTest;

// Two worker huts give two workers; allocations are then counted against that total with no upper
// bound.
TEST_F(VillageTest, WorkersCountAllocationsAndWarnTwice) {
  LogicWorkerManager* workers = level->getWorkerManager();
  place(test::kWorkerHutId, 5, 5);
  place(test::kWorkerHutId, 8, 5);
  EXPECT_EQ(workers->getTotalWorkers(), 2);
  LogicGameObject* a = place(test::kTreeId, 20, 20);
  LogicGameObject* b = place(test::kTreeId, 24, 20);
  LogicGameObject* c = place(test::kTreeId, 28, 20);
  workers->allocateWorker(a);
  workers->allocateWorker(b);
  workers->allocateWorker(c);
  // Two workers minus three allocated targets gives 2 - 3 = -1.
  EXPECT_EQ(workers->getFreeWorkers(), -1);  // nothing here prevents it
  // A second allocation for the same target leaves the target list at three entries and adds a
  // single warning.
  workers->allocateWorker(a);
  EXPECT_EQ(workers->getAllocatedTargets().size(), 3);
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{
                                "LogicWorkerManager::allocateWorker called twice for same target!"});
  // With a freed, two targets remain allocated against two workers, so 2 - 2 = 0 are free.
  workers->deallocateWorker(a);
  EXPECT_EQ(workers->getFreeWorkers(), 0);
  // Removing an object frees its worker; removing a worker hut lowers the count.
  manager()->removeGameObject(b);
  // Removing b also drops its allocation, leaving only c: 2 - 1 = 1 free.
  EXPECT_EQ(workers->getFreeWorkers(), 1);
  // List 0 is expected to hold the two huts ahead of the trees; each removal moves the next object
  // to index 0.
  manager()->removeGameObject(manager()->getGameObjects(0).get(0));
  manager()->removeGameObject(manager()->getGameObjects(0).get(0));
  EXPECT_EQ(workers->getTotalWorkers(), 0);
  // Lowering the count below zero is fatal, not clamped.
  EXPECT_THROW(workers->decrementWorkerCount(), test::FatalError);
}

TEST_F(VillageTest, ShortestTaskIsTheFirstOfTheShortest) {
  // Construction times are 300 s and 120 s and the tree's clearing time is 120 s, so the second
  // building and the tree tie for shortest.
  ASSERT_TRUE(loadVillage(
      "{\"buildings\":[{\"data\":1000002,\"lvl\":0,\"const_t\":300,\"x\":5,\"y\":5},"
      "{\"data\":1000001,\"lvl\":0,\"const_t\":120,\"x\":9,\"y\":5}],\"obstacles\":[{\"data\":"
      "8000000,\"x\":20,\"y\":20,\"clear_t\":120}],\"respawnVars\":{\"secondsFromLastRespawn\":0,"
      "\"respawnSeed\":1}}"));
  LogicWorkerManager* workers = level->getWorkerManager();
  // In the tie, the building listed before the obstacle wins.
  EXPECT_EQ(workers->getShortestTaskGameObject(), manager()->getGameObjectByID(500000001));
  EXPECT_EQ(workers->getShortestTaskSpeedUpCost(), LogicGameRules::getSpeedUpCost(120));

  // A target without a running task counts as 0 seconds, with a warning.
  LogicGameObject* idle = place(test::kWallId, 30, 30);
  // A wall with no construction running counts as 0 s, so it beats the 120 s tasks.
  workers->allocateWorker(idle);
  EXPECT_EQ(workers->getShortestTaskGameObject(), idle);
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{
                "LogicWorkerManager - Worker allocated to building with remaining construction time 0"});
  EXPECT_EQ(workers->getShortestTaskSpeedUpCost(), 0);

  // Fast-forwarding shortens the timers; a task that ran out is at 0 seconds.
  level->fastForwardTime(200);
  auto* tree = static_cast<LogicObstacle*>(manager()->getGameObjectByID(503000000));
  EXPECT_EQ(tree->getRemainingClearingTime(), 0);
  EXPECT_NE(saveVillage().find("\"data\":1000002,\"lvl\":0,\"const_t\":100,"), std::string::npos);

  // A manager with no targets has no task to pick, so it returns null and a cost of 0.
  LogicWorkerManager empty;
  EXPECT_EQ(empty.getShortestTaskGameObject(), nullptr);
  EXPECT_EQ(empty.getShortestTaskSpeedUpCost(), 0);
}

// Logs each cap callback as its kind and data name into a vector the test owns.
class CapListener : public LogicGameListener {
 public:
  explicit CapListener(std::vector<std::string>* log) : log_(log) {}
  void buildingCapReached(const LogicBuildingData* building) override {
    log_->push_back(std::string("building ") + building->getName().c_str());
  }
  void decoCapReached(const LogicDecoData* deco) override {
    log_->push_back(std::string("deco ") + deco->getName().c_str());
  }

 private:
  std::vector<std::string>* log_;
};

TEST_F(VillageTest, CapsFollowTheTownHallAndTheOwnersLevel) {
  std::vector<std::string> log;
  // The listener holds a pointer to log, so it is detached at the end while log still exists.
  level->setGameListener(new CapListener(&log));
  auto* owner = new test::TestAvatar();
  owner->expLevel = 2;
  level->setHomeOwnerAvatar(owner);
  auto* wall = static_cast<const LogicBuildingData*>(LogicDataTables::getDataById(test::kWallId));
  auto* flag = static_cast<const LogicDecoData*>(LogicDataTables::getDataById(test::kFlagId));
  auto* statue = static_cast<const LogicDecoData*>(LogicDataTables::getDataById(test::kStatueId));

  // Without a town hall, or with one at level 0, the first town-hall row allows 3 walls; at
  // level 1, 5.
  for (int i = 0; i < 3; ++i) place(test::kWallId, 10 + i, 10);
  // No town hall: 3 walls fill the cap of 3, and passing true reports it to the listener.
  EXPECT_TRUE(level->isBuildingCapReached(wall, true));
  place(test::kTownHallId, 20, 20);
  // With false the cap is still reached, but nothing is logged.
  EXPECT_TRUE(level->isBuildingCapReached(wall, false));
  static_cast<LogicBuilding*>(manager()->getTownHall())->setUpgradeLevel(1);
  EXPECT_EQ(level->getTownHallLevel(), 1);
  // At level 1 the cap is 5, so 3 walls leave room.
  EXPECT_FALSE(level->isBuildingCapReached(wall, true));

  // The statue needs experience level 3: its cap is 0 even with none placed.
  EXPECT_TRUE(level->isDecoCapReached(statue, true));
  EXPECT_FALSE(level->isDecoCapReached(flag, true));
  place(test::kFlagId, 30, 30);
  place(test::kFlagId, 32, 30);
  // Two flags fill the flag cap at this level; false keeps it out of the log.
  EXPECT_TRUE(level->isDecoCapReached(flag, false));
  // Only the two reached checks made with true were logged, once each.
  EXPECT_EQ(log, (std::vector<std::string>{"building Wall", "deco Statue"}));
  level->setGameListener(nullptr);
}

}  // namespace
}  // namespace ostrel
