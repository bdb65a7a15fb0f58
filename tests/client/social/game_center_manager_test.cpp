// The Game Center manager's friend list, friend request and account binding, and the Game
// Center layer under it, over the canned platform Game Center.
#include "client/social/game_center_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/social/facebook_friend.h"
#include "client/social/game_center.h"
#include "common/ostrel/logic_long.h"
#include "logic/message/social_messages.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/social_doubles.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

// Fixture for the manager over the canned Game Center; every message the manager sends is kept in
// sent, so tests can count and inspect them.
class GameCenterManagerTest : public ::testing::Test {
 protected:
  GameCenterManagerTest()
      : manager(center, [this](PelagonMessage* m) { sent.emplace_back(m); }) {}
  // Each recorded message gets destruct() called on it before the vector's unique_ptrs release it.
  ~GameCenterManagerTest() override {
    for (auto& m : sent) m->destruct();
  }

  test::CannedGameCenter center;
  std::vector<std::unique_ptr<PelagonMessage>> sent;
  // Declared last, so it is built after center and sent, which it uses through a reference and a
  // lambda, and destroyed before them.
  GameCenterManager manager;
};

// Null entries in the server's list make no record, so three entries give two friends.
// clearFriends empties the list, even an already empty one, but leaves areFriendsLoaded set. Only
// resetFriends clears that flag.
TEST_F(GameCenterManagerTest, ClearingFriendsEmptiesTheListTwiceOverAndKeepsTheFlags) {
  manager.clearFriends();
  EXPECT_TRUE(manager.getFriends().empty());
  auto* list = new LogicArrayList<FriendEntry*>();
  list->add(new FriendEntry());
  list->add(nullptr);  // skipped: no record for it
  list->add(new FriendEntry());
  manager.onFriendList(list);
  ASSERT_EQ(manager.getFriends().size(), 2u);
  manager.clearFriends();
  EXPECT_TRUE(manager.getFriends().empty());
  EXPECT_TRUE(manager.areFriendsLoaded());  // clearing leaves the flags
  manager.clearFriends();
  EXPECT_TRUE(manager.getFriends().empty());
  // A reset also forgets that the list arrived.
  manager.onFriendList(nullptr);
  manager.resetFriends();
  EXPECT_FALSE(manager.areFriendsLoaded());
}

// With nobody signed in, requestFriends never reaches the platform. Once signed in, an empty
// friend set answers with count 0: no players are loaded, the server gets no request, and the
// details still count as loaded.
TEST_F(GameCenterManagerTest, FriendsAreAskedOnlyOfASignedInPlayerAndNoIdsAskTheServerNothing) {
  manager.requestFriends();  // nobody signed in: Game Center is not asked
  EXPECT_EQ(center.friendCalls, 0);
  EXPECT_FALSE(manager.areFriendDetailsLoaded());
  center.setAuthenticated(true);
  center.friends.clear();
  manager.requestFriends();
  EXPECT_EQ(center.friendCalls, 1);
  // The first update delivers the empty friend answer; the second shows that nothing is sent later
  // either.
  manager.update(0.0f);  // no friends: count 0, nothing for the server
  EXPECT_TRUE(manager.getPlayers().empty());
  manager.update(0.0f);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(manager.areFriendDetailsLoaded());
}

// Each bindAccount call sends one bind message carrying the pending id and the given force flag,
// here false and then true. onAccountBound moves the pending id to the bound id. A later server
// login drops both the binding and the connection.
TEST_F(GameCenterManagerTest, BindingSendsThePendingPlayerWithTheForceFlag) {
  manager.setPendingPlayer(String("G:1234"), String("Ann"));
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
  manager.onServerLogin(String());
  EXPECT_FALSE(manager.isBound());
  EXPECT_FALSE(manager.isConnected());
}

// Each non-null FriendEntry becomes a Game Center record. Its Game Center id, account id, level
// and score are copied, and alliance fields are filled only when the entry has an alliance.
TEST_F(GameCenterManagerTest, TheServersFriendListBecomesGameCenterFriendRecords) {
  auto* list = new LogicArrayList<FriendEntry*>();
  auto* plain = new FriendEntry();
  plain->setAvatarId(new LogicLong(1, 2));
  plain->setGamecenterId(new String("G:7"));
  plain->setExpLevel(12);
  plain->setScore(900);
  auto* member = new FriendEntry();
  // The second argument is null; only the id, the name "Keep" and role 2 are checked on the
  // record.
  member->setAlliance(new LogicLong(0, 99), nullptr, new String("Keep"), 2);
  list->add(plain);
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
  // The plain entry had no alliance set, so its record has no alliance id.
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

namespace ostrel {
namespace {

// Turns every listener callback into one string, so a test can compare both the order and the
// content of what the layer reported.
class RecordingGameCenterListener : public IGameCenterListener {
 public:
  void onAuthenticated(bool authenticated, const GameCenterPlayer* player) override {
    calls.push_back(std::string("auth ") + (authenticated ? "yes" : "no") +
                    (player != nullptr ? std::string(" ") + player->playerId.c_str() + "/" +
                                             player->alias.c_str()
                                       : std::string()));
  }
  void onFriendsLoaded(int32_t count, const String* ids) override {
    std::string call = "friends " + std::to_string(count);
    for (int32_t i = 0; i < count; ++i) call += std::string(" ") + ids[i].c_str();
    calls.push_back(call);
  }
  void onPlayersLoaded(int32_t count, const GameCenterPlayer* players) override {
    std::string call = "players " + std::to_string(count);
    for (int32_t i = 0; i < count; ++i) call += std::string(" ") + players[i].alias.c_str();
    calls.push_back(call);
  }
  void onPlayerPhotoLoaded(const String& playerId, Texture* photo) override {
    calls.push_back(std::string("photo ") + playerId.c_str());
    // After recording, the call is passed on to the base listener's own handling.
    IGameCenterListener::onPlayerPhotoLoaded(playerId, photo);
  }
  std::vector<std::string> calls;
};

// The layer wraps the canned center, and the recording listener is attached in the constructor so
// every test hears its callbacks.
class GameCenterLayerTest : public test::WarningLogTest {
 protected:
  GameCenterLayerTest() : layer(center) { layer.setListener(&listener); }
  // Swapping out the recorded calls leaves the listener empty, so each check sees only what
  // happened since the last take.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(listener.calls);
    return out;
  }
  test::CannedGameCenter center;
  RecordingGameCenterListener listener;
  GameCenter layer;
};

// Each case sets the canned sign-in error, authenticates, and checks that nothing arrives until
// update. Every failure reports "auth no". Code 2 in the Game Center domain, a cancel, gives no
// warning. The same code 2 under another domain, or code 3 in the Game Center domain, is warned
// about with its domain, code and message.
TEST_F(GameCenterLayerTest, SignInErrorsReachTheListenerAndOnlyRealOnesAreWarnedAbout) {
  struct Case {
    const char* name;
    std::optional<GameCenterError> error;
    std::vector<std::string> calls;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"success", std::nullopt, {"auth yes G:100/Ann"}, {}},
      {"cancelled", GameCenterError{GameCenterError::kDomain, 2, "Cancelled"}, {"auth no"}, {}},
      {"refused", GameCenterError{GameCenterError::kDomain, 3, "Not allowed"}, {"auth no"},
       {"GameCenter authentication fail: (GameCenterErrorDomain,3) Not allowed"}},
      {"other domain", GameCenterError{"Net", 2, "Offline"}, {"auth no"},
       {"GameCenter authentication fail: (Net,2) Offline"}},
  };
  // Labels any failing expectation with the case name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    center.authenticateError = c.error;
    layer.authenticate();
    EXPECT_TRUE(take().empty());  // the answer comes with the platform's next delivery
    layer.update();
    EXPECT_EQ(take(), c.calls);
    EXPECT_EQ(takeWarnings(), c.warnings);
  }
}

// Where the platform serves no Game Center, a sign-in does not wait for ever: it fails with an
// error that is warned about, and the listener hears that nobody signed in.
TEST_F(GameCenterLayerTest, ASignInWhereGameCenterIsNotServedFailsInsteadOfWaiting) {
  // A service that reports it is not served. Its sign-in must still answer through update rather
  // than never.
  NullGameCenterService none;
  EXPECT_FALSE(none.isServed());
  GameCenter unserved(none);
  unserved.setListener(&listener);
  unserved.authenticate();
  EXPECT_TRUE(take().empty());
  unserved.update();
  EXPECT_EQ(take(), (std::vector<std::string>{"auth no"}));
  EXPECT_EQ(takeWarnings(),
            (std::vector<std::string>{"GameCenter authentication fail: (GameCenterErrorDomain,15) "
                                      "Game Center is not served on this platform"}));
  // The failure is delivered only once; a second update reports nothing.
  unserved.update();  // answered once
  EXPECT_TRUE(take().empty());
}

// Before sign-in, neither friends nor player details produce a callback or a platform friend call.
// After sign-in, one update reports the friends and then the players, in that order.
TEST_F(GameCenterLayerTest, FriendsAndPlayersAreLoadedOnlyForASignedInPlayer) {
  layer.requestFriends();
  const String ids[] = {String("G:200"), String("G:300")};
  layer.requestPlayerDetails(2, ids, 0, String());
  layer.update();
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(center.friendCalls, 0);

  center.setAuthenticated(true);
  layer.requestFriends();
  layer.requestPlayerDetails(2, ids, 0, String());
  layer.update();
  EXPECT_EQ(take(), (std::vector<std::string>{"friends 2 G:200 G:300", "players 2 Bob Cid"}));
  EXPECT_TRUE(center.photoCalls.empty());  // photo mode 0

  // A failed friend request reaches the listener not at all; it shows only as a warning with its
  // domain, code and message.
  center.friendsError = GameCenterError{"Net", 5, "Offline"};
  layer.requestFriends();
  layer.update();
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(takeWarnings(),
            (std::vector<std::string>{"GameCenter friend request fail: (Net,5) Offline"}));
}

// The photo is 2 by 1 pixels, so its RGBA data must be 2 × 1 × 4 = 8 bytes. Mode 1 asks for the
// small size, which is the true flag in photoCalls. When a path is given, the second update writes
// the photo there as a PNG instead of reporting it to the listener.
TEST_F(GameCenterLayerTest, PhotosAreAskedInTheirSizeAndAPathGetsAPNGFileInsteadOfAReport) {
  test_support::TempDir dir;
  center.setAuthenticated(true);
  GameCenterPhoto photo;
  photo.width = 2;
  photo.height = 1;
  photo.rgba = {255, 0, 0, 255, 0, 255, 0, 128};
  center.photos["G:200"] = photo;
  const String ids[] = {String("G:200"), String("G:300")};
  const std::string file = dir.str("photo.png");
  layer.requestPlayerDetails(2, ids, 1, String(file.c_str()));
  layer.update();  // the players; the photo of the one that has one is asked for, small
  EXPECT_EQ(take(), (std::vector<std::string>{"players 2 Bob Cid"}));
  EXPECT_EQ(center.photoCalls, (std::vector<std::pair<std::string, bool>>{{"G:200", true}}));
  layer.update();
  EXPECT_TRUE(take().empty());
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 8u);
  // A PNG file starts with a signature whose bytes 1 to 3 are "PNG".
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // No ".tmp" file is left next to the written photo.
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

  // Normal size without a path; pixels that do not match the size make no texture.
  center.photos["G:200"].rgba.resize(3);
  layer.requestPlayerDetails(1, ids, 2, String());
  layer.update();
  layer.update();
  EXPECT_EQ(center.photoCalls.back(), (std::pair<std::string, bool>{"G:200", false}));
  EXPECT_EQ(take(), (std::vector<std::string>{"players 1 Bob"}));
  EXPECT_EQ(takeWarnings(),
            (std::vector<std::string>{"GameCenter photo: its pixels do not match its size"}));
}

// The canned center keeps the sign-in completion pending. Running it after the layer is destroyed
// must not reach the listener.
TEST_F(GameCenterLayerTest, ACompletionThatOutlivesItsLayerDoesNothing) {
  auto shortLived = std::make_unique<GameCenter>(center);
  shortLived->setListener(&listener);
  shortLived->authenticate();
  shortLived.reset();
  center.dispatchPending();
  EXPECT_TRUE(take().empty());
}

// ScopedFatalThrow turns fatal assertions into FatalError exceptions. A layer with no listener
// must hit one on both sign-in and friend requests.
TEST(GameCenterAssertion, SigningInOrAskingForFriendsWithoutAListenerIsFatal) {
  test::ScopedFatalThrow fatal;
  test::CannedGameCenter center;
  GameCenter layer(center);
  EXPECT_THROW(layer.authenticate(), test::FatalError);
  EXPECT_THROW(layer.requestFriends(), test::FatalError);
}

// clone gives a fresh account id with the same value, and copies the social-network id and name.
// It leaves the score and Game Center id at their defaults. It copies the alliance name and role
// only when an alliance id is present.
TEST(FacebookFriendClone, CopiesTheIdentityAndTheAllianceOnlyWhenThereIsOne) {
  FacebookFriend plain(String("fb1"));
  plain.accountId = std::make_unique<LogicLong>(1, 2);
  plain.name = String("Ann");
  plain.score = 900;
  plain.gameCenterId = String("G:1");
  plain.allianceName = String("stale");  // without an alliance id it is not an alliance
  std::unique_ptr<FacebookFriend> copy(plain.clone());
  EXPECT_STREQ(copy->facebookId.c_str(), "fb1");
  ASSERT_NE(copy->accountId, nullptr);
  // The copy owns its own LogicLong rather than sharing the original's pointer.
  EXPECT_NE(copy->accountId.get(), plain.accountId.get());
  EXPECT_EQ(*copy->accountId, LogicLong(1, 2));
  EXPECT_EQ(copy->homeId, nullptr);
  EXPECT_STREQ(copy->name.c_str(), "Ann");
  EXPECT_EQ(copy->score, 0);
  EXPECT_TRUE(copy->gameCenterId.isEmpty());
  EXPECT_TRUE(copy->allianceName.isEmpty());
  plain.allianceId = std::make_unique<LogicLong>(0, 7);
  plain.allianceRole = 2;
  copy.reset(plain.clone());
  ASSERT_NE(copy->allianceId, nullptr);
  EXPECT_STREQ(copy->allianceName.c_str(), "stale");
  EXPECT_EQ(copy->allianceRole, 2);
}

}  // namespace
}  // namespace ostrel
