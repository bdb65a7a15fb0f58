// The come-back reminders end to end, in the built application against the project's game
// server on loopback, over one sandbox: the application leaves the front once the village is
// loaded and comes back a second later: the game paused, scheduled the three reminders and
// cancelled them on its return (the sandbox's notification store holds none, the badge is 0).
// The village shows again after the return (the game's display list). The next run leaves and
// stays away: the store holds the three reminders, their texts from the data set, fire times
// the globals' whole hours apart, the "View Details" action and badge 1. The departure is
// timed from the frame that first showed the home. A player who quits (SIGTERM) gets the
// reminders as one who leaves, and a reminder shown at the start sets no badge.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/logic_string_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_small_data.h"
#include "tests/app/screen.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace come_back_session_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;

// The frame after which the application leaves the front, counted from the one that first
// showed the home.
constexpr int kLeaveFrame = 110;

TEST(ComeBackSession, RemindersAreScheduledOnLeavingAndCancelledOnReturn) {
  ASSERT_TRUE(test_support::builtProgramsExist());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  const fs::path dir = test_support::makeTempDirectory("varko_come_back");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";
  const fs::path sandboxDir = dir / "sandbox";
  const fs::path store = sandboxDir / "local_notifications.json";

  // A run that leaves after kLeaveFrame for `away` 60ths of a second, stopped once `done`
  // holds or after `seconds` (ended by itself `frames` frames after the home showed, when
  // `frames` is not 0; the display list written a frame before); whether `done` held.
  auto run = [&](int n, int frames, int away, int seconds, const std::function<bool()>& done) {
    const fs::path serverLog = dir / ("server" + std::to_string(n) + ".log");
    std::unique_ptr<ChildProcess> server;
    const std::string port = test_support::startGameServer(&server, db, serverLog);
    if (port.empty()) {
      ADD_FAILURE() << "the server did not listen:\n" << ostrel::test::readFile(serverLog);
      return false;
    }
    std::vector<std::string> more = {
        "--away", "home+" + std::to_string(kLeaveFrame) + ":" + std::to_string(away)};
    if (frames != 0) {
      more.insert(more.end(), {"--frames", "home+" + std::to_string(frames), "--dump-display",
                               "home+" + std::to_string(frames - 1) + ":" +
                                   (dir / ("app" + std::to_string(n) + ".json")).string()});
    }
    ChildProcess app(test_support::appArgs(port, 0, {}, more),
                     dir / ("app" + std::to_string(n) + ".log"),
                     test_support::appSandbox(sandboxDir));
    bool held = false;
    for (int i = 0; i < seconds * 10 && !(held = done()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    app.stop();
    server->stop();
    return held;
  };
  auto stored = [&]() {
    return nlohmann::json::parse(ostrel::test::readFile(store), nullptr, false);
  };

  // Back a second later, within the run: it ends by itself after its frames.
  const fs::path log1 = dir / "app1.log";
  ASSERT_TRUE(run(1, kLeaveFrame + 60, 60, 120, [&] {
    return ostrel::test::readFile(log1).find("[shell] presented") != std::string::npos;
  })) << ostrel::test::readFile(log1);
  EXPECT_NE(ostrel::test::readFile(log1).find("[flow] paused"), std::string::npos);
  nlohmann::json back = stored();
  ASSERT_TRUE(back.is_object()) << ostrel::test::readFile(store);
  EXPECT_EQ(back["nextId"], 4) << "three were scheduled";
  EXPECT_TRUE(back["notifications"].empty()) << "and cancelled on the return";
  EXPECT_EQ(back["badge"], 0);
  // Back in the village: the game shows its picture again, the money HUD over the village, no
  // loading screen (a return within three minutes catches up rather than starting again).
  const test_support::screen::DisplayTree seen =
      test_support::screen::DisplayTree::read(dir / "app1.json");
  ASSERT_TRUE(seen.ok()) << seen.error() << "\n" << ostrel::test::readFile(log1);
  EXPECT_NE(seen.seenTextIn("hud_gold", "text"), nullptr) << seen.seenTexts();
  EXPECT_EQ(seen.seenExport("loading_screen"), nullptr) << seen.seenTexts();
  EXPECT_EQ(ostrel::test::readFile(log1).find("[flow] restart"), std::string::npos);

  // Away for an hour: stopped once the reminders are stored (nothing is presented while away).
  ASSERT_TRUE(run(2, 0, 60 * 3600, 120, [&] {
    const nlohmann::json now = stored();
    return now.is_object() && now["notifications"].size() == 3;
  })) << ostrel::test::readFile(dir / "app2.log");
  nlohmann::json away = stored();
  const nlohmann::json& reminders = away["notifications"];
  ASSERT_EQ(reminders.size(), 3u) << away.dump();
  const ostrel::LogicGlobals* globals = ostrel::LogicDataTables::getGlobals();
  const struct {
    const char* textId;
    int32_t hours;
  } expected[] = {
      {"TID_COME_BACK_NOTIFICATION_SMALL", globals->getComeBackNotificationDelayHoursSmall()},
      {"TID_COME_BACK_NOTIFICATION_MEDIUM", globals->getComeBackNotificationDelayHoursMedium()},
      {"TID_COME_BACK_NOTIFICATION_LARGE", globals->getComeBackNotificationDelayHoursLarge()},
  };
  const ostrel::LogicLocaleData* english = ostrel::LogicDataTables::getLocaleByName("EN", nullptr);
  ASSERT_NE(english, nullptr);
  auto text = [&](const char* textId) {
    return std::string(ostrel::LogicStringTable::getInstance()
                           ->getString(ostrel::String(textId), english->getTextColumnIndex())
                           .c_str());
  };
  const int64_t first = reminders[0]["fireAt"].get<int64_t>();
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].textId);
    EXPECT_EQ(reminders[i]["text"], text(expected[i].textId));
    EXPECT_NE(reminders[i]["text"], expected[i].textId) << "the data set has the text";
    EXPECT_EQ(reminders[i]["action"], "View Details");
    EXPECT_EQ(reminders[i]["sound"], "");
    EXPECT_EQ(reminders[i]["badge"], 1);
    // Scheduled together: the fire times are the whole hours' difference apart (to a second).
    const int64_t apart = reminders[i]["fireAt"].get<int64_t>() - first;
    const int64_t hours = int64_t{expected[i].hours - expected[0].hours} * 3600 * 1000;
    EXPECT_NEAR(static_cast<double>(apart), static_cast<double>(hours), 1000.0);
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// A player who quits (SIGTERM, as a closed window) leaves the game as one who leaves the front:
// the reminders are in the store once the application has ended. The same run starts with a
// reminder of the run before that fell due while the game was closed: it is shown at the start,
// with the game in front, and leaves the badge at 0.
TEST(ComeBackSession, QuittingSchedulesTheRemindersAndOneDueAtTheStartSetsNoBadge) {
  ASSERT_TRUE(test_support::builtProgramsExist());
  const fs::path dir = test_support::makeTempDirectory("varko_come_back_quit");
  ASSERT_FALSE(dir.empty());
  const fs::path sandboxDir = dir / "sandbox";
  const fs::path store = sandboxDir / "local_notifications.json";
  fs::create_directories(sandboxDir);
  ostrel::test::writeFile(
      store, R"({"version":1,"nextId":2,"badge":0,"notifications":[{"id":1,"fireAt":1000,)"
             R"("text":"The barracks are ready","sound":"","action":"View Details","badge":1}]})");
  const fs::path serverLog = dir / "server.log";
  std::unique_ptr<ChildProcess> server;
  const std::string port = test_support::startGameServer(&server, dir / "game.sqlite", serverLog);
  ASSERT_FALSE(port.empty()) << ostrel::test::readFile(serverLog);
  const fs::path log = dir / "app.log";
  ChildProcess app(test_support::appArgs(port, 0, {}), log, test_support::appSandbox(sandboxDir));
  bool home = false;
  for (int i = 0; i < 1200 && !home && !app.hasEnded(); ++i) {
    home = ostrel::test::readFile(log).find("[shell] home shown") != std::string::npos;
    if (!home) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(home) << ostrel::test::readFile(log);
  ASSERT_TRUE(app.signal(SIGTERM));
  app.wait(60);
  server->stop();
  const std::string text = ostrel::test::readFile(log);
  EXPECT_EQ(app.exitCode(), 130) << text;
  EXPECT_NE(text.find("[notifications] The barracks are ready"), std::string::npos) << text;
  EXPECT_EQ(text.find("[notifications] badge 1"), std::string::npos) << text;
  EXPECT_NE(text.find("[flow] paused"), std::string::npos) << text;
  const nlohmann::json kept = nlohmann::json::parse(ostrel::test::readFile(store), nullptr, false);
  ASSERT_TRUE(kept.is_object()) << ostrel::test::readFile(store);
  EXPECT_EQ(kept["badge"], 0) << kept.dump();
  ASSERT_EQ(kept["notifications"].size(), 3u) << kept.dump() << "\n" << text;
  for (const nlohmann::json& reminder : kept["notifications"]) {
    EXPECT_NE(reminder["text"], "The barracks are ready") << "shown once, at the start";
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace come_back_session_test
