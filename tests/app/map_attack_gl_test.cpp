// The campaign end to end against the project's game server (build/server/game-server on
// loopback): a fresh account plays the whole tutorial and then trains twenty brawlers in its
// barracks (finished at once with diamonds). A second run opens the map from the home with the
// fight button, attacks the selected computer village with its attack button, places troops
// with taps, lets the battle end and goes home with the end screen's button. The server has
// re-run the battle (its stored battle of the computer village, the player's second attack
// after the tutorial's) and the player is home again. The frames are written as PNG;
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
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::appArgs;
using test_support::startGameServer;

TEST(ShellCampaign, FromTheHomeTheMapAttacksAComputerVillageAndTheServerReRunsTheBattle) {
  ASSERT_TRUE(test_support::builtProgramsExist());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());

  const fs::path dir = test_support::makeTempDirectory("varko_campaign");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";
  const ChildProcess::Environment sandbox = test_support::appSandbox(dir / "sandbox");

  // The account: its tutorial played, then twenty brawlers trained.
  ASSERT_TRUE(test_support::new_player::makeAccountThroughTutorial(
      db, dir / "sandbox", dir, 1, "Ranger", [](test_support::ScriptedApp& app) {
        test_support::new_player::trainBrawlers(app, 20);
        return true;
      }));

  // The campaign: fight button, the selected village's attack button, troops, the battle's
  // end, the end screen's home button.
  std::unique_ptr<ChildProcess> server;
  const std::string port = startGameServer(&server, db, dir / "server2.log");
  ASSERT_FALSE(port.empty());
  const fs::path frames = dir / "frames";
  // Taps are in game points (480 x 320): the fight button bottom left, the selected village's
  // attack button, twenty brawlers on the grass left and right of the village, and the end
  // screen's home button once the battle has ended.
  std::vector<std::string> script = {"--tap", "250:35,280", "--tap", "320:115,236"};
  for (int i = 0; i < 10; ++i) {
    script.push_back("--tap");
    script.push_back(std::to_string(600 + i * 4) + ":50," + std::to_string(120 + i * 6));
    script.push_back("--tap");
    script.push_back(std::to_string(602 + i * 4) + ":" + std::to_string(400 + i * 4) + "," +
                     std::to_string(150 + i * 5));
  }
  // The end screen comes after the battle's game time, later on a busy machine: the home button
  // is tapped again until it has certainly shown (a tap after going home lands on the home's
  // grass).
  for (int frame = 2900; frame <= 3500; frame += 150) {
    script.push_back("--tap");
    script.push_back(std::to_string(frame) + ":240,226");
  }
  ChildProcess shell(appArgs(port, 3700, frames, script), dir / "shell2.log", sandbox);
  const bool ended = shell.wait(500);
  const std::string shellLog = ostrel::test::readFile(dir / "shell2.log");
  const std::string serverLog = ostrel::test::readFile(dir / "server2.log");
  ASSERT_TRUE(ended) << shellLog;
  // Home, then the computer village, then home again.
  const size_t attack = shellLog.find("logic state 2 loaded");
  ASSERT_NE(attack, std::string::npos) << shellLog;
  EXPECT_NE(shellLog.find("logic state 1 loaded", attack), std::string::npos) << shellLog;
  server->stop();
  // The tutorial's first attack and this one, newest first.
  const auto battles = test_support::new_player::attacksOf(db, 1);
  ASSERT_EQ(battles.size(), 2u) << serverLog;
  // The server's own run of the battle: the first village of the map, won as the client showed.
  const auto* mossyFord = ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kNpc)
                              ->getDataByName(ostrel::String("Mossy Ford"), nullptr);
  EXPECT_EQ(battles[0].npcId, mossyFord->getGlobalID());
  EXPECT_EQ(battles[0].destruction, 100);
  EXPECT_EQ(battles[0].stars, 3);
  // The frames stay for a person to look at with VARKO_KEEP_FRAMES (as the HUD run does).
  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[campaign] frames in %s\n", frames.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace shell_test
