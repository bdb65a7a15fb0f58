// The effect art the build draws ("sc/effects.sc" of the built content) against the project's
// data set: every clip that an effect, a particle emitter or a projectile names exists and
// plays, projectiles carry their "trail", and a timeline-scaled particle has frames to step.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/resource_manager.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_projectile_data.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace ostrel {
namespace {

// A no-op listener, used only to queue the effects file and start loading it.
class Listener : public ResourceListener {
 public:
  void onResourcesLoaded() override {}
};

class EffectArtTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    for (const char* file : {"csv/effects.csv", "csv/particle_emitters.csv", "csv/projectiles.csv"}) {
      // Each table is read from the project's content folder, and an empty read fails the set-up,
      // naming the file.
      data.files[file] = test::readFile(test_support::projectSourceDir() + "/content/" + file);
      ASSERT_FALSE(data.files[file].empty()) << file;
    }
    data.load();
    ResourceManager::init(new DisplayLoaderFactory(), test_support::builtContentDir().c_str());
    listener = std::make_unique<Listener>();
    listener->addFile("sc/effects.sc");
    listener->startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  }
  void TearDown() override {
    // The listener is released before the resource manager is destroyed.
    listener.reset();
    ResourceManager::destroy();
    DataTest::TearDown();
  }
  static std::unique_ptr<MovieClip> clip(const String& file, const String& name) {
    // The caller owns each created clip, and a null result means the file has no such export.
    return std::unique_ptr<MovieClip>(ResourceManager::getMovieClip(file, name));
  }

  std::unique_ptr<Listener> listener;
};

TEST_F(EffectArtTest, EveryClipTheDataSetNamesIsDrawn) {
  int32_t clips = 0;
  const LogicDataTable* effects = LogicDataTables::getTable(LogicDataType::kEffect);
  for (int32_t i = 0; i < effects->getItemCount(); ++i) {
    const auto* effect = static_cast<const LogicEffectData*>(effects->getItemAt(i));
    for (int32_t k = 0; k < effect->getExportNameCount(); ++k) {
      SCOPED_TRACE(effect->getExportName(k).c_str());
      auto c = clip(effect->getSWF(), effect->getExportName(k));
      ASSERT_NE(c, nullptr);
      EXPECT_GT(c->getTotalFrames(), 1) << "an effect clip plays";
      ++clips;
    }
  }
  const LogicDataTable* emitters = LogicDataTables::getTable(LogicDataType::kParticleEmitter);
  for (int32_t i = 0; i < emitters->getItemCount(); ++i) {
    const auto* emitter = static_cast<const LogicParticleEmitterData*>(emitters->getItemAt(i));
    EXPECT_GT(emitter->getParticleExportNameCount(), 0);
    for (int32_t k = 0; k < emitter->getParticleExportNameCount(); ++k) {
      SCOPED_TRACE(emitter->getParticleExportName(k).c_str());
      auto c = clip(emitter->getParticleSWF(), emitter->getParticleExportName(k));
      ASSERT_NE(c, nullptr);
      // Only emitters that scale along the timeline need more than one frame to step through.
      if (emitter->isScaleTimeline()) {
        EXPECT_GT(c->getTotalFrames(), 1);
      }
      ++clips;
    }
  }
  const LogicDataTable* projectiles = LogicDataTables::getTable(LogicDataType::kProjectile);
  for (int32_t i = 0; i < projectiles->getItemCount(); ++i) {
    const auto* projectile = static_cast<const LogicProjectileData*>(projectiles->getItemAt(i));
    SCOPED_TRACE(projectile->getExportName().c_str());
    auto c = clip(projectile->getSWF(), projectile->getExportName());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->getChildByName("trail"), nullptr);
    ++clips;
  }
  // More than 30 clips in total guards against tables that loaded empty and so checked nothing.
  EXPECT_GT(clips, 30);
  // No lookup or load along the way may have raised a warning.
  EXPECT_TRUE(takeWarnings().empty());
}

}  // namespace
}  // namespace ostrel
