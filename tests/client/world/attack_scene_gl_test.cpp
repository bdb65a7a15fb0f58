// An attack on a village of the project's data set, run by the simulation and drawn as one
// frame on a headless GL context from the project's own art: troops placed through the world
// input's placement command walk to the buildings and fight, the archer post shoots back, and
// every damaged troop and building shows its health bar over it, and the shots in flight show
// their clips. The frame is written as
// "client_world/attack.png" under the build directory for a person to look at; the same view
// with every building destroyed as "client_world/attack_ruins.png".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/world/building.h"
#include "client/world/camera.h"
#include "client/world/character.h"
#include "client/world/character_animator.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/health_bar.h"
#include "client/world/iso_engine.h"
#include "client/world/projectile.h"
#include "client/world/world_random.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/scene_gl_support.h"
#include "tests/logic/level/replay_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace ostrel {
namespace {

std::string building(const char* name, int32_t x, int32_t y, int32_t level) {
  const LogicData* row =
      LogicDataTables::getTable(LogicDataType::kBuilding)->getDataByName(name, nullptr);
  EXPECT_NE(row, nullptr) << name;
  return "{\"data\":" + std::to_string(row != nullptr ? row->getGlobalID() : 0) +
         ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
         ",\"lvl\":" + std::to_string(level) + "}";
}

const LogicCharacterData* unit(const char* name) {
  return static_cast<const LogicCharacterData*>(
      LogicDataTables::getTable(LogicDataType::kCharacter)->getDataByName(name, nullptr));
}

class AttackSceneGlTest : public test::SceneGlTest {
 protected:
  AttackSceneGlTest()
      : SceneGlTest({"sc/buildings.sc", "sc/characters.sc", "sc/ui.sc", "sc/effects.sc"}) {}
  void setUpWorld() override {
    game = std::make_unique<LogicGameMode>();
    services.createGameObjectManager(game->getLevel());
  }
  void tearDownWorld() override { game.reset(); }

  std::unique_ptr<LogicGameMode> game;
};

TEST_F(AttackSceneGlTest, TroopsAndBuildingsShowTheirHealthBarsInAFight) {
  const std::string json =
      "{\"buildings\":[" + building("Town Hall", 20, 20, 2) + "," +
      building("Archer Post", 26, 20, 0) + "," + building("Gold Mine", 15, 21, 0) + "," +
      building("Elixir Pump", 21, 25, 1) + "],\"obstacles\":[],\"traps\":[],\"decos\":[],"
      "\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":112,"
      "\"obstacleClearCounter\":0}}";
  auto* visitor = new LogicClientAvatar();
  visitor->setUnitCount(unit("Brawler"), 6);
  visitor->setUnitCount(unit("Slinger"), 4);
  ASSERT_TRUE(game->loadMatchedAttackState(test::makeHome(json.c_str()), new LogicClientAvatar(),
                                           visitor, 0));
  // The troops as the world input places them: commands of the game mode's command manager.
  const struct {
    const char* name;
    int32_t x, y;
  } placements[] = {{"Brawler", 29, 25}, {"Brawler", 30, 25}, {"Brawler", 29, 26},
                    {"Brawler", 27, 27}, {"Brawler", 24, 29}, {"Brawler", 25, 29},
                    {"Slinger", 30, 23}, {"Slinger", 31, 22}, {"Slinger", 28, 28},
                    {"Slinger", 26, 29}};
  for (const auto& p : placements) {
    game->getCommandManager()->addCommand(
        new LogicPlaceAttackerCommand(unit(p.name), p.x * 512 + 256, p.y * 512 + 256));
  }
  GameObjectManager* world = services.getGameObjectManager();
  // The fight until some troop and some building are damaged and alive.
  auto damaged = [](GameObject* o) {
    const LogicHitpointComponent* hp = o->getLogicObject()->getHitpointComponent();
    return hp != nullptr && hp->getHitpoints() > 0 && hp->getHitpoints() < hp->getMaxHitpoints();
  };
  // The fight until two troops and a building are damaged and alive at the same time, with a
  // shot in flight (or, failing that, one troop and a building at the end of a minute).
  Character* hurtTroop = nullptr;
  Building* hurtBuilding = nullptr;
  int32_t hurtTroops = 0;
  auto inFlight = [&world] {
    for (GameObject* o : world->getObjects(LogicGameObject::kTypeProjectile)) {
      // Far enough from its launch to stand clear of the shooter.
      if (const auto* shot = dynamic_cast<Projectile*>(o); shot && shot->getTrailLength() > 0.5f)
        return true;
    }
    return false;
  };
  for (int32_t i = 0;
       i < 60 * 60 && (hurtTroops < 2 || hurtBuilding == nullptr || !inFlight()); ++i) {
    game->update();
    world->update(1.0f / 60.0f);
    hurtTroop = nullptr;
    hurtBuilding = nullptr;
    hurtTroops = 0;
    for (GameObject* o : world->getObjects(LogicGameObject::kTypeCharacter)) {
      if (!damaged(o)) continue;
      ++hurtTroops;
      if (hurtTroop == nullptr) hurtTroop = dynamic_cast<Character*>(o);
    }
    for (GameObject* o : world->getObjects(LogicGameObject::kTypeBuilding)) {
      if (hurtBuilding == nullptr && damaged(o)) hurtBuilding = dynamic_cast<Building*>(o);
    }
  }
  ASSERT_NE(hurtTroop, nullptr);
  ASSERT_NE(hurtBuilding, nullptr);
  ASSERT_NE(hurtTroop->getHealthBar()->getClip(), nullptr) << "\"health_bar\" of sc/ui.sc";
  // The troop's placeholder carries the bounds of what its animator draws.
  Rect pick;
  hurtTroop->getIsoObject()->getBounds(&pick);
  EXPECT_GT(pick.getWidth(), 10.0f);
  EXPECT_LT(pick.top, pick.bottom - 10.0f);

  WorldRandom random(1);
  std::unique_ptr<Camera> camera(Camera::createForStage(kWidth, kHeight, false, random));
  // Content point of tile (25, 24): the iso origin is at content (1280, 0).
  camera->setPositionAndZoom(1280.0f + 1.0f * 28.0f, 49.0f * 21.0f, 0.9f);
  const Camera::View view = camera->computeView(kWidth, kHeight, 0.0f);
  IsoEngine* engine = services.getIsoEngine();
  engine->setPositionAndScale(view.x, view.y, view.scale);
  ASSERT_NO_FATAL_FAILURE(addGroundPicture());

  const std::vector<uint8_t> frame = drawFrame();
  test::writePng(test_support::testOutputPath("client_world") / "attack.png", kWidth, kHeight,
                 frame);

  // Every logic projectile has its client projectile with its clip, drawn where it flies:
  // hiding the shots changes the pixels under some of them.
  const std::vector<GameObject*>& shots = world->getObjects(LogicGameObject::kTypeProjectile);
  ASSERT_FALSE(shots.empty());
  ASSERT_EQ(shots.size(), static_cast<size_t>(game->getLevel()
                                                  ->getGameObjectManager()
                                                  ->getGameObjects(LogicGameObject::kTypeProjectile)
                                                  .size()));
  for (GameObject* o : shots) {
    auto* shot = dynamic_cast<Projectile*>(o);
    ASSERT_NE(shot, nullptr);
    ASSERT_NE(shot->getClip(), nullptr) << "a clip of sc/effects.sc";
    EXPECT_EQ(shot->getHUD(), nullptr);
    shot->getIsoObject()->setVisible(false);
  }
  const std::vector<uint8_t> withoutShots = drawFrame();
  int32_t shown = 0;
  for (GameObject* o : shots) {
    o->getIsoObject()->setVisible(true);
    float sx = 0.0f, sy = 0.0f;
    o->getIsoObject()->localToGlobal(0.0f, 0.0f, &sx, &sy);
    const auto x = static_cast<int32_t>(sx);
    const auto y = static_cast<int32_t>(sy);
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
    if (pixelOf(frame, x, y) != pixelOf(withoutShots, x, y)) ++shown;
  }
  EXPECT_GT(shown, 0) << "no shot shows where it flies";

  // Each bar is drawn where it stands: hiding it changes the pixels under its middle.
  for (HealthBar* bar : {hurtTroop->getHealthBar(), hurtBuilding->getHealthBar()}) {
    ASSERT_TRUE(bar->isVisible());
    float sx = 0.0f, sy = 0.0f;
    bar->localToGlobal(0.0f, -4.0f, &sx, &sy);
    const auto x = static_cast<int32_t>(sx);
    const auto y = static_cast<int32_t>(sy);
    ASSERT_TRUE(x >= 0 && y >= 0 && x < kWidth && y < kHeight) << x << "," << y;
    bar->setVisible(false);
    const std::vector<uint8_t> without = drawFrame();
    bar->setVisible(true);
    EXPECT_NE(pixelOf(frame, x, y), pixelOf(without, x, y)) << x << "," << y;
  }

  // A building whose hitpoints reach 0 shows its ruin, and a defence's defender hides.
  for (GameObject* o : world->getObjects(LogicGameObject::kTypeBuilding)) {
    auto* building = dynamic_cast<Building*>(o);
    ASSERT_NE(building, nullptr);
    LogicHitpointComponent* hitpoints = o->getLogicObject()->getHitpointComponent();
    if (hitpoints->getHitpoints() > 0) hitpoints->causeDamage(hitpoints->getMaxHitpoints());
    const std::string name = o->getLogicObject()->getData()->getName().c_str();
    SCOPED_TRACE(name);
    const auto* clip = dynamic_cast<const MovieClip*>(o->getIsoObject()->getSprite());
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->getExportName(), nullptr);
    std::string ruin = name + "_ruin";
    std::transform(ruin.begin(), ruin.end(), ruin.begin(),
                   [](char c) { return c == ' ' ? '_' : static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(clip->getExportName(), ruin);
    for (const CharacterAnimator* defender : building->getDefenders()) {
      EXPECT_FALSE(defender->isVisible());
    }
  }
  world->update(1.0f / 60.0f);
  test::writePng(test_support::testOutputPath("client_world") / "attack_ruins.png", kWidth, kHeight,
                 drawFrame());
}

}  // namespace
}  // namespace ostrel
