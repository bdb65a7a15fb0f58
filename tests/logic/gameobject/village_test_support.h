// A small village data set and a level to load villages into.
//
// Buildings (ids 1000000 ...): Town Hall (3 x 3, two levels, class "Town Hall"), Wall (1 x 1,
// class "Wall", 100 hitpoints), Worker Hut (2 x 2, class "Worker"), Gold Storage (3 x 3,
// stores 1000 gold). Obstacles (8000000 ...): Tree (2 x 2, weight 5), Rock (3 x 3, weight 1),
// TombStone (1 x 1, passable, never regrows). Decorations (18000000 ...): Flag (1 x 1, up to
// 2 from experience level 1), Statue (2 x 2, one from level 3).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_tables.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel::test {

inline constexpr int32_t kTownHallId = 1000000;
inline constexpr int32_t kWallId = 1000001;
inline constexpr int32_t kWorkerHutId = 1000002;
inline constexpr int32_t kGoldStorageId = 1000003;
inline constexpr int32_t kTreeId = 8000000;
inline constexpr int32_t kRockId = 8000001;
inline constexpr int32_t kTombStoneId = 8000002;
inline constexpr int32_t kFlagId = 18000000;
inline constexpr int32_t kStatueId = 18000001;

// A village with every kind the loader builds, as the JSON writer writes it.
inline const char kTestVillage[] =
    "{\"buildings\":[{\"data\":1000000,\"lvl\":1,\"x\":20,\"y\":20},"
    "{\"data\":1000001,\"lvl\":0,\"x\":10,\"y\":10},{\"data\":1000001,\"lvl\":0,\"x\":12,\"y\":10},"
    "{\"data\":1000002,\"lvl\":0,\"const_t\":60,\"x\":5,\"y\":5},"
    "{\"data\":1000003,\"lvl\":-1,\"const_t\":300,\"locked\":true,\"x\":30,\"y\":5}],"
    "\"obstacles\":[{\"data\":8000000,\"x\":30,\"y\":30},{\"data\":8000002,\"x\":1,\"y\":1,"
    "\"clear_t\":61}],\"traps\":[],\"decos\":[{\"data\":18000000,\"x\":15,\"y\":15},"
    "{\"data\":18000001,\"x\":16,\"y\":16}],\"respawnVars\":{\"secondsFromLastRespawn\":100,"
    "\"respawnSeed\":12345,\"obstacleClearCounter\":3}}";

inline void addVillageData(DataSet& data) {
  data.files["csv/building_classes.csv"] =
      "Name,CanBuy\nString,boolean\nTown Hall,false\nWall,true\nWorker,true\nResource,true\n"
      "Defense,true\n";
  data.files["csv/effects.csv"] = "Name,SWF\nString,String\nGeneric Pick Up,\nGeneric Placing,\n";
  data.files["csv/buildings.csv"] =
      "Name,BuildingClass,Hitpoints,BuildResource,BuildCost,Width,Height,MaxStoredGold\n"
      "String,String,int,String,int,int,int,int\n"
      "Town Hall,Town Hall,1000,Gold,0,3,3,\n,,1200,,,,,\n"
      "Wall,Wall,100,Gold,50,1,1,\n"
      "Worker Hut,Worker,250,Gold,0,2,2,\n"
      "Gold Storage,Resource,400,Gold,300,3,3,1000\n";
  data.files["csv/obstacles.csv"] =
      "Name,ClearResource,ClearCost,Width,Height,Passable,LootResource,LootCount,RespawnWeight\n"
      "String,String,int,int,int,boolean,String,int,int\n"
      "Tree,Elixir,100,2,2,false,Gold,10,5\n"
      "Rock,Gold,200,3,3,false,Gold,20,1\n"
      "TombStone,Gold,0,1,1,true,,0,0\n";
  data.files["csv/decos.csv"] =
      "Name,BuildResource,BuildCost,Width,Height,MaxCount,RequiredExpLevel\n"
      "String,String,int,int,int,int,int\n"
      "Flag,Gold,100,1,1,2,1\nStatue,Gold,1000,2,2,1,3\n";
  data.files["csv/townhall_levels.csv"] =
      "Name,AttackCost,Town Hall,Wall,Worker Hut,Gold Storage\n"
      "String,int,int,int,int,int\n1,10,1,3,1,1\n2,20,1,5,2,2\n";
  data.files["csv/experience_levels.csv"] = "Name,ExpPoints\nString,int\n1,30\n2,50\n3,70\n";
}

// The compact JSON text of a tree.
inline std::string jsonText(const LogicJSONNode* node) {
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(node, 256));
  return text->c_str();
}

// A fixture with the village data set loaded and a fresh level in the home state.
class VillageTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    addVillageData(data);
    data.load();
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateHome);
  }
  void TearDown() override {
    level.reset();
    DataTest::TearDown();
  }

  LogicGameObjectManager* manager() const { return level->getGameObjectManager(); }

  // Loads a village text into the level; false when it does not parse or is refused.
  bool loadVillage(const std::string& text) {
    std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(text.c_str())));
    return root && level->loadFromJSON(root.get());
  }

  std::string saveVillage() const {
    LogicJSONObject root;
    level->saveToJSON(&root);
    return jsonText(&root);
  }

  // A new object of that row, placed at the tile and added to the level.
  LogicGameObject* place(int32_t dataId, int32_t tileX, int32_t tileY) {
    LogicGameObject* object =
        LogicGameObjectFactory::createGameObject(LogicDataTables::getDataById(dataId), level.get());
    object->setPositionXY(tileX * 512, tileY * 512);
    manager()->addGameObject(object);
    return object;
  }

  std::unique_ptr<LogicLevel> level;
};

// Records what a game object tells its listener.
class RecordingObjectListener : public LogicGameObjectListener {
 public:
  explicit RecordingObjectListener(std::vector<std::string>* log) : log_(log) {}
  void objectDestroyed() override { log_->push_back("destroyed"); }
  void positionChanged() override { log_->push_back("position"); }
  void stateChanged() override { log_->push_back("state"); }
  void loadingFinished() override { log_->push_back("loadingFinished"); }

 private:
  std::vector<std::string>* log_;
};

// Records the manager's additions and removals by global id.
class RecordingManagerListener : public LogicGameObjectManagerListener {
 public:
  explicit RecordingManagerListener(std::vector<std::string>* log) : log_(log) {}
  void destruct() override { log_->push_back("destruct"); }
  void objectAdded(LogicGameObject* object) override {
    log_->push_back("added " + std::to_string(object->getGlobalID()));
  }
  void objectRemoved(LogicGameObject* object) override {
    log_->push_back("removed " + std::to_string(object->getGlobalID()));
  }

 private:
  std::vector<std::string>* log_;
};

}  // namespace ostrel::test
