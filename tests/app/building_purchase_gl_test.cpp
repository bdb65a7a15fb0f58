// A building bought in the shop and placed with the buy tool's accept button, end to end against
// the project's game server (the built binary on 127.0.0.1): a new account opens the shop from the
// HUD, picks a building of a category page, the shop closes on the placement tool, and a tap on
// the tool's accept button queues the purchase. The server re-runs the turn that carries it
// (no turn refused) and its stored home has one more building of that row than the starting
// home. Frames are written as PNG (VARKO_KEEP_FRAMES keeps them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/sqlite_storage.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace building_purchase_e2e_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;

// The script (frame:x,y in game points) and the row bought: the second Cannon Tower a town hall
// of level 1 allows (the starting home has one), 250 of the starting 750 gold.
constexpr int kFrames = 520;
constexpr const char* kShopTap = "300:454,294";
constexpr const char* kCategoryTap = "340:240,105";  // "Defense"
constexpr const char* kItemTap = "380:75,105";       // its first item, the Cannon Tower
constexpr const char* kAcceptTap = "430:150,130";    // the tool's accept button
constexpr int32_t kBoughtRowId = 1000010;
constexpr int kStartingCount = 1;

// How many buildings of the row (its global id) a village JSON holds.
int countRow(const std::string& homeJson, int32_t globalId) {
  const std::string key = "\"data\":" + std::to_string(globalId) + ",";
  int count = 0;
  for (size_t at = homeJson.find(key); at != std::string::npos; at = homeJson.find(key, at + 1)) {
    ++count;
  }
  return count;
}

TEST(BuildingPurchaseEndToEnd, ABuildingBoughtInTheShopIsPlacedWithTheAcceptButton) {
  const fs::path build = test_support::projectBuildDir();
  const fs::path shell = build / "app" / "varkorealm";
  ASSERT_TRUE(fs::exists(build / "server" / "game-server"));
  ASSERT_TRUE(fs::exists(shell)) << shell;
  const fs::path dir = test_support::makeTempDirectory("varko_buy_building");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";

  const fs::path serverLog = dir / "server.txt";
  std::unique_ptr<ChildProcess> server;
  const std::string port = test_support::startGameServer(&server, db, serverLog);
  ASSERT_FALSE(port.empty()) << "the server did not listen:\n"
                             << ostrel::test::readFile(serverLog);

  // Game points (480 x 320): the HUD's shop button, the category, the item (the shop closes on
  // the placement tool), then the tool's accept button over the ghost near the screen's middle.
  const fs::path appLog = dir / "app.txt";
  const fs::path frames = dir / "frames";
  ChildProcess app(test_support::appArgs(port, kFrames, frames,
                                         {"--tap", kShopTap, "--tap", kCategoryTap, "--tap",
                                          kItemTap, "--tap", kAcceptTap}),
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
  EXPECT_TRUE(fs::exists(frames / "frame_00425.png"));  // the ghost with its buttons
  EXPECT_TRUE(fs::exists(frames / "frame_00500.png"));  // the construction site and its bar
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}

}  // namespace
}  // namespace building_purchase_e2e_test
