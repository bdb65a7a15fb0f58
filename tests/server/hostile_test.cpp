// Hostile clients: garbage, a huge announced length, a frame left half sent, a message before
// the login, a type the server does not take, a client that sends and never reads. Each is
// dropped, and a well-behaved player on the same server goes on playing meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "logic/message/frame_codec.h"
#include "logic/message/home_messages.h"
#include "logic/message/social_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

std::vector<uint8_t> header(int32_t type, int32_t length) {
  std::vector<uint8_t> bytes(FrameHeader::kBytes);
  FrameHeader{type, length, 0}.write(bytes.data());
  return bytes;
}

TEST_F(ServerTest, HostileClientsAreDroppedWithoutHarmToOthers) {
  options.turnSpeed = 1000.0;
  options.turnMarginSeconds = 24 * 3600;
  options.stallTimeoutMs = 300;
  options.loginTimeoutMs = 300;
  optionsSet = true;
  startServer();
  std::unique_ptr<ScriptedClient> player = newPlayer();

  struct Case {
    const char* name;
    std::function<void(ScriptedClient&)> act;
  };
  const Case cases[] = {
      {"garbage", [](ScriptedClient& c) { c.sendRaw(std::vector<uint8_t>(4096, 0xA5)); }},
      {"huge length", [](ScriptedClient& c) { c.sendRaw(header(14102, 0xFFFFFF)); }},
      {"half a frame",
       [](ScriptedClient& c) {
         std::vector<uint8_t> bytes = header(10101, 100);
         bytes.resize(bytes.size() + 10, 0);
         c.sendRaw(bytes);
       }},
      {"silent", [](ScriptedClient&) {}},
      {"turn before login",
       [](ScriptedClient& c) { c.sendFrame(14102, 0, {0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 0}); }},
      {"server message type", [](ScriptedClient& c) { c.sendFrame(24101, 0, {}); }},
      {"body that does not decode", [](ScriptedClient& c) { c.sendFrame(10101, 0, {1, 2}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> hostile = connect();
    c.act(*hostile);
    // The player keeps playing while the hostile one waits for its fate.
    player->advance(60);
    ASSERT_TRUE(player->sendTurn());
    ASSERT_TRUE(player->sync(2000));
    EXPECT_TRUE(hostile->waitForClose(3000));
  }
  EXPECT_GE(server->context().stats.dropped.load(), 7);
  EXPECT_EQ(stored().loadPlayer(player->accountId())->turns, 7);
}

TEST_F(ServerTest, ClientThatNeverReadsIsDroppedAndOthersAreServed) {
  options.maxOutputBytes = 256 * 1024;
  options.stallTimeoutMs = 500;
  startServer();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  auto deaf = std::make_unique<ScriptedClient>();
  ASSERT_TRUE(deaf->connect(server->port(), 16 * 1024));
  ASSERT_TRUE(deaf->login());
  // Ask again and again for what is answered without a rate (megabytes of answers) without
  // reading them.
  for (int i = 0; i < 200000; ++i) {
    if (!deaf->send(new AskForAddableFriendsMessage())) break;
  }
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    player->advance(60);
    ASSERT_TRUE(player->sendTurn());
    // Answered while the deaf connection still floods; the bound leaves room for a sanitizer
    // build on a loaded machine, where one answer has taken over two seconds.
    ASSERT_TRUE(player->sync(5000));
  }
  // Dropped once its output has not moved for the stall time-out (waited for without reading:
  // a client that reads is no longer deaf, and the server goes on answering it).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (server->context().stats.dropped.load() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server->context().stats.dropped.load(), 1);
  EXPECT_TRUE(deaf->waitForClose(3000));
  // The worker has just let go of megabytes of untaken answers; under a sanitizer on a loaded
  // machine that alone has taken more than two seconds, so the last wait is longer.
  player->advance(60);
  ASSERT_TRUE(player->sendTurn());
  EXPECT_TRUE(player->sync(8000));
}

}  // namespace
}  // namespace varko::server::test
