// A fixture for frames of the client world drawn on a headless GL context from the project's own
// art: the project's data set in the tables, the asset files a test names and the two ground
// pictures loaded through the resource manager, the stage with the iso engine in it; one frame
// drawn and read back, a pixel of it, and the ground picture under everything. A test without
// an EGL context or without the project's content is skipped.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/resource_manager.h"
#include "tests/client/world/project_content_support.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/support/headless_gl.h"

namespace ostrel::test {

class SceneGlTest : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 1024;
  static constexpr int32_t kHeight = 768;

  // The asset files to load besides the ground pictures.
  explicit SceneGlTest(std::initializer_list<const char*> files) : m_files(files) {}

  void SetUp() final {
    if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    if (!kHaveProjectContent) GTEST_SKIP() << "built without the project's content";
    ASSERT_TRUE(data.load());
    ResourceManager::init(new DisplayLoaderFactory(), kBuiltContentFolder.c_str());
    listener = std::make_unique<Listener>();
    for (const char* file : m_files) listener->addFile(file);
    for (const char* file : {kGroundLeft, kGroundRight}) listener->addFile(file);
    listener->startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();

    Stage::createInstance();
    Stage::getInstance()->setClearColor(0xFF000000u);
    Stage::getInstance()->addChild(services.createIsoEngine());
    setUpWorld();
  }
  void TearDown() final {
    if (!context.ok() || !kHaveProjectContent) return;
    for (auto& leaf : ground) leaf->removeFromParent();
    ground.clear();
    tearDownWorld();
    if (IsoEngine* engine = services.getIsoEngine()) {
      engine->removeFromParent();
      services.destroyIsoEngine();
    }
    Stage::destroyInstance();
    listener.reset();
    ResourceManager::destroy();
  }
  // The test's world, made once the iso engine stands and dropped before it goes.
  virtual void setUpWorld() {}
  virtual void tearDownWorld() {}

  // Draws one frame and reads it back, rows top to bottom.
  std::vector<uint8_t> drawFrame() {
    services.getIsoEngine()->sortLayers();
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
    return flipped;
  }
  // The pixel at (x, y) of a frame, as 0xRRGGBB.
  static uint32_t pixelOf(const std::vector<uint8_t>& frame, int32_t x, int32_t y) {
    const uint8_t* p = &frame[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }

  // The ground picture under everything, at the bottom of layer 0: its two halves in the
  // engine's pixels (the iso origin at content (1280, 0)).
  void addGroundPicture() {
    auto* left = static_cast<Texture*>(ResourceManager::getResourceData(kGroundLeft));
    auto* right = static_cast<Texture*>(ResourceManager::getResourceData(kGroundRight));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ground.push_back(std::make_unique<QuadLeaf>(2048.0f, 2048.0f, left));
    ground.back()->setXY(-1280, 0);
    ground.push_back(std::make_unique<QuadLeaf>(512.0f, 2048.0f, right));
    ground.back()->setXY(768, 0);
    IsoEngine* engine = services.getIsoEngine();
    engine->getLayer(0)->addChildAt(ground[1].get(), 0);
    engine->getLayer(0)->addChildAt(ground[0].get(), 0);
  }

  struct Listener : ResourceListener {
    void onResourcesLoaded() override {}
  };

  HeadlessGl context{kWidth, kHeight};
  ProjectDataSet data;
  std::unique_ptr<Listener> listener;
  WorldServices services;
  std::vector<std::unique_ptr<QuadLeaf>> ground;

 private:
  static constexpr const char* kGroundLeft = "image/vantic_bgr_left.png";
  static constexpr const char* kGroundRight = "image/vantic_bgr_right.png";

  std::vector<const char*> m_files;
};

}  // namespace ostrel::test
