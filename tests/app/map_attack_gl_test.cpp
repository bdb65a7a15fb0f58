// The campaign end to end against the project's game server (build/server/game-server on
// loopback): a fresh account plays the whole tutorial and then trains twenty brawlers in its
// barracks (finished at once with diamonds). A second run, played step by step, opens the map
// from the home with the fight button, attacks the selected computer village (the second: the
// tutorial took the first) with its attack button, places troops with taps, lets the battle end
// and goes home with the end screen's button. The server has re-run the battle (its stored
// battle of the computer village, the player's second attack after the tutorial's, won) and the
// player is home again. The player saw the map's attack button and the victory with the
// stored destruction (the game's display list). The frames are written as PNG;
// VARKO_KEEP_FRAMES keeps them for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "server/sqlite_storage.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::startGameServer;
namespace screen = test_support::screen;

TEST(ShellCampaign, FromTheHomeTheMapAttacksAComputerVillageAndTheServerReRunsTheBattle) {
  ASSERT_TRUE(test_support::builtProgramsExist());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());

  const fs::path dir = test_support::makeTempDirectory("varko_campaign");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";

  // The account: its tutorial played, then twenty brawlers trained.
  ASSERT_TRUE(test_support::new_player::makeAccountThroughTutorial(
      db, dir / "sandbox", dir, 1, "Ranger", [](test_support::ScriptedApp& app) {
        test_support::new_player::trainBrawlers(app, 20);
        return true;
      }));

  // The campaign, played step by step at the tutorial's speed: the fight button, the selected
  // village's attack button, twenty brawlers on the grass left and right of the village, the
  // battle to its end (the server stores it), the end screen's home button. Game points
  // (480 x 320).
  namespace np = test_support::new_player;
  std::unique_ptr<ChildProcess> server;
  const std::string port = startGameServer(&server, db, dir / "server2.log",
                                           np::serverArgs());
  ASSERT_FALSE(port.empty());
  const fs::path frames = dir / "campaign";
  screen::DisplayTree mapSeen;
  screen::DisplayTree endSeen;
  {
    test_support::ScriptedApp::Options options;
    options.port = port;
    options.dir = frames;
    options.sandbox = dir / "sandbox";
    options.speed = np::kSpeed;
    test_support::ScriptedApp app(options);
    ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << np::tail(app.log());
    app.wait(30);
    app.tap(35, 280);
    app.wait(60);
    app.snap("campaign_map");
    const fs::path map = app.dump("campaign_map");
    app.tap(295, 186);  // the second village's attack button (the first has its three stars)
    ASSERT_TRUE(app.waitFor("logic state 2 loaded", 60)) << np::tail(app.log());
    app.wait(40);
    app.snap("village");
    for (int i = 0; i < 10; ++i) {
      app.tap(50, static_cast<float>(120 + i * 6));
      app.wait(2);
      app.tap(static_cast<float>(400 + i * 4), static_cast<float>(150 + i * 5));
      app.wait(2);
    }
    app.wait(60);
    app.snap("troops_placed");
    ASSERT_TRUE(np::waitForAttacks(db, 1, 2, 240)) << "the battle is not stored";
    ASSERT_TRUE(app.waitFor("[hud] battle end screen", 180)) << np::tail(app.log());
    app.wait(120);
    app.snap("end_screen");
    const fs::path end = app.dump("end_screen");
    // The button shows once the end screen has come in; a tap before that lands on the battle.
    bool home = false;
    for (int i = 0; i < 3 && !home; ++i) {
      np::tap(app, np::kReturnHome);
      home = app.waitFor("logic state 1 loaded", 20);
    }
    EXPECT_TRUE(home) << np::tail(app.log());
    EXPECT_TRUE(app.quit());
    mapSeen = screen::DisplayTree::read(map);
    endSeen = screen::DisplayTree::read(end);
  }
  server->stop();
  const std::string serverLog = ostrel::test::readFile(dir / "server2.log");
  // The tutorial's first attack and this one, newest first.
  const auto battles = np::attacksOf(db, 1);
  ASSERT_EQ(battles.size(), 2u) << serverLog;
  // The server's own run of the battle: the map's second village (the tutorial's attack took
  // the first, Mossy Ford, with three stars, so the map selects the next), won.
  const auto* ravenHollow = ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kNpc)
                                ->getDataByName(ostrel::String("Raven Hollow"), nullptr);
  ASSERT_NE(ravenHollow, nullptr);
  EXPECT_EQ(battles[0].npcId, ravenHollow->getGlobalID());
  EXPECT_GE(battles[0].destruction, 50);
  EXPECT_GE(battles[0].stars, 1);
  // What the player saw: the map's attack button under the tap, on the second village's
  // place; the end screen's victory with the stored battle's destruction and the twenty
  // brawlers sent.
  ASSERT_TRUE(mapSeen.ok()) << mapSeen.error();
  const screen::DisplayNode* attack = mapSeen.seenButtonAt(295, 186);
  ASSERT_NE(attack, nullptr) << mapSeen.seenTexts();
  const screen::DisplayNode* place = mapSeen.seenExport("active_hotspot");
  ASSERT_NE(place, nullptr) << mapSeen.seenTexts();
  EXPECT_TRUE(mapSeen.isUnder(*attack, *place));
  EXPECT_EQ(mapSeen.textIn("active_hotspot", "npc_name"), "Raven Hollow") << mapSeen.seenTexts();
  ASSERT_TRUE(endSeen.ok()) << endSeen.error();
  EXPECT_NE(endSeen.seenTextIn("end_of_battle_screen", "TID_VICTORY"), nullptr)
      << endSeen.seenTexts();
  EXPECT_EQ(endSeen.seenTextIn("end_of_battle_screen", "TID_DEFEAT"), nullptr);
  EXPECT_EQ(endSeen.textIn("end_of_battle_screen", "damage"),
            std::to_string(battles[0].destruction) + "%")
      << endSeen.seenTexts();
  EXPECT_EQ(endSeen.textIn("troop_bgr", "count"), "x20") << endSeen.seenTexts();
  // The frames stay for a person to look at with VARKO_KEEP_FRAMES (as the HUD run does).
  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[campaign] frames in %s\n", frames.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace shell_test
