// A village loaded into the simulation, mirrored by the client world and drawn as one frame on
// a headless GL context: every object is a block of its footprint in a colour of its kind, the
// camera centres tile (22, 22), and the frame is written as "client_world/village.png" in the
// test's working folder for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/world/camera.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"

namespace ostrel {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

class VillageSceneGlTest : public test::VillageTest {
 protected:
  void SetUp() override {
    if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    test::VillageTest::SetUp();
    Stage::createInstance();
    Stage::getInstance()->setClearColor(0xFF3A6B35u);  // grass
    Stage::getInstance()->addChild(IsoEngine::createInstance());
    GameObjectManager::createInstance(services, level.get());
  }
  void TearDown() override {
    if (!context.ok()) return;
    level.reset();
    IsoEngine::getInstance()->removeFromParent();
    IsoEngine::destroyInstance();
    Stage::destroyInstance();
    textures.clear();
    test::VillageTest::TearDown();
  }

  Texture* colour(uint32_t rgb) {
    textures.push_back(std::make_unique<Texture>());
    const uint8_t px[4] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb), 255};
    textures.back()->create(1, 1, 4, px, 1, 0);
    return textures.back().get();
  }

  // A block over the object's footprint: as wide as its diamond, from the footprint's top
  // corner down to its bottom corner, in the iso object's own coordinates.
  static DisplayObject* block(const IsoObject* iso, Texture* t) {
    const float w = static_cast<float>(iso->getWidthInTiles());
    const float h = static_cast<float>(iso->getHeightInTiles());
    auto* leaf = new test::QuadLeaf((w + h) * 28.0f * 0.8f, (w + h) * 21.0f * 0.8f, t);
    leaf->setXY(-h * 28.0f + (w + h) * 28.0f * 0.1f, (w + h) * 21.0f * 0.1f);
    return leaf;
  }

  WorldServices services;
  test::HeadlessGl context{kWidth, kHeight};
  std::vector<std::unique_ptr<Texture>> textures;
};

TEST_F(VillageSceneGlTest, AVillageIsDrawnWhereItsObjectsAre) {
  ASSERT_TRUE(loadVillage(test::kTestVillage));
  GameObjectManager* world = GameObjectManager::getInstance();
  const uint32_t kBuilding = 0xC0603Au, kObstacle = 0x2E4A1Eu, kDeco = 0xE0C020u;
  Texture* kinds[7] = {colour(kBuilding), nullptr, nullptr, colour(kObstacle), nullptr, nullptr,
                       colour(kDeco)};
  for (int32_t type : {0, 3, 6}) {
    for (GameObject* o : world->getObjects(type)) {
      o->getIsoObject()->setSprite(block(o->getIsoObject(), kinds[type]));
      // Buildings stand in the buildings' layer.
      if (type == 0) {
        o->getIsoObject()->removeFromParent();
        IsoEngine::getInstance()->getLayer(4)->addChild(o->getIsoObject());
      }
    }
  }

  WorldRandom random(1);
  std::unique_ptr<Camera> camera(Camera::createForStage(kWidth, kHeight, false, random));
  // Content point of tile (22, 22): the iso origin is at content (1280, 0).
  camera->setPositionAndZoom(1280.0f, 44.0f * 21.0f, 0.5f);
  Camera::View view = camera->computeView(kWidth, kHeight, 0.0f);
  IsoEngine* engine = IsoEngine::getInstance();
  engine->setPositionAndScale(view.x, view.y, view.scale);
  engine->sortLayers();

  Stage* stage = Stage::getInstance();
  stage->beginFrame(0, 0, kWidth, kHeight);
  stage->render(0, true);
  stage->endFrame();

  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth * kHeight * 4));
  gl().ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint8_t> flipped(rgba.size());
  const size_t row = static_cast<size_t>(kWidth) * 4;
  for (int32_t y = 0; y < kHeight; ++y) {
    std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)), row,
                flipped.begin() +
                    static_cast<std::ptrdiff_t>(row * static_cast<size_t>(kHeight - 1 - y)));
  }
  test::writePng(std::filesystem::path("client_world") / "village.png", kWidth, kHeight, flipped);

  // The screen point of a tile's centre.
  auto at = [&](float tx, float ty) {
    float px = view.x + (tx - ty) * 28.0f * view.scale;
    float py = view.y + (tx + ty) * 21.0f * view.scale;
    return context.pixel(static_cast<int32_t>(px), static_cast<int32_t>(py));
  };
  EXPECT_TRUE(test::nearColour(at(21.5f, 21.5f), 0xFF000000u | kBuilding));  // town hall
  EXPECT_TRUE(test::nearColour(at(31.0f, 31.0f), 0xFF000000u | kObstacle));  // tree
  EXPECT_TRUE(test::nearColour(at(17.0f, 17.0f), 0xFF000000u | kDeco));      // statue
  EXPECT_TRUE(test::nearColour(at(26.0f, 12.0f), 0xFF3A6B35u));              // open grass
}

}  // namespace
}  // namespace ostrel
