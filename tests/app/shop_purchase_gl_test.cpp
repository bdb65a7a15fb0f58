// The shop end to end against the project's game server (the built binary on 127.0.0.1): a first
// short run makes the account, whose stored avatar then gets the tutorial done (a running
// tutorial keeps the shop button to itself); the application runs headless with the local test
// store, the HUD's shop button opens the shop, the
// treasure page lists the store's diamond packs, and a tap on one buys it: the client sends the
// purchase with its receipt, the server checks and stores it and answers 20151, and the client
// finishes the transaction. Frames are written as PNG (VARKO_KEEP_FRAMES keeps them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/stored_player.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shop_e2e_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;

TEST(ShopEndToEnd, ADiamondPackBoughtFromTheShopIsProcessedByTheGameServer) {
  const fs::path build = test_support::projectBuildDir();
  const fs::path serverBinary = build / "server" / "game-server";
  const fs::path shell = build / "app" / "varkorealm";
  ASSERT_TRUE(fs::exists(serverBinary)) << serverBinary;
  ASSERT_TRUE(fs::exists(shell)) << shell;
  const fs::path dir = test_support::makeTempDirectory("varko_shop");
  ASSERT_FALSE(dir.empty());

  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  const fs::path db = dir / "game.sqlite";
  std::unique_ptr<ChildProcess> server;
  {
    // The account, then the tutorial done.
    const std::string port = test_support::startGameServer(&server, db, dir / "server0.txt");
    ASSERT_FALSE(port.empty()) << ostrel::test::readFile(dir / "server0.txt");
    ChildProcess app(test_support::appArgs(port, 250, {}), dir / "app0.txt",
                     test_support::appSandbox(dir / "sandbox"));
    ASSERT_TRUE(app.wait(120)) << ostrel::test::readFile(dir / "app0.txt");
    server->stop();
    ASSERT_TRUE(test_support::changeStoredAvatar(db, test_support::completeEveryMission));
  }

  const fs::path serverLog = dir / "server.txt";
  const std::string port = test_support::startGameServer(&server, db, serverLog);
  ASSERT_FALSE(port.empty()) << "the server did not listen:\n"
                             << ostrel::test::readFile(serverLog);

  // The shop button, the treasure category, the first diamond pack (game points).
  const fs::path appLog = dir / "app.txt";
  const fs::path frames = dir / "frames";
  ChildProcess app(test_support::appArgs(port, 560, frames,
                                         {"--test-store", "--tap", "300:454,294", "--tap",
                                          "340:375,105", "--tap", "400:75,105"}),
                   appLog, test_support::appSandbox(dir / "sandbox"));
  const bool appDone = app.wait(180);
  server->stop();
  const std::string text = ostrel::test::readFile(appLog);
  ASSERT_TRUE(appDone) << text;

  // The store announced the packs, the purchase went to the server, which answered 20151.
  EXPECT_NE(text.find("billingProducts(0, Handful of Diamonds"), std::string::npos) << text;
  EXPECT_NE(text.find("Finishing transaction id: test-"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(frames / "frame_00390.png"));  // the treasure page
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}

}  // namespace
}  // namespace shop_e2e_test
