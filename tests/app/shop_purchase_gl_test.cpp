// The shop end to end against the project's game server (the built binary on 127.0.0.1): a fresh
// account first plays the whole tutorial; then the application runs headless with the local test
// store, its receipts signed with the key file the server's test store made (tools/run --test-store
// passes both), the HUD's shop button opens the shop, the treasure page lists the store's diamond
// packs, and a tap on one buys it: the client sends the purchase with its receipt, the server
// checks and stores it and answers 20151, and the client finishes the transaction. The server's
// credit (a server command) reaches the running home: the money HUD shows the pack's diamonds
// added, the client sends the command back in a turn, and the server's re-run stores the avatar
// with them and marks the purchase credited. A second run logs in with a credit still pending on
// the server (one the client never sent back): the server gives it right after the home, before the
// client has a game mode for it, and it is credited as well. The money HUD shows the diamonds each
// time (the game's display list). Scripted input counts its frames from the one that first showed
// the home. Frames are written as PNG (VARKO_KEEP_FRAMES keeps them).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_server_commands.h"
#include "logic/data/logic_small_data.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "server/test_store.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shop_e2e_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
namespace screen = test_support::screen;

// The diamonds the money HUD went from and to, line by line ("[hud] diamonds shown: A -> B").
std::vector<std::pair<int, int>> diamondsShown(const std::string& log) {
  std::vector<std::pair<int, int>> shown;
  const std::string key = "[hud] diamonds shown: ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    int from = 0;
    int to = 0;
    if (std::sscanf(log.c_str() + at + key.size(), "%d -> %d", &from, &to) == 2) {
      shown.emplace_back(from, to);
    }
  }
  return shown;
}

// The transaction id the client finished ("Finishing transaction id: <id>").
std::string finishedTransaction(const std::string& log) {
  const std::string key = "Finishing transaction id: ";
  const size_t at = log.find(key);
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size();
  return log.substr(begin, log.find('\n', begin) - begin);
}

// The diamonds of player 1 as the server stored them (-1: no such player).
int storedDiamonds(varko::server::SqliteStorage& storage) {
  std::optional<varko::server::PlayerRecord> player = storage.loadPlayer(1);
  if (!player) return -1;
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return -1;
  const int diamonds = avatar->getDiamonds();
  avatar->destruct();
  delete avatar;
  return diamonds;
}

// A diamonds-added server command for player 1, stored as the server stores the ones it gives.
bool storePendingCredit(const fs::path& db, int32_t id, int32_t amount) {
  auto storage = varko::server::SqliteStorage::open(db.string());
  if (storage == nullptr) return false;
  ostrel::LogicDiamondsAddedCommand command;
  command.setData(false, amount, nullptr);
  command.setId(id);
  ostrel::ByteStream stream;
  ostrel::LogicCommandManager::encodeCommand(stream, &command);
  const uint8_t* bytes = stream.getByteArray();
  varko::server::StorageBatch batch;
  batch.commands.push_back(varko::server::ServerCommandRecord{
      id, 1, varko::server::Bytes(bytes, bytes + stream.getOffset())});
  return storage->apply(batch);
}

TEST(ShopEndToEnd, ADiamondPackBoughtFromTheShopIsCreditedOnBothSides) {
  const fs::path build = test_support::projectBuildDir();
  const fs::path serverBinary = build / "server" / "game-server";
  const fs::path shell = build / "app" / "varkorealm";
  ASSERT_TRUE(fs::exists(serverBinary)) << serverBinary;
  ASSERT_TRUE(fs::exists(shell)) << shell;
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  const ostrel::LogicBillingPackagesData* pack =
      varko::server::findBillingPackage("Handful of Diamonds");
  ASSERT_NE(pack, nullptr);
  const fs::path dir = test_support::makeTempDirectory("varko_shop");
  ASSERT_FALSE(dir.empty());

  const fs::path db = dir / "game.sqlite";
  // The account, its tutorial played (a running tutorial keeps the shop button to itself).
  ASSERT_TRUE(
      test_support::new_player::makeAccountThroughTutorial(db, dir / "sandbox", dir, 1, "Shopper"));
  std::unique_ptr<ChildProcess> server;
  const fs::path serverLog = dir / "server.txt";
  const fs::path storeKey = dir / "test-store.key";
  const std::string port =
      test_support::startGameServer(&server, db, serverLog, {"--test-store", storeKey.string()});
  ASSERT_FALSE(port.empty()) << "the server did not listen:\n"
                             << ostrel::test::readFile(serverLog);

  // Frames counted from the one that first showed the home: the shop button, the treasure
  // category, the first diamond pack (game points); then the shop's close button, so that the
  // last frames show the home's money HUD. The display list is written on the treasure page and
  // at the end.
  const fs::path appLog = dir / "app.txt";
  const fs::path frames = dir / "frames";
  const fs::path treasureList = dir / "treasure.json";
  const fs::path homeList = dir / "home.json";
  ChildProcess app(test_support::appArgs(
                       port, 0, frames,
                       {"--frames", "home+410", "--test-store-key", storeKey.string(), "--tap",
                        "home+150:454,294", "--tap", "home+190:375,105", "--dump-display",
                        "home+240:" + treasureList.string(), "--tap", "home+250:75,105", "--tap",
                        "home+330:445,39", "--dump-display", "home+409:" + homeList.string()}),
                   appLog, test_support::appSandbox(dir / "sandbox"));
  const bool appDone = app.wait(180);
  server->stop();
  const std::string text = ostrel::test::readFile(appLog);
  const std::string serverText = ostrel::test::readFile(serverLog);
  ASSERT_TRUE(appDone) << text;

  // The store announced the packs, the purchase went to the server, which answered 20151.
  EXPECT_NE(text.find("billingProducts(0, Handful of Diamonds"), std::string::npos) << text;
  const std::string transaction = finishedTransaction(text);
  EXPECT_EQ(transaction.rfind("test-", 0), 0u) << text;
  // The treasure page showed the pack.
  const screen::DisplayTree treasure = screen::DisplayTree::read(treasureList);
  ASSERT_TRUE(treasure.ok()) << treasure.error() << "\n" << text;
  EXPECT_NE(treasure.seenText("Handful of Diamonds"), nullptr) << treasure.seenTexts();

  // The credit ran in the home: the money HUD went up by the pack's diamonds, last of all.
  const std::vector<std::pair<int, int>> shown = diamondsShown(text);
  ASSERT_FALSE(shown.empty()) << text;
  const int credited = shown.back().second;
  EXPECT_EQ(shown.back().second - shown.back().first, pack->getDiamonds()) << text;
  EXPECT_NE(text.find("[flow] server command 7 queued in the game mode"), std::string::npos)
      << text;
  // What the player sees at the end: the money HUD's diamonds, the pack's added.
  const screen::DisplayTree home = screen::DisplayTree::read(homeList);
  ASSERT_TRUE(home.ok()) << home.error() << "\n" << text;
  const screen::DisplayNode* diamonds = home.seenTextIn("hud_diamonds", "text");
  ASSERT_NE(diamonds, nullptr) << home.seenTexts();
  EXPECT_EQ(screen::withoutBlanks(*diamonds->text), std::to_string(credited)) << home.seenTexts();

  // The server re-ran the turn with the command: no turn refused, the stored avatar has the
  // diamonds the HUD shows, the purchase is credited and no command is left to give.
  EXPECT_NE(serverText.find("refused 0"), std::string::npos) << serverText;
  {
    auto storage = varko::server::SqliteStorage::open(db.string());
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storedDiamonds(*storage), credited);
    std::optional<varko::server::PurchaseRecord> purchase = storage->findPurchase(transaction);
    ASSERT_TRUE(purchase) << serverText;
    EXPECT_TRUE(purchase->credited);
    EXPECT_EQ(purchase->diamonds, pack->getDiamonds());
    EXPECT_TRUE(storage->pendingCommands(1).empty());
  }

  // The next login with a credit of 7 diamonds pending, run until 100 frames after the home
  // showed. Written into the database: a recovery state, not a path (a credit the server gave
  // that a client killed at that moment never sent back), which no scripted play makes reliably.
  ASSERT_TRUE(storePendingCredit(db, 900, 7));
  const std::string port2 = test_support::startGameServer(&server, db, dir / "server2.txt");
  ASSERT_FALSE(port2.empty()) << ostrel::test::readFile(dir / "server2.txt");
  const fs::path againList = dir / "again.json";
  ChildProcess again(test_support::appArgs(port2, 0, {},
                                           {"--frames", "home+100", "--dump-display",
                                            "home+99:" + againList.string()}),
                     dir / "app2.txt", test_support::appSandbox(dir / "sandbox"));
  const bool againDone = again.wait(120);
  server->stop();
  const std::string text2 = ostrel::test::readFile(dir / "app2.txt");
  ASSERT_TRUE(againDone) << text2;
  const std::vector<std::pair<int, int>> shown2 = diamondsShown(text2);
  ASSERT_FALSE(shown2.empty()) << text2;
  EXPECT_EQ(shown2.back().second, credited + 7) << text2;
  const screen::DisplayTree home2 = screen::DisplayTree::read(againList);
  ASSERT_TRUE(home2.ok()) << home2.error() << "\n" << text2;
  const screen::DisplayNode* diamonds2 = home2.seenTextIn("hud_diamonds", "text");
  ASSERT_NE(diamonds2, nullptr) << home2.seenTexts();
  EXPECT_EQ(screen::withoutBlanks(*diamonds2->text), std::to_string(credited + 7))
      << home2.seenTexts();
  EXPECT_NE(ostrel::test::readFile(dir / "server2.txt").find("refused 0"), std::string::npos);
  auto storage = varko::server::SqliteStorage::open(db.string());
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storedDiamonds(*storage), credited + 7);
  EXPECT_TRUE(storage->pendingCommands(1).empty());

  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[shop] frames in %s\n", frames.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace shop_e2e_test
