// A building bought in the shop and placed with the buy tool's accept button, then another one
// moved by a drag, end to end against the project's game server (the built binary on
// 127.0.0.1). A fresh account first plays the whole tutorial (a running tutorial keeps the shop
// button to itself and the buildings in place). First session: the player opens the shop from
// the HUD, picks the Cannon Tower of the defence page, the shop closes on the placement tool,
// and a tap on the tool's accept button queues the purchase. The server re-runs every turn
// (none refused) and its stored home has one more Cannon Tower than the starting home. Second
// session (the same account logged in again): a tap selects the Gold Mine, a drag
// carries it (the move tool) and the finger lifting on it at the free spot commits the move,
// which the stored home then shows; a last tap on it deselects it. What the player saw is read
// from the game's display list: the accept button under the tap, the construction site's
// progress bar, the mine at its new place. Scripted input counts its frames from the one that
// first showed the home. Frames are written as PNG (VARKO_KEEP_FRAMES keeps them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace building_purchase_e2e_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
namespace screen = test_support::screen;

// The script (frame:x,y in game points, frames counted from the one that first showed the
// home) and the row bought: the second Cannon Tower a town hall of level 1 allows (the starting
// home has one), 250 of the starting 750 gold.
constexpr const char* kFrames = "home+370";
constexpr const char* kShopTap = "home+150:454,294";
constexpr const char* kCategoryTap = "home+190:240,105";  // "Defense"
constexpr const char* kItemTap = "home+230:75,105";       // its first item, the Cannon Tower
constexpr const char* kGhostFrame = "home+275";           // the ghost with its buttons
constexpr float kAcceptX = 150;                           // the tool's accept button
constexpr float kAcceptY = 130;
constexpr const char* kAcceptTap = "home+280:150,130";
constexpr const char* kSiteFrame = "home+350";  // the construction site
constexpr int32_t kBoughtRowId = 1000010;
constexpr int kStartingCount = 1;

// The second session: select the Gold Mine (starting home: tile (25, 20)), drag it about four
// tiles toward larger x onto the grass (committed as the finger lifts), tap it there.
constexpr const char* kMoveFrames = "home+290";
constexpr const char* kSelectTap = "home+150:324,135";
constexpr const char* kMoveDrag = "home+190:324,140:364,200";
constexpr const char* kDeselectTap = "home+230:364,195";
constexpr const char* kMovedFrame = "home+280";
constexpr int32_t kGoldMineId = 1000002;

// The "x,y" of the first building of the row in a village JSON (written compactly), or "".
std::string positionOf(const std::string& homeJson, int32_t globalId) {
  const size_t at = homeJson.find("\"data\":" + std::to_string(globalId) + ",");
  const size_t end = homeJson.find('}', at);
  if (at == std::string::npos || end == std::string::npos) return "";
  const std::string entry = homeJson.substr(at, end - at);
  auto number = [&entry](const char* key) {
    const size_t from = entry.find(key);
    if (from == std::string::npos) return std::string();
    const size_t start = from + std::string(key).size();
    return entry.substr(start, entry.find_first_not_of("-0123456789", start) - start);
  };
  return number("\"x\":") + "," + number("\"y\":");
}

// How many buildings of the row (its global id) a village JSON holds.
int countRow(const std::string& homeJson, int32_t globalId) {
  const std::string key = "\"data\":" + std::to_string(globalId) + ",";
  int count = 0;
  for (size_t at = homeJson.find(key); at != std::string::npos; at = homeJson.find(key, at + 1)) {
    ++count;
  }
  return count;
}

TEST(BuildingPurchaseEndToEnd, ABoughtBuildingIsPlacedWithTheAcceptButtonAndAnotherMovedByADrag) {
  const fs::path build = test_support::projectBuildDir();
  const fs::path shell = build / "app" / "varkorealm";
  ASSERT_TRUE(fs::exists(build / "server" / "game-server"));
  ASSERT_TRUE(fs::exists(shell)) << shell;
  const fs::path dir = test_support::makeTempDirectory("varko_buy_building");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";
  // The account, its tutorial played.
  ASSERT_TRUE(test_support::new_player::makeAccountThroughTutorial(db, dir / "sandbox", dir, 1,
                                                                   "Builder"));

  const fs::path serverLog = dir / "server.txt";
  std::unique_ptr<ChildProcess> server;
  const std::string port = test_support::startGameServer(&server, db, serverLog);
  ASSERT_FALSE(port.empty()) << "the server did not listen:\n"
                             << ostrel::test::readFile(serverLog);

  // Game points (480 x 320): the HUD's shop button, the category, the item (the shop closes on
  // the placement tool), then the tool's accept button over the ghost near the screen's middle.
  // The display list is written with the ghost and with the construction site.
  const fs::path appLog = dir / "app.txt";
  const fs::path frames = dir / "frames";
  const fs::path ghostList = dir / "ghost.json";
  const fs::path siteList = dir / "site.json";
  ChildProcess app(
      test_support::appArgs(
          port, 0, frames,
          {"--frames", kFrames, "--tap", kShopTap, "--tap", kCategoryTap, "--tap", kItemTap,
           "--dump-display", std::string(kGhostFrame) + ":" + ghostList.string(), "--tap",
           kAcceptTap, "--dump-display", std::string(kSiteFrame) + ":" + siteList.string()}),
      appLog, test_support::appSandbox(dir / "sandbox"));
  const bool appDone = app.wait(180);
  server->stop();
  const std::string text = ostrel::test::readFile(appLog);
  const std::string serverText = ostrel::test::readFile(serverLog);
  ASSERT_TRUE(appDone) << text;
  EXPECT_EQ(serverText.find("out of sync"), std::string::npos) << serverText;
  EXPECT_EQ(serverText.find("refused (game at"), std::string::npos) << serverText;

  auto storage = varko::server::SqliteStorage::open(db.string());
  ASSERT_NE(storage, nullptr);
  const auto player = storage->loadPlayer(1);
  ASSERT_TRUE(player.has_value());
  EXPECT_GT(player->turns, 0);
  EXPECT_EQ(countRow(player->homeJson, kBoughtRowId), kStartingCount + 1) << player->homeJson;
  // What the player saw: the ghost's accept button where the script tapped it, then the
  // construction site with its progress bar above it, counting down the build time.
  const screen::DisplayTree ghost = screen::DisplayTree::read(ghostList);
  ASSERT_TRUE(ghost.ok()) << ghost.error() << "\n" << text;
  const screen::DisplayNode* accept = ghost.seenButtonAt(kAcceptX, kAcceptY);
  ASSERT_NE(accept, nullptr) << "no button under the accept tap\n" << ghost.seenTexts();
  EXPECT_EQ(accept->cls, "ConfirmToolButton");
  EXPECT_EQ(accept->enabled, true);
  const screen::DisplayTree site = screen::DisplayTree::read(siteList);
  ASSERT_TRUE(site.ok()) << site.error() << "\n" << text;
  EXPECT_EQ(
      site.seen([](const screen::DisplayNode& n) { return n.cls == "ConfirmToolButton"; }).size(),
      0u)
      << "the placement tool is gone";
  const screen::DisplayNode* construction = site.seenExport("construction_3x3");
  const screen::DisplayNode* bar = site.seenExport("building_progress_bar");
  ASSERT_NE(construction, nullptr) << site.seenTexts();
  ASSERT_NE(bar, nullptr) << site.seenTexts();
  // Above the site and over its middle.
  const int middle = (construction->bounds->left + construction->bounds->right) / 2;
  EXPECT_LT(bar->bounds->left, middle);
  EXPECT_GT(bar->bounds->right, middle);
  EXPECT_LT(bar->bounds->top, construction->bounds->top + 20);
  const screen::DisplayNode* time = site.seenTextUnder(*bar);
  ASSERT_NE(time, nullptr) << site.seenTexts();
  EXPECT_TRUE(std::regex_match(*time->text, std::regex(R"(\d+s)"))) << *time->text;
  EXPECT_EQ(positionOf(player->homeJson, kGoldMineId), "25,20");
  storage.reset();

  // The second session moves the Gold Mine.
  const fs::path moveLog = dir / "app_move.txt";
  const fs::path moveFrames = dir / "move_frames";
  const fs::path beforeList = dir / "before_move.json";
  const fs::path movedList = dir / "moved.json";
  const std::string port2 = test_support::startGameServer(&server, db, dir / "server2.txt");
  ASSERT_FALSE(port2.empty()) << ostrel::test::readFile(dir / "server2.txt");
  ChildProcess mover(
      test_support::appArgs(
          port2, 0, moveFrames,
          {"--frames", kMoveFrames, "--dump-display", "home+0:" + beforeList.string(), "--tap",
           kSelectTap, "--drag", kMoveDrag, "--tap", kDeselectTap, "--dump-display",
           std::string(kMovedFrame) + ":" + movedList.string()}),
      moveLog, test_support::appSandbox(dir / "sandbox"));
  const bool moveDone = mover.wait(180);
  server->stop();
  ASSERT_TRUE(moveDone) << ostrel::test::readFile(moveLog);
  const std::string serverText2 = ostrel::test::readFile(dir / "server2.txt");
  EXPECT_EQ(serverText2.find("out of sync"), std::string::npos) << serverText2;
  EXPECT_EQ(serverText2.find("refused (game at"), std::string::npos) << serverText2;
  storage = varko::server::SqliteStorage::open(db.string());
  ASSERT_NE(storage, nullptr);
  const auto moved = storage->loadPlayer(1);
  ASSERT_TRUE(moved.has_value());
  const std::string at = positionOf(moved->homeJson, kGoldMineId);
  EXPECT_NE(at, "25,20") << moved->homeJson;
  EXPECT_FALSE(at.empty());
  EXPECT_EQ(countRow(moved->homeJson, kBoughtRowId), kStartingCount + 1);
  // The player saw the mine go the drag's way (toward the lower right) and stay there.
  const screen::DisplayTree before = screen::DisplayTree::read(beforeList);
  const screen::DisplayTree after = screen::DisplayTree::read(movedList);
  ASSERT_TRUE(before.ok() && after.ok()) << before.error() << after.error();
  const screen::DisplayNode* mineBefore = before.seenExport("gold_mine_lvl1");
  const screen::DisplayNode* mineAfter = after.seenExport("gold_mine_lvl1");
  ASSERT_TRUE(mineBefore != nullptr && mineAfter != nullptr) << after.seenTexts();
  EXPECT_GT(mineAfter->bounds->left, mineBefore->bounds->left + 40);
  EXPECT_GT(mineAfter->bounds->top, mineBefore->bounds->top + 40);
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}

}  // namespace
}  // namespace building_purchase_e2e_test
