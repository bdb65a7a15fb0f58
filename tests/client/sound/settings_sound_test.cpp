// The settings window's switches reach the sound manager, and they survive a restart: the
// switches kept in the runtime's keychain file ("keychain.tsv", as the application keeps them)
// are read back by a new keychain over the same file, a new GameSettings and a new window, and
// a new sound manager applies them at its first update.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/platform/keychain_key_value_store.h"
#include "client/gui/vantic_selectable_button.h"
#include "client/popups/settings_screen.h"
#include "client/sound/game_settings.h"
#include "client/sound/sound_manager.h"
#include "client/sound/sound_system.h"
#include "runtime/core/abi/keychain/keychain_store.h"
#include "tests/client/sound/sound_test_support.h"
#include "tests/client/world/project_content_support.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

class SettingsSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
    clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"});
    ASSERT_TRUE(clips->ok());
    clips->setStageSize(960, 640);
  }

  // A settings window over `settings`, shown through the host.
  SettingsScreen* open(GameSettings& settings) {
    SettingsScreen::Services services;
    services.settings = &settings;
    services.buildNumber = 1;
    auto* screen = new SettingsScreen(services);
    EXPECT_TRUE(host.showPopup(screen, true, true));
    return screen;
  }
  // One game frame as the mode manager runs it: the sound manager first, then the windows.
  void frame(SoundManager* sound) {
    if (sound != nullptr) sound->update();
    host.update(1.0f / 60.0f);
  }

  std::unique_ptr<test::UiClipSource> clips;
  test::FakePopupHost host;
};

TEST_F(SettingsSoundTest, TheWindowsTogglesSwitchTheSoundManager) {
  test::LoopbackOutput output;
  if (!output.available()) GTEST_SKIP() << "no OpenAL-soft loopback device";
  SoundSystem* system = SoundSystem::createInstance(&output.audio());
  MemoryKeyValueStore store;
  GameSettings settings(store);
  {
    SoundManager sound(system, &settings);
    SettingsScreen* screen = open(settings);
    frame(&sound);
    EXPECT_EQ(system->getMusicVolume(), 1.0f);

    screen->getMusicButton()->notifyClicked();
    frame(&sound);  // the window stores the switch
    frame(&sound);  // the sound manager applies it
    EXPECT_EQ(system->getMusicVolume(), 0.0f);

    screen->getSfxButton()->notifyClicked();
    frame(&sound);
    frame(&sound);
    test::ScopedFatalThrow fatal;
    EXPECT_NO_THROW(sound.playSound(String("sfx/never_loaded.wav"), 1, 1))
        << "effects off: nothing is asked of the resource manager";

    screen->getMusicButton()->notifyClicked();
    frame(&sound);
    frame(&sound);
    EXPECT_EQ(system->getMusicVolume(), 1.0f);
    host.closePopups();
    for (int i = 0; i < 30; ++i) host.update(0.05f);
  }
  SoundSystem::destroyInstance();
}

TEST_F(SettingsSoundTest, SwitchesTurnedOffInTheWindowAreOffAfterARestart) {
  test_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "keychain.tsv";
  {
    // The first run: a fresh keychain; music off by the window.
    emu2::KeychainStore keychain(file);
    KeychainKeyValueStore store(keychain);
    GameSettings settings(store);
    EXPECT_TRUE(settings.isMusicOn());
    SettingsScreen* screen = open(settings);
    screen->getMusicButton()->notifyClicked();
    frame(nullptr);
    EXPECT_FALSE(settings.isMusicOn());
    host.closePopups();
    for (int i = 0; i < 30; ++i) host.update(0.05f);
  }
  ASSERT_TRUE(std::filesystem::exists(file));

  // The next run reads the file afresh.
  emu2::KeychainStore keychain(file);
  keychain.ReadFile();
  KeychainKeyValueStore store(keychain);
  EXPECT_EQ(store.load("Music"), "0");
  EXPECT_FALSE(store.has("Sfx")) << "the switch nobody touched is not written";
  GameSettings settings(store);
  EXPECT_FALSE(settings.isMusicOn());
  EXPECT_TRUE(settings.isSfxOn());
  SettingsScreen* screen = open(settings);
  EXPECT_FALSE(screen->getMusicButton()->isSelected());
  EXPECT_TRUE(screen->getSfxButton()->isSelected());

  test::LoopbackOutput output;
  if (output.available()) {
    SoundSystem* system = SoundSystem::createInstance(&output.audio());
    {
      SoundManager sound(system, &settings);
      sound.update();
      EXPECT_EQ(system->getMusicVolume(), 0.0f) << "off from the first update";
    }
    SoundSystem::destroyInstance();
  }
  host.closePopups();
  for (int i = 0; i < 30; ++i) host.update(0.05f);
}

}  // namespace
}  // namespace ostrel
