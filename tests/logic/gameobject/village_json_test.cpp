// The village JSON: loading places every kind on the map with fresh ids, saving writes it back
// byte for byte, the regrowth variables have their defaults, and a bad village is refused
// whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/data/logic_data_tables.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/home/logic_client_home.h"
#include "logic/level/logic_worker_manager.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel {
namespace {

using test::VillageTest;

std::vector<int32_t> ids(const LogicArrayList<LogicGameObject*>& list) {
  std::vector<int32_t> result;
  for (int32_t i = 0; i < list.size(); ++i) result.push_back(list.get(i)->getGlobalID());
  return result;
}

TEST_F(VillageTest, LoadsPlacesAndSavesByteForByte) {
  ASSERT_TRUE(loadVillage(test::kTestVillage));
  const LogicGameObjectManager* objects = manager();
  // Ids count per type from (500 + type) * 1,000,000, in load order.
  EXPECT_EQ(ids(objects->getGameObjects(0)),
            (std::vector<int32_t>{500000000, 500000001, 500000002, 500000003, 500000004}));
  EXPECT_EQ(ids(objects->getGameObjects(3)), (std::vector<int32_t>{503000000, 503000001}));
  EXPECT_EQ(ids(objects->getGameObjects(6)), (std::vector<int32_t>{506000000, 506000001}));
  EXPECT_TRUE(objects->getGameObjects(4).size() == 0);

  auto* townHall = static_cast<LogicBuilding*>(objects->getGameObjectByID(500000000));
  EXPECT_EQ(objects->getTownHall(), townHall);
  EXPECT_EQ(townHall->getUpgradeLevel(), 1);
  EXPECT_EQ(townHall->getX(), 20 * 512);
  EXPECT_EQ(level->getTownHallLevel(), 1);
  // The worker hut counts one worker; its upgrade and the tombstone's clearing and the
  // storage's first construction each hold one.
  EXPECT_EQ(level->getWorkerManager()->getTotalWorkers(), 1);
  EXPECT_EQ(level->getWorkerManager()->getFreeWorkers(), -2);
  auto* storage = static_cast<LogicBuilding*>(objects->getGameObjectByID(500000004));
  EXPECT_TRUE(storage->isConstructing());
  EXPECT_FALSE(storage->isUpgrading());
  EXPECT_TRUE(storage->isLocked());
  EXPECT_EQ(storage->getUpgradeLevel(), 0);
  auto* tombStone = static_cast<LogicObstacle*>(objects->getGameObjectByID(503000001));
  EXPECT_EQ(tombStone->getRemainingClearingTime(), 61);

  // The objects stand on their tiles; region numbering is on after the load.
  EXPECT_EQ(level->getTileMap()->getTile(21, 21)->getGameObjects().get(0), townHall);
  EXPECT_FALSE(level->getTileMap()->getTile(21, 21)->isPassable());
  EXPECT_TRUE(level->getTileMap()->isRegionIndicesEnabled());
  EXPECT_EQ(level->getTileMap()->getRegionIndex(10, 10), 2);

  const std::string saved = saveVillage();
  EXPECT_EQ(saved, test::kTestVillage);
  // A second level loaded from the saved text saves the same text again.
  level = std::make_unique<LogicLevel>();
  level->setState(LogicLevelMode::kStateHome);
  ASSERT_TRUE(loadVillage(saved));
  EXPECT_EQ(saveVillage(), saved);
}

TEST_F(VillageTest, HomeRecordAndWaveNumber) {
  // Outside the home state the wave number is read and saved back.
  level->setState(LogicLevelMode::kStateAttack);
  auto* home = new LogicClientHome();
  std::string text = std::string(test::kTestVillage);
  text.insert(1, "\"wave_num\":3,");
  home->setHomeJSON(new String(text.c_str()));
  ASSERT_TRUE(level->setHome(home));
  EXPECT_EQ(level->getWaveNumber(), 3);
  EXPECT_EQ(saveVillage(), text);

  // The own home always starts at wave 0 and saves no "wave_num".
  level = std::make_unique<LogicLevel>();
  level->setState(LogicLevelMode::kStateHome);
  ASSERT_TRUE(loadVillage(text));
  EXPECT_EQ(level->getWaveNumber(), 0);
  EXPECT_EQ(saveVillage(), test::kTestVillage);

  // A home whose text is not a JSON object loads nothing.
  level = std::make_unique<LogicLevel>();
  home = new LogicClientHome();
  home->setHomeJSON(new String("[1,2]"));
  EXPECT_FALSE(level->setHome(home));
  EXPECT_EQ(level->getHome(), home);
  EXPECT_EQ(manager()->getGameObjects(0).size(), 0);
}

TEST_F(VillageTest, ParsedVillageIsOnlyReadAndShared) {
  // One parsed tree loads two levels in turn: each is what the text loads, and the tree is
  // left as it was.
  std::unique_ptr<LogicJSONObject> village(
      LogicJSONParser::parseObject(String(test::kTestVillage)));
  ASSERT_TRUE(village);
  for (int32_t round = 0; round < 2; ++round) {
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateHome);
    auto* home = new LogicClientHome();
    home->setHomeJSON(new String(test::kTestVillage));
    ASSERT_TRUE(level->setHome(home, village.get()));
    EXPECT_EQ(level->getTownHallLevel(), 1);
    EXPECT_EQ(ids(manager()->getGameObjects(0)),
              (std::vector<int32_t>{500000000, 500000001, 500000002, 500000003, 500000004}));
    EXPECT_EQ(saveVillage(), test::kTestVillage);
    EXPECT_EQ(test::jsonText(village.get()), test::kTestVillage);
  }
  // The text is not parsed again: a home whose text alone would be refused loads the tree.
  level = std::make_unique<LogicLevel>();
  auto* home = new LogicClientHome();
  home->setHomeJSON(new String("[1,2]"));
  ASSERT_TRUE(level->setHome(home, village.get()));
  EXPECT_EQ(manager()->getGameObjects(0).size(), 5);
  // A home without a text loads nothing, tree or not.
  level = std::make_unique<LogicLevel>();
  EXPECT_FALSE(level->setHome(new LogicClientHome(), village.get()));
  EXPECT_EQ(manager()->getGameObjects(0).size(), 0);
}

TEST_F(VillageTest, RespawnVariablesDefaults) {
  // Without "respawnVars": a warning, seed 112, and that is what is saved.
  ASSERT_TRUE(loadVillage("{\"buildings\":[]}"));
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{"Can't find respawn variables"});
  EXPECT_EQ(saveVillage(),
            "{\"buildings\":[],\"obstacles\":[],\"traps\":[],\"decos\":[],\"respawnVars\":{"
            "\"secondsFromLastRespawn\":0,\"respawnSeed\":112,\"obstacleClearCounter\":0}}");

  // Members missing or of another kind keep their defaults, each with a warning.
  level = std::make_unique<LogicLevel>();
  ASSERT_TRUE(loadVillage(
      "{\"buildings\":[{\"data\":1000001,\"lvl\":0,\"x\":\"7\",\"y\":3}],"
      "\"respawnVars\":{\"respawnSeed\":\"9\",\"obstacleClearCounter\":4}}"));
  EXPECT_EQ(manager()->getSecondsFromLastRespawn(), 0);
  EXPECT_EQ(manager()->getRespawnSeed(), 112);
  EXPECT_EQ(manager()->getObstacleClearCounter(), 4);
  const LogicGameObject* wall = manager()->getGameObjects(0).get(0);
  EXPECT_EQ(wall->getTileX(), 0);
  EXPECT_EQ(wall->getTileY(), 3);
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{
                                "LogicGameObject::load - x is not a number",
                                "Can't find secondsFromLastRespawn",
                                "LogicJSONObject::getJSONNumber type is 4, key respawnSeed",
                                "Can't find respawnSeed"}));
}

TEST_F(VillageTest, BadVillagesAreRefusedWhole) {
  // Each case has valid objects before the fault: none of them may stay.
  const std::string good = "{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20}";
  const std::vector<std::string> cases = {
      "{}",
      "{\"buildings\":{}}",
      "{\"buildings\":[" + good + ",3]}",
      "{\"buildings\":[" + good + ",{\"lvl\":0,\"x\":1,\"y\":1}]}",
      "{\"buildings\":[" + good + ",{\"data\":\"1000000\",\"lvl\":0,\"x\":1,\"y\":1}]}",
      "{\"buildings\":[" + good + ",{\"data\":1000099,\"lvl\":0,\"x\":1,\"y\":1}]}",
      "{\"buildings\":[" + good + ",{\"data\":0,\"x\":1,\"y\":1}]}",
      "{\"buildings\":[" + good + ",{\"data\":1000001,\"x\":1,\"y\":1}]}",
      "{\"buildings\":[" + good + ",{\"data\":1000001,\"lvl\":-2,\"x\":1,\"y\":1}]}",
      "{\"buildings\":[" + good + ",{\"data\":1000001,\"lvl\":0,\"y\":1}]}",
      "{\"buildings\":[" + good + "],\"obstacles\":[{\"data\":8000000,\"x\":1}]}",
      "{\"buildings\":[" + good + "],\"decos\":7}",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    level = std::make_unique<LogicLevel>();
    EXPECT_FALSE(loadVillage(text));
    for (int32_t type = 0; type < LogicGameObject::kTypeCount; ++type) {
      EXPECT_EQ(manager()->getGameObjects(type).size(), 0);
    }
    EXPECT_EQ(manager()->getTownHall(), nullptr);
    EXPECT_EQ(level->getTileMap()->getTile(21, 21)->getGameObjects().size(), 0);
    EXPECT_FALSE(level->getTileMap()->isRegionIndicesEnabled());
  }
}

TEST_F(VillageTest, RowsOfOtherTablesAreSkippedAndArraysDoNotMatter) {
  // A resource row is skipped; a building row inside "decos" becomes a building.
  ASSERT_TRUE(loadVillage(
      "{\"buildings\":[{\"data\":3000000}],\"decos\":[{\"data\":1000001,\"lvl\":0,\"x\":8,"
      "\"y\":8}],\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":1}}"));
  EXPECT_EQ(manager()->getGameObjects(0).size(), 1);
  EXPECT_EQ(manager()->getGameObjects(6).size(), 0);
  EXPECT_TRUE(manager()->getGameObjects(0).get(0)->isWall());
}

TEST_F(VillageTest, LevelsOverTheTopAreClamped) {
  ASSERT_TRUE(loadVillage(
      "{\"buildings\":[{\"data\":1000000,\"lvl\":12,\"x\":20,\"y\":20}],\"respawnVars\":{"
      "\"secondsFromLastRespawn\":0,\"respawnSeed\":1}}"));
  EXPECT_EQ(static_cast<LogicBuilding*>(manager()->getTownHall())->getUpgradeLevel(), 1);
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{
                "LogicBuilding::load() - Loaded upgrade level 12 is over max! (max = 1)"});
}

}  // namespace
}  // namespace ostrel
