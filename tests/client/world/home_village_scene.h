// The home village of the project's data set as the game mode shows it at 1136 x 640, for the
// village frame's benchmark and its look test: the data set in the tables, the village's asset
// files and ground pictures loaded from the built content folder, the starting village
// ("level/starting_home.json" of content/, or another village file) loaded into a home level
// and mirrored by the client world, its first wanderers and builders out, the camera where a new game mode puts it (zoom
// 1.2 around the middle of the map). A frame is drawn the way the game's frame draws it: the
// clear, the ground (`Background`), the depth sort and the Stage, with nothing read back.
//
// Header-only (tests and benchmarks both use it); a GL context must be current with the host GL
// table installed for as long as the scene lives. Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "client/world/background.h"
#include "client/world/camera.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/villager_manager.h"
#include "client/world/world_random.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/flash/vertex_buffer.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/resource_manager.h"
#include "logic/level/logic_level.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/project_paths.h"

namespace ostrel::test {

class HomeVillageScene {
 public:
  static constexpr int32_t kWidth = 1136;
  static constexpr int32_t kHeight = 640;

  // village: a village JSON file; empty for the project's starting village.
  explicit HomeVillageScene(const std::string& village = std::string()) { m_ok = build(village); }
  ~HomeVillageScene() {
    m_hudLayer.removeFromParent();
    m_villagers = nullptr;
    m_services.destroyVillagerManager();
    m_level.reset();
    if (IsoEngine* engine = m_services.getIsoEngine()) {
      engine->removeFromParent();
      m_services.destroyIsoEngine();
    }
    m_background.reset();
    Background::destroyShaders();
    if (m_stage) Stage::destroyInstance();
    if (m_resources) {
      m_listener.reset();
      ResourceManager::destroy();
    }
  }
  HomeVillageScene(const HomeVillageScene&) = delete;
  HomeVillageScene& operator=(const HomeVillageScene&) = delete;

  bool ok() const { return m_ok; }
  // Why the scene could not be built ("" when it was).
  const std::string& failure() const { return m_failure; }

  // One frame as the game draws it; the clips advance by dt.
  void drawFrame(float dt) {
    drawGround();
    drawWorld(dt);
  }
  // The frame's first part: the clear and the ground.
  void drawGround() {
    const GlApi& g = gl();
    g.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    g.DepthMask(GL_TRUE);
    g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.Disable(GL_CULL_FACE);
    m_services.getIsoEngine()->setPositionAndScale(m_view.x, m_view.y, m_view.scale);
    m_background->render(m_view.x, std::trunc(m_view.y), m_view.scale, 0.0f);
  }
  // The rest: the depth sort and the Stage (the world and the HUD's layer).
  void drawWorld(float dt) {
    m_services.getIsoEngine()->sortLayers();
    Stage* stage = Stage::getInstance();
    stage->beginFrame(0, 0, kWidth, kHeight);
    stage->render(dt, false);
    stage->endFrame();
  }

  // The frame's pixels as RGBA, rows top to bottom.
  std::vector<uint8_t> readFrame() const {
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    gl().ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> flipped(rgba.size());
    const size_t row = static_cast<size_t>(kWidth) * 4;
    for (size_t y = 0; y < static_cast<size_t>(kHeight); ++y) {
      std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(row * y), row,
                  flipped.begin() +
                      static_cast<std::ptrdiff_t>(row * (static_cast<size_t>(kHeight) - 1 - y)));
    }
    return flipped;
  }

  // Where the HUD's layers go once the game has a HUD: above the world, drawn with it.
  Sprite& hudLayer() { return m_hudLayer; }
  WorldServices& services() { return m_services; }
  LogicLevel* level() const { return m_level.get(); }

 private:
  struct Listener : ResourceListener {
    void onResourcesLoaded() override {}
  };

  bool fail(const std::string& why) {
    m_failure = why;
    return false;
  }

  bool build(const std::string& village) {
    const std::string source = test_support::projectSourceDir();
    const std::string content = test_support::builtContentDir();
    if (source.empty() || content.empty()) return fail("not run from a build of the project");
    if (!m_data.load()) return fail("content/csv could not be read");

    ResourceManager::init(new DisplayLoaderFactory(), content.c_str());
    m_resources = true;
    m_listener = std::make_unique<Listener>();
    // The files the game mode loads for a village (those the project's content has), the
    // HUD's file, and the ground pictures of the player's village.
    for (const char* file : {"sc/env.sc", "sc/buildings.sc", "sc/characters.sc", "sc/shop.sc",
                             "sc/obstacles.sc", "sc/decos.sc", "sc/traps.sc", "sc/effects.sc",
                             "sc/badges.sc", "sc/troops.sc", "sc/ui.sc"}) {
      if (ResourceManager::fileExists(file)) m_listener->addFile(String(file));
    }
    for (const char* file : {kTileset, kGroundLeft, kGroundRight}) m_listener->addFile(file);
    m_listener->startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
    for (const char* file : {kTileset, kGroundLeft, kGroundRight}) {
      if (ResourceManager::getResourceData(file) == nullptr) return fail(std::string(file) + " missing");
    }

    // The view's viewport, as the game has it from its first frame on (the ground's and the
    // outline's projections read it).
    setViewport(0, 0, kWidth, kHeight);
    Stage::createInstance();
    m_stage = true;
    Stage* stage = Stage::getInstance();
    stage->setScale(1.0f);  // the phone's design height is the frame's 640 pixels
    stage->addChild(m_services.createIsoEngine());
    stage->addChild(&m_hudLayer);

    m_level = std::make_unique<LogicLevel>();
    m_level->setState(LogicLevelMode::kStateHome);
    m_villagers = m_services.createVillagerManager(m_level.get());
    m_services.createGameObjectManager(m_level.get());
    std::ifstream in(village.empty() ? source + "/content/level/starting_home.json" : village);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(json.c_str())));
    if (!root || !m_level->loadFromJSON(root.get())) return fail("the starting village was refused");
    // The first wanderers at the obstacles, the builders at their huts.
    m_villagers->update(0.0f);
    m_villagers->update(0.1f);

    auto texture = [](const char* name) {
      return static_cast<const Texture*>(ResourceManager::getResourceData(name));
    };
    m_background = std::make_unique<Background>();
    m_background->setColor(1.0f, 1.0f, 1.0f);
    m_background->setTileTexture(texture(kTileset));
    m_background->setStripTextures(texture(kGroundLeft), texture(kGroundRight));
    m_background->refresh(*m_level->getTileMap());

    std::unique_ptr<Camera> camera(Camera::createForStage(static_cast<float>(kWidth),
                                                          static_cast<float>(kHeight), false,
                                                          m_random));
    m_view = camera->computeView(static_cast<float>(kWidth), static_cast<float>(kHeight), 0.0f);
    return true;
  }

  static constexpr const char* kTileset = "image/tileset.png";
  static constexpr const char* kGroundLeft = "image/vantic_bgr_left.png";
  static constexpr const char* kGroundRight = "image/vantic_bgr_right.png";

  ProjectDataSet m_data;
  bool m_resources = false;
  bool m_stage = false;
  std::unique_ptr<Listener> m_listener;
  WorldRandom m_random{1};
  WorldServices m_services;
  Sprite m_hudLayer{4};
  std::unique_ptr<LogicLevel> m_level;
  VillagerManager* m_villagers = nullptr;
  std::unique_ptr<Background> m_background;
  Camera::View m_view{};
  bool m_ok = false;
  std::string m_failure;
};

}  // namespace ostrel::test
