// Social accounts on the server: binding a game account to a social-network user and to a
// Game Center player (bound, already bound to another account, forced re-binding only with the
// proof the id was bound with, unbinding),
// the ids given back at login, and the friends who play listed from the bound ids.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

LogicArrayList<String*>* textList(std::initializer_list<const char*> texts) {
  auto* list = new LogicArrayList<String*>();
  for (const char* text : texts) list->add(new String(text));
  return list;
}

class SocialTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    startServer();
  }

  ReceivedMessage bindFacebook(ScriptedClient& client, const char* id, bool force,
                               const char* token = "token") {
    auto* bind = new BindFacebookAccountMessage();
    bind->setFacebookId(new String(id));
    if (token != nullptr) bind->setAccessToken(new String(token));
    bind->setForce(force);
    EXPECT_TRUE(client.send(bind));
    return client.receive();
  }
  ReceivedMessage bindGamecenter(ScriptedClient& client, const char* id, bool force) {
    auto* bind = new BindGamecenterAccountMessage();
    bind->setGamecenterId(new String(id));
    bind->setForce(force);
    EXPECT_TRUE(client.send(bind));
    return client.receive();
  }
  std::string bound(int64_t account, SocialKind kind) {
    return stored().boundSocialId(account, kind);
  }
  // The social ids a fresh login of the account is given.
  std::pair<std::string, std::string> idsAtLogin(const ScriptedClient& player) {
    std::unique_ptr<ScriptedClient> client = connect();
    auto* login = new LoginMessage();
    login->setAccountId(new LogicLong(0, static_cast<int32_t>(player.accountId())));
    login->setPassToken(new String(player.passToken().c_str()));
    login->setClientMajorVersion(1);
    EXPECT_TRUE(client->send(login));
    ReceivedMessage ok = client->receiveType(LoginOkMessage::kMessageType);
    if (!ok) return {"<no login>", ""};
    auto& message = static_cast<LoginOkMessage&>(*ok);
    auto text = [](const String* s) { return s ? std::string(s->c_str()) : std::string(); };
    return {text(message.getFacebookId()), text(message.getGamecenterId())};
  }
};

TEST_F(SocialTest, FacebookBindAlreadyBoundAndForcedRebind) {
  std::unique_ptr<ScriptedClient> a = newPlayer();
  std::unique_ptr<ScriptedClient> b = newPlayer();

  ReceivedMessage answer = bindFacebook(*a, "1001", false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), FacebookAccountBoundMessage::kMessageType);
  EXPECT_EQ(bound(a->accountId(), SocialKind::kFacebook), "1001");
  EXPECT_EQ(stored().boundAccount(SocialKind::kFacebook, "1001"), a->accountId());

  // Another account asks for the same user: the answer names the account that has it.
  answer = bindFacebook(*b, "1001", false);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), FacebookAccountAlreadyBoundMessage::kMessageType);
  auto& already = static_cast<FacebookAccountAlreadyBoundMessage&>(*answer);
  ASSERT_NE(already.getBoundAccountId(), nullptr);
  EXPECT_EQ(already.getBoundAccountId()->getLowerInt(), a->accountId());
  ASSERT_NE(already.getBoundAvatar(), nullptr);
  ASSERT_NE(already.getBoundAvatar()->getAvatarId(), nullptr);
  EXPECT_EQ(already.getBoundAvatar()->getAvatarId()->getLowerInt(), a->accountId());
  EXPECT_EQ(stored().boundAccount(SocialKind::kFacebook, "1001"), a->accountId());

  // Confirmed: the user moves to the asking account.
  answer = bindFacebook(*b, "1001", true);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), FacebookAccountBoundMessage::kMessageType);
  EXPECT_EQ(bound(b->accountId(), SocialKind::kFacebook), "1001");
  EXPECT_EQ(bound(a->accountId(), SocialKind::kFacebook), "");

  // Another user logs in on the bound account: it replaces the account's own.
  answer = bindFacebook(*b, "1002", true);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), FacebookAccountBoundMessage::kMessageType);
  EXPECT_EQ(bound(b->accountId(), SocialKind::kFacebook), "1002");
  EXPECT_FALSE(stored().boundAccount(SocialKind::kFacebook, "1001"));

  // The bound ids come back at login.
  EXPECT_EQ(idsAtLogin(*a), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(idsAtLogin(*b), std::make_pair(std::string("1002"), std::string()));
}

TEST_F(SocialTest, UnbindForgetsTheUserAndKeepsTheGameCenterPlayer) {
  std::unique_ptr<ScriptedClient> player = newPlayer();
  ASSERT_TRUE(bindFacebook(*player, "fb-7", false));
  ASSERT_TRUE(bindGamecenter(*player, "G:7", false));
  EXPECT_EQ(idsAtLogin(*player), std::make_pair(std::string("fb-7"), std::string("G:7")));

  std::unique_ptr<ScriptedClient> again = connect();
  ASSERT_TRUE(again->login(player->accountId(), player->passToken()));
  ASSERT_TRUE(again->send(new UnbindFacebookAccountMessage()));
  ReceivedMessage answer = again->receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), FacebookAccountUnboundMessage::kMessageType);
  EXPECT_EQ(bound(player->accountId(), SocialKind::kFacebook), "");
  EXPECT_FALSE(stored().boundAccount(SocialKind::kFacebook, "fb-7"));
  EXPECT_EQ(idsAtLogin(*player), std::make_pair(std::string(), std::string("G:7")));
}

TEST_F(SocialTest, GamecenterBindFlows) {
  std::unique_ptr<ScriptedClient> a = newPlayer();
  std::unique_ptr<ScriptedClient> b = newPlayer();
  struct Step {
    const char* name;
    ScriptedClient* client;
    const char* id;
    bool force;
    int32_t answer;
    int64_t namedAccount;  // the already-bound answer's account id (0: none)
    const char* boundToA;  // A's Game Center id afterwards
  };
  const Step steps[] = {
      {"first player", a.get(), "G:1", false, GamecenterAccountBoundMessage::kMessageType, 0,
       "G:1"},
      {"the same again", a.get(), "G:1", false, GamecenterAccountBoundMessage::kMessageType, 0,
       "G:1"},
      {"bound to another account", b.get(), "G:1", false,
       GamecenterAccountAlreadyBoundMessage::kMessageType, a->accountId(), "G:1"},
      {"a new player on a bound account", a.get(), "G:2", false,
       GamecenterAccountAlreadyBoundMessage::kMessageType, 0, "G:1"},
      {"the new player confirmed", a.get(), "G:2", true,
       GamecenterAccountBoundMessage::kMessageType, 0, "G:2"},
      {"the freed player elsewhere", b.get(), "G:1", false,
       GamecenterAccountBoundMessage::kMessageType, 0, "G:2"},
      // A Game Center player comes with no proof the server could check: another account's
      // stays where it is, confirmed or not.
      {"taken over, confirmed", b.get(), "G:2", true, ServerErrorMessage::kMessageType, 0,
       "G:2"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ReceivedMessage answer = bindGamecenter(*step.client, step.id, step.force);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->getMessageType(), step.answer);
    if (step.answer == GamecenterAccountAlreadyBoundMessage::kMessageType) {
      auto& already = static_cast<GamecenterAccountAlreadyBoundMessage&>(*answer);
      if (step.namedAccount != 0) {
        ASSERT_NE(already.getBoundAccountId(), nullptr);
        EXPECT_EQ(already.getBoundAccountId()->getLowerInt(), step.namedAccount);
      } else {
        EXPECT_EQ(already.getBoundAccountId(), nullptr);
      }
      EXPECT_NE(already.getBoundAvatar(), nullptr);
    }
    EXPECT_EQ(bound(a->accountId(), SocialKind::kGamecenter), step.boundToA);
  }
  EXPECT_EQ(bound(b->accountId(), SocialKind::kGamecenter), "G:1");
}

// A forced bind needs the proof an unforced one gives: another account's social-network user
// moves only for the access token it was bound with, and never for a guessed token, no token,
// or a Game Center player (which carries none). A refusal binds nothing.
TEST_F(SocialTest, AForcedBindTakesAnotherAccountsIdOnlyWithItsProof) {
  std::unique_ptr<ScriptedClient> owner = newPlayer();
  std::unique_ptr<ScriptedClient> thief = newPlayer();
  ASSERT_TRUE(bindFacebook(*owner, "fb-owner", false, "token-of-the-owner"));
  ASSERT_TRUE(bindGamecenter(*owner, "G:owner", false));
  ASSERT_EQ(bound(owner->accountId(), SocialKind::kFacebook), "fb-owner");
  ASSERT_EQ(bound(owner->accountId(), SocialKind::kGamecenter), "G:owner");
  struct Case {
    const char* name;
    SocialKind kind;
    const char* id;
    const char* token;
  };
  const Case refused[] = {
      {"a guessed token", SocialKind::kFacebook, "fb-owner", "a guessed token"},
      {"no token", SocialKind::kFacebook, "fb-owner", nullptr},
      {"an empty token", SocialKind::kFacebook, "fb-owner", ""},
      {"a Game Center player", SocialKind::kGamecenter, "G:owner", nullptr},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    ReceivedMessage answer = c.kind == SocialKind::kFacebook
                                 ? bindFacebook(*thief, c.id, true, c.token)
                                 : bindGamecenter(*thief, c.id, true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->getMessageType(), ServerErrorMessage::kMessageType);
    EXPECT_EQ(stored().boundAccount(c.kind, c.id), owner->accountId());
    EXPECT_EQ(bound(thief->accountId(), c.kind), "");
  }
  // The user's own token: the user moves, and the token the binding keeps is now the mover's.
  ReceivedMessage answer = bindFacebook(*thief, "fb-owner", true, "token-of-the-owner");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), FacebookAccountBoundMessage::kMessageType);
  EXPECT_EQ(bound(thief->accountId(), SocialKind::kFacebook), "fb-owner");
  EXPECT_EQ(bound(owner->accountId(), SocialKind::kFacebook), "");
  answer = bindFacebook(*owner, "fb-owner", true, "a guessed token");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), ServerErrorMessage::kMessageType);
  EXPECT_EQ(bound(thief->accountId(), SocialKind::kFacebook), "fb-owner");
}

TEST_F(SocialTest, RequestsWithoutIdOrTokenBindNothing) {
  std::unique_ptr<ScriptedClient> player = newPlayer();
  ReceivedMessage answer = bindFacebook(*player, "1001", false, nullptr);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), ServerErrorMessage::kMessageType);
  answer = bindFacebook(*player, "", false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), ServerErrorMessage::kMessageType);
  answer = bindGamecenter(*player, std::string(200, 'x').c_str(), false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), ServerErrorMessage::kMessageType);
  EXPECT_EQ(bound(player->accountId(), SocialKind::kFacebook), "");
  EXPECT_EQ(bound(player->accountId(), SocialKind::kGamecenter), "");
}

TEST_F(SocialTest, FriendsWhoPlayAreListedFromTheBoundIds) {
  std::unique_ptr<ScriptedClient> a = newPlayer();
  std::unique_ptr<ScriptedClient> b = newPlayer();
  std::unique_ptr<ScriptedClient> me = newPlayer();
  ASSERT_TRUE(bindFacebook(*a, "f-a", false));
  ASSERT_TRUE(bindGamecenter(*a, "g-a", false));
  ASSERT_TRUE(bindFacebook(*b, "f-b", false));
  ASSERT_TRUE(bindFacebook(*me, "f-me", false));

  // Unknown ids are skipped, each friend is listed once, in the order asked, never the player.
  auto* ask = new AskForPlayingFacebookFriendsMessage();
  ask->setFriendIds(textList({"f-unknown", "f-b", "f-a", "f-b", "f-me", ""}));
  ASSERT_TRUE(me->send(ask));
  ReceivedMessage answer = me->receive();
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), FriendListMessage::kMessageType);
  auto& list = static_cast<FriendListMessage&>(*answer);
  EXPECT_EQ(list.getListType(), 1);
  ASSERT_NE(list.getFriends(), nullptr);
  ASSERT_EQ(list.getFriends()->size(), 2);
  const FriendEntry* first = list.getFriends()->get(0);
  const FriendEntry* second = list.getFriends()->get(1);
  EXPECT_EQ(first->getAvatarId()->getLowerInt(), b->accountId());
  EXPECT_EQ(first->getHomeId()->getLowerInt(), b->accountId());
  EXPECT_STREQ(first->getFacebookId()->c_str(), "f-b");
  EXPECT_EQ(second->getAvatarId()->getLowerInt(), a->accountId());
  EXPECT_STREQ(second->getFacebookId()->c_str(), "f-a");
  std::unique_ptr<LogicClientAvatar> avatarA = storedAvatar(stored(), a->accountId());
  EXPECT_EQ(second->getExpLevel(), avatarA->getExpLevel());
  EXPECT_EQ(second->getScore(), avatarA->getScore());
  EXPECT_EQ(second->getAllianceId(), nullptr);

  // The Game Center list pairs by the Game Center id.
  auto* askGc = new AskForPlayingGamecenterFriendsMessage();
  askGc->setFriendIds(textList({"g-a", "g-nobody"}));
  ASSERT_TRUE(me->send(askGc));
  answer = me->receive();
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), FriendListMessage::kMessageType);
  auto& gcList = static_cast<FriendListMessage&>(*answer);
  EXPECT_EQ(gcList.getListType(), 2);
  ASSERT_EQ(gcList.getFriends()->size(), 1);
  EXPECT_EQ(gcList.getFriends()->get(0)->getAvatarId()->getLowerInt(), a->accountId());
  EXPECT_STREQ(gcList.getFriends()->get(0)->getGamecenterId()->c_str(), "g-a");
  EXPECT_EQ(gcList.getFriends()->get(0)->getFacebookId(), nullptr);

  // No list at all: an empty answer. The addable-friends request gets an empty list too.
  ASSERT_TRUE(me->send(new AskForPlayingFacebookFriendsMessage()));
  answer = me->receive();
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), FriendListMessage::kMessageType);
  ASSERT_NE(static_cast<FriendListMessage&>(*answer).getFriends(), nullptr);
  EXPECT_EQ(static_cast<FriendListMessage&>(*answer).getFriends()->size(), 0);
  ASSERT_TRUE(me->send(new AskForAddableFriendsMessage()));
  answer = me->receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), AddableFriendsMessage::kMessageType);
}

// A database from before bindings kept their proof: it opens, its bindings stay, and they have
// no proof (a forced bind cannot move them).
TEST(SocialBindingStorage, BindingsOfAnOlderDatabaseStayWithoutAProof) {
  test_support::TempDir dir;
  const std::string path = dir.str("old.sqlite");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE social_bindings(kind INTEGER NOT NULL, social_id TEXT NOT "
                         "NULL, account_id INTEGER NOT NULL, PRIMARY KEY(kind, social_id), "
                         "UNIQUE(kind, account_id));"
                         "INSERT INTO social_bindings VALUES(1, 'fb-old', 7);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(path);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->boundAccount(SocialKind::kFacebook, "fb-old"), 7);
  EXPECT_EQ(storage->bindingProof(SocialKind::kFacebook, "fb-old"), "");
}

}  // namespace
}  // namespace varko::server::test
