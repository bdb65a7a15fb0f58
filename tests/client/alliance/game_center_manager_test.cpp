// The Game Center manager's friend list, friend request and account binding.
#include "client/alliance/game_center_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/alliance/facebook_friend.h"
#include "common/ostrel/logic_long.h"
#include "logic/message/social_messages.h"

namespace ostrel {
namespace {

// Each requestFriends call adds one to a counter the test owns, so the test can count how often
// the manager asks the platform.
class CountingGameCenter : public GameCenter {
 public:
  explicit CountingGameCenter(int32_t* requests) : m_requests(requests) {}
  void requestFriends() override { ++*m_requests; }

 private:
  int32_t* m_requests;
};

// A friend record that counts its deletions.
class CountedFriend : public FacebookFriend {
 public:
  explicit CountedFriend(int32_t* deletions) : FacebookFriend(String("fb")), m_deletions(deletions) {}
  ~CountedFriend() override { ++*m_deletions; }

 private:
  int32_t* m_deletions;
};

class GameCenterManagerTest : public ::testing::Test {
 protected:
  GameCenterManagerTest()
      : manager(std::make_unique<CountingGameCenter>(&requests), [this](PelagonMessage* m) {
          // The sent message's pointer goes into the list; the fixture's destructor calls destruct
          // on each one at the end.
          sent.emplace_back(m);
        }) {}
  ~GameCenterManagerTest() override {
    for (auto& m : sent) m->destruct();
  }

  // Declared before the manager so the counter and the message list exist when the manager's
  // constructor takes a pointer to one and a callback that writes to the other.
  int32_t requests = 0;
  std::vector<std::unique_ptr<PelagonMessage>> sent;
  GameCenterManager manager;
};

TEST_F(GameCenterManagerTest, ClearingFriendsDeletesEveryRecordOnceAndSkipsNullEntries) {
  manager.clearFriends();
  EXPECT_TRUE(manager.getFriends().empty());
  int32_t deletions = 0;
  // Two records with a null between them: the expected count of 2 shows the null slot deletes
  // nothing.
  manager.getFriends() = {new CountedFriend(&deletions), nullptr, new CountedFriend(&deletions)};
  manager.clearFriends();
  EXPECT_EQ(deletions, 2);
  EXPECT_TRUE(manager.getFriends().empty());
  // A third clear on the emptied list deletes nothing more, so the count stays at 2.
  manager.clearFriends();
  EXPECT_EQ(deletions, 2);
}

TEST_F(GameCenterManagerTest, RequestingFriendsClearsTheDetailsAndAsksThePlatform) {
  manager.requestFriends();
  manager.requestFriends();
  // Both calls reach the platform, one request each, with nothing merged.
  EXPECT_EQ(requests, 2);
  EXPECT_FALSE(manager.areFriendDetailsLoaded());
  // Without a platform Game Center nothing is asked.
  GameCenterManager bare(nullptr, nullptr);
  // With a null platform the call is made, but the shared counter stays at 2.
  bare.requestFriends();
  EXPECT_EQ(requests, 2);
}

TEST_F(GameCenterManagerTest, BindingSendsThePendingPlayerWithTheForceFlag) {
  manager.setPendingPlayer(String("G:1234"), String("Ann"));
  // The first bind is sent without force and the second with it, so the loop below expects isForce
  // only at index 1.
  manager.bindAccount(false);
  manager.bindAccount(true);
  ASSERT_EQ(sent.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    auto* bind = dynamic_cast<BindGamecenterAccountMessage*>(sent[i].get());
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->getMessageType(), 14212);
    EXPECT_EQ(bind->isForce(), i == 1);
    ASSERT_NE(bind->getGamecenterId(), nullptr);
    EXPECT_STREQ(bind->getGamecenterId()->c_str(), "G:1234");
  }
  // Bound: the pending player becomes the bound one.
  manager.onAccountBound();
  EXPECT_TRUE(manager.isConnected());
  EXPECT_TRUE(manager.isBound());
  EXPECT_STREQ(manager.getBoundId().c_str(), "G:1234");
  EXPECT_EQ(manager.getPendingId().length(), 0);
  // Logging in to the server with an empty id ends both the binding and the connection.
  manager.onServerLogin(String());
  EXPECT_FALSE(manager.isBound());
  EXPECT_FALSE(manager.isConnected());
}

TEST_F(GameCenterManagerTest, TheServersFriendListBecomesGameCenterFriendRecords) {
  auto* list = new LogicArrayList<FriendEntry*>();
  auto* plain = new FriendEntry();
  plain->setAvatarId(new LogicLong(1, 2));
  plain->setGamecenterId(new String("G:7"));
  plain->setExpLevel(12);
  plain->setScore(900);
  auto* member = new FriendEntry();
  // This entry has an alliance id, name and role but no Game Center id, level or score.
  member->setAlliance(new LogicLong(0, 99), nullptr, new String("Keep"), 2);
  list->add(plain);
  // Three entries go in, including a null, and two records come out in the same order: the null is
  // dropped.
  list->add(nullptr);
  list->add(member);
  manager.onFriendList(list);
  EXPECT_TRUE(manager.areFriendsLoaded());
  ASSERT_EQ(manager.getFriends().size(), 2u);
  const FacebookFriend* first = manager.getFriends()[0];
  EXPECT_TRUE(first->isGameCenterFriend);
  EXPECT_STREQ(first->gameCenterId.c_str(), "G:7");
  ASSERT_NE(first->accountId, nullptr);
  EXPECT_EQ(first->accountId->getLowerInt(), 2);
  EXPECT_EQ(first->expLevel, 12);
  EXPECT_EQ(first->score, 900);
  EXPECT_EQ(first->allianceId, nullptr);
  const FacebookFriend* second = manager.getFriends()[1];
  ASSERT_NE(second->allianceId, nullptr);
  EXPECT_EQ(second->allianceId->getLowerInt(), 99);
  EXPECT_STREQ(second->allianceName.c_str(), "Keep");
  EXPECT_EQ(second->allianceRole, 2);
  // A second answer replaces the first; none at all empties the list.
  manager.onFriendList(nullptr);
  EXPECT_TRUE(manager.getFriends().empty());
}

}  // namespace
}  // namespace ostrel
