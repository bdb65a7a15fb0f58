// A village of the project's data set loaded into the simulation and mirrored by the client
// world, with the villager manager made before the village (as the game mode makes it) and the
// world's random numbers seeded, for the tests of the villagers and the idle troops. A load ends
// as the game mode ends it, with the level's loadingFinished.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/villager_manager.h"
#include "client/world/world_services.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/project_content_support.h"

namespace ostrel::test {

class AmbientWorldTest : public ::testing::Test {
 protected:
  static constexpr int32_t B = LogicDataType::kBuilding;
  static constexpr int32_t O = LogicDataType::kObstacle;
  static constexpr int32_t D = LogicDataType::kDeco;

  void SetUp() override {
    if (!kHaveProjectContent) GTEST_SKIP() << "built without the project's content";
    ASSERT_TRUE(data.load());
    services.getRandom().setSeed(20261212u);
    services.createIsoEngine();
    newLevel();
  }
  // A fresh level in the home state, with the villager manager made before its village.
  void newLevel() {
    services.destroyVillagerManager();
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateHome);
    services.createVillagerManager(level.get());
    services.createGameObjectManager(level.get());
  }
  void TearDown() override {
    if (!kHaveProjectContent) return;
    services.destroyVillagerManager();
    level.reset();
    services.destroyIsoEngine();
  }

  static const LogicData* row(int32_t table, const char* name) {
    return LogicDataTables::getTable(table)->getDataByName(String(name), nullptr);
  }
  static const LogicCharacterData* character(const char* name) {
    return static_cast<const LogicCharacterData*>(row(LogicDataType::kCharacter, name));
  }
  static std::string element(int32_t table, const char* name, int32_t x, int32_t y,
                             const std::string& extra = "") {
    const LogicData* r = row(table, name);
    return "{\"data\":" + std::to_string(r != nullptr ? r->getGlobalID() : 0) +
           ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + extra + "}";
  }
  void load(const std::string& buildings, const std::string& obstacles = "",
            const std::string& decos = "") {
    const std::string json = "{\"buildings\":[" + buildings + "],\"obstacles\":[" + obstacles +
                             "],\"traps\":[],\"decos\":[" + decos + "],\"respawnVars\":{"
                             "\"secondsFromLastRespawn\":0,\"respawnSeed\":112,"
                             "\"obstacleClearCounter\":0}}";
    std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(json.c_str())));
    ASSERT_TRUE(root && level->loadFromJSON(root.get()));
    // As the game mode ends a load: the objects' loadingFinished.
    level->loadingFinished();
  }
  std::string saveVillage() const {
    LogicJSONObject root;
    level->saveToJSON(&root);
    std::unique_ptr<String> text(LogicJSONParser::createJSONString(&root, 256));
    return text->c_str();
  }
  template <typename T>
  T* at(int32_t table, const char* name, int32_t x, int32_t y) {
    return dynamic_cast<T*>(
        services.getGameObjectManager()->getGameObjectAt(row(table, name), x, y));
  }
  VillagerManager& villagers() const { return *services.getVillagerManager(); }

  ProjectDataSet data;
  WorldServices services;
  std::unique_ptr<LogicLevel> level;
};

}  // namespace ostrel::test
