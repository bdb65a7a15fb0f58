// The object manager: ids, look-ups, removal and purge, obstacle regrowth and diamonds,
// searches with filters, and the objects' own listener and position rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/checksum_helper.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_globals.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_filter.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_worker_manager.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel {
namespace {

using test::VillageTest;

// A decoration that asks to be purged once told so, and remembers which objects it was told
// to forget.
class DoomedDeco : public LogicDeco {
 public:
  DoomedDeco(const LogicData* data, LogicLevel* level, std::vector<std::string>* log)
      : LogicDeco(data, level), log_(log) {}
  bool shouldBeRemoved() const override { return doomed; }
  void removeGameObjectReferences(LogicGameObject* object) override {
    log_->push_back("forget " + std::to_string(object->getGlobalID()));
  }
  bool doomed = false;

 private:
  std::vector<std::string>* log_;
};

TEST_F(VillageTest, IdsCountPerTypeAndAreNeverReused) {
  LogicGameObject* first = place(test::kWallId, 5, 5);
  LogicGameObject* second = place(test::kWallId, 6, 5);
  LogicGameObject* tree = place(test::kTreeId, 20, 20);
  EXPECT_EQ(first->getGlobalID(), 500000000);
  EXPECT_EQ(second->getGlobalID(), 500000001);
  EXPECT_EQ(tree->getGlobalID(), 503000000);
  manager()->removeGameObject(first);
  EXPECT_EQ(place(test::kWallId, 7, 5)->getGlobalID(), 500000002);
  EXPECT_EQ(manager()->getGameObjectByID(503000000), tree);
  EXPECT_EQ(manager()->getGameObjectByID(500000001), second);
  EXPECT_EQ(manager()->getGameObjectCountByData(LogicDataTables::getDataById(test::kWallId)), 2);
}

TEST_F(VillageTest, LookUpsOfIdsThatAreNoObjectIdsFindNothing) {
  place(test::kTreeId, 20, 20);
  for (int32_t id : {0, 503000004, 500000000, test::kTreeId, 3000000, -1, 499999999, 507000000,
                     2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(manager()->getGameObjectByID(id), nullptr);
  }
  for (int32_t type : {-1, 7, 100}) EXPECT_EQ(manager()->getGameObjects(type).size(), 0);
}

TEST_F(VillageTest, ExplicitRemovalAndPurgeKeepTheirOwnOrders) {
  std::vector<std::string> log;
  manager()->setListener(new test::RecordingManagerListener(&log));
  LogicGameObject* townHall = place(test::kTownHallId, 20, 20);
  place(test::kWorkerHutId, 10, 10);
  auto* watcher = new DoomedDeco(LogicDataTables::getDataById(test::kFlagId), level.get(), &log);
  watcher->setPositionXY(30 * 512, 30 * 512);
  manager()->addGameObject(watcher);
  EXPECT_EQ(level->getWorkerManager()->getTotalWorkers(), 1);

  // Explicit removal: the listener hears it before the other objects forget it; the town
  // hall reference and the worker count follow.
  log.clear();
  manager()->removeGameObject(townHall);
  EXPECT_EQ(log, (std::vector<std::string>{"removed 500000000", "forget 500000000"}));
  EXPECT_EQ(manager()->getTownHall(), nullptr);
  EXPECT_TRUE(level->getTileMap()->getTile(21, 21)->isPassable());
  manager()->removeGameObject(manager()->getGameObjects(0).get(0));
  EXPECT_EQ(level->getWorkerManager()->getTotalWorkers(), 0);

  // Purge: the references go first, then the listener hears it; the object leaves its tile.
  LogicGameObject* hall = place(test::kTownHallId, 20, 20);
  auto* doomed = new DoomedDeco(LogicDataTables::getDataById(test::kFlagId), level.get(), &log);
  doomed->setPositionXY(5 * 512, 5 * 512);
  manager()->addGameObject(doomed);
  doomed->doomed = true;
  log.clear();
  manager()->tick();
  EXPECT_EQ(log, (std::vector<std::string>{"forget 506000001", "removed 506000001"}));
  EXPECT_EQ(manager()->getGameObjects(6).size(), 1);
  EXPECT_EQ(level->getTileMap()->getTile(5, 5)->getGameObjects().size(), 0);
  EXPECT_EQ(manager()->getTownHall(), hall);

  // Removing an object that is not in its list does nothing.
  LogicGameObject* stray =
      LogicGameObjectFactory::createGameObject(LogicDataTables::getDataById(test::kWallId), level.get());
  manager()->removeGameObject(stray);
  EXPECT_EQ(manager()->getGameObjects(0).size(), 1);
  stray->destruct();
  delete stray;
  level.reset();  // the listener writes to log while the level goes
  EXPECT_EQ(log.back(), "destruct");
}

TEST_F(VillageTest, ObstacleDiamondsFollowTheTable) {
  const std::vector<int32_t> expected = {3, 0, 1, 2, 0, 1, 1, 0, 0, 3,
                                         1, 0, 2, 2, 0, 0, 3, 0, 1, 0};
  for (int round = 0; round < 2; ++round) {
    std::vector<int32_t> got;
    for (int i = 0; i < 20; ++i) got.push_back(manager()->getNextObstacleDiamonds());
    EXPECT_EQ(got, expected);
  }
  // A negative counter from a village JSON wraps into the table instead of reading before it.
  ASSERT_TRUE(loadVillage(
      "{\"buildings\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":1,"
      "\"obstacleClearCounter\":-7}}"));
  EXPECT_EQ(manager()->getNextObstacleDiamonds(), 2);  // index 14
}

TEST_F(VillageTest, RegrowthMakesOneObstaclePerRespawnPeriod) {
  ASSERT_TRUE(loadVillage(
      "{\"buildings\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":42}}"));
  const int32_t r = LogicDataTables::getGlobals()->getObstacleRespawnSeconds();
  manager()->fastForwardTime(3 * r + 1);
  const LogicArrayList<LogicGameObject*>& obstacles = manager()->getGameObjects(3);
  ASSERT_EQ(obstacles.size(), 3);
  EXPECT_EQ(manager()->getSecondsFromLastRespawn(), 1);
  for (int32_t i = 0; i < obstacles.size(); ++i) {
    const LogicGameObject* obstacle = obstacles.get(i);
    // Only rows with a weight regrow, on whole tiles, on the map, on their own tiles.
    EXPECT_NE(obstacle->getData()->getGlobalID(), test::kTombStoneId);
    EXPECT_EQ(obstacle->getX() % 512, 0);
    EXPECT_LE(obstacle->getTileX() + obstacle->getWidthInTiles(), 44);
    EXPECT_EQ(level->getTileMap()->getTile(obstacle->getTileX(), obstacle->getTileY())
                  ->getGameObjects().get(0), obstacle);
  }
  EXPECT_NE(manager()->getRespawnSeed(), 42);
}

TEST_F(VillageTest, RegrowthStopsAtTheCapNotCountingTombstones) {
  data.files["csv/globals.csv"] = [] {
    auto values = test::validGlobals();
    values["OBSTACLE_COUNT_MAX"] = "2";
    return test::globalsCsv(values);
  }();
  data.load();
  level = std::make_unique<LogicLevel>();
  ASSERT_TRUE(loadVillage(
      "{\"buildings\":[],\"obstacles\":[{\"data\":8000000,\"x\":2,\"y\":2},{\"data\":8000002,"
      "\"x\":9,\"y\":9}],\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":42}}"));
  const int32_t r = LogicDataTables::getGlobals()->getObstacleRespawnSeconds();
  // One tree and a tombstone: one more obstacle fits, then the cap stops the loop.
  manager()->fastForwardTime(3 * r + 1);
  EXPECT_EQ(manager()->getGameObjects(3).size(), 3);
  EXPECT_EQ(manager()->getSecondsFromLastRespawn(), 0);
  manager()->fastForwardTime(2 * r);
  EXPECT_EQ(manager()->getGameObjects(3).size(), 3);
  EXPECT_EQ(manager()->getSecondsFromLastRespawn(), 0);
}

TEST_F(VillageTest, FiltersAndTheClosestObject) {
  LogicGameObject* wallA = place(test::kWallId, 10, 10);
  LogicGameObject* tree = place(test::kTreeId, 30, 10);
  LogicGameObject* wallB = place(test::kWallId, 14, 10);
  LogicGameObject* flag = place(test::kFlagId, 12, 14);

  // (12, 10) is two tiles from both walls and from the flag: the first found wins.
  LogicGameObjectFilter any;
  EXPECT_EQ(manager()->getClosestGameObject(12 * 512, 10 * 512, any), wallA);
  LogicGameObjectFilter decos;
  decos.addGameObjectType(6);
  EXPECT_EQ(manager()->getClosestGameObject(12 * 512, 10 * 512, decos), flag);
  LogicGameObjectFilter ignoring;
  ignoring.addIgnoreObject(wallA);
  EXPECT_EQ(manager()->getClosestGameObject(12 * 512, 10 * 512, ignoring), wallB);
  ignoring.removeAllIgnoreObjects();
  EXPECT_EQ(manager()->getClosestGameObject(12 * 512, 10 * 512, ignoring), wallA);
  // Distances are measured from the position, the top-left corner.
  EXPECT_EQ(manager()->getClosestGameObject(30 * 512, 10 * 512, any), tree);

  // Team tests: walls are team 1. A dead wall passes a filter without a team only.
  static_cast<LogicHitpointComponent*>(wallB->getHitpointComponent())->setHitpoints(0);
  EXPECT_FALSE(wallB->isAlive());
  LogicGameObjectFilter friends;
  friends.passFriendlyOnly(wallA);
  LogicGameObjectFilter enemies;
  enemies.passEnemyOnly(wallA);
  LogicGameObjectFilter noTeam;
  noTeam.passEnemyOnly(flag);  // no hitpoint component: the team test stays off
  struct Case {
    const LogicGameObjectFilter* filter;
    const LogicGameObject* object;
    bool passes;
  };
  for (const Case& c : {Case{&friends, wallA, true}, Case{&friends, wallB, false},
                        Case{&enemies, wallA, false}, Case{&enemies, wallB, false},
                        Case{&friends, flag, true}, Case{&noTeam, wallB, true},
                        Case{&any, wallB, true}}) {
    EXPECT_EQ(c.filter->isPassing(c.object), c.passes) << c.object->getGlobalID();
  }

  LogicArrayList<LogicGameObject*> found;
  found.add(nullptr);
  manager()->getGameObjects(found, friends);
  ASSERT_EQ(found.size(), 3);
  EXPECT_EQ(found.get(0), wallA);
  EXPECT_EQ(found.get(1), tree);
  EXPECT_EQ(found.get(2), flag);
}

TEST_F(VillageTest, ChecksumCountsObjectsAndDumpsBuildings) {
  place(test::kWallId, 10, 10);
  place(test::kTreeId, 20, 20);
  ChecksumHelper checksum(nullptr);
  manager()->writeChecksum(&checksum);
  // Two objects, and the wall's hitpoint component: its maximum (100 hitpoints, 10,000
  // hundredths) twice. The tree is counted but not dumped.
  EXPECT_EQ(checksum.getChecksum(), 2 + 10000 + 10000);
}

TEST_F(VillageTest, ObjectListenerAndPositionRules) {
  std::vector<std::string> log;
  LogicGameObject* wall =
      LogicGameObjectFactory::createGameObject(LogicDataTables::getDataById(test::kWallId), level.get());
  EXPECT_EQ(wall->getGlobalID(), 0);
  EXPECT_EQ(wall->getListener(), LogicGameObject::getDefaultListener());
  wall->setListener(new test::RecordingObjectListener(&log));
  // Before it has an id the object moves without touching the tile map.
  wall->setPositionXY(5000, 700);
  wall->setPositionXY(5000, 700);
  EXPECT_EQ(log, std::vector<std::string>{"position"});
  EXPECT_EQ(level->getTileMap()->getTile(9, 1)->getGameObjects().size(), 0);
  EXPECT_EQ(wall->getTileX(), 9);
  EXPECT_EQ(wall->getMidX(), 5256);
  manager()->addGameObject(wall);
  EXPECT_EQ(level->getTileMap()->getTile(9, 1)->getGameObjects().size(), 1);
  // Once on the map it moves on the map.
  wall->setPositionXY(512, 512);
  EXPECT_EQ(level->getTileMap()->getTile(9, 1)->getGameObjects().size(), 0);
  EXPECT_EQ(level->getTileMap()->getTile(1, 1)->getGameObjects().get(0), wall);

  // Null falls back to the default listener; the replaced one hears objectDestroyed.
  log.clear();
  wall->setListener(nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"destroyed"});
  EXPECT_EQ(wall->getListener(), LogicGameObject::getDefaultListener());
  wall->setListener(new test::RecordingObjectListener(&log));
  // Handing over the listener already held keeps it (it is not told objectDestroyed and freed
  // while still listening); so does the default one for the default.
  LogicGameObjectListener* held = wall->getListener();
  log.clear();
  wall->setListener(held);
  EXPECT_EQ(log, std::vector<std::string>{});
  EXPECT_EQ(wall->getListener(), held);
  wall->setPositionXY(1024, 1024);
  EXPECT_EQ(log, std::vector<std::string>{"position"});
  log.clear();
  manager()->removeGameObject(wall);
  EXPECT_EQ(log, std::vector<std::string>{"destroyed"});
}

TEST_F(VillageTest, ComponentTableAndRegistration) {
  LogicGameObject* storage = place(test::kGoldStorageId, 10, 10);
  LogicComponentManager* components = level->getComponentManager();
  EXPECT_EQ(components->getComponents(LogicComponent::kTypeHitpoint).size(), 1);
  EXPECT_EQ(components->getComponents(LogicComponent::kTypeResourceStorage).size(), 1);
  // A disabled component is invisible to getComponent until enabled again.
  storage->enableComponent(LogicComponent::kTypeHitpoint, false);
  EXPECT_EQ(storage->getHitpointComponent(), nullptr);
  EXPECT_TRUE(storage->isAlive());
  storage->enableComponent(LogicComponent::kTypeHitpoint, true);
  EXPECT_NE(storage->getHitpointComponent(), nullptr);
  // Removing a component takes it out of the manager at once; an empty entry is a no-op.
  storage->removeComponent(LogicComponent::kTypeResourceStorage);
  storage->removeComponent(LogicComponent::kTypeResourceStorage);
  EXPECT_EQ(components->getComponents(LogicComponent::kTypeResourceStorage).size(), 0);
  EXPECT_EQ(storage->getComponent(LogicComponent::kTypeResourceStorage), nullptr);
  // A second component of a kind is refused.
  auto second = std::make_unique<LogicHitpointComponent>(storage, 1, 1);
  EXPECT_THROW(storage->addComponent(second.get()), test::FatalError);
  manager()->removeGameObject(storage);
  EXPECT_EQ(components->getComponents(LogicComponent::kTypeHitpoint).size(), 0);
}

TEST_F(VillageTest, EndOfLoadingReachesBuildingsAndObstaclesOnly) {
  ASSERT_TRUE(loadVillage(test::kTestVillage));
  std::vector<std::string> hall, tree, flag;
  manager()->getGameObjectByID(500000000)->setListener(new test::RecordingObjectListener(&hall));
  manager()->getGameObjectByID(503000000)->setListener(new test::RecordingObjectListener(&tree));
  manager()->getGameObjectByID(506000000)->setListener(new test::RecordingObjectListener(&flag));
  EXPECT_TRUE(manager()->isLoading());
  level->loadingFinished();
  EXPECT_FALSE(manager()->isLoading());
  EXPECT_EQ(hall, (std::vector<std::string>{"state", "loadingFinished"}));
  EXPECT_EQ(tree, std::vector<std::string>{"loadingFinished"});
  EXPECT_TRUE(flag.empty());
  level.reset();  // the listeners write to the logs while the objects go
  EXPECT_EQ(flag, std::vector<std::string>{"destroyed"});
}

TEST_F(VillageTest, DestroyedBuildingsCanBeWalkedOverOnlyInBattle) {
  LogicGameObject* hall = place(test::kTownHallId, 10, 10);
  static_cast<LogicHitpointComponent*>(hall->getHitpointComponent())->setHitpoints(0);
  EXPECT_FALSE(hall->isPassable());
  EXPECT_EQ(level->getBuildingCount(true), 1);
  EXPECT_EQ(level->getBuildingCount(false), 0);
  level->setState(LogicLevelMode::kStateAttack);
  EXPECT_TRUE(hall->isPassable());
  hall->onDestroyed();
  EXPECT_EQ(level->getTileMap()->getTile(11, 11)->getPassableCells(), 0xF);
  EXPECT_TRUE(level->getTileMap()->getTile(11, 11)->isPassable());
}

}  // namespace
}  // namespace ostrel
