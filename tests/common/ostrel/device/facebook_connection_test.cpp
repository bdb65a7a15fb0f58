// The social-network connection over a canned social network: the session kept in the
// key-value store, the login paths, the graph answers (hostile ones included), the app
// requests, the dialog URLs and the tracking events.
#include "common/ostrel/device/facebook_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/track.h"
#include "common/platform/host_platform.h"
#include "common/platform/key_value_store.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/track_test_support.h"
#include "tests/support/social_doubles.h"

namespace ostrel {
namespace {

using test::CannedSocialNetwork;
using test::CannedSocialSession;

// Records every callback the connection makes into public vectors and counters, so that each test
// can compare what was reported with what it expected.
class RecordingListener : public IFacebookListener {
 public:
  void onLoggedIn(const FacebookFriendInfo& user, const String& accessToken) override {
    users.push_back(user);
    tokens.emplace_back(accessToken.c_str());
  }
  // The list replaces the previous answer. The counter tells an empty answer apart from no answer
  // at all.
  void onFriendsReceived(int32_t count, const FacebookFriendInfo* list) override {
    friends.assign(list, list + count);
    ++friendAnswers;
  }
  void onUserInfo(const FacebookFriendInfo& user) override { userInfos.push_back(user); }
  void onAppRequestSent(const String& key, const String& recipient) override {
    // Each entry reads as "key to recipient", for example "12_34 to 34".
    sent.push_back(std::string(key.c_str()) + " to " + recipient.c_str());
  }
  void onAppRequestReceived(const String& id, const String& sender, const String& data) override {
    // The three texts are joined with "|", so a request that lacks every field shows as "||".
    received.push_back(std::string(id.c_str()) + "|" + sender.c_str() + "|" + data.c_str());
  }
  void onLoggedOut() override { ++loggedOut; }

  std::vector<FacebookFriendInfo> users;
  std::vector<std::string> tokens;
  std::vector<FacebookFriendInfo> friends;
  int32_t friendAnswers = 0;
  std::vector<FacebookFriendInfo> userInfos;
  std::vector<std::string> sent;
  std::vector<std::string> received;
  int32_t loggedOut = 0;
};

// All connections in one test share one canned network, one in-memory store and one listener. A
// second connection therefore starts from whatever the first one left in the store.
class FacebookConnectionTest : public test::TrackLogTest {
 protected:
  std::unique_ptr<FacebookConnection> connect() {
    // The listener is set before any update, so no report that update delivers can be missed.
    auto connection = std::make_unique<FacebookConnection>("123456789012345", network, store);
    connection->setListener(&listener);
    return connection;
  }
  CannedSocialSession& session() { return *network.session(); }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    // Each call is rendered as "METHOD path", for example "GET me" or "DELETE r1".
    for (const auto& call : network.session()->calls) out.push_back(call.method + " " + call.path);
    return out;
  }
  // The event records written so far, as "type k=v k=v" (the time and globals left out).
  std::vector<std::string> events() {
    // Flushing first moves the buffered records into the ready files that are read below.
    Track::flush();
    std::vector<std::string> out;
    // The ready files are read in index order, and reading stops at the first index that has no
    // file.
    for (int n = 0; n < Track::kReadyFileCount; ++n) {
      if (!std::filesystem::exists(ready(n))) break;
      for (const test::TrackRecord& r : test::readTrackLog(ready(n))) {
        const std::string type = test::recordType(r);
        // rfind with position 0 works as a prefix test, so only records whose type starts with
        // "social." are kept.
        if (type.rfind("social.", 0) != 0) continue;
        std::string line = type;
        bool after = false;
        // A record is a flat list of key/value pairs. Pairs up to and including "type" are
        // dropped, and the rest are appended, so ["time","5","type","social.x","req","r1"] becomes
        // "social.x req=r1".
        for (size_t i = 0; i + 1 < r.size(); i += 2) {
          if (after) line += " " + r[i] + "=" + r[i + 1];
          if (r[i] == "type") after = true;
        }
        out.push_back(line);
      }
    }
    return out;
  }

  CannedSocialNetwork network;
  MemoryKeyValueStore store;
  RecordingListener listener;
};

TEST_F(FacebookConnectionTest, ALoginKeepsTheSessionInTheStoreAndTheNextConnectionRestoresIt) {
  // The expiry is stored as fixed-point text with six decimals, so 1.5 is stored as "1.500000".
  network.loginExpiration = 1.5;
  auto connection = connect();
  EXPECT_FALSE(connection->isSessionValid());
  // Login only asks the session for the three permissions. No graph call is made until update.
  connection->login();
  ASSERT_EQ(session().authorizations.size(), 1u);
  EXPECT_EQ(session().authorizations[0],
            (std::vector<std::string>{"email", "user_birthday", "publish_actions"}));
  EXPECT_TRUE(session().calls.empty());
  connection->update();  // the login succeeds: stored, then the user and the app requests
  EXPECT_EQ(store.load("FBAccessTokenKey"), "canned-token");
  EXPECT_EQ(store.load("FBExpirationDateKey"), "1.500000");
  EXPECT_EQ(paths(), (std::vector<std::string>{"GET me", "GET me/apprequests"}));
  // The second update reports the login with its token and extends the session once.
  connection->update();
  ASSERT_EQ(listener.users.size(), 1u);
  EXPECT_EQ(listener.tokens[0], "canned-token");
  EXPECT_EQ(session().extendCalls, 1);

  // A new connection restores both items; its valid session asks for the user at once.
  connection.reset();
  auto again = connect();
  EXPECT_EQ(session().accessToken(), "canned-token");
  EXPECT_DOUBLE_EQ(session().expirationDate(), 1.5);
  again->login();
  EXPECT_TRUE(session().authorizations.empty());
  EXPECT_EQ(paths(), (std::vector<std::string>{"GET me", "GET me/apprequests"}));

  // Logging out reports it and forgets the stored session; an invalidated one keeps it.
  session().queue([](SocialNetworkDelegate& d) { d.sessionInvalidated(); });
  again->update();
  EXPECT_EQ(listener.loggedOut, 1);
  EXPECT_TRUE(store.has("FBAccessTokenKey"));
  session().queue([](SocialNetworkDelegate& d) { d.sessionLoggedOut(); });
  again->update();
  EXPECT_EQ(listener.loggedOut, 2);
  EXPECT_FALSE(store.has("FBAccessTokenKey"));
  EXPECT_FALSE(store.has("FBExpirationDateKey"));
}

TEST_F(FacebookConnectionTest, OnlyBothStoredItemsOrAReadableExpiryRestoreTheSession) {
  // A token without an expiry is not restored.
  store.save("FBAccessTokenKey", "lonely");
  auto connection = connect();
  EXPECT_EQ(session().accessToken(), "");
  store.save("FBExpirationDateKey", "nan");  // a damaged store: read as expired
  connection = connect();
  // An expiry text that does not read as a number ("nan") restores the token with an expiry of
  // 0.0.
  EXPECT_EQ(session().accessToken(), "lonely");
  EXPECT_DOUBLE_EQ(session().expirationDate(), 0.0);
}

TEST_F(FacebookConnectionTest, TheGraphAnswersAreReadWithEveryBadFieldSkippedAndNamed) {
  // The number under "name" and the object under "picture" are not texts, "gender" is absent, and
  // "yes" is not a boolean. All four are named in a single warning, in field order.
  network.answers["me"] =
      R"({"id":"7","name":12,"first_name":"Eve","picture":{"data":{}},"installed":"yes"})";
  // Element 5 is not an object. The number 1 under "installed" counts as installed, and a missing
  // "installed" counts as not installed.
  network.answers["me/friends"] =
      R"({"data":[{"id":"1","installed":true},5,{"id":"3","installed":1},{"id":"4"}]})";
  auto connection = connect();
  connection->login();
  connection->update();
  connection->update();
  ASSERT_EQ(listener.users.size(), 1u);
  const FacebookFriendInfo& user = listener.users[0];
  EXPECT_STREQ(user.id.c_str(), "7");
  EXPECT_STREQ(user.firstName.c_str(), "Eve");
  EXPECT_TRUE(user.name.isEmpty());
  EXPECT_TRUE(user.picture.isEmpty());
  EXPECT_FALSE(user.installed);
  const std::vector<std::string> warnings = takeWarnings();
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings[0],
            "Facebook graph answer: own user skips \"name\" (not a text), \"picture\" (not a "
            "text), \"gender\" (missing), \"installed\" (not a boolean)");

  connection->requestFriends();
  connection->update();
  ASSERT_EQ(listener.friendAnswers, 1);
  // The element that is no object still counts, as an empty record.
  ASSERT_EQ(listener.friends.size(), 4u);
  EXPECT_TRUE(listener.friends[1].id.isEmpty());
  EXPECT_TRUE(listener.friends[0].installed);
  EXPECT_TRUE(listener.friends[2].installed);
  EXPECT_FALSE(listener.friends[3].installed);
}

TEST_F(FacebookConnectionTest, AnswersThatAreNotTheExpectedObjectReportNothing) {
  // Without a canned answer for the friends path, each answer in the loop is the only one that
  // arrives.
  network.answers.erase("me/friends");  // answered by hand below
  auto connection = connect();
  connection->login();
  connection->update();
  for (const char* answer :
       {"", "not json", "[1,2]", R"({"data":{}})", R"({"data":"x"})", R"({"id":"late"})"}) {
    // stale holds the id of the previous last call. Answering it with a well-formed list checks
    // that only the pending request is listened to.
    const uint64_t stale = session().calls.empty() ? 0 : session().calls.back().id;
    connection->requestFriends();
    const uint64_t id = session().calls.back().id;
    std::string json = answer;
    // The lambda captures by value because the queued calls run later, inside update.
    session().queue([id, json](SocialNetworkDelegate& d) { d.requestLoaded(id, json); });
    // An answer to a request that nobody waits for any more is ignored.
    session().queue(
        [stale](SocialNetworkDelegate& d) { d.requestLoaded(stale, R"({"data":[{"id":"x"}]})"); });
    connection->update();
  }
  EXPECT_EQ(listener.friendAnswers, 0);
  // A failed request also reports no friends.
  session().queue([](SocialNetworkDelegate& d) { d.requestFailed(1, "offline"); });
  connection->update();
  EXPECT_EQ(listener.friendAnswers, 0);
}

TEST_F(FacebookConnectionTest, ReceivedAppRequestsAreDeletedWhenNamedAndAlwaysReported) {
  // Only the entry that has an id is deleted. The entry without an id, and the 7 that is no
  // object, are still reported, with empty fields.
  network.answers["me/apprequests"] =
      R"({"data":[{"id":"r1","from":{"id":"55"},"data":"gift"},{"from":"55"},7]})";
  auto connection = connect();
  connection->login();
  connection->update();
  connection->update();
  EXPECT_EQ(listener.received, (std::vector<std::string>{"r1|55|gift", "||", "||"}));
  EXPECT_EQ(paths(), (std::vector<std::string>{"GET me", "GET me/apprequests", "DELETE r1"}));
}

TEST_F(FacebookConnectionTest, TheTrackedEventsNameTheUserThePlayingFriendsAndTheRequests) {
  // Tracking writes into the fixture's directory, which events() then reads.
  Track::init("http://127.0.0.1/t", "key", "1.0", dir_.c_str());
  network.answers["me/apprequests"] = R"({"data":[{"id":"r1","from":{"id":"55"},"data":"d"}]})";
  auto connection = connect();
  connection->login();
  connection->update();
  connection->update();
  connection->requestFriends();
  connection->update();
  session().queue([](SocialNetworkDelegate& d) {
    // "%5B0%5D" unescapes to "[0]". Each recipient gets a request key made of the request id and
    // that recipient, joined by "_".
    d.dialogCompleted("fbconnect://success?request=12&to%5B0%5D=34&to%5B1%5D=56");
  });
  connection->update();
  EXPECT_EQ(events(),
            (std::vector<std::string>{
                "social.facebook.userinfo fbid=1001 fn=Ann ln=Example gender=female eml= bday=",
                "social.facebook.receivedapprequest req=r1 from=55 data=d",
                "social.facebook.playingfriends ids=1002, 1004",
                "social.facebook.sentapprequest req=12_34 to=34",
                "social.facebook.sentapprequest req=12_56 to=56"}));
  EXPECT_EQ(listener.sent, (std::vector<std::string>{"12_34 to 34", "12_56 to 56"}));
}

TEST(FacebookDialogURL, TheQueryNamesTheRequestAndItsRecipients) {
  // A null request means the case expects no request id.
  struct Case {
    const char* url;
    bool success;
    const char* request;  // null: none
    std::vector<std::string> recipients;
  };
  // The cases cover these rules: a repeated "request" keeps its last value; a fragment and a
  // trailing "/" after "success" are ignored; a bare "request" without "=" sets nothing; a bad
  // escape such as "%zz" stays literal while "%41" becomes "A"; "cancel", a missing scheme and
  // empty text all fail.
  const Case cases[] = {
      {"fbconnect://success?request=12&to%5B0%5D=34&to%5B1%5D=56", true, "12", {"34", "56"}},
      {"fbconnect://success/?request=1&request=2&to=3#frag", true, "2", {"3"}},
      {"fbconnect://success?to=3&a=b=c&=&request", true, nullptr, {"3"}},
      {"fbconnect://success?request=%E2%82%AC%zz&to=%41", true, "\xE2\x82\xAC%zz", {"A"}},
      // Parts that are not UTF-8 once unescaped (a stray byte, a cut or overlong sequence, a
      // surrogate) are skipped.
      {"fbconnect://success?request=%C8zz&to=1&to%FF=2&to=%E2%82&to=%C0%AF&to=%ED%A0%80&to=3",
       true,
       nullptr,
       {"1", "3"}},
      {"fbconnect://success", true, nullptr, {}},
      {"fbconnect://cancel?request=12&to=34", false, nullptr, {}},
      {"success?request=12&to=34", false, nullptr, {}},
      {"", false, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A fresh result per case keeps values from leaking between cases.
    FacebookGraph::DialogResult result;
    EXPECT_EQ(FacebookGraph::readDialogURL(String(c.url), &result), c.success);
    EXPECT_EQ(result.hasRequestId, c.request != nullptr);
    if (c.request != nullptr) {
      EXPECT_STREQ(result.requestId.c_str(), c.request);
    }
    std::vector<std::string> recipients;
    for (const String& r : result.recipients) recipients.emplace_back(r.c_str());
    EXPECT_EQ(recipients, c.recipients);
  }
}

TEST_F(FacebookConnectionTest, ADialogWithoutRequestOrRecipientReportsNothing) {
  auto connection = connect();
  // A dialog result needs both a request id and a recipient before a sent request is reported. A
  // cancelled dialog reports nothing.
  for (const char* url : {"fbconnect://success?to=34", "fbconnect://success?request=12",
                          "fbconnect://cancel?request=12&to=34"}) {
    std::string text = url;
    session().queue([text](SocialNetworkDelegate& d) { d.dialogCompleted(text); });
  }
  connection->update();
  EXPECT_TRUE(listener.sent.empty());
  // The app-request dialog passes the texts that are not empty.
  connection->getController().appRequest(String("Join"), String(), String("d"), String("9"));
  ASSERT_EQ(session().dialogs.size(), 1u);
  EXPECT_EQ(session().dialogs[0].first, "apprequests");
  EXPECT_EQ(session().dialogs[0].second,
            (SocialParameters{{"message", "Join"}, {"data", "d"}, {"to", "9"}}));
}

TEST(FacebookConnectionAssertion, AskingForFriendsWithoutAListenerIsFatal) {
  // While this object lives, a fatal assertion throws FatalError instead of ending the process.
  test::ScopedFatalThrow fatal;
  CannedSocialNetwork network;
  MemoryKeyValueStore store;
  FacebookConnection connection("1", network, store);
  EXPECT_THROW(connection.requestFriends(), test::FatalError);
}

// Where the platform serves no social network, a login tells the player so in an alert, and the
// session refuses it (the listener hears nothing, as on a refused login); each press tells again.
TEST(FacebookConnectionNotServed, ALoginTellsThePlayerAndIsRefused) {
  // Records each alert as "title|message|cancel" and never answers it.
  struct DialogPlatform : HostPlatform {
    DialogPlatform() : HostPlatform(HostRoots{"", "/tmp", "/tmp"}) {}
    void showDialog(const DialogRequest& request, DialogAnswer /*answer*/) override {
      dialogs.push_back(request.title + "|" + request.message + "|" + request.cancelTitle);
    }
    std::vector<std::string> dialogs;
  } device;
  ScopedPlatform scoped(&device);
  NullSocialNetwork none;
  MemoryKeyValueStore store;
  RecordingListener listener;
  FacebookConnection connection("123456789012345", none, store);
  connection.setListener(&listener);
  connection.login();
  EXPECT_EQ(device.dialogs,
            (std::vector<std::string>{"TID_SOCIAL_NETWORK_NOT_SERVED_TITLE|"
                                      "TID_SOCIAL_NETWORK_NOT_SERVED|TID_BUTTON_OKAY"}));
  // The refused login reports neither a user nor a logout.
  connection.update();
  EXPECT_TRUE(listener.users.empty());
  EXPECT_EQ(listener.loggedOut, 0);
  // Each press shows the alert again, so there are now two.
  connection.login();
  EXPECT_EQ(device.dialogs.size(), 2u);
  // A served network shows no such alert.
  test::CannedSocialNetwork served;
  // The served connection shares the store, and its login adds no alert.
  FacebookConnection other("123456789012345", served, store);
  other.setListener(&listener);
  other.login();
  EXPECT_EQ(device.dialogs.size(), 2u);
}

}  // namespace
}  // namespace ostrel
