/*
 * Checks that registerSoundLoaders gives a DataLoaderFactory a sound loader for .wav, .caf and
 * .aif names and a music loader for .mp3 names. It also checks that files loaded through the
 * ResourceManager with those loaders get handles from the sound system. The fixture fills a
 * temporary folder with a generated tone, a junk file and, with built content, a copied mp3. It
 * creates the SoundSystem singleton before initialising the ResourceManager over that folder and
 * tears the two down in reverse order. Asking for a file that was never queued takes the
 * fatal-error path, which the last test turns into an exception.
 */
#include "client/sound/sound_loaders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/sound/sound_system.h"
#include "common/ostrel/resource_manager.h"
#include "tests/client/sound/sound_test_support.h"
#include "tests/client/world/project_content_support.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

TEST(SoundLoaders, SuffixesChooseTheSoundAndMusicLoaders) {
  DataLoaderFactory factory;
  registerSoundLoaders(factory);
  struct Case {
    const char* name;
    int32_t type;  // 0: no loader
  };
  // Suffix matching is case-sensitive, so "a.MP3" finds no loader, and .ogg has no loader at all.
  for (const Case& c : {Case{"sfx/a.wav", ResourceDataLoader::kTypeSound},
                        Case{"sfx/a.caf", ResourceDataLoader::kTypeSound},
                        Case{"sfx/a.aif", ResourceDataLoader::kTypeSound},
                        Case{"music/a.mp3", ResourceDataLoader::kTypeMusic},
                        Case{"music/a.MP3", 0}, Case{"sfx/a.ogg", 0}}) {
    std::unique_ptr<ResourceDataLoader> loader(factory.createLoader(c.name));
    // A missing loader is mapped to type 0, so one expectation covers both the found and the
    // absent cases.
    EXPECT_EQ(loader != nullptr ? loader->getType() : 0, c.type) << c.name;
  }
  // Only the factory passed to registerSoundLoaders gains the loaders; a factory created
  // separately has none for a.wav.
  DataLoaderFactory plain;
  EXPECT_EQ(std::unique_ptr<ResourceDataLoader>(plain.createLoader("a.wav")), nullptr)
      << "a factory without the sound loaders has none";
}

// Sounds and music load through the resource manager into the sound system and go with it.
class SoundResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!output.available()) GTEST_SKIP() << "no OpenAL-soft loopback device";
    std::filesystem::create_directories(dir.path() / "sfx");
    std::filesystem::create_directories(dir.path() / "music");
    // The tone is generated rather than copied, so the sound half of the test runs even without
    // built content.
    ASSERT_TRUE(test::writeTone(dir.str("sfx/tone.wav"), 2000));
    if (test::kHaveProjectContent) {
      // The mp3 is copied only when built content exists; the music half of the test returns early
      // otherwise.
      std::filesystem::copy_file(test::kBuiltContentFolder + "/music/winwinwin.mp3",
                                 dir.str("music/win.mp3"));
    }
    // A .wav name with text inside: the suffix picks the sound loader, but decoding fails, so its
    // handle stays 0.
    std::FILE* junk = std::fopen(dir.str("sfx/junk.wav").c_str(), "wb");
    std::fputs("not a sound", junk);
    std::fclose(junk);
    // The sound system is created before ResourceManager::init, and TearDown destroys the resource
    // manager before the sound system.
    SoundSystem::createInstance(&output.audio());
    auto* factory = new DataLoaderFactory();
    registerSoundLoaders(*factory);
    ResourceManager::init(factory, dir.str().c_str());
  }
  void TearDown() override {
    ResourceManager::destroy();
    SoundSystem::destroyInstance();
  }
  void load(std::initializer_list<const char*> names) {
    ResourceListener listener;
    for (const char* name : names) listener.addFile(name);
    // startLoading only queues the files; the loop drains the queue one loadNextResource call at a
    // time, so afterwards each file is either loaded or has failed.
    listener.startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  }

  test::LoopbackOutput output;
  test_support::TempDir dir;
};

TEST_F(SoundResourcesTest, LoadedFilesAnswerTheirHandlesAndUnloadWithTheirLoaders) {
  load({"sfx/tone.wav", "sfx/absent.wav", "sfx/junk.wav"});
  const int32_t handle = ResourceManager::getSound("sfx/tone.wav");
  // The tone is the first file queued into a fresh sound system, so it gets handle 1; the missing
  // and junk files after it get none.
  EXPECT_EQ(handle, 1);
  EXPECT_GT(SoundSystem::getInstance()->playSfx(handle, 1, false), 0);
  EXPECT_EQ(ResourceManager::getSound("sfx/absent.wav"), 0) << "missing: warned, handle 0";
  EXPECT_EQ(ResourceManager::getSound("sfx/junk.wav"), 0) << "undecodable: warned, handle 0";

  // The unloaded file's slot is free again.
  ResourceManager::unloadResource("sfx/tone.wav");
  // Loading the same file directly after the unload gives handle 1 again, so the freed slot is
  // reused.
  EXPECT_EQ(SoundSystem::getInstance()->loadSfx(dir.str("sfx/tone.wav").c_str()), 1);

  if (!test::kHaveProjectContent) return;
  load({"music/win.mp3"});
  const int32_t track = ResourceManager::getMusic("music/win.mp3");
  EXPECT_EQ(track, 1);
  EXPECT_TRUE(SoundSystem::getInstance()->isTrackLoaded(track));
  ResourceManager::unloadResource("music/win.mp3");
  EXPECT_FALSE(SoundSystem::getInstance()->isTrackLoaded(track)) << "unloading frees the track";
}

TEST_F(SoundResourcesTest, FilesThatAreNotLoadedAreFatalErrors) {
  // ScopedFatalThrow makes the fatal-error path throw test::FatalError, so the message can be
  // compared and the test goes on.
  test::ScopedFatalThrow fatal;
  try {
    ResourceManager::getSound("sfx/none.wav");
    ADD_FAILURE() << "no error";
  } catch (const test::FatalError& error) {
    EXPECT_STREQ(error.what(), "Trying to get a sound which is not yet loaded: sfx/none.wav");
  }
  try {
    ResourceManager::getMusic("music/none.mp3");
    ADD_FAILURE() << "no error";
  } catch (const test::FatalError& error) {
    EXPECT_STREQ(error.what(), "Trying to get a music which is not yet loaded: music/none.mp3");
  }
}

}  // namespace
}  // namespace ostrel
