// The settings window drawn on a headless EGL context from the project's own art and English
// texts, opened through a popup host: once as a first start shows it (both switches on), once
// after a tap on the music toggle. Each frame is written as PNG in the build directory
// ("settings_screen.png", "settings_screen_music_off.png") for a person to look at; the test
// checks the toggles' colours where the art puts them (green on, red off).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "client/gui/gui_helpers.h"
#include "client/gui/vantic_selectable_button.h"
#include "client/popups/settings_screen.h"
#include "client/sound/game_settings.h"
#include "common/ostrel/flash/stage.h"
#include "common/platform/key_value_store.h"
#include "logic/data/logic_data_tables.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

constexpr int32_t kSettingsScreenWidth = 960;
constexpr int32_t kSettingsScreenHeight = 640;
// The window (560 x 420) is centred: its top left corner is at (200, 110); the toggles' left
// halves are at x 200 + 356, y 110 + 107 (music) and 110 + 187 (sound effects).
constexpr int kToggleX = 200 + 356;
constexpr int kMusicY = 110 + 107;
constexpr int kSfxY = 110 + 187;

std::vector<uint8_t> drawFrame(test::HeadlessGl& context, test::FakePopupHost& host,
                               const char* png) {
  for (int i = 0; i < 10; ++i) host.update(0.05f);
  Stage* stage = Stage::getInstance();
  stage->beginFrame(0, 0, kSettingsScreenWidth, kSettingsScreenHeight);
  stage->render(0.0f, true);
  stage->endFrame();
  std::vector<uint8_t> frame = context.readFrame();
  const std::string path = test_support::projectPaths().buildDir + "/" + png;
  test::writePng(path, kSettingsScreenWidth, kSettingsScreenHeight, frame);
  std::printf("settings frame: %s\n", path.c_str());
  return frame;
}

std::vector<int> settingsPixel(const std::vector<uint8_t>& frame, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * kSettingsScreenWidth + static_cast<size_t>(x)) * 4;
  return {frame[at], frame[at + 1], frame[at + 2]};
}

TEST(SettingsScreenGl, DrawsTheWindowAndItsTogglesBeforeAndAfterAToggle) {
  test::HeadlessGl context(kSettingsScreenWidth, kSettingsScreenHeight);
  if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
  test::ProjectDataSet data;
  if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
  auto clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"}, false);
  if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  clips->setStageSize(kSettingsScreenWidth, kSettingsScreenHeight);
  Stage::getInstance()->setClearColor(0xFF2E4A3Au);
  GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));

  MemoryKeyValueStore store;
  GameSettings settings(store);
  SettingsScreen::Services services;
  services.settings = &settings;
  services.buildNumber = 7;
  auto* screen = new SettingsScreen(services);
  test::FakePopupHost host(Stage::getInstance()->getRoot());
  ASSERT_TRUE(host.showPopup(screen, true, true));

  const auto first = drawFrame(context, host, "settings_screen.png");
  EXPECT_GT(settingsPixel(first, 230, 400)[0], 200);  // parchment
  for (int y : {kMusicY, kSfxY}) {
    const auto on = settingsPixel(first, kToggleX, y);
    EXPECT_GT(on[1], on[0] + 40) << "green toggle at y " << y;
  }

  screen->getMusicButton()->notifyClicked();
  const auto off = drawFrame(context, host, "settings_screen_music_off.png");
  const auto music = settingsPixel(off, kToggleX, kMusicY);
  EXPECT_GT(music[0], music[1] + 40) << "red toggle";
  const auto sfx = settingsPixel(off, kToggleX, kSfxY);
  EXPECT_GT(sfx[1], sfx[0] + 40) << "the effects stay on";
  EXPECT_EQ(store.load("Music"), "0");
  GUIHelpers::setLocale(nullptr);
}

}  // namespace
}  // namespace ostrel
