// The shop end to end against the project's game server (the built binary on 127.0.0.1): the
// application runs headless with the local test store, the HUD's shop button opens the shop, the
// treasure page lists the store's diamond packs, and a tap on one buys it: the client sends the
// purchase with its receipt, the server checks and stores it and answers 20151, and the client
// finishes the transaction. Frames are written as PNG (VARKO_KEEP_FRAMES keeps them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shop_e2e_test {
namespace {

namespace fs = std::filesystem;

// Starts `args` with its output in `log`; answers the child's id (-1 on failure).
pid_t Start(std::vector<std::string> args, const fs::path& log, const fs::path& sandbox) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, STDOUT_FILENO);
  dup2(fd, STDERR_FILENO);
  if (!sandbox.empty()) setenv("VARKO_SANDBOX", sandbox.c_str(), 1);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Waits up to `tenths` tenths of a second for the child to end, then kills it; true when it
// ended by itself with status 0.
bool WaitOrKill(pid_t child, int tenths) {
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < tenths && done == 0; ++i) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ShopEndToEnd, ADiamondPackBoughtFromTheShopIsProcessedByTheGameServer) {
  const fs::path build = test_support::projectBuildDir();
  const fs::path serverBinary = build / "server" / "game-server";
  const fs::path shell = build / "app" / "varkorealm";
  ASSERT_TRUE(fs::exists(serverBinary)) << serverBinary;
  ASSERT_TRUE(fs::exists(shell)) << shell;
  char dirTemplate[] = "/tmp/varko_shop_XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const fs::path dir = dirTemplate;

  const fs::path serverLog = dir / "server.txt";
  const pid_t server = Start({serverBinary.string(), "--port", "0", "--db", (dir / "game.sqlite").string(),
                              "--content", test_support::projectSourceDir() + "/content"},
                             serverLog, {});
  ASSERT_GT(server, 0);
  int port = 0;
  for (int i = 0; i < 300 && port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string text = ostrel::test::readFile(serverLog);
    const size_t at = text.find("[server] listening on 127.0.0.1:");
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "[server] listening on 127.0.0.1:%d", &port);
  }
  if (port == 0) {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    FAIL() << "the server did not listen:\n" << ostrel::test::readFile(serverLog);
  }

  // The shop button, the treasure category, the first diamond pack (game points).
  const fs::path appLog = dir / "app.txt";
  const std::string frames = (dir / "frames").string();
  const pid_t app = Start({shell.string(), "--headless", "--test-store", "--server",
                           "127.0.0.1:" + std::to_string(port), "--frames", "560", "--png-dir",
                           frames, "--tap", "300:454,294", "--tap", "340:375,105", "--tap",
                           "400:75,105"},
                          appLog, dir / "sandbox");
  ASSERT_GT(app, 0);
  const bool appDone = WaitOrKill(app, 1800);
  kill(server, SIGTERM);
  WaitOrKill(server, 100);
  const std::string text = ostrel::test::readFile(appLog);
  ASSERT_TRUE(appDone) << text;

  // The store announced the packs, the purchase went to the server, which answered 20151.
  EXPECT_NE(text.find("billingProducts(0, Handful of Diamonds"), std::string::npos) << text;
  EXPECT_NE(text.find("Finishing transaction id: test-"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(fs::path(frames) / "frame_00390.png"));  // the treasure page
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}

}  // namespace
}  // namespace shop_e2e_test
