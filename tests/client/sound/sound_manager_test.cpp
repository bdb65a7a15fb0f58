/*
 * Tests GameSettings, which reads and writes the Music and Sfx switches in a key-value store, and
 * SoundManager, which picks music per game state, changes it when combat starts or a battle ends,
 * and applies the switches to the SoundSystem. The play fixture loads the manager's music and
 * button click from the built content into a SoundSystem on the loopback device before
 * constructing the manager. It then destroys the manager, the resource manager and the sound
 * system in that order. The last test checks that each file SoundManager lists for preloading,
 * plus the two jingles, is an sfx .wav or a music .mp3 present in the built content.
 */
#include "client/sound/sound_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "client/sound/game_settings.h"
#include "client/sound/sound_loaders.h"
#include "client/sound/sound_system.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/key_value_store.h"
#include "logic/command/logic_game_mode.h"
#include "tests/client/sound/sound_test_support.h"
#include "tests/client/world/project_content_support.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

TEST(GameSettingsTest, SwitchesAreReadFromTheStore) {
  struct Case {
    const char* stored;  // nullptr: no value
    bool on;
  };
  // The cases pin the parse: no value or an empty one counts as on, "0" and the non-numeric "abc"
  // count as off, and any other number, negative included, counts as on.
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"100", true}, Case{"0", false},
                        Case{"7", true}, Case{"abc", false}, Case{"-1", true}}) {
    MemoryKeyValueStore store;
    if (c.stored != nullptr) {
      // Both keys get the same value, so each case checks both switches.
      store.save("Music", c.stored);
      store.save("Sfx", c.stored);
    }
    GameSettings settings(store);
    EXPECT_EQ(settings.isMusicOn(), c.on) << (c.stored ? c.stored : "(none)");
    EXPECT_EQ(settings.isSfxOn(), c.on) << (c.stored ? c.stored : "(none)");
  }
}

TEST(GameSettingsTest, SwitchesArePersistedAndRestored) {
  MemoryKeyValueStore store;
  {
    GameSettings settings(store);
    settings.setMusicOn(false);
    settings.setSfxOn(true);
  }
  // Off is stored as "0" and on as "100".
  EXPECT_EQ(store.load("Music"), "0");
  EXPECT_EQ(store.load("Sfx"), "100") << "written even when unchanged";
  GameSettings restored(store);
  EXPECT_FALSE(restored.isMusicOn());
  EXPECT_TRUE(restored.isSfxOn());
  // A setter writes to the store at once; the check below needs no destruction of the settings
  // first.
  restored.setMusicOn(true);
  EXPECT_EQ(store.load("Music"), "100");
}

TEST(SoundManagerTest, MusicOfEachGameState) {
  struct Case {
    int32_t state;
    const char* music;
  };
  // Attack starts with the planning music, while defend and visit reuse the home music.
  for (const Case& c : {Case{LogicGameMode::kStateHome, SoundManager::kHomeMusic},
                        Case{LogicGameMode::kStateAttack, SoundManager::kPlanningMusic},
                        Case{LogicGameMode::kStateDefend, SoundManager::kHomeMusic},
                        Case{LogicGameMode::kStateVisit, SoundManager::kHomeMusic}}) {
    EXPECT_STREQ(SoundManager::musicForState(c.state), c.music) << c.state;
  }
}

// The manager over a sound system on the loopback device, with the game's music and effects
// loaded through the resource manager from the built content folder.
class SoundManagerPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!output.available()) GTEST_SKIP() << "no OpenAL-soft loopback device";
    if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
    system = SoundSystem::createInstance(&output.audio());
    auto* factory = new DataLoaderFactory();
    registerSoundLoaders(*factory);
    ResourceManager::init(factory, test::kBuiltContentFolder.c_str());
    ResourceListener listener;
    for (const char* name :
         {SoundManager::kHomeMusic, SoundManager::kPlanningMusic, SoundManager::kCombatMusic,
          SoundManager::kWinMusic, SoundManager::kLoseMusic, SoundManager::kButtonClick}) {
      listener.addFile(name);
    }
    listener.startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
    settings = std::make_unique<GameSettings>(store);
    manager = std::make_unique<SoundManager>(system, settings.get());
  }
  void TearDown() override {
    manager.reset();
    ResourceManager::destroy();
    SoundSystem::destroyInstance();
  }
  int32_t track(const char* name) { return ResourceManager::getMusic(name); }

  test::LoopbackOutput output;
  MemoryKeyValueStore store;
  SoundSystem* system = nullptr;
  std::unique_ptr<GameSettings> settings;
  std::unique_ptr<SoundManager> manager;
};

TEST_F(SoundManagerPlayTest, WhatPlaysWhen) {
  manager->playStateMusic(LogicGameMode::kStateAttack);
  EXPECT_EQ(manager->getCurrentMusicName(), SoundManager::kPlanningMusic);
  EXPECT_TRUE(system->isTrackPlaying(track(SoundManager::kPlanningMusic)));
  EXPECT_TRUE(system->isTrackLooping(track(SoundManager::kPlanningMusic)));
  // combatStarted replaces the planning music with the combat music and stops the planning track.
  manager->combatStarted();
  EXPECT_EQ(manager->getCurrentMusicName(), SoundManager::kCombatMusic);
  EXPECT_FALSE(system->isTrackPlaying(track(SoundManager::kPlanningMusic)));
  EXPECT_TRUE(system->isTrackPlaying(track(SoundManager::kCombatMusic)));
  manager->combatStarted();  // only from the planning music
  EXPECT_EQ(manager->getCurrentMusicName(), SoundManager::kCombatMusic);

  struct Case {
    int32_t stars;
    const char* music;
  };
  // Zero stars counts as a loss and one or more as a win; in each case the end music is set
  // without looping.
  for (const Case& c : {Case{0, SoundManager::kLoseMusic}, Case{1, SoundManager::kWinMusic},
                        Case{3, SoundManager::kWinMusic}}) {
    manager->battleEnded(c.stars);
    EXPECT_EQ(manager->getCurrentMusicName(), c.music) << c.stars;
    EXPECT_FALSE(system->isTrackLooping(track(c.music)));
  }
  manager->playStateMusic(LogicGameMode::kStateHome);
  EXPECT_EQ(manager->getCurrentMusicTrack(), track(SoundManager::kHomeMusic));
  // Back home, the manager's track and the SoundSystem's current track are the same handle.
  EXPECT_EQ(system->getCurrentTrack(), track(SoundManager::kHomeMusic));
}

TEST_F(SoundManagerPlayTest, SwitchesApplyOnTheNextUpdate) {
  // A first update with both switches on leaves the music volume at 1.
  manager->update();
  EXPECT_EQ(system->getMusicVolume(), 1.0f) << "switches that are on change nothing";
  manager->playStateMusic(LogicGameMode::kStateHome);
  // Changing a switch does nothing by itself; the volume falls to 0 only at the manager's next
  // update.
  settings->setMusicOn(false);
  EXPECT_EQ(system->getMusicVolume(), 1.0f);
  manager->update();
  EXPECT_EQ(system->getMusicVolume(), 0.0f);
  EXPECT_TRUE(system->isQueueRunning()) << "muted music plays on";
  settings->setMusicOn(true);
  manager->update();
  EXPECT_EQ(system->getMusicVolume(), 1.0f);

  manager->playButtonClick();
  // Rendering 1024 frames of the loopback output yields a nonzero level once the click is playing.
  EXPECT_GT(output.render(1024), 0);
  settings->setSfxOn(false);
  manager->update();
  // With effects off, playSound must return before looking the file up, because under
  // ScopedFatalThrow a lookup of the unloaded name would throw.
  test::ScopedFatalThrow fatal;
  EXPECT_NO_THROW(manager->playSound(String("sfx/never_loaded.wav"), 1, 1))
      << "with effects off nothing is asked of the resource manager";

  // Switches stored as off apply at the first update of a new manager.
  SoundManager fresh(system, settings.get());
  // The switch is turned off before the fresh manager's first update, and that update applies it.
  settings->setMusicOn(false);
  fresh.update();
  EXPECT_EQ(system->getMusicVolume(), 0.0f);
}

TEST_F(SoundManagerPlayTest, MusicThatIsNotLoadedIsAFatalError) {
  test::ScopedFatalThrow fatal;
  try {
    // The expected message is the same one ResourceManager::getMusic gives for a name that was
    // never queued.
    manager->playMusic(String("music/none.mp3"), true);
    ADD_FAILURE() << "no error";
  } catch (const test::FatalError& error) {
    EXPECT_STREQ(error.what(), "Trying to get a music which is not yet loaded: music/none.mp3");
  }
}

// Every file the game plays is in the preload list, and every one is in the built content.
TEST(SoundContentTest, EveryNamedSoundIsInTheBuiltContent) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  // The data set is loaded before addResourcesToLoad, and the count check below expects the
  // effects' and the tutorial's sounds in the list.
  test::ProjectDataSet dataSet;
  ASSERT_TRUE(dataSet.load());
  ResourceListener listener;
  SoundManager::addResourcesToLoad(listener);
  // A set drops any duplicate names, so each file is checked once.
  std::set<std::string> names;
  for (int32_t i = 0; i < listener.getFiles().size(); ++i) {
    names.insert(listener.getFiles().get(i).c_str());
  }
  EXPECT_GT(names.size(), 20u) << "the effects' and the tutorial's sounds are listed";
  EXPECT_TRUE(names.count("music/tutorial.mp3")) << "a tutorial step's music";
  // The two jingles are added so they are checked too; the set ignores them if they are already
  // listed.
  names.insert(SoundManager::kStudioJingle);
  names.insert(SoundManager::kLoadingJingle);
  for (const std::string& name : names) {
    // rfind with position 0 tests for the prefix. Only .wav and .mp3 are accepted here, so a
    // listed .caf or .aif name would fail even though a loader exists for it.
    const bool sound = name.rfind("sfx/", 0) == 0 && name.ends_with(".wav");
    const bool music = name.rfind("music/", 0) == 0 && name.ends_with(".mp3");
    EXPECT_TRUE(sound || music) << name << " has a loader";
    EXPECT_TRUE(std::filesystem::is_regular_file(test::kBuiltContentFolder + "/" + name)) << name;
  }
}

}  // namespace
}  // namespace ostrel
