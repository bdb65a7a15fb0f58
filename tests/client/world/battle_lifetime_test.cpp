// A whole battle on a village of the project's data set, with the client world drawn along:
// troops placed by commands die, are thrown off the map by a trap and are purged at the end,
// while their client objects, health bars, clips and the effects that follow them are updated
// and rendered every frame. Nothing here checks a picture: the address sanitizer checks that
// no client object reads a logic object, a clip or another client object that is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/world/building.h"
#include "client/world/character.h"
#include "client/world/effect.h"
#include "client/world/effect_manager.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/health_bar.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/color_transform.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/matrix2x3.h"
#include "common/ostrel/flash/movie_clip.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/client/world/project_content_support.h"
#include "tests/logic/level/replay_test_support.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel {
namespace {

// Every clip, of units, defenders, bars and effects, is one of twelve frames; effects go to the
// effect manager instance, which follows their objects.
class BattleWorld : public WorldServices {
 public:
  std::function<MovieClip*(const String&)> characterClips() override {
    return [this](const String&) { return clips->createMovieClip("clip"); };
  }
  void triggerEffect(const LogicEffectData* effect, GameObject* object,
                     int32_t particleCount) override {
    if (EffectManager* effects = getEffectManager()) {
      effects->triggerEffect(effect, object, particleCount);
    }
  }
  HalvaneSWF* clips = nullptr;
};

class BattleLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "built without the project's content";
    ASSERT_TRUE(data.load());
    contentkit::ScFile file;
    contentkit::ScMovieClip clip;
    clip.id = 1;
    clip.frames.resize(12);
    file.movieClips.push_back(clip);
    file.exports.push_back({"clip", 1});
    const std::vector<uint8_t> content = contentkit::scContent(file);
    ASSERT_TRUE(clips.loadContent("sc/characters.sc", content.data(), content.size()));
    world.clips = &clips;
    world.createIsoEngine();
    world.createEffectManager(sound, random,
                                  [this](const String&, const String&) -> MovieClip* {
                                    return clips.createMovieClip("clip");
                                  });
    game = std::make_unique<LogicGameMode>();
    world.createGameObjectManager(game->getLevel());
  }
  void TearDown() override {
    if (!test::kHaveProjectContent) return;
    game.reset();
    world.destroyEffectManager();
    world.destroyIsoEngine();
  }

  static std::string element(int32_t table, const char* name, int32_t x, int32_t y,
                             bool level = true) {
    const LogicData* row = LogicDataTables::getTable(table)->getDataByName(name, nullptr);
    EXPECT_NE(row, nullptr) << name;
    return "{\"data\":" + std::to_string(row != nullptr ? row->getGlobalID() : 0) +
           ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
           (level ? ",\"lvl\":0}" : "}");
  }
  static const LogicCharacterData* unit(const char* name) {
    return static_cast<const LogicCharacterData*>(
        LogicDataTables::getTable(LogicDataType::kCharacter)->getDataByName(name, nullptr));
  }

  // One frame: the simulation, then the client world, its effects and a render of every layer.
  void frame() {
    game->update();
    world.getGameObjectManager()->update(1.0f / 60.0f);
    world.getEffectManager()->update(1.0f / 60.0f);
    IsoEngine* engine = world.getIsoEngine();
    engine->sortLayers();
    ++m_frame;
    for (int32_t layer = 0; layer < IsoEngine::kLayerCount; ++layer) {
      engine->getLayer(layer)->render(Matrix2x3(), ColorTransform(),
                                      static_cast<uint32_t>(0x100 * m_frame), 1.0f / 60.0f);
    }
  }

  test::ProjectDataSet data;
  HalvaneSWF clips;
  BattleWorld world;
  test::RecordingSoundPlayer sound;
  WorldRandom random{3};
  std::unique_ptr<LogicGameMode> game;
  int32_t m_frame = 0;
};

TEST_F(BattleLifetimeTest, TroopsDieAreThrownAndPurgedWhileTheirClientObjectsPlay) {
  const std::string json =
      "{\"buildings\":[" + element(LogicDataType::kBuilding, "Town Hall", 20, 20) + "," +
      element(LogicDataType::kBuilding, "Archer Post", 26, 20) + "," +
      element(LogicDataType::kBuilding, "Cannon Tower", 15, 21) + "," +
      element(LogicDataType::kBuilding, "Gold Mine", 20, 26) + "],\"obstacles\":[],\"traps\":[" +
      element(LogicDataType::kTrap, "Spring Snare", 28, 24, false) + "," +
      element(LogicDataType::kTrap, "Blast Pot", 29, 22, false) +
      "],\"decos\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":112,"
      "\"obstacleClearCounter\":0}}";
  auto* visitor = new LogicClientAvatar();
  visitor->setUnitCount(unit("Brawler"), 8);
  visitor->setUnitCount(unit("Slinger"), 4);
  ASSERT_TRUE(game->loadMatchedAttackState(test::makeHome(json.c_str()), new LogicClientAvatar(),
                                           visitor, 0));
  const struct {
    const char* name;
    int32_t x, y;
  } placements[] = {{"Brawler", 31, 24}, {"Brawler", 31, 25}, {"Brawler", 32, 24},
                    {"Brawler", 30, 26}, {"Brawler", 31, 21}, {"Brawler", 32, 22},
                    {"Brawler", 12, 22}, {"Brawler", 12, 23}, {"Slinger", 31, 23},
                    {"Slinger", 32, 23}, {"Slinger", 11, 21}, {"Slinger", 11, 24}};
  for (const auto& p : placements) {
    game->getCommandManager()->addCommand(
        new LogicPlaceAttackerCommand(unit(p.name), p.x * 512 + 256, p.y * 512 + 256));
  }
  GameObjectManager* objects = world.getGameObjectManager();
  size_t most = 0;
  bool barShown = false;
  bool died = false;
  bool thrown = false;
  for (int32_t i = 0; i < 60 * 200 && !game->isBattleOver(); ++i) {
    frame();
    const std::vector<GameObject*>& troops = objects->getObjects(LogicGameObject::kTypeCharacter);
    if (troops.size() > most) most = troops.size();
    for (GameObject* o : troops) {
      auto* troop = dynamic_cast<Character*>(o);
      ASSERT_NE(troop, nullptr);
      barShown = barShown || troop->getHealthBar()->isVisible();
      died = died || !troop->getLogicCharacter()->isAlive();
      thrown = thrown || troop->getLogicCharacter()->isEjected();
    }
  }
  ASSERT_TRUE(game->isBattleOver());
  EXPECT_EQ(most, 12u);
  EXPECT_TRUE(barShown);
  EXPECT_TRUE(died);
  EXPECT_TRUE(thrown);
  // Both traps acted and were purged, and so were the dead.
  EXPECT_TRUE(objects->getObjects(LogicGameObject::kTypeTrap).empty());
  EXPECT_LT(objects->getObjects(LogicGameObject::kTypeCharacter).size(), 12u);

  // The level goes while effects that follow its objects still play (a looping one at every
  // object left): they play their cycle out where their objects were, then end.
  const LogicEffectData* moving = static_cast<const LogicEffectData*>(
      LogicDataTables::getTable(LogicDataType::kEffect)->getDataByName("Moving", nullptr));
  ASSERT_NE(moving, nullptr);
  EffectManager* effects = world.getEffectManager();
  effects->setThrottled(false);
  for (int32_t type = 0; type < GameObjectManager::kTypeCount; ++type) {
    for (GameObject* o : objects->getObjects(type)) o->effectTriggered(moving);
  }
  size_t following = 0;
  for (const Effect* e : effects->getEffects()) following += e->getParentObject() != nullptr;
  ASSERT_GT(following, 0u);
  frame();
  game.reset();
  for (const Effect* e : effects->getEffects()) {
    EXPECT_EQ(e->getParentObject(), nullptr);
    if (e->getData() == moving) {
      EXPECT_TRUE(e->isOrphaned());
    }
  }
  for (int32_t i = 0; i < 120 && !effects->getEffects().empty(); ++i) {
    effects->update(1.0f / 60.0f);
    ++m_frame;
    for (int32_t layer : {3, 4}) {
      world.getIsoEngine()->getLayer(layer)->render(
          Matrix2x3(), ColorTransform(), static_cast<uint32_t>(0x100 * m_frame), 1.0f / 60.0f);
    }
  }
  EXPECT_TRUE(effects->getEffects().empty());
}

}  // namespace
}  // namespace ostrel
