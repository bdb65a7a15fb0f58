// Logging in: a new account gets the starting village and a stored home, a stored account
// gets its own home back, and a wrong token or an unknown account is refused.
#include <gtest/gtest.h>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/message/login_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

TEST_F(ServerTest, NewAccountGetsTheStartingVillageAndIsStored) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  ASSERT_NE(client->game(), nullptr);
  EXPECT_GT(client->accountId(), 0);
  EXPECT_EQ(client->passToken().size(), 40u);

  std::optional<AccountRecord> account = stored().findAccount(client->accountId());
  ASSERT_TRUE(account);
  EXPECT_EQ(account->passToken, client->passToken());
  std::optional<PlayerRecord> player = stored().loadPlayer(client->accountId());
  ASSERT_TRUE(player);
  EXPECT_EQ(player->homeJson, projectContent().startingHomeJson());
  EXPECT_EQ(player->turns, 0);
  // The new home was loaded from the village the content parsed once: the same village.
  const LogicJSONObject* village = projectContent().startingVillage();
  ASSERT_NE(village, nullptr);
  StringBuilder text;
  village->writeToString(text);
  std::string expected = projectContent().startingHomeJson();
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' ')) {
    expected.pop_back();
  }
  EXPECT_EQ(std::string(text.c_str()), expected);
}

TEST_F(ServerTest, StoredAccountLogsInAndWrongCredentialsAreRefused) {
  startServer();
  int64_t id = 0;
  std::string token;
  {
    std::unique_ptr<ScriptedClient> first = newPlayer();
    id = first->accountId();
    token = first->passToken();
  }
  struct Case {
    const char* name;
    int64_t id;
    std::string token;
    bool accepted;
  };
  const Case cases[] = {
      {"stored", id, token, true},
      {"wrong token", id, token.substr(0, 39) + "!", false},
      {"no token", id, "", false},
      {"unknown account", id + 100, token, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> client = connect();
    EXPECT_EQ(client->login(c.id, c.token), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(client->accountId(), id);
      ASSERT_NE(client->game(), nullptr);
      EXPECT_EQ(client->game()->getState(), ostrel::LogicGameMode::kStateHome);
    } else {
      EXPECT_EQ(client->lastLoginError(), Session::kLoginUnknownAccount);
    }
  }
}

TEST_F(ServerTest, ClientOfAnotherMajorVersionIsRefused) {
  startServer();
  std::unique_ptr<ScriptedClient> client = connect();
  auto* login = new LoginMessage();
  login->setAccountId(new LogicLong(0, 0));
  login->setClientMajorVersion(0);  // a client too old to talk to
  ASSERT_TRUE(client->send(login));
  ReceivedMessage answer = client->receive();
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), LoginFailedMessage::kMessageType);
  EXPECT_EQ(static_cast<LoginFailedMessage&>(*answer).getErrorCode(),
            Session::kLoginClientOutdated);
}

// The same account logged in a second time: the first session is told why it ends (the
// login-elsewhere refusal) and closed, taking nothing more from its client; the second gets
// the home and plays on.
TEST_F(ServerTest, ASecondLoginDisplacesTheFirstWhichIsToldWhy) {
  startServer();
  std::unique_ptr<ScriptedClient> first = newPlayer();
  const int64_t id = first->accountId();
  std::unique_ptr<ScriptedClient> second = connect();
  ASSERT_TRUE(second->login(id, first->passToken()));

  ReceivedMessage told = first->receiveType(LoginFailedMessage::kMessageType);
  ASSERT_TRUE(told) << "the displaced client hears why";
  EXPECT_EQ(static_cast<LoginFailedMessage&>(*told).getErrorCode(),
            LoginFailedMessage::kLoggedInElsewhere);
  // A turn the displaced client still sends is not taken.
  const int64_t turns = stored().loadPlayer(id)->turns;
  first->advance(60);
  ASSERT_TRUE(first->sendTurn());
  EXPECT_TRUE(first->waitForClose(10000)) << "and its connection is closed";

  second->advance(60);
  ASSERT_TRUE(second->sendTurn());
  ASSERT_TRUE(second->sync());
  EXPECT_FALSE(second->receive(200)) << "no out-of-sync";
  EXPECT_EQ(stored().loadPlayer(id)->turns, turns + 1) << "only the second client's turn";
}

}  // namespace
}  // namespace varko::server::test
