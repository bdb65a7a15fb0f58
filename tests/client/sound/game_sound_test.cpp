// The game's own sound, end to end: a GameMain started on a host platform whose audio service is
// the runtime's audio host on OpenAL-soft's loopback device (or no audio service at all) loads
// the built content, plays the loading jingle when the loading screen shows, the home music once
// the own village is loaded, and pauses and resumes that music on the interruptions the
// application controller reports; without an audio service the same run is silent and clean.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/flow/game_main.h"
#include "client/flow/loading_screen.h"
#include "client/flow/mode_manager.h"
#include "client/sound/sound_manager.h"
#include "client/sound/sound_system.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/game.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/host_platform.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "tests/client/sound/sound_test_support.h"
#include "tests/client/world/project_content_support.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/logic/level/replay_test_support.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

// A host platform on the built content folder and a fresh sandbox, with the audio service given
// (null: none).
class SoundPlatform : public HostPlatform {
 public:
  SoundPlatform(const std::string& sandbox, AudioService* audio)
      : HostPlatform(HostRoots{test::kBuiltContentFolder, sandbox, sandbox}), m_audio(audio) {}
  AudioService* audioService() override { return m_audio; }

 private:
  AudioService* m_audio;
};

// The own village: a town hall, as the server sends it.
LogicClientHome* ownHome() {
  const int32_t townHall = LogicDataTables::getBuildingByName("Town Hall", nullptr)->getGlobalID();
  const std::string json = "{\"buildings\":[{\"data\":" + std::to_string(townHall) +
                           ",\"lvl\":0,\"x\":20,\"y\":20}],\"obstacles\":[],\"traps\":[],"
                           "\"decos\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,"
                           "\"respawnSeed\":7,\"obstacleClearCounter\":0}}";
  return test::makeHome(json.c_str());
}

LogicClientAvatar* owner() {
  auto* avatar = new LogicClientAvatar();
  for (const LogicResourceData* resource :
       {LogicDataTables::getGoldData(), LogicDataTables::getElixirData()}) {
    avatar->setResourceCap(resource, 100000);
    avatar->setResourceCount(resource, 1000);
  }
  return avatar;
}

class GameSoundTest : public test::WarningLogTest {
 protected:
  void SetUp() override {
    test::WarningLogTest::SetUp();
    if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  }

  // Starts a game on the platform with `audio`. The server is a closed loopback port: the
  // connection fails and the game keeps waiting in its start-up mode, which is all these tests
  // need (the own village is handed over as the connection would hand it over).
  void start(AudioService* audio) {
    platform = std::make_unique<SoundPlatform>(sandbox.str(), audio);
    installed = std::make_unique<ScopedPlatform>(platform.get());
    GameMainSettings settings;
    settings.serverPort = "1";
    game = std::make_unique<GameMain>(settings);
    ASSERT_TRUE(game->init(nullptr));
  }
  void TearDown() override {
    game.reset();
    installed.reset();
    test::WarningLogTest::TearDown();
  }

  // Runs frames of 1/60 s until `done` holds; false when it does not within `limit` frames.
  bool runUntil(const std::function<bool()>& done, int32_t limit) {
    for (int32_t i = 0; i < limit; ++i) {
      if (done()) return true;
      time += 1.0f / 60.0f;
      game->update(time, 1.0f / 60.0f);
    }
    return done();
  }
  bool startupLoaded() { return game->getModeManager()->isStartupLoadingDone(); }
  bool screenShown() { return game->getModeManager()->getLoadingScreen()->getClip() != nullptr; }
  bool introShown() { return game->getModeManager()->getLoadingScreen()->isShowingIntro(); }
  void handOverOwnHome() {
    HomeToLoad home;
    home.home.reset(ownHome());
    home.homeOwner.reset(owner());
    home.state = 1;
    game->loadHome(std::move(home));
  }
  // The warnings so far that name a sound file the game could not load or had no loader for.
  std::vector<std::string> soundWarnings() {
    std::vector<std::string> found;
    for (const std::string& warning : takeWarnings()) {
      if (warning.find("NO loader for") != std::string::npos ||
          warning.find("Can't load") != std::string::npos) {
        found.push_back(warning);
      }
    }
    return found;
  }

  test::ScopedTempDir sandbox;
  test::LoopbackOutput output;  // outlives the game that plays on it
  GlApi noGl = noopGlApi();
  ScopedGlApi scopedGl{&noGl};
  std::unique_ptr<SoundPlatform> platform;
  std::unique_ptr<ScopedPlatform> installed;
  std::unique_ptr<GameMain> game;
  float time = 0.0f;
};

TEST_F(GameSoundTest, TheJingleAndTheHomeMusicAreHeardAndInterruptionsPauseTheMusic) {
  if (!output.available()) GTEST_SKIP() << "no OpenAL-soft loopback device";
  ASSERT_NO_FATAL_FAILURE(start(&output.audio()));
  SoundSystem* sound = SoundSystem::getInstance();
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->hasOutput());
  EXPECT_EQ(interruptionListener(), sound) << "the application controller's notices reach it";

  // Once the start-up files are loaded the intro plays with the studio jingle, then the
  // loading screen shows with its own jingle.
  ASSERT_TRUE(runUntil([&] { return startupLoaded(); }, 3000));
  EXPECT_FALSE(screenShown());
  EXPECT_LT(output.render(4410), 50) << "nothing sounds before the intro";
  ASSERT_TRUE(runUntil([&] { return introShown(); }, 5));
  EXPECT_GT(output.render(4410), 1000) << "the studio jingle";
  sound->stopAllSfx();
  ASSERT_TRUE(runUntil([&] { return screenShown(); }, 600));
  EXPECT_GT(output.render(4410), 1000) << "the loading jingle";
  EXPECT_EQ(soundWarnings(), std::vector<std::string>());

  // The own village loads with its music, looped, from the track the music loader opened.
  handOverOwnHome();
  SoundManager* manager = SoundManager::getInstance();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(runUntil(
      [&] { return manager->getCurrentMusicName() == String(SoundManager::kHomeMusic); }, 3000));
  const int32_t homeTrack = ResourceManager::getMusic(SoundManager::kHomeMusic);
  ASSERT_NE(homeTrack, 0);
  EXPECT_EQ(sound->getCurrentTrack(), homeTrack);
  EXPECT_TRUE(sound->isTrackLooping(homeTrack));
  EXPECT_EQ(soundWarnings(), std::vector<std::string>());
  sound->stopAllSfx();  // the jingle, if it still sounds: only the music is left
  EXPECT_TRUE(output.hears(500))
      << "the home music";

  // The application resigns active: the music pauses once however often it is told, and
  // resumes when the application is back.
  interruptionListener()->beginInterruption();
  interruptionListener()->beginInterruption();
  EXPECT_TRUE(sound->isInterrupted());
  EXPECT_FALSE(sound->isQueueRunning());
  interruptionListener()->endInterruption();
  EXPECT_FALSE(sound->isInterrupted());
  EXPECT_TRUE(sound->isQueueRunning());
  EXPECT_TRUE(output.hears(500))
      << "the home music again";

  // The game's end takes the sound system and its registration with it.
  game.reset();
  EXPECT_EQ(SoundSystem::getInstance(), nullptr);
  EXPECT_EQ(interruptionListener(), nullptr);
}

TEST_F(GameSoundTest, WithoutAnAudioServiceTheGameRunsSilentWithoutErrors) {
  ASSERT_NO_FATAL_FAILURE(start(nullptr));
  SoundSystem* sound = SoundSystem::getInstance();
  ASSERT_NE(sound, nullptr) << "the loaders still need a sound system";
  EXPECT_FALSE(sound->hasOutput());
  ASSERT_TRUE(runUntil([&] { return screenShown(); }, 3000));
  handOverOwnHome();
  SoundManager* manager = SoundManager::getInstance();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(runUntil(
      [&] { return manager->getCurrentMusicName() == String(SoundManager::kHomeMusic); }, 3000));
  EXPECT_EQ(manager->getCurrentMusicTrack(), 0);
  EXPECT_EQ(soundWarnings(), std::vector<std::string>());
  interruptionListener()->beginInterruption();
  interruptionListener()->endInterruption();
  EXPECT_FALSE(sound->isQueueRunning());
}

}  // namespace
}  // namespace ostrel
