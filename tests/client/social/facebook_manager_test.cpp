// The social-network manager's own rules, driven through its listener operations: when the game
// server is asked about the network's friends, how the server's list is merged with them, and
// what survives a logout or comes before the first server login.
#include "client/social/facebook_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/social/facebook_friend.h"
#include "client/social/friend_records.h"
#include "common/ostrel/logic_long.h"
#include "common/platform/key_value_store.h"
#include "logic/message/social_messages.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/logic/message/message_test_support.h"
#include "tests/support/social_doubles.h"

namespace ostrel {
namespace {

FacebookFriendInfo info(const char* id, const char* firstName, const char* picture) {
  FacebookFriendInfo i;
  i.id = String(id);
  i.firstName = String(firstName);
  i.name = String(firstName) + " Example";
  i.picture = String(picture);
  return i;
}

LogicArrayList<FriendEntry*>* list(std::vector<const char*> ids) {
  auto* out = new LogicArrayList<FriendEntry*>();
  int32_t low = 1;
  for (const char* id : ids) {
    auto* e = new FriendEntry();
    e->setAvatarId(new LogicLong(0, low++));
    if (id != nullptr) e->setFacebookId(new String(id));
    out->add(e);
  }
  return out;
}

class FacebookManagerTest : public test::WarningLogTest {
 protected:
  FacebookManagerTest() : manager(services()) {}
  FacebookManager::Services services() {
    FacebookManager::Services s;
    s.network = &network;
    s.store = &store;
    s.temporaryDirectory = "/tmp/pictures";
    s.send = [this](PelagonMessage* m) { sent.emplace_back(m); };
    return s;
  }
  test::CannedSocialNetwork network;
  MemoryKeyValueStore store;
  std::vector<test::MessagePtr> sent;
  FacebookManager manager;
};

TEST_F(FacebookManagerTest, TheServerIsAskedOnceAboutEveryFriendAndNeverAboutNone) {
  manager.onServerLogin(String());
  manager.update(0.0f);
  manager.onFriendsReceived(0, nullptr);
  manager.update(0.0f);
  EXPECT_TRUE(sent.empty());
  const FacebookFriendInfo infos[] = {info("1", "Ann", ""), info("2", "Bob", "")};
  manager.onFriendsReceived(2, infos);
  manager.update(0.0f);
  manager.update(0.0f);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(test::encodeBody(*sent[0]), test::Bytes(test::Wire().i(2).s("1").s("2")));
  // Clearing the friends (the friend menu opening) asks again with the same infos.
  manager.clearFriends();
  manager.update(0.0f);
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(FacebookManagerTest, TheLastNetworkFriendOfAnIdNamesTheRecord) {
  const FacebookFriendInfo infos[] = {info("5", "Old", "http://127.0.0.1/old.png"),
                                      info("6", "Other", ""),
                                      info("5", "New", "http://127.0.0.1/new.png")};
  manager.onFriendsReceived(3, infos);
  manager.onFriendList(list({"5", "9"}));
  ASSERT_EQ(manager.getFriends().size(), 2u);
  EXPECT_STREQ(manager.getFriends()[0]->name.c_str(), "New");
  EXPECT_STREQ(manager.getFriends()[0]->fullName.c_str(), "New Example");
  EXPECT_STREQ(manager.getFriends()[0]->pictureUrl.c_str(), "http://127.0.0.1/new.png");
  EXPECT_TRUE(manager.getFriends()[1]->name.isEmpty());
  // An empty answer is a loaded, empty list.
  manager.onFriendList(list({}));
  EXPECT_TRUE(manager.areFriendsLoaded());
  EXPECT_TRUE(manager.getFriends().empty());
  EXPECT_STREQ(manager.getProfilePicturePath(LogicLong(18, 52)).c_str(),
               "/tmp/pictures/profile_pic_18-52");
}

TEST_F(FacebookManagerTest, ALogoutKeepsTheFriendsAndALoginBeforeTheServerLoginDoesNothing) {
  manager.login();
  manager.autoLogin();
  EXPECT_EQ(network.session(), nullptr);
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"FacebookManager::login before the server login"});
  manager.onServerLogin(String());
  manager.onLoggedIn(info("1", "Ann", ""), String("token"));
  EXPECT_TRUE(manager.isLoggedIn());
  manager.onFriendList(list({"1"}));
  manager.onLoggedOut();
  EXPECT_FALSE(manager.isLoggedIn());
  EXPECT_EQ(manager.getFriends().size(), 1u);
  EXPECT_STREQ(manager.getUserId().c_str(), "1");
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

FacebookFriend* record(int32_t low, bool gameCenter, const char* name) {
  auto* r = new FacebookFriend(String(gameCenter ? "" : "fb"));
  r->accountId = std::make_unique<LogicLong>(0, low);
  r->isGameCenterFriend = gameCenter;
  r->name = String(name);
  r->fullName = String(name);
  if (!gameCenter) r->pictureUrl = String("http://127.0.0.1/pic.png");
  return r;
}

TEST(FriendMerge, AFriendOnBothServicesIsShownOnceWithTheSocialNetworksIdentity) {
  // The Game Center list came first: its rows (clones, as a row keeps) take the social
  // network's names and picture of the same account; the rest are new rows.
  std::unique_ptr<FacebookFriend> gcAnn(record(1, true, "AnnGC"));
  std::unique_ptr<FacebookFriend> gcBob(record(2, true, "BobGC"));
  std::vector<std::unique_ptr<FacebookFriend>> rows;
  for (const FacebookFriend* r : mergeFriendsByAccount({}, {gcAnn.get(), nullptr, gcBob.get()})) {
    rows.emplace_back(r->clone());
  }
  ASSERT_EQ(rows.size(), 2u);
  std::unique_ptr<FacebookFriend> fbBob(record(2, false, "Bob"));
  std::unique_ptr<FacebookFriend> fbCid(record(3, false, "Cid"));
  std::unique_ptr<FacebookFriend> noId(record(4, false, "Nobody"));
  noId->accountId.reset();
  std::vector<FacebookFriend*> shown = {rows[0].get(), rows[1].get()};
  const std::vector<const FacebookFriend*> added =
      mergeFriendsByAccount(shown, {fbBob.get(), fbCid.get(), noId.get()});
  EXPECT_EQ(added, (std::vector<const FacebookFriend*>{fbCid.get(), noId.get()}));
  EXPECT_STREQ(rows[1]->name.c_str(), "Bob");
  EXPECT_STREQ(rows[1]->facebookId.c_str(), "fb");
  EXPECT_STREQ(rows[1]->pictureUrl.c_str(), "http://127.0.0.1/pic.png");
  EXPECT_STREQ(rows[0]->name.c_str(), "AnnGC");

  // The social network's list came first: its row stays as it is and the Game Center record of
  // the same account is no new row.
  std::vector<FacebookFriend*> socialRows = {fbBob.get()};
  EXPECT_TRUE(mergeFriendsByAccount(socialRows, {gcBob.get()}).empty());
  EXPECT_STREQ(fbBob->name.c_str(), "Bob");
}

}  // namespace
}  // namespace ostrel
