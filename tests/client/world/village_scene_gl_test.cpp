// A village of the project's data set, loaded into the simulation, mirrored by the client world
// and drawn as one frame on a headless GL context from the project's own art: the built
// content folder's ground picture, and every object's clip chosen from its data row as the
// client objects choose them (a building's clip of its state, a wall segment's clip of its links,
// ground patches, obstacles, decorations), with a few troops of the character animator. The
// town hall is selected, the barracks under construction with a builder at it; the first
// wanderers stand by the obstacles and idle troops around the army camp. The camera centres
// tile (22, 22);
// the frame is written as "client_world/village.png" under the build directory for a person
// to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/world/building.h"
#include "client/world/camera.h"
#include "client/world/character_animator.h"
#include "client/world/game_input.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/idle_troop.h"
#include "client/world/iso_engine.h"
#include "client/world/villager.h"
#include "client/world/villager_manager.h"
#include "client/world/world_random.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/scene_gl_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace ostrel {
namespace {

// One object of the village: a row of a table at a tile, with a level for buildings.
struct Placed {
  int32_t table;
  const char* name;
  int32_t x;
  int32_t y;
  int32_t level;
  int32_t constructionSeconds = 0;  // above 0: a construction (level -1) or upgrade under way
};

int32_t idOf(int32_t table, const char* name) {
  const LogicData* row = LogicDataTables::getTable(table)->getDataByName(name, nullptr);
  return row != nullptr ? row->getGlobalID() : 0;
}

// The village JSON of the objects, as the server sends it.
std::string villageJson(const std::vector<Placed>& objects) {
  std::string buildings, obstacles, decos;
  for (const Placed& o : objects) {
    std::string element = "{\"data\":" + std::to_string(idOf(o.table, o.name)) +
                          ",\"x\":" + std::to_string(o.x) + ",\"y\":" + std::to_string(o.y);
    std::string* list = o.table == LogicDataType::kBuilding   ? &buildings
                        : o.table == LogicDataType::kObstacle ? &obstacles
                                                              : &decos;
    if (o.table == LogicDataType::kBuilding) element += ",\"lvl\":" + std::to_string(o.level);
    if (o.constructionSeconds > 0)
      element += ",\"const_t\":" + std::to_string(o.constructionSeconds);
    *list += (list->empty() ? "" : ",") + element + "}";
  }
  return "{\"buildings\":[" + buildings + "],\"obstacles\":[" + obstacles +
         "],\"traps\":[],\"decos\":[" + decos +
         "],\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":112,"
         "\"obstacleClearCounter\":0}}";
}

class VillageSceneGlTest : public test::SceneGlTest {
 protected:
  VillageSceneGlTest()
      : SceneGlTest({"sc/buildings.sc", "sc/obstacles.sc", "sc/decos.sc", "sc/characters.sc"}) {}
  void setUpWorld() override {
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateHome);
    services.createVillagerManager(level.get());
    services.createGameObjectManager(level.get());
  }
  void tearDownWorld() override {
    troops.clear();
    services.destroyVillagerManager();
    level.reset();
  }

  bool loadVillage(const std::string& text) {
    std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(text.c_str())));
    return root && level->loadFromJSON(root.get());
  }

  std::unique_ptr<LogicLevel> level;
  std::vector<std::unique_ptr<CharacterAnimator>> troops;
};

TEST_F(VillageSceneGlTest, AVillageIsDrawnFromTheProjectsArtWhereItsObjectsAre) {
  constexpr int32_t B = LogicDataType::kBuilding, O = LogicDataType::kObstacle,
                    D = LogicDataType::kDeco;
  std::vector<Placed> objects = {
      {B, "Town Hall", 20, 20, 2},       {B, "Gold Mine", 15, 21, 0},
      {B, "Elixir Pump", 26, 21, 2},     {B, "Army Camp", 19, 26, 1},
      {B, "Barracks", 20, 15, -1, 3600}, {B, "Cannon Tower", 25, 16, 3, 7200},
      {B, "Worker Hut", 16, 16, 0},      {O, "Pine Tree", 33, 29, 0},
      {O, "Birch Tree", 8, 24, 0},       {O, "Boulder", 29, 33, 0},
      {O, "Fern Patch", 10, 10, 0},      {D, "Hero Statue", 15, 25, 0},
      {D, "Banner Pole", 25, 25, 0},     {D, "Stone Lantern", 26, 26, 0},
      {B, "Archer Post", 29, 17, 0},
  };
  // A wall along two sides, its level rising every four segments.
  for (int32_t i = 0; i < 19; ++i) objects.push_back({B, "Stone Wall", 13 + i, 13, (i / 4) % 5});
  for (int32_t i = 1; i < 19; ++i) objects.push_back({B, "Stone Wall", 13, 13 + i, (i / 4) % 5});
  ASSERT_TRUE(loadVillage(villageJson(objects)));
  GameObjectManager* world = services.getGameObjectManager();
  ASSERT_EQ(world->getObjects(0).size() + world->getObjects(3).size() + world->getObjects(6).size(),
            objects.size());
  // Every client object chose its clip from its data row and state.
  for (int32_t type : {0, 3, 6}) {
    for (GameObject* o : world->getObjects(type))
      ASSERT_NE(o->getIsoObject()->getSprite(), nullptr) << o->getDisplayName(false).c_str();
  }
  // The barracks is being built: its construction clip under the build animation; the cannon
  // tower is upgrading: its own clip under the build animation; the town hall is ready.
  auto* barracks = static_cast<Building*>(world->getGameObjectAt(
      LogicDataTables::getTable(B)->getDataByName("Barracks", nullptr), 20, 15));
  ASSERT_NE(barracks, nullptr);
  EXPECT_NE(barracks->getBuildAnimation(), nullptr);
  EXPECT_STREQ(static_cast<MovieClip*>(barracks->getIsoObject()->getSprite())->getExportName(),
               "construction_3x3");
  auto* tower = static_cast<Building*>(world->getGameObjectAt(
      LogicDataTables::getTable(B)->getDataByName("Cannon Tower", nullptr), 25, 16));
  ASSERT_NE(tower, nullptr);
  EXPECT_NE(tower->getBuildAnimation(), nullptr);
  auto* hall = static_cast<Building*>(world->getGameObjectAt(
      LogicDataTables::getTable(B)->getDataByName("Town Hall", nullptr), 20, 20));
  ASSERT_NE(hall, nullptr);
  EXPECT_EQ(hall->getBuildAnimation(), nullptr);
  // The town hall is selected as a tap selects it, and pulses darker after 0.6 s.
  struct Host : GameInputHost {
    LogicLevel* level = nullptr;
    LogicLevel* getLevel() override { return level; }
  } host;
  host.level = level.get();
  auto input = std::make_unique<GameInput>(host, services);
  input->handleTap(hall->getIsoObject(), false);
  input->update(0.6f);
  ASSERT_EQ(input->getSelectedGameObject(), hall);
  EXPECT_EQ(hall->getIsoObject()->getSprite()->getColorTransform().mulRed, 140);
  // The corner segment links both ways, a segment inside a line links toward its predecessor.
  EXPECT_EQ(world->getWallAt(13, 13)->getConnection(), 0);
  EXPECT_EQ(world->getWallAt(14, 13)->getConnection(), Wall::kLinkLeft);
  EXPECT_EQ(world->getWallAt(13, 14)->getConnection(), Wall::kLinkUp);

  // Troops of three sets walking in three directions.
  WorldRandom random(1);
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  const struct {
    const char* name;
    float x, y;
    int32_t angle;
  } walkers[] = {
      {"Brawler", 23.0f, 31.5f, 30}, {"Slinger", 24.0f, 32.0f, -60}, {"Golem", 26.0f, 31.0f, 150}};
  for (const auto& w : walkers) {
    auto* row = static_cast<const LogicCharacterData*>(characters->getDataByName(w.name, nullptr));
    ASSERT_NE(row, nullptr) << w.name;
    troops.push_back(std::make_unique<CharacterAnimator>(row->getAnimations(), random));
    troops.back()->setPosition(w.x, w.y);
    troops.back()->update(0.1f, w.angle);
    services.getIsoEngine()->getLayer(3)->addChild(troops.back().get());
    ASSERT_NE(troops.back()->getCurrentClip(), nullptr) << w.name;
  }

  // The first wanderers at the obstacles, a builder at the barracks, idle troops by the camp.
  VillagerManager* villagers = services.getVillagerManager();
  villagers->placeWorker(barracks);
  villagers->update(0.0f);
  villagers->update(0.1f);
  ASSERT_EQ(villagers->getVillagers().size(), 7u);
  ASSERT_EQ(villagers->getWorkers().size(), 1u);
  auto* camp = static_cast<Building*>(world->getGameObjectAt(
      LogicDataTables::getTable(B)->getDataByName("Army Camp", nullptr), 19, 26));
  ASSERT_NE(camp, nullptr);
  for (const char* name : {"Brawler", "Brawler", "Brawler", "Slinger", "Slinger", "Golem"}) {
    camp->unitArrived(static_cast<const LogicCharacterData*>(
                          characters->getDataByName(name, nullptr)),
                      camp->getLogicObject());
  }
  camp->update(0.1f);
  std::vector<CharacterAnimator*> figures;
  for (const Villager* v : villagers->getVillagers()) figures.push_back(&v->getAnimator());
  figures.push_back(&villagers->getWorkers().front()->getAnimator());
  for (const IdleTroop* t : camp->getIdleTroops()) figures.push_back(&t->getAnimator());
  for (CharacterAnimator* f : figures) ASSERT_NE(f->getCurrentClip(), nullptr);

  std::unique_ptr<Camera> camera(Camera::createForStage(kWidth, kHeight, false, random));
  // Content point of tile (22, 22): the iso origin is at content (1280, 0).
  camera->setPositionAndZoom(1280.0f, 44.0f * 21.0f, 0.5f);
  const Camera::View view = camera->computeView(kWidth, kHeight, 0.0f);
  IsoEngine* engine = services.getIsoEngine();
  engine->setPositionAndScale(view.x, view.y, view.scale);

  // The ground picture under everything.
  ASSERT_NO_FATAL_FAILURE(addGroundPicture());

  // The bare ground first, then the village over it.
  for (int32_t layer = 1; layer < 6; ++layer) engine->getLayer(layer)->setVisible(false);
  for (int32_t i = 2; i < engine->getLayer(0)->getChildCount(); ++i)
    engine->getLayer(0)->getChildAt(i)->setVisible(false);
  const std::vector<uint8_t> bare = drawFrame();
  for (int32_t layer = 1; layer < 6; ++layer) engine->getLayer(layer)->setVisible(true);
  for (int32_t i = 2; i < engine->getLayer(0)->getChildCount(); ++i)
    engine->getLayer(0)->getChildAt(i)->setVisible(true);
  const std::vector<uint8_t> frame = drawFrame();
  test::writePng(test_support::testOutputPath("client_world") / "village.png", kWidth, kHeight,
                 frame);
  for (CharacterAnimator* f : figures) f->setVisible(false);
  const std::vector<uint8_t> noFigures = drawFrame();
  for (CharacterAnimator* f : figures) f->setVisible(true);

  // The pixel of a tile point raised by z engine pixels, in both frames.
  auto at = [&](const std::vector<uint8_t>& f, float tx, float ty, float z = 0.0f) {
    const auto px = static_cast<int32_t>(view.x + (tx - ty) * 28.0f * view.scale);
    const auto py = static_cast<int32_t>(view.y + ((tx + ty) * 21.0f - z) * view.scale);
    EXPECT_TRUE(px >= 0 && py >= 0 && px < kWidth && py < kHeight) << tx << "," << ty;
    return pixelOf(f, px, py);
  };
  auto covered = [&](float tx, float ty, float z = 0.0f) {
    return at(frame, tx, ty, z) != at(bare, tx, ty, z);
  };
  // The ground picture is grass where nothing stands.
  const uint32_t grass = at(bare, 22.5f, 10.5f);
  EXPECT_GT((grass >> 8) & 0xFF, (grass >> 16) & 0xFF);  // green above red
  EXPECT_FALSE(covered(22.5f, 10.5f));
  EXPECT_FALSE(covered(36.5f, 20.5f));
  // Each building covers the middle of its footprint; walls, decorations and trees stand where
  // they were loaded.
  EXPECT_TRUE(covered(22.0f, 22.0f));         // town hall
  EXPECT_TRUE(covered(16.5f, 22.5f));         // gold mine
  EXPECT_TRUE(covered(21.5f, 28.5f));         // army camp
  EXPECT_TRUE(covered(26.5f, 17.5f));         // cannon tower
  EXPECT_TRUE(covered(20.5f, 13.5f, 10.0f));  // wall segment
  EXPECT_TRUE(covered(13.5f, 24.5f, 10.0f));  // wall segment
  EXPECT_TRUE(covered(16.0f, 26.0f, 10.0f));  // hero statue
  EXPECT_TRUE(covered(34.0f, 30.0f, 60.0f));  // pine tree's crown
  EXPECT_TRUE(covered(24.0f, 32.0f, 20.0f));  // a troop
  EXPECT_TRUE(covered(30.5f, 18.5f));         // the archer post, its defender on top
  // The villagers, the builder and the idle troops show (a figure behind a building may be
  // hidden by it): the frame without them differs just above their feet.
  int32_t shown = 0;
  for (const CharacterAnimator* f : figures) {
    if (at(frame, f->getTileX(), f->getTileY(), 12.0f) !=
        at(noFigures, f->getTileX(), f->getTileY(), 12.0f)) {
      ++shown;
    }
  }
  EXPECT_GE(shown, static_cast<int32_t>(figures.size()) * 2 / 3);
}

}  // namespace
}  // namespace ostrel
