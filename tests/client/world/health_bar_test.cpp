// The health bar of a troop and a building of the project's data set: shown only while the
// object is damaged and alive, at the frame of its hitpoints over their maximum, over what its
// object draws; never for an object without hitpoints.
#include "client/world/health_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/world/building.h"
#include "client/world/character.h"
#include "client/world/character_animator.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/client/world/level_world_support.h"

namespace ostrel {
namespace {

// Clips of ten frames for the bars and the units.
class ClipServices : public WorldServices {
 public:
  std::function<MovieClip*(const String&)> characterClips() override {
    return [this](const String&) { return clips->createMovieClip("clip"); };
  }
  HalvaneSWF* clips = nullptr;
};

class HealthBarTest : public test::LevelWorldTest<ClipServices> {
 protected:
  HealthBarTest() : LevelWorldTest(LogicLevelMode::kStateAttack) {}
  void setUpServices() override {
    ASSERT_TRUE(test::loadOneClipFile(clips, "sc/ui.sc", 10));
    world.clips = &clips;
  }

  LogicGameObject* add(int32_t table, const char* name, int32_t x, int32_t y) {
    const LogicData* row = LogicDataTables::getTable(table)->getDataByName(String(name), nullptr);
    EXPECT_NE(row, nullptr) << name;
    LogicGameObject* object = LogicGameObjectFactory::createGameObject(row, level.get());
    object->setInitialPosition(x, y);
    level->getGameObjectManager()->addGameObject(object);
    return object;
  }

  HalvaneSWF clips;
};

TEST_F(HealthBarTest, ShownWhileDamagedAndAliveAtTheFrameOfTheHitpoints) {
  LogicGameObject* unit = add(LogicDataType::kCharacter, "Brawler", 5120, 5120);
  auto* client = dynamic_cast<Character*>(unit->getListener());
  ASSERT_NE(client, nullptr);
  LogicHitpointComponent* hitpoints = unit->getHitpointComponent();
  hitpoints->setMaxHitpoints(1000);
  // The bar over a clip of ten frames.
  HealthBar bar(client, clips.createMovieClip("clip"));
  client->getAnimator()->addChild(&bar);
  struct Case {
    int32_t hitpoints;
    bool shown;
    int32_t frame;  // -1: the frame stays as it was
  };
  const Case cases[] = {
      {250, true, 2},  {1000, false, -1}, {999, true, 9}, {0, false, -1},
      {1, true, 0},    {500, true, 5},    {1000, false, -1},
  };
  int32_t frame = bar.getClip()->getCurrentFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hitpoints);
    hitpoints->setHitpoints(c.hitpoints);
    bar.update(0.1f);
    EXPECT_EQ(bar.isVisible(), c.shown);
    if (c.frame >= 0) frame = c.frame;
    EXPECT_EQ(bar.getClip()->getCurrentFrame(), frame);
    if (c.shown) {
      EXPECT_FLOAT_EQ(bar.getProgress(), static_cast<float>(c.hitpoints) / 1000.0f);
    }
  }
  bar.removeFromParent();

  // The unit's own bar follows the same rule and stays over the unit's clip.
  hitpoints->setHitpoints(400);
  client->update(0.1f);
  HealthBar* own = client->getHealthBar();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->isVisible());
  EXPECT_FLOAT_EQ(own->getProgress(), 0.4f);
  CharacterAnimator* animator = client->getAnimator();
  ASSERT_NE(animator->getCurrentClip(), nullptr);
  EXPECT_EQ(animator->getChildAt(animator->getChildCount() - 1), own);
}

TEST_F(HealthBarTest, ABuildingShowsItsBarWhenDamagedAndNoneWithoutHitpoints) {
  LogicGameObject* mine = add(LogicDataType::kBuilding, "Gold Mine", 15 * 512, 21 * 512);
  auto* building = dynamic_cast<Building*>(mine->getListener());
  ASSERT_NE(building, nullptr);
  ASSERT_NE(building->getHealthBar(), nullptr);
  building->update(0.1f);
  EXPECT_FALSE(building->getHealthBar()->isVisible()) << "undamaged";
  LogicHitpointComponent* hitpoints = mine->getHitpointComponent();
  hitpoints->setHitpoints(hitpoints->getMaxHitpoints() / 200);  // whole hitpoints in
  building->update(0.1f);
  EXPECT_TRUE(building->getHealthBar()->isVisible());
  EXPECT_NEAR(building->getHealthBar()->getProgress(), 0.5f, 0.01f);
  EXPECT_EQ(building->getHealthBar()->getParent(), building->getIsoObject());

  // An object without hitpoints never shows one.
  auto* logic = new test::FakeLogicObject(512, 512);
  auto* object = new GameObject(world, logic, false, false);  // owned by the logic object
  HealthBar bar(object, clips.createMovieClip("clip"));
  bar.update(0.1f);
  EXPECT_FALSE(bar.isVisible());
  logic->destruct();
  delete logic;
}

}  // namespace
}  // namespace ostrel
