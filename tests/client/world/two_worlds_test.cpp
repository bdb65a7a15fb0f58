// Two client worlds, each over a level of the project's data set with its own services (iso
// engine, object manager, effects, villagers, world input): made in turn and alive at once, in
// either order of teardown. An object dropped in one world must leave that world's lists, input
// and effects, whatever world was made last; the address sanitizer sees any read of a freed
// object in the updates that follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "client/world/effect_manager.h"
#include "client/world/game_input.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/villager_manager.h"
#include "client/world/world_services.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/client/world/project_content_support.h"

namespace ostrel {
namespace {

std::string element(int32_t table, const char* name, int32_t x, int32_t y) {
  const LogicData* row = LogicDataTables::getTable(table)->getDataByName(String(name), nullptr);
  EXPECT_NE(row, nullptr) << name;
  return "{\"data\":" + std::to_string(row != nullptr ? row->getGlobalID() : 0) +
         ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
         (table == LogicDataType::kBuilding ? ",\"lvl\":0}" : "}");
}

// One world as a game mode makes it: the parts before the village, then the village.
struct World : GameInputHost {
  World() {
    services->getRandom().setSeed(11);
    services->createIsoEngine();
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateHome);
    services->createVillagerManager(level.get());
    services->createEffectManager(sound, clips.source());
    services->createGameInput(*this);
    services->createGameObjectManager(level.get());
    const std::string json =
        "{\"buildings\":[" + element(LogicDataType::kBuilding, "Town Hall", 20, 20) + "," +
        element(LogicDataType::kBuilding, "Worker Hut", 10, 20) + "," +
        element(LogicDataType::kBuilding, "Gold Mine", 15, 21) + "],\"obstacles\":[" +
        element(LogicDataType::kObstacle, "Pine Tree", 33, 29) + "," +
        element(LogicDataType::kObstacle, "Fern Patch", 10, 10) +
        "],\"traps\":[],\"decos\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,"
        "\"respawnSeed\":112,\"obstacleClearCounter\":0}}";
    std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(json.c_str())));
    EXPECT_TRUE(root && level->loadFromJSON(root.get()));
    level->loadingFinished();
  }
  LogicLevel* getLevel() override { return level.get(); }

  void frames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      services->getGameObjectManager()->update(0.1f);
      services->getEffectManager()->update(0.1f);
      services->getVillagerManager()->update(0.1f);
      services->getGameInput()->update(0.1f);
      services->getIsoEngine()->sortLayers();
    }
  }
  size_t objectCount() const {
    size_t n = 0;
    for (int32_t type = 0; type < GameObjectManager::kTypeCount; ++type)
      n += services->getGameObjectManager()->getObjects(type).size();
    return n;
  }
  GameObject* building(const char* name) const {
    for (GameObject* o : services->getGameObjectManager()->getObjects(0)) {
      if (o->getLogicObject()->getData()->getName() == String(name)) return o;
    }
    return nullptr;
  }

  test::RecordingSoundPlayer sound;
  test::FxClips clips{{"move_arrows"}};
  std::unique_ptr<WorldServices> services = std::make_unique<WorldServices>();
  std::unique_ptr<LogicLevel> level;
};

class TwoWorldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "built without the project's content";
    ASSERT_TRUE(data.load());
  }
  test::ProjectDataSet data;
};

TEST_F(TwoWorldsTest, EachWorldKeepsItsOwnPartsWhileBothLive) {
  auto first = std::make_unique<World>();
  first->frames(40);  // wanderers out, the builder home
  const size_t firstObjects = first->objectCount();
  ASSERT_EQ(firstObjects, 5u);
  ASSERT_FALSE(first->services->getVillagerManager()->getVillagers().empty());

  auto second = std::make_unique<World>();
  second->frames(40);
  // The second world's parts are its own and the first world's live on.
  EXPECT_NE(second->services->getIsoEngine(), first->services->getIsoEngine());
  EXPECT_NE(second->services->getGameObjectManager(), first->services->getGameObjectManager());
  ASSERT_FALSE(first->services->getVillagerManager()->getVillagers().empty());
  EXPECT_EQ(first->services->getIsoEngine()->getLayer(3)->getChildCount() +
                first->services->getIsoEngine()->getLayer(4)->getChildCount(),
            second->services->getIsoEngine()->getLayer(3)->getChildCount() +
                second->services->getIsoEngine()->getLayer(4)->getChildCount());

  // In the first world: the gold mine selected, an effect following it, a finger on it; then
  // its logic object gives it up (as when it gets another listener), which deletes it.
  GameObject* mine = first->building("Gold Mine");
  ASSERT_NE(mine, nullptr);
  GameInput* input = first->services->getGameInput();
  input->handleTap(mine->getIsoObject(), true);
  ASSERT_EQ(input->getSelected(), mine->getIsoObject());
  EffectManager* effects = first->services->getEffectManager();
  effects->triggerEffect(LogicDataTables::getEffectByName(String("Moving"), nullptr), mine, -1);
  ASSERT_EQ(effects->getEffects().size(), 1u);
  ASSERT_EQ(effects->getEffects()[0]->getParentObject(), mine);
  LogicGameObject* mineLogic = mine->getLogicObject();
  mineLogic->setListener(nullptr);

  EXPECT_EQ(first->objectCount(), firstObjects - 1) << "the first world's list forgets it";
  EXPECT_EQ(second->objectCount(), firstObjects) << "the second world's lists are untouched";
  EXPECT_EQ(input->getSelected(), nullptr);
  EXPECT_TRUE(effects->getEffects()[0]->isOrphaned());
  first->frames(20);
  second->frames(20);

  // The first world goes before its level (its client objects leave the level with it), the
  // second after its level.
  first->services.reset();
  const LogicArrayList<LogicGameObject*>& left = first->level->getGameObjectManager()->getGameObjects(0);
  for (int32_t i = 0; i < left.size(); ++i) {
    EXPECT_EQ(left.get(i)->getListener(), LogicGameObject::getDefaultListener());
  }
  // The level ticks on and goes without reaching anything of the gone world.
  first->level->tick();
  first.reset();
  second->frames(20);
  second->level.reset();
  EXPECT_EQ(second->services->getGameObjectManager(), nullptr);
  second->services->getVillagerManager()->update(0.1f);
  second->services->getEffectManager()->update(0.1f);
  second->services->getIsoEngine()->sortLayers();
  second.reset();
}

TEST_F(TwoWorldsTest, WorldsMadeInTurnEachWork) {
  for (int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    World world;
    world.frames(40);
    EXPECT_EQ(world.objectCount(), 5u);
    EXPECT_FALSE(world.services->getVillagerManager()->getVillagers().empty());
    EXPECT_EQ(world.services->getVillagerManager()->getWorkers().size(), 1u);
  }
}

}  // namespace
}  // namespace ostrel
