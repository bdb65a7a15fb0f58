// The village frame of the client world with what lies under and over it: the ground picture
// with the no-deploy outline around the buildings (the background), playing effects from the
// effect art the build draws ("Building Ready" at the town hall, "Generic Placing" with its dust
// at the statue) and a mortar shell with its smoke. Written as "client_world/village_fx.png"
// under the build directory for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/world/background.h"
#include "client/world/camera.h"
#include "client/world/effect_manager.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/projectile.h"
#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/flash/vertex_buffer.h"
#include "common/ostrel/resource_manager.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_projectile_data.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"

namespace ostrel {
namespace {

// The size of the headless context, the camera's view and the frame that readFrame returns;
// pixelAt indexes rows with kVillageFxWidth.
constexpr int32_t kVillageFxWidth = 640;
constexpr int32_t kVillageFxHeight = 480;

// Loading needs a listener to queue files, but SetUp drains the queue itself, so nothing happens
// on completion.
class Listener : public ResourceListener {
 public:
  void onResourcesLoaded() override {}
};

// Ground pictures made in code: grass with the tile grid faintly drawn, so a person can see that
// the world stands on its tiles. width x height texels over `engineWidth` engine pixels from x0.
std::vector<uint8_t> grass(int32_t width, int32_t height, float x0, float engineWidth) {
  // Each texel is mapped to the engine point at its centre, then back to tile coordinates by
  // inverting the iso projection: tx = (ex / 28 + ey / 21) / 2 and ty = (ey / 21 - ex / 28) / 2.
  // For example, ex = 28 and ey = 21 give tile (1, 0). Points inside the 44 x 44 map are grass,
  // with a grid line wherever either fraction is under 0.04; points outside get a darker colour.
  std::vector<uint8_t> px(static_cast<size_t>(width * height * 4));
  const float step = engineWidth / static_cast<float>(width);
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t col = 0; col < width; ++col) {
      const float ex = x0 + (static_cast<float>(col) + 0.5f) * step;
      // Vertically, the strip always covers 2048 engine pixels, whatever `height` is.
      const float ey = (static_cast<float>(row) + 0.5f) * 2048.0f / static_cast<float>(height);
      const float tx = (ex / 28.0f + ey / 21.0f) / 2.0f;
      const float ty = (ey / 21.0f - ex / 28.0f) / 2.0f;
      const bool onMap = tx >= 0 && ty >= 0 && tx < 44 && ty < 44;
      const float fx = tx - std::floor(tx), fy = ty - std::floor(ty);
      const bool line = onMap && (fx < 0.04f || fy < 0.04f);
      uint8_t* p = &px[static_cast<size_t>((row * width + col) * 4)];
      p[0] = static_cast<uint8_t>(onMap ? (line ? 70 : 86) : 60);
      p[1] = static_cast<uint8_t>(onMap ? (line ? 120 : 140) : 100);
      p[2] = static_cast<uint8_t>(onMap ? (line ? 55 : 62) : 50);
      p[3] = 255;
    }
  }
  return px;
}

class ShellFlight : public ProjectileFlight {
 public:
  // The target is tile (24, 28) at 512 logic units per tile, on the ground.
  int32_t getTargetX() const override { return 24 * 512; }
  int32_t getTargetY() const override { return 28 * 512; }
  int32_t getTargetHeight() const override { return 0; }
  int32_t getStepLength() const override { return 100; }
};

class VillageFxGlTest : public test::VillageTest {
 protected:
  // Order matters: the test is skipped before any GL work, the three project CSVs join the village
  // data before load(), the effect art is loaded synchronously, and the iso engine is on the stage
  // before the object manager, camera and effect manager are made.
  void SetUp() override {
    if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    // The village's data set with the project's own effects, emitters and projectiles.
    test::DataTest::SetUp();
    test::addVillageData(data);
    for (const char* file : {"csv/effects.csv", "csv/particle_emitters.csv", "csv/projectiles.csv"}) {
      // Keyed by the same relative path that the data set will look up.
      data.files[file] = test::readFile(test_support::projectSourceDir() + "/content/" + file);
    }
    data.load();
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateHome);

    ResourceManager::init(new DisplayLoaderFactory(), test_support::builtContentDir().c_str());
    listener = std::make_unique<Listener>();
    listener->addFile("sc/effects.sc");
    listener->startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();

    Stage::createInstance();
    Stage::getInstance()->setClearColor(0xFF3A6B35u);
    Stage::getInstance()->addChild(services.createIsoEngine());
    services.createGameObjectManager(level.get());
    camera.reset(Camera::createForStage(kVillageFxWidth, kVillageFxHeight, false, random));
    services.camera = camera.get();
    services.createEffectManager(sound, random);
  }
  void TearDown() override {
    if (!context.ok()) return;
    // The shell's logic object, which owns the projectile, goes first, before the effect manager
    // and the iso engine it was drawn in.
    if (shellLogic != nullptr) {
      shellLogic->destruct();
      delete shellLogic;
    }
    services.destroyEffectManager();
    level.reset();
    // The level is dropped before the engine, and the background before its shaders.
    services.getIsoEngine()->removeFromParent();
    services.destroyIsoEngine();
    Stage::destroyInstance();
    background.reset();
    Background::destroyShaders();
    listener.reset();
    ResourceManager::destroy();
    camera.reset();
    test::VillageTest::TearDown();
  }

  // The fixture keeps every texture, so each outlives the sprites and background that point to it
  // until teardown.
  Texture* texture(int32_t w, int32_t h, const std::vector<uint8_t>& px) {
    textures.push_back(std::make_unique<Texture>());
    textures.back()->create(w, h, 4, px.data(), 1, 1);
    return textures.back().get();
  }
  // A quad 80% of the object's diamond bounding box, inset by 10% on each side; -h * 28 moves it
  // to the diamond's left corner. For a 3 x 3 town hall: 134.4 x 100.8 at (-67.2, 12.6).
  static DisplayObject* block(const IsoObject* iso, Texture* t) {
    const float w = static_cast<float>(iso->getWidthInTiles());
    const float h = static_cast<float>(iso->getHeightInTiles());
    auto* leaf = new test::QuadLeaf((w + h) * 28.0f * 0.8f, (w + h) * 21.0f * 0.8f, t);
    leaf->setXY(-h * 28.0f + (w + h) * 28.0f * 0.1f, (w + h) * 21.0f * 0.1f);
    return leaf;
  }

  // The background is drawn straight through GL first, then the stage renders its layers over it,
  // with 1/30 s as the frame time.
  void drawFrame(const Camera::View& view) {
    const GlApi& g = gl();
    setViewport(0, 0, kVillageFxWidth, kVillageFxHeight);
    g.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    g.Clear(GL_COLOR_BUFFER_BIT);
    background->render(view.x, view.y, view.scale, 0.6f);
    services.getIsoEngine()->sortLayers();
    Stage* stage = Stage::getInstance();
    stage->beginFrame(0, 0, kVillageFxWidth, kVillageFxHeight);
    stage->render(1.0f / 30.0f, false);
    stage->endFrame();
  }
  // context.pixel packs red, green and blue in its top three bytes; they are unpacked in that
  // order with alpha forced to 255, row y of the output being context.pixel's row y.
  std::vector<uint8_t> readFrame() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kVillageFxWidth * kVillageFxHeight * 4));
    for (int32_t y = 0; y < kVillageFxHeight; ++y) {
      for (int32_t x = 0; x < kVillageFxWidth; ++x) {
        const uint32_t p = context.pixel(x, y);
        uint8_t* o = &rgba[static_cast<size_t>((y * kVillageFxWidth + x) * 4)];
        o[0] = static_cast<uint8_t>(p >> 24);
        o[1] = static_cast<uint8_t>(p >> 16);
        o[2] = static_cast<uint8_t>(p >> 8);
        o[3] = 255;
      }
    }
    return rgba;
  }

  test::HeadlessGl context{kVillageFxWidth, kVillageFxHeight};
  test::FxServices services;
  test::RecordingSoundPlayer sound;
  // Seed 11, shared by the camera, the effect manager and the projectile, so every run draws the
  // same frame.
  WorldRandom random{11};
  std::unique_ptr<Camera> camera;
  std::unique_ptr<Listener> listener;
  std::unique_ptr<Background> background;
  std::vector<std::unique_ptr<Texture>> textures;
  // Null until the test makes the shell; TearDown frees it only when it is set.
  test::FakeLogicObject* shellLogic = nullptr;
  ShellFlight flight;
};

TEST_F(VillageFxGlTest, TheVillageStandsOnItsGroundWithEffectsPlaying) {
  ASSERT_TRUE(loadVillage(test::kTestVillage));
  ASSERT_TRUE(takeWarnings().empty());
  GameObjectManager* world = services.getGameObjectManager();
  // Solid colours by object type; kinds is indexed by type, and only slots 0, 3 and 6, the ones
  // the loop visits, are filled.
  const uint32_t kBuilding = 0xC0603Au, kObstacle = 0x2E4A1Eu, kDeco = 0xE0C020u;
  auto solid = [&](uint32_t rgb) {
    return texture(1, 1, {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                          static_cast<uint8_t>(rgb), 255});
  };
  Texture* kinds[7] = {solid(kBuilding), nullptr, nullptr, solid(kObstacle), nullptr, nullptr,
                       solid(kDeco)};
  for (int32_t type : {0, 3, 6}) {
    for (GameObject* o : world->getObjects(type)) {
      o->getIsoObject()->setSprite(block(o->getIsoObject(), kinds[type]));
      if (type == 0) {
        // Buildings are taken from the layer they were in and drawn from layer 4 instead.
        o->getIsoObject()->removeFromParent();
        services.getIsoEngine()->getLayer(4)->addChild(o->getIsoObject());
      }
    }
  }

  // The ground: 2048 + 512 engine pixels at half resolution, the outline in white.
  background = std::make_unique<Background>();
  background->setColor(1.0f, 1.0f, 1.0f);
  background->setTileTexture(texture(64, 512, test::tileSheet()));
  // Half resolution: 1024 texels for the 2048 engine pixels from -1280, and 256 for the 512 from
  // 768; the strips meet at -1280 + 2048 = 768.
  background->setStripTextures(texture(1024, 1024, grass(1024, 1024, -1280.0f, 2048.0f)),
                               texture(256, 1024, grass(256, 1024, 768.0f, 512.0f)));
  background->refresh(*level->getTileMap());

  // 44 * 21 = 924 is the iso y of the map's centre tile (22, 22); x 1280 matches the ground's
  // -1280 offset, at zoom 0.5.
  camera->setPositionAndZoom(1280.0f, 44.0f * 21.0f, 0.5f);
  const Camera::View view = camera->computeView(kVillageFxWidth, kVillageFxHeight, 0.0f);
  services.getIsoEngine()->setPositionAndScale(view.x, view.y, view.scale);
  drawFrame(view);
  const std::vector<uint8_t> still = readFrame();

  // The effects, at the town hall and at the statue, and a shell in flight.
  GameObject* townHall = nullptr;
  GameObject* statue = nullptr;
  for (GameObject* o : world->getObjects(0)) {
    // The town hall is found as the 3-tile-wide building at tile x 20, and the statue as the deco
    // 2 tiles wide.
    if (o->getIsoObject()->getWidthInTiles() == 3 && o->getIsoObject()->getTileX() == 20.0f) townHall = o;
  }
  for (GameObject* o : world->getObjects(6)) {
    if (o->getIsoObject()->getWidthInTiles() == 2) statue = o;
  }
  ASSERT_NE(townHall, nullptr);
  ASSERT_NE(statue, nullptr);
  EffectManager* effects = services.getEffectManager();
  effects->triggerEffect(LogicDataTables::getEffectByName("Building Ready", nullptr), townHall, -1);
  effects->triggerEffect(LogicDataTables::getEffectByName("Generic Placing", nullptr), statue, -1);
  ASSERT_EQ(effects->getEffects().size(), 2u);
  // The shell starts at tile (18, 30); each frame it moves 100 units in x and -40 in y before the
  // projectile updates.
  shellLogic = new test::FakeLogicObject(18 * 512, 30 * 512);
  auto* shell = new Projectile(services, shellLogic, flight,
                               LogicDataTables::getProjectileByName("Mortar Shell", nullptr),
                               random);  // owned by its logic object
  // Six frames of 1/30 s advance the effects and the shell and draw each one; only the last is
  // read back.
  for (int32_t frame = 0; frame < 6; ++frame) {
    effects->update(1.0f / 30.0f);
    shellLogic->setInitialPosition(shellLogic->getX() + 100, shellLogic->getY() - 40);
    shell->update(1.0f / 30.0f);
    drawFrame(view);
  }
  const std::vector<uint8_t> playing = readFrame();
  test::writePng(test_support::testOutputPath("client_world") / "village_fx.png", kVillageFxWidth,
                 kVillageFxHeight, playing);

  // A tile point is projected through the view: the view's offset plus the iso position times the
  // scale. With scale 0.5, tile (26, 12) lands 196 and 399 pixels from the offset. The result is
  // opaque 0xAARRGGBB, so it compares directly with the solid colours.
  auto pixelAt = [&](const std::vector<uint8_t>& rgba, float tx, float ty) {
    const int32_t x = static_cast<int32_t>(view.x + (tx - ty) * 28.0f * view.scale);
    const int32_t y = static_cast<int32_t>(view.y + (tx + ty) * 21.0f * view.scale);
    const uint8_t* p = &rgba[static_cast<size_t>((y * kVillageFxWidth + x) * 4)];
    return 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  };
  // Open ground shows the ground picture; beside a building the outline lightens it.
  const uint32_t open = pixelAt(still, 26.0f, 12.0f);
  // Grass on the map has green 140 in grass(), and off the map only 100.
  EXPECT_GE((open >> 8) & 0xFFu, 110u) << std::hex << open;
  const uint32_t nearHall = pixelAt(still, 19.6f, 21.5f);
  EXPECT_GT((nearHall >> 16) & 0xFFu, (open >> 16) & 0xFFu) << std::hex << nearHall;
  EXPECT_EQ(pixelAt(still, 31.0f, 31.0f), 0xFF000000u | kObstacle);

  // The effects changed the frame around the town hall and the statue.
  auto changedAround = [&](float tx, float ty) {
    int32_t changed = 0;
    for (float dx = -1.5f; dx <= 1.5f; dx += 0.25f) {
      for (float dy = -1.5f; dy <= 1.5f; dy += 0.25f) {
        if (pixelAt(still, tx + dx, ty + dy) != pixelAt(playing, tx + dx, ty + dy)) ++changed;
      }
    }
    return changed;
  };
  // (21.5, 21.5) is the centre of the 3 x 3 town hall at (20, 20).
  EXPECT_GT(changedAround(21.5f, 21.5f), 5);
  EXPECT_GT(changedAround(17.0f, 17.0f), 5);
  // The sounds come in trigger order: the town hall's effect first, then the statue's.
  ASSERT_GE(sound.plays.size(), 2u);
  EXPECT_EQ(sound.plays[0].name, "sfx/building_ready.wav");
  EXPECT_EQ(sound.plays[1].name, "sfx/place.wav");
}

}  // namespace
}  // namespace ostrel
