// The come-back reminders across runs of the application, through the notification store the
// application uses (the desktop's centre over local_notifications.json in a temporary sandbox,
// with a wall clock the test sets). A quit leaves the front, so the game schedules its three
// reminders, and the process then ends without the game's teardown: the store keeps them. The
// next start withdraws them and the next quit schedules three again, so the player is reminded
// once, from the last quit; a building's ready reminder of the first run stays throughout.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/desktop_notification_center.h"
#include "app/platform/local_notification_store.h"
#include "client/flow/game_main.h"
#include "client/flow/mode_manager.h"
#include "common/ostrel/device/notifications.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/platform/host_platform.h"
#include "tests/client/world/project_content_support.h"
#include "tests/support/game_server/test_game_server.h"
#include "tests/support/temp_dir.h"

namespace ostrel::come_back_reminders_test {
namespace {

constexpr int64_t kStart = 1700000000000;  // the wall clock at the first start, ms since 1970
constexpr int64_t kHour = 3600 * 1000;
// The project's globals: the small, medium and large reminders' delays in hours.
constexpr int64_t kReminderHours[] = {24, 72, 168};
constexpr const char* kReady = "The Barracks is ready";

std::vector<StoredNotification> ofKind(const std::vector<StoredNotification>& all,
                                       const std::string& kind) {
  std::vector<StoredNotification> out;
  for (const StoredNotification& n : all) {
    if (n.kind == kind) out.push_back(n);
  }
  return out;
}

TEST(ComeBackRemindersTest, EachQuitLeavesTheThreeRemindersOfThatQuitAndNoneOfAnEarlierOne) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  test::ScopedTempDir sandbox;
  const std::filesystem::path file = sandbox.path() / DesktopNotificationCenter::kFileName;
  HostPlatform device(HostRoots{test::kBuiltContentFolder, sandbox.str(), sandbox.str()});
  ScopedPlatform scoped(&device);
  GlApi noGl = noopGlApi();
  ScopedGlApi scopedGl{&noGl};
  varko::test::TestGameServer server;  // accepts, and never answers the login
  int64_t wall = kStart;
  GameMainSettings settings;
  settings.serverHost = "127.0.0.1";
  settings.serverPort = server.port();
  settings.clock = [&wall] { return wall; };

  int64_t lastQuit = 0;
  for (int32_t run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // A start of the application: its notification centre reads the store, then the game
    // starts and loads.
    DesktopNotificationCenter::Hooks hooks;
    hooks.now = [&wall] { return wall; };
    DesktopNotificationCenter center(file, std::move(hooks));
    center.start();
    device.setNotificationCenter(&center);
    auto game = std::make_unique<GameMain>(settings);
    ASSERT_TRUE(game->init(nullptr));
    EXPECT_TRUE(ofKind(center.scheduled(), GameMain::kComeBackKind).empty())
        << "the start withdrew the reminders of the quit before";
    float time = 0.0f;
    for (int32_t i = 0; i < 6000 && !game->getModeManager()->isStartupLoadingDone(); ++i) {
      time += 1.0f / 60.0f;
      game->update(time, 1.0f / 60.0f);
    }
    ASSERT_TRUE(game->getModeManager()->isStartupLoadingDone());
    // A building's reminder of the first run, due long after the last quit (as a construction
    // schedules it, of no kind).
    if (run == 1) LocalNotification::schedule(kReady, 12 * 3600, String());

    wall += kHour;  // an hour of play
    // The quit: the application leaves the front (the shell's pair of notices), then the
    // process ends without the game's teardown, which would cancel every notification: from
    // here on nothing the game does reaches the store.
    game->onResignActive(true);
    game->onEnterBackground(true);
    lastQuit = wall;
    EXPECT_EQ(ofKind(center.scheduled(), GameMain::kComeBackKind).size(), 3u);
    device.setNotificationCenter(nullptr);
    game.reset();
    wall += 2 * kHour;  // closed for two hours: no reminder falls due
  }

  const NotificationStoreState stored = LoadNotificationStore(file);
  const std::vector<StoredNotification> reminders =
      ofKind(stored.notifications, GameMain::kComeBackKind);
  ASSERT_EQ(reminders.size(), 3u) << "one of each, however often the player quit";
  for (size_t i = 0; i < reminders.size(); ++i) {
    EXPECT_EQ(reminders[i].fireAtMillis, lastQuit + kReminderHours[i] * kHour)
        << "due from the last quit";
    EXPECT_FALSE(reminders[i].text.empty());
  }
  const std::vector<StoredNotification> others = ofKind(stored.notifications, "");
  ASSERT_EQ(others.size(), 1u) << "the building's reminder stays";
  EXPECT_EQ(others[0].text, kReady);
  EXPECT_EQ(others[0].fireAtMillis, kStart + 12 * kHour);
}

}  // namespace
}  // namespace ostrel::come_back_reminders_test
