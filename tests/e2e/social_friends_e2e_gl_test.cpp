// The social accounts end to end against the project's game server, at client level: the
// application has no way to serve the social doubles, so the client's social-network and Game
// Center managers run here over the canned doubles of tests/support/social_doubles.h (served by
// the installed platform), send through a protocol client connected to the real server, and
// get the server's answers through the client's real message manager. Three other accounts are
// bound first (one to the network's friend "1002", one to "1004" and the Game Center friend
// "G:200", one to "G:300"). The player logs in to the network and to Game Center: both are
// bound on the server (14201/24201, 14212/24211), the friends who play are asked about (10513,
// 10512) and listed from the server's 20105 answers, and the friend window shows one row per
// friend, the friend on both services once. Its frame is written as "social_friend_menu.png"
// in the build directory for a person to look at (skipped without a headless EGL context).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/alliance/alliance_ui.h"
#include "client/alliance/friend_menu.h"
#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "client/social/facebook_friend.h"
#include "client/social/facebook_manager.h"
#include "client/social/game_center_manager.h"
#include "common/ostrel/flash/stage.h"
#include "common/platform/platform.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"
#include "tests/client/alliance/alliance_test_support.h"
#include "tests/client/net/recording_services.h"
#include "tests/server/server_fixture.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/social_doubles.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_clip_source.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;

// An HTTP client that downloads nothing (the canned pictures' addresses lead nowhere).
class NoDownloads : public HTTPClient {
 public:
  void downloadFile(const std::string&, const std::string&) override { m_status = ACTIVE; }
  int32_t getStatus() override { return m_status; }
  void reset() override { m_status = IDLE; }

 private:
  int32_t m_status = IDLE;
};

class SocialEndToEnd : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    startServer();
  }

  // Binds another account to a social id (kind 1 the network, 2 Game Center) from a client of
  // its own; true when the server answered that it is bound.
  bool bindOther(ScriptedClient& client, const char* facebookId, const char* gamecenterId) {
    if (facebookId != nullptr) {
      auto* bind = new BindFacebookAccountMessage();
      bind->setFacebookId(new String(facebookId));
      bind->setAccessToken(new String("token"));
      if (!client.send(bind) ||
          !client.receiveType(24201)) {
        return false;
      }
    }
    if (gamecenterId != nullptr) {
      auto* bind = new BindGamecenterAccountMessage();
      bind->setGamecenterId(new String(gamecenterId));
      if (!client.send(bind) ||
          !client.receiveType(24211)) {
        return false;
      }
    }
    return true;
  }
};

TEST_F(SocialEndToEnd, BindingAndTheFriendsWhoPlayReachTheFriendMenuThroughTheServer) {
  // The friends who play, bound by their own clients.
  std::unique_ptr<ScriptedClient> bob = newPlayer();
  std::unique_ptr<ScriptedClient> cid = newPlayer();
  std::unique_ptr<ScriptedClient> dan = newPlayer();
  ASSERT_TRUE(bindOther(*bob, "1002", nullptr));
  ASSERT_TRUE(bindOther(*cid, "1004", "G:200"));
  ASSERT_TRUE(bindOther(*dan, nullptr, "G:300"));

  // The player's account, then its login on the connection the managers use.
  std::unique_ptr<ScriptedClient> made = newPlayer();
  const int64_t me = made->accountId();
  const std::string token = made->passToken();
  made.reset();
  std::unique_ptr<ScriptedClient> client = connect();
  auto* login = new LoginMessage();
  login->setAccountId(new LogicLong(0, static_cast<int32_t>(me)));
  login->setPassToken(new String(token.c_str()));
  login->setClientMajorVersion(1);
  ASSERT_TRUE(client->send(login));
  ReceivedMessage ok = client->receiveType(LoginOkMessage::kMessageType);
  ASSERT_TRUE(ok);

  // The client: the doubles served by the platform, the managers sending through the client.
  test_support::TempDir temp;
  ostrel::test::SocialDoublePlatform platform(HostRoots{"", temp.str(), temp.str()});
  ScopedPlatform scoped(&platform);
  std::set<int32_t> sentTypes;
  auto send = [&](PelagonMessage* message) {
    if (message == nullptr) return;
    sentTypes.insert(message->getMessageType());
    EXPECT_TRUE(client->send(message));
  };
  FacebookManager::Services services;
  services.httpClients = [] { return std::make_unique<NoDownloads>(); };
  services.temporaryDirectory = temp.str();
  services.send = send;
  services.ask = [](int32_t type, const String&) { ADD_FAILURE() << "question " << type; };
  FacebookManager facebook(services);
  GameCenterManager gameCenter(platform.gameCenter(), send);
  ostrel::test::RecordingServices recording;
  NetServices net = recording.services();
  net.facebook = &facebook;
  net.gameCenter = &gameCenter;
  ServerConnection connection(net, ServerConfig{});
  MessageManager* messages = connection.getMessageManager();
  connection.setState(ServerConnection::STATE_LOGIN_SENT);
  messages->receiveMessage(*ok);

  // One frame of the game: the managers (the doubles answer from there), then every social
  // answer the server sent meanwhile, through the message manager.
  const std::set<int32_t> social = {20105, 20107, 24201, 24202, 24211, 24212, 24214};
  int32_t answers = 0;
  auto frame = [&] {
    facebook.update(1.0f / 60.0f);
    gameCenter.update(1.0f / 60.0f);
    while (ReceivedMessage message = client->receive(50)) {
      if (social.count(message->getMessageType()) == 0) continue;
      ++answers;
      messages->receiveMessage(*message);
    }
  };

  facebook.login();
  gameCenter.authenticate();
  for (int i = 0; i < 40 && !(facebook.areFriendsLoaded() && gameCenter.areFriendsReady()); ++i) {
    frame();
  }
  EXPECT_EQ(sentTypes, (std::set<int32_t>{10512, 10513, 14201, 14212}));
  EXPECT_TRUE(facebook.isBound());
  EXPECT_TRUE(gameCenter.isConnected());
  EXPECT_EQ(stored().boundSocialId(me, SocialKind::kFacebook), "1001");
  EXPECT_EQ(stored().boundSocialId(me, SocialKind::kGamecenter), "G:100");
  ASSERT_TRUE(facebook.areFriendsLoaded());
  ASSERT_TRUE(gameCenter.areFriendsReady());
  std::set<int64_t> networkAccounts;
  for (const FacebookFriend* f : facebook.getFriends()) {
    networkAccounts.insert(f->accountId->getLowerInt());
  }
  std::set<int64_t> gameCenterAccounts;
  for (const FacebookFriend* f : gameCenter.getFriends()) {
    gameCenterAccounts.insert(f->accountId->getLowerInt());
  }
  EXPECT_EQ(networkAccounts, (std::set<int64_t>{bob->accountId(), cid->accountId()}));
  EXPECT_EQ(gameCenterAccounts, (std::set<int64_t>{cid->accountId(), dan->accountId()}));

  // The friend window: drawn when a headless GL context exists, laid out in any case.
  auto gl = std::make_unique<ostrel::test::HeadlessGl>(kWidth, kHeight);
  auto clips = ostrel::test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/badges.sc"},
                                                            !gl->ok());
  if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  clips->setStageSize(kWidth, kHeight);
  auto ui = std::make_unique<ostrel::test::TestAllianceUi>();
  AllianceUi::setCurrent(ui.get());
  ui->avatar = std::make_unique<LogicClientAvatar>();
  ui->avatar->setAvatarId(new LogicLong(0, static_cast<int32_t>(me)));
  Stage::getInstance()->getRoot()->addChild(ui->layer.get());
  auto* menu = new FriendMenu(&facebook, &gameCenter);
  ASSERT_TRUE(ui->host.showPopup(menu, true, true));
  // Opening it asks the server afresh for the network's friends.
  for (int i = 0; i < 40 && menu->getItems().size() < 3; ++i) {
    frame();
    ui->host.update(0.05f);
  }
  std::set<std::string> rows;
  std::set<int64_t> rowAccounts;
  for (const auto& item : menu->getItems()) {
    rowAccounts.insert(item->getFriend()->accountId->getLowerInt());
    rows.insert(item->getFriend()->name.c_str());
  }
  EXPECT_EQ(menu->getItems().size(), 3u);
  EXPECT_EQ(rowAccounts,
            (std::set<int64_t>{bob->accountId(), cid->accountId(), dan->accountId()}));
  // The network's names ("1002" Bob, "1004" Dee), the friend on both services under the
  // network's name, and the Game Center alias of "G:300".
  EXPECT_EQ(rows, (std::set<std::string>{"Bob", "Dee", "Cid"}));
  if (gl->ok()) {
    for (int i = 0; i < 10; ++i) ui->host.update(0.05f);
    Stage* stage = Stage::getInstance();
    stage->setClearColor(0xFF2E4A3Au);
    stage->beginFrame(0, 0, kWidth, kHeight);
    stage->render(0.0f, true);
    stage->endFrame();
    const std::string png = test_support::projectPaths().buildDir + "/social_friend_menu.png";
    ostrel::test::writePng(png, kWidth, kHeight, gl->readFrame());
    std::printf("social frame: %s\n", png.c_str());
  }
  ui->layer->removeFromParent();
  ui.reset();
  AllianceUi::setCurrent(nullptr);
  clips.reset();
}

}  // namespace
}  // namespace varko::server::test
