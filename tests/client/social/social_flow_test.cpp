// The social accounts end to end inside the client: the social-network and Game Center managers
// over the canned doubles served by the installed platform, fed by the real message manager (server
// login, binding answers, friend lists) and sending through a recorder whose messages are checked
// as the bytes the server receives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "client/social/facebook_friend.h"
#include "client/social/facebook_manager.h"
#include "client/social/game_center_manager.h"
#include "common/ostrel/logic_long.h"
#include "common/platform/platform.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"
#include "tests/client/net/recording_services.h"
#include "tests/logic/message/message_test_support.h"
#include "tests/support/social_doubles.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::MessagePtr;
using test::Wire;

const Bytes kForce = {1};
const Bytes kNoForce = {0};

// Records each download a client is asked for as "url -> file".
class RecordingHTTPClient : public HTTPClient {
 public:
  explicit RecordingHTTPClient(std::vector<std::string>* downloads) : m_downloads(downloads) {}
  void downloadFile(const std::string& url, const std::string& file) override {
    m_downloads->push_back(url + " -> " + file);
    m_status = ACTIVE;
  }
  int32_t getStatus() override { return m_status; }
  void reset() override { m_status = IDLE; }

 private:
  std::vector<std::string>* m_downloads;
  int32_t m_status = IDLE;
};

FriendEntry* entry(int32_t high, int32_t low, const char* facebookId, const char* gamecenterId) {
  auto* e = new FriendEntry();
  e->setAvatarId(new LogicLong(high, low));
  e->setHomeId(new LogicLong(high, low + 1));
  if (facebookId != nullptr) e->setFacebookId(new String(facebookId));
  if (gamecenterId != nullptr) e->setGamecenterId(new String(gamecenterId));
  e->setExpLevel(low);
  e->setScore(low * 10);
  return e;
}

class SocialFlowTest : public ::testing::Test {
 protected:
  SocialFlowTest()
      : m_platform(HostRoots{"", m_dir.str(), m_dir.str()}),
        m_scoped(&m_platform),
        doubles(m_platform.doubles),
        facebook(facebookServices()),
        gameCenter(platform().gameCenter(), recorder()) {
    NetServices net = services.services();
    net.facebook = &facebook;
    net.gameCenter = &gameCenter;
    connection = std::make_unique<ServerConnection>(net, ServerConfig{});
  }

  FacebookManager::Services facebookServices() {
    // The social network and the store are the installed platform's.
    FacebookManager::Services s;
    s.httpClients = [this] { return std::make_unique<RecordingHTTPClient>(&downloads); };
    s.temporaryDirectory = m_dir.str();
    s.send = recorder();
    s.ask = [this](int32_t type, const String& name) {
      questions.push_back(std::to_string(type) + " " + name.c_str());
    };
    return s;
  }
  std::function<void(PelagonMessage*)> recorder() {
    return [this](PelagonMessage* message) { sent.emplace_back(message); };
  }

  // A received message, through the message manager.
  void receive(PelagonMessage* message) {
    MessagePtr owned(message);
    connection->getMessageManager()->receiveMessage(*owned);
  }
  void serverLogin(const char* facebookId, const char* gamecenterId) {
    connection->setState(ServerConnection::STATE_LOGIN_SENT);
    auto* ok = new LoginOkMessage();
    ok->setAccountId(new LogicLong(0, 1));
    ok->setPassToken(new String("pass"));
    if (facebookId != nullptr) ok->setFacebookId(new String(facebookId));
    if (gamecenterId != nullptr) ok->setGamecenterId(new String(gamecenterId));
    receive(ok);
    services.takeCalls();  // the game flow's part of the login
  }
  void friendList(int32_t listType, std::vector<FriendEntry*> entries) {
    auto* message = new FriendListMessage();
    message->setListType(listType);
    auto* list = new LogicArrayList<FriendEntry*>();
    for (FriendEntry* e : entries) list->add(e);
    message->setFriends(list);
    receive(message);
  }
  void frame() {
    facebook.update(1.0f / 60.0f);
    gameCenter.update(1.0f / 60.0f);
  }
  // The type and body bytes of every message sent since the last call.
  std::vector<std::pair<int32_t, Bytes>> takeSent() {
    std::vector<std::pair<int32_t, Bytes>> out;
    for (MessagePtr& message : sent) {
      out.emplace_back(message->getMessageType(), test::encodeBody(*message));
    }
    sent.clear();
    return out;
  }
  test::CannedSocialSession& session() { return *doubles.socialNetwork.session(); }

  test_support::TempDir m_dir;
  test::SocialDoublePlatform m_platform;
  ScopedPlatform m_scoped;
  test::SocialDoubles& doubles;
  test::RecordingServices services;
  std::vector<MessagePtr> sent;
  std::vector<std::string> downloads;
  std::vector<std::string> questions;
  FacebookManager facebook;
  GameCenterManager gameCenter;
  std::unique_ptr<ServerConnection> connection;
};

using Sent = std::vector<std::pair<int32_t, Bytes>>;

TEST_F(SocialFlowTest, AnUnboundAccountIsBoundAtLoginAndItsPlayingFriendsAreListed) {
  serverLogin(nullptr, nullptr);
  EXPECT_FALSE(facebook.isBound());
  ASSERT_NE(facebook.getConnection(), nullptr);
  EXPECT_EQ(doubles.socialNetwork.appId(), FacebookManager::kAppId);
  facebook.autoLogin();  // not bound: no silent login
  EXPECT_TRUE(session().authorizations.empty());
  facebook.login();
  frame();  // the authorisation succeeds; the user and the app requests are asked for
  frame();  // the user arrives: bind it
  EXPECT_TRUE(facebook.isLoggedIn());
  EXPECT_STREQ(facebook.getUserId().c_str(), "1001");
  EXPECT_EQ(takeSent(), (Sent{{14201, Wire().raw(kNoForce).s("1001").s("canned-token")}}));
  EXPECT_EQ(m_platform.keyValueStore().load("FBAccessTokenKey"), "canned-token");

  receive(new FacebookAccountBoundMessage());
  EXPECT_TRUE(facebook.isBound());
  frame();  // the network's friends arrive; all three are asked about on the server
  EXPECT_EQ(takeSent(), (Sent{{10513, Wire().i(3).s("1002").s("1003").s("1004")}}));
  frame();
  EXPECT_TRUE(takeSent().empty());

  // The server answers with those who play: merged with the network's names and pictures.
  friendList(1, {entry(18, 52, "1002", nullptr), entry(0, 9, "1004", nullptr),
                 entry(0, 11, nullptr, nullptr)});
  ASSERT_TRUE(facebook.areFriendsLoaded());
  const std::vector<const FacebookFriend*> friends = facebook.getFriends();
  ASSERT_EQ(friends.size(), 3u);
  EXPECT_STREQ(friends[0]->name.c_str(), "Bob");
  EXPECT_STREQ(friends[0]->fullName.c_str(), "Bob Example");
  EXPECT_STREQ(friends[0]->pictureUrl.c_str(), "http://127.0.0.1/pictures/1002.png");
  EXPECT_EQ(friends[0]->expLevel, 52);
  EXPECT_EQ(friends[0]->score, 520);
  EXPECT_FALSE(friends[0]->isGameCenterFriend);
  EXPECT_STREQ(friends[1]->name.c_str(), "Dee");
  // An entry without a social-network id: no names, no picture.
  EXPECT_TRUE(friends[2]->facebookId.isEmpty());
  EXPECT_TRUE(friends[2]->name.isEmpty());
  EXPECT_TRUE(friends[2]->pictureUrl.isEmpty());

  // A friend's picture is downloaded into its temporary file; an unknown account only names it.
  const String path = facebook.getProfilePicturePath(LogicLong(18, 52));
  EXPECT_EQ(std::string(path.c_str()), m_dir.str() + "/profile_pic_18-52");
  const String other = facebook.getProfilePicturePath(LogicLong(3, 4));
  EXPECT_EQ(std::string(other.c_str()), m_dir.str() + "/profile_pic_3-4");
  frame();
  EXPECT_EQ(downloads, (std::vector<std::string>{"http://127.0.0.1/pictures/1002.png -> " +
                                                 m_dir.str() + "/profile_pic_18-52"}));
}

TEST_F(SocialFlowTest, AnotherUserThanTheBoundOneIsAskedAboutAndReboundWithForce) {
  serverLogin("999", nullptr);
  EXPECT_TRUE(facebook.isBound());
  facebook.login();
  frame();
  frame();
  // No binding request yet: the binding is forgotten and the player asked.
  EXPECT_TRUE(takeSent().empty());
  EXPECT_FALSE(facebook.isBound());
  EXPECT_EQ(questions, (std::vector<std::string>{"14 Ann"}));
  EXPECT_FALSE(doubles.socialNetwork.session()->calls.empty());
  facebook.bindAccount(true);  // the player confirmed
  EXPECT_EQ(takeSent(), (Sent{{14201, Wire().raw(kForce).s("1001").s("canned-token")}}));
  receive(new FacebookAccountBoundMessage());
  EXPECT_STREQ(facebook.getBoundId().c_str(), "1001");
  receive(new FacebookAccountUnboundMessage());
  EXPECT_FALSE(facebook.isBound());
}

TEST_F(SocialFlowTest, TheBoundUserLogsInSilentlyAndAnAccountBoundElsewhereIsMovedWithForce) {
  // A session stored by an earlier run: the silent login needs no authorisation.
  m_platform.keyValueStore().save("FBAccessTokenKey", "stored-token");
  m_platform.keyValueStore().save("FBExpirationDateKey", "1500000000.000000");
  serverLogin("1001", nullptr);
  facebook.autoLogin();
  facebook.autoLogin();  // once per server login
  EXPECT_TRUE(session().authorizations.empty());
  std::vector<std::string> paths;
  for (const test::GraphCall& call : session().calls) paths.push_back(call.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"me", "me/apprequests"}));
  frame();  // the bound user: no binding, the friends are asked for at once
  frame();
  EXPECT_EQ(takeSent(), (Sent{{10513, Wire().i(3).s("1002").s("1003").s("1004")}}));

  // The server refuses a binding of a user bound to another account: question 16, whose
  // confirmation binds with force.
  receive(new FacebookAccountAlreadyBoundMessage());
  EXPECT_EQ(services.takeCalls(), (std::vector<std::string>{"questionPopup 16"}));
  facebook.bindAccount(true);
  EXPECT_EQ(takeSent(), (Sent{{14201, Wire().raw(kForce).s("1001").s("stored-token")}}));

  // A new server login forgets the network's friends, so the server is not asked again.
  serverLogin("1001", nullptr);
  frame();
  EXPECT_TRUE(takeSent().empty());
  EXPECT_FALSE(facebook.isLoggedIn());
}

TEST_F(SocialFlowTest, AGameCenterPlayerIsBoundAndItsFriendsListedWithTheirAliases) {
  serverLogin(nullptr, "");
  gameCenter.authenticate();
  gameCenter.authenticate();
  EXPECT_EQ(doubles.gameCenter.authenticateCalls, 1);
  frame();  // signed in: not the account's player yet, so it is bound
  EXPECT_FALSE(gameCenter.isConnected());
  EXPECT_EQ(takeSent(), (Sent{{14212, Wire().raw(kNoForce).s("G:100")}}));

  receive(new GamecenterAccountBoundMessage());
  EXPECT_TRUE(gameCenter.isConnected());
  EXPECT_STREQ(gameCenter.getBoundId().c_str(), "G:100");
  EXPECT_STREQ(gameCenter.getBoundAlias().c_str(), "Ann");
  EXPECT_EQ(doubles.gameCenter.friendCalls, 1);
  frame();  // the friend ids: the server is asked, the aliases are loaded
  EXPECT_EQ(takeSent(), (Sent{{10512, Wire().i(2).s("G:200").s("G:300")}}));
  EXPECT_EQ(doubles.gameCenter.playerCalls,
            (std::vector<std::vector<std::string>>{{"G:200", "G:300"}}));
  EXPECT_TRUE(doubles.gameCenter.photoCalls.empty());

  // The server's list comes before the aliases: names are filled in when they arrive.
  friendList(2, {entry(0, 5, nullptr, "G:300"), entry(0, 6, nullptr, "G:999")});
  EXPECT_TRUE(gameCenter.areFriendsLoaded());
  EXPECT_FALSE(gameCenter.areFriendsReady());
  ASSERT_EQ(gameCenter.getFriends().size(), 2u);
  EXPECT_TRUE(gameCenter.getFriends()[0]->name.isEmpty());
  frame();
  EXPECT_TRUE(gameCenter.areFriendsReady());
  EXPECT_STREQ(gameCenter.getFriends()[0]->name.c_str(), "Cid");
  EXPECT_STREQ(gameCenter.getFriends()[0]->fullName.c_str(), "Cid");
  EXPECT_TRUE(gameCenter.getFriends()[0]->isGameCenterFriend);
  EXPECT_TRUE(gameCenter.getFriends()[1]->name.isEmpty());  // no such friend
  EXPECT_TRUE(takeSent().empty());

  // A list after the aliases is named at once; reopening the friend menu asks the server again.
  friendList(2, {entry(0, 7, nullptr, "G:200")});
  EXPECT_STREQ(gameCenter.getFriends()[0]->name.c_str(), "Bob");
  gameCenter.resetFriends();
  EXPECT_TRUE(gameCenter.getFriends().empty());
  frame();
  EXPECT_EQ(takeSent(), (Sent{{10512, Wire().i(2).s("G:200").s("G:300")}}));
}

TEST_F(SocialFlowTest, TheAccountsOwnGameCenterPlayerConnectsWithoutAMessage) {
  serverLogin(nullptr, "G:100");
  gameCenter.authenticate();
  frame();
  EXPECT_TRUE(gameCenter.isConnected());
  EXPECT_TRUE(takeSent().empty());
  EXPECT_EQ(doubles.gameCenter.friendCalls, 1);
  frame();
  EXPECT_EQ(takeSent(), (Sent{{10512, Wire().i(2).s("G:200").s("G:300")}}));
  // The next server login allows one more sign-in.
  serverLogin(nullptr, "G:100");
  EXPECT_FALSE(gameCenter.isConnected());
  gameCenter.authenticate();
  EXPECT_EQ(doubles.gameCenter.authenticateCalls, 2);
}

TEST_F(SocialFlowTest, AGameCenterPlayerBoundElsewhereIsMovedWithForceOnConfirmation) {
  serverLogin(nullptr, "");
  gameCenter.authenticate();
  frame();
  takeSent();
  receive(new GamecenterAccountAlreadyBoundMessage());
  EXPECT_EQ(services.takeCalls(), (std::vector<std::string>{"questionPopup 13"}));
  gameCenter.bindAccount(true);
  EXPECT_EQ(takeSent(), (Sent{{14212, Wire().raw(kForce).s("G:100")}}));
}

TEST_F(SocialFlowTest, AFailedOrCancelledSignInLeavesTheManagerUnconnected) {
  doubles.gameCenter.authenticateError =
      GameCenterError{GameCenterError::kDomain, GameCenterError::kCancelled, "cancelled"};
  serverLogin(nullptr, "G:100");
  gameCenter.authenticate();
  frame();
  EXPECT_FALSE(gameCenter.isConnected());
  EXPECT_TRUE(takeSent().empty());
  gameCenter.authenticate();  // not again before the next server login
  EXPECT_EQ(doubles.gameCenter.authenticateCalls, 1);
}

}  // namespace
}  // namespace ostrel
