// The message manager's dispatch, one row per handled type id, against recording fakes of the
// game flow, HUD and alliance services.
#include "client/net/message_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "client/net/messaging.h"
#include "client/net/server_connection.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"
#include "common/platform/host_platform.h"
#include "tests/client/net/recording_services.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

using test::RecordingServices;

LogicClientHome* home() {
  auto* h = new LogicClientHome();
  h->setHomeJSON(new String("{}"));
  return h;
}
LogicClientAvatar* avatar(const char* name) {
  auto* a = new LogicClientAvatar();
  a->setName(new String(name));
  return a;
}

PelagonMessage* enemyHome(int32_t source, int32_t entryId) {
  auto* m = new EnemyHomeDataMessage();
  m->setPassedTime(7);
  m->setAttackSource(source);
  m->setStreamEntryId(entryId);
  m->setHome(home());
  m->setHomeOwnerAvatar(avatar("Owner"));
  m->setVisitorAvatar(avatar("Me"));
  return m;
}

PelagonMessage* attackFailed(int32_t reason) {
  auto* m = new AttackHomeFailedMessage();
  m->setReason(reason);
  return m;
}

PelagonMessage* serverError(const char* text) {
  auto* m = new ServerErrorMessage();
  m->setText(new String(text));
  return m;
}

PelagonMessage* friendList(int32_t listType, int32_t count) {
  auto* m = new FriendListMessage();
  m->setListType(listType);
  auto* list = new LogicArrayList<FriendEntry*>();
  for (int32_t n = 0; n < count; ++n) list->add(new FriendEntry());
  m->setFriends(list);
  return m;
}

template <class T>
PelagonMessage* make() {
  return new T();
}

struct DispatchCase {
  const char* name;
  std::function<PelagonMessage*()> make;
  std::vector<std::string> calls;
  bool gameMode = true;
  int32_t transition = 0;
  int32_t state = ServerConnection::STATE_LOGGED_IN;
  int32_t stateAfter = ServerConnection::STATE_LOGGED_IN;
  // The social-network and Game Center managers, the purchase manager, the game log and the
  // alliance stream panel do not exist.
  bool withoutManagers = false;
};

class MessageManagerTest : public ::testing::Test {
 protected:
  MessageManagerTest() : m_scoped(&m_platform) {}
  HostPlatform m_platform;
  ScopedPlatform m_scoped;
};

TEST_F(MessageManagerTest, EachHandledIdReachesItsService) {
  const DispatchCase cases[] = {
      {"ShutdownStarted", [] { return new ShutdownStartedMessage(); },
       {"hud TID_SHUTDOWN_STARTED warning", "shutdownStarted"}},
      {"NameChangeFailed", [] { return new AvatarNameChangeFailedMessage(); },
       {"nameError TID_INVALID_NAME"}},
      {"OutOfSync", [] { return new OutOfSyncMessage(); }, {"popup 7 0"}},
      {"TargetHomeListIgnored", [] { return new TargetHomeListMessage(); }, {}},
      {"AttackReportListShown",
       [] {
         auto* m = new AttackReportListMessage();
         auto* list = new LogicArrayList<AttackReportEntry*>();
         list->add(new AttackReportEntry());
         list->add(new AttackReportEntry());
         m->setReports(list);
         return m;
       },
       {"battleReports 2"}},
      // An empty list opens no box (the message releases it).
      {"AttackReportListEmpty",
       [] {
         auto* m = new AttackReportListMessage();
         m->setReports(new LogicArrayList<AttackReportEntry*>());
         return m;
       },
       {}},
      {"AttackReportListNull", make<AttackReportListMessage>, {}},
      {"AttackFailedOwnerOnline",
       [] {
         auto* m = new AttackHomeFailedMessage();
         m->setReason(1);
         return m;
       },
       {"event Game/Battle/Attack/owner_online", "hud TID_ATTACK_FAIL_TARGET_ONLINE warning",
        "transition 1"},
       true, 2},
      // A search from a battle that has started (a troop placed, the scouting over): its text,
      // and the scouted battle goes on.
      {"AttackFailedBattleStarted", [] { return attackFailed(9); },
       {"event Game/Battle/Attack/battle_started", "hud TID_ATTACK_FAIL_BATTLE_STARTED warning",
        "transition 1"},
       true, 2},
      // The server shuts down: its text, and the shutdown is known from then on (as by 20161).
      {"AttackFailedShutdown", [] { return attackFailed(10); },
       {"event Game/Battle/Attack/shutdown", "hud TID_SHUTDOWN_ATTACK_DISABLED warning",
        "shutdownStarted", "transition 1"},
       true, 2},
      {"AttackFailedUnknownReason", [] { return attackFailed(12); },
       {"event Game/Battle/Attack/reason 12"}},
      // The server's refusal or end: a text id is looked up, another text shown as sent; only
      // the visit's refusal answers a wait (AWaitEndsOnlyOnItsOwnAnswer below); only the
      // server's settlement ends a battle being played (the game flow ends it when there is
      // one).
      {"ServerErrorRefusesAVisit", [] { return serverError("TID_VISIT_FAILED"); },
       {"hud TID_VISIT_FAILED warning", "transition 1"}, true, 3},
      {"ServerErrorOtherText", [] { return serverError("no such home"); },
       {"message no such home warning"}, true, 1},
      {"ServerErrorOfABindLeavesTheBattle", [] { return serverError("TID_SOCIAL_BIND_FAILED"); },
       {"hud TID_SOCIAL_BIND_FAILED warning"}, true, 1},
      {"ServerErrorSettlesTheBattle", [] { return serverError("TID_BATTLE_SETTLED_BY_SERVER"); },
       {"hud TID_BATTLE_SETTLED_BY_SERVER warning", "battleSettled"}, true, 1},
      {"ServerErrorLeavesTheWayHome", [] { return serverError("TID_BATTLE_SETTLED_BY_SERVER"); },
       {"hud TID_BATTLE_SETTLED_BY_SERVER warning", "battleSettled"}, true, 4},
      {"ServerErrorWithoutText", [] { return new ServerErrorMessage(); }, {}, true, 1},
      {"ServerErrorEmptyText", [] { return serverError(""); }, {}, true, 1},
      {"ServerErrorWithoutGameMode", [] { return serverError("TID_VISIT_FAILED"); },
       {"hud TID_VISIT_FAILED warning"}, false, 3},
      // The texts with placeholders are looked up here and shown as they are.
      {"AttackFailedLevelGap", [] { return attackFailed(5); },
       {"event Game/Battle/Attack/is_protected", "message Gap over 5, 5: 5! warning"}},
      {"AttackFailedNoMatches", [] { return attackFailed(7); },
       {"event Game/Battle/Attack/no_matches", "message Nobody found warning"}},
      {"FriendListSocialNetwork", [] { return friendList(1, 2); }, {"facebook friends 2"}},
      {"FriendListGameCenter", [] { return friendList(2, 0); }, {"gamecenter friends 0"}},
      {"FriendListUnknownType", [] { return friendList(3, 1); }, {}},
      {"FriendListWithoutManager", [] { return friendList(1, 1); }, {}, true, 0,
       ServerConnection::STATE_LOGGED_IN, ServerConnection::STATE_LOGGED_IN, true},
      {"BillingRequestFailed",
       [] {
         auto* m = new BillingRequestFailedMessage();
         m->setTransactionId("T1");
         m->setErrorCode(4);
         return m;
       },
       {"billingFailed T1 4"}},
      {"BillingProcessed",
       [] {
         auto* m = new AppleBillingProcessedByServerMessage();
         m->setTransactionId("T2");
         return m;
       },
       {"billingProcessed T2"}},
      {"BillingWithoutManager", make<AppleBillingProcessedByServerMessage>, {}, true, 0,
       ServerConnection::STATE_LOGGED_IN, ServerConnection::STATE_LOGGED_IN, true},
      {"FacebookBound", make<FacebookAccountBoundMessage>, {"facebook bound"}},
      {"FacebookBoundWithoutManager", make<FacebookAccountBoundMessage>, {}, true, 0,
       ServerConnection::STATE_LOGGED_IN, ServerConnection::STATE_LOGGED_IN, true},
      {"FacebookAlreadyBound", make<FacebookAccountAlreadyBoundMessage>, {"questionPopup 16"}},
      {"FacebookUnbound", make<FacebookAccountUnboundMessage>, {"facebook unbound"}},
      {"GamecenterBound", make<GamecenterAccountBoundMessage>,
       {"gamecenter bound", "gamecenter requestFriends"}},
      // The popup takes the bound avatar out of the message.
      {"GamecenterAlreadyBound",
       [] {
         auto* m = new GamecenterAccountAlreadyBoundMessage();
         m->setBoundAvatar(avatar("Old"));
         return m;
       },
       {"questionPopup 13 avatar"}},
      {"GamecenterAlreadyBoundWithoutSocialManager", make<GamecenterAccountAlreadyBoundMessage>,
       {}, true, 0, ServerConnection::STATE_LOGGED_IN, ServerConnection::STATE_LOGGED_IN, true},
      {"AvatarStream", make<AvatarStreamMessage>, {"gameLog 24411"}},
      {"AvatarStreamEntry", make<AvatarStreamEntryMessage>, {"gameLog 24412"}},
      {"AvatarStreamEntryRemoved", make<AvatarStreamEntryRemovedMessage>, {"gameLog 24418"}},
      {"AvatarStreamWithoutGameLog", make<AvatarStreamMessage>, {}, true, 0,
       ServerConnection::STATE_LOGGED_IN, ServerConnection::STATE_LOGGED_IN, true},
      {"GlobalChatLine",
       [] {
         auto* m = new GlobalChatLineMessage();
         m->setMessage(new String("hi"));
         return m;
       },
       {"globalChat hi"}},
      {"GlobalChatLineWithoutPanel", make<GlobalChatLineMessage>, {}, true, 0,
       ServerConnection::STATE_LOGGED_IN, ServerConnection::STATE_LOGGED_IN, true},
      // The server's command goes to the game flow, with a game mode or without one (the own
      // home of the first login waits for its game mode, and its commands with it).
      {"ServerCommand",
       [] {
         auto* m = new AvailableServerCommandMessage();
         m->setCommand(new LogicEndCombatCommand());
         return m;
       },
       {"serverCommand 603"}},
      {"ServerCommandWithoutGameMode",
       [] {
         auto* m = new AvailableServerCommandMessage();
         m->setCommand(new LogicEndCombatCommand());
         return m;
       },
       {"serverCommand 603"}, false},
      {"ServerCommandMissing", make<AvailableServerCommandMessage>, {}},
      {"WaitingToGoHome",
       [] {
         auto* m = new WaitingToGoHomeMessage();
         m->setEstimatedSeconds(42);
         return m;
       },
       {"waitingToGoHome 42"}},
      {"WaitingToGoHomeWithoutModes", [] { return new WaitingToGoHomeMessage(); }, {}, false},
      {"OwnHome",
       [] {
         auto* m = new OwnHomeDataMessage();
         m->setPassedTime(5);
         m->setHome(home());
         m->setAvatar(avatar("Me"));
         return m;
       },
       {"loadHome state 1 source 0 entry 0 seconds 5 home owner"}},
      {"EnemyHomeMatchmaking", [] { return enemyHome(3, 11); },
       {"matchmakingSuccess score 0",
        "loadHome state 2 source 3 entry 11 seconds 7 home owner visitor"}},
      {"EnemyHomeRevenge", [] { return enemyHome(2, 0); },
       {"event Game/Battle/Revenge Attack/started",
        "loadHome state 2 source 2 entry 0 seconds 7 home owner visitor"}},
      {"EnemyHomeDirect", [] { return enemyHome(1, 11); },
       {"event Game/Battle/Direct Attack/started",
        "loadHome state 2 source 1 entry 0 seconds 7 home owner visitor"}},
      // An unknown source loads nothing and releases what it took (LeakSanitizer checks).
      {"EnemyHomeUnknownSource", [] { return enemyHome(9, 0); }, {}},
      {"EnemyHomeWithoutGameMode", [] { return enemyHome(3, 0); }, {}, false},
      {"VisitedHome",
       [] {
         auto* m = new VisitedHomeDataMessage();
         m->setHome(home());
         m->setHomeOwnerAvatar(avatar("Host"));
         return m;
       },
       {"event Social/Visiting players/Started/",
        "loadHome state 4 source 0 entry 0 seconds 0 home owner"}},
      {"VisitedHomeWithoutGameMode", [] { return new VisitedHomeDataMessage(); },
       {"event Social/Visiting players/Started/"}, false},
      {"InvitationFailedNoCastle",
       [] {
         auto* m = new AllianceInvitationSendFailedMessage();
         m->setReason(3);
         return m;
       },
       {"hud TID_ALLIANCE_INVITATION_FAILED_NO_CASTLE warning"}},
      {"InvitationFailedOtherReason", [] { return new AllianceInvitationSendFailedMessage(); },
       {}},
      {"InvitationSentOk", [] { return new AllianceInvitationSentOkMessage(); },
       {"hud TID_ALLIANCE_INVITATION_OK"}},
      {"OtherIdsGoToTheAlliance",
       [] { return LogicVanticMessageFactory().createMessageByType(24301); },
       {"alliance 24301"}},
      {"LoginOkWhenLoggedInChangesNothing",
       [] {
         auto* m = new LoginOkMessage();
         m->setAccountId(new LogicLong(0, 5));
         m->setPassToken(new String("t"));
         return m;
       },
       {}},
      // Without an id for the empty slot nothing is saved; both managers hear the bound ids
      // and the analytics the slot's (empty) account.
      {"LoginOkAfterTheLogin",
       [] {
         auto* m = new LoginOkMessage();
         m->setContentVersion(4);
         m->setFacebookId(new String("fb7"));
         m->setDaysSinceStartedPlaying(3);
         m->setPlayTimeSeconds(600);
         m->setSessionCount(9);
         return m;
       },
       {"contentVersion 4", "facebook login 'fb7'", "gamecenter login ''",
        "userParams 0:0 fb 'fb7' gc '' 3 600 9"},
       true, 0, ServerConnection::STATE_LOGIN_SENT, ServerConnection::STATE_LOGGED_IN},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServices services;
    services.gameMode = c.gameMode;
    services.transition = c.transition;
    services.texts = {{"TID_ATTACK_FAIL_LEVEL_DIFFERENCE", "Gap over <level>, <level>: <level>!"},
                      {"TID_ATTACK_FAIL_NO_MATCHES", "Nobody found"}};
    NetServices net = services.services();
    if (c.withoutManagers) {
      net.facebook = nullptr;
      net.gameCenter = nullptr;
      net.billing = nullptr;
      net.gameLog = nullptr;
      net.allianceStream = nullptr;
    }
    ServerConnection connection(net, ServerConfig{});
    connection.setState(c.state);
    PelagonMessage* message = c.make();
    ASSERT_NE(message, nullptr);
    connection.getMessageManager()->receiveMessage(*message);
    message->destruct();
    delete message;
    EXPECT_EQ(services.takeCalls(), c.calls);
    EXPECT_EQ(connection.getState(), c.stateAfter);
    EXPECT_FALSE(m_platform.keyValueStore().has("Pass_STAGE"));
  }
}

// A request the game waits for (transition 2 an attack of any kind, 3 a visit, 4 the way home)
// ends only on the answer that belongs to it: the visit on its refusal "TID_VISIT_FAILED", an
// attack on its refusal (24103). Any other answer leaves the wait, above all an error text that
// can come at any moment for something else (a bind's "TID_SOCIAL_BIND_FAILED"): taken for the
// refusal, it let the player on while the server still held the request, whose late answer
// then moved the player (or a second tap searched, and was charged, twice).
TEST_F(MessageManagerTest, AWaitEndsOnlyOnItsOwnAnswer) {
  constexpr int32_t kAttack = GameFlowServices::kTransitionAttack;
  constexpr int32_t kVisit = GameFlowServices::kTransitionVisit;
  constexpr int32_t kGoHome = 4;
  const struct {
    const char* name;
    std::function<PelagonMessage*()> make;
    int32_t waiting;
    bool ends;
  } cases[] = {
      {"visit refused, a visit waits", [] { return serverError("TID_VISIT_FAILED"); }, kVisit,
       true},
      {"visit refused, an attack waits", [] { return serverError("TID_VISIT_FAILED"); }, kAttack,
       false},
      {"visit refused, the way home waits", [] { return serverError("TID_VISIT_FAILED"); },
       kGoHome, false},
      {"bind refused, a visit waits", [] { return serverError("TID_SOCIAL_BIND_FAILED"); },
       kVisit, false},
      {"bind refused, an attack waits", [] { return serverError("TID_SOCIAL_BIND_FAILED"); },
       kAttack, false},
      {"another text, an attack waits", [] { return serverError("no such home"); }, kAttack,
       false},
      {"another text, a visit waits", [] { return serverError("no such home"); }, kVisit, false},
      {"battle settled, the next opponent waits",
       [] { return serverError("TID_BATTLE_SETTLED_BY_SERVER"); }, kAttack, false},
      {"attack refused, an attack waits", [] { return attackFailed(7); }, kAttack, true},
      {"attack refused for the stop, an attack waits", [] { return attackFailed(10); }, kAttack,
       true},
      {"attack refused, a visit waits", [] { return attackFailed(7); }, kVisit, false},
      {"attack refused, the way home waits", [] { return attackFailed(7); }, kGoHome, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServices services;
    services.gameMode = true;
    services.transition = c.waiting;
    ServerConnection connection(services.services(), ServerConfig{});
    connection.setState(ServerConnection::STATE_LOGGED_IN);
    PelagonMessage* message = c.make();
    connection.getMessageManager()->receiveMessage(*message);
    message->destruct();
    delete message;
    EXPECT_EQ(services.transition, c.ends ? GameFlowServices::kTransitionIdle : c.waiting)
        << ::testing::PrintToString(services.takeCalls());
  }
}

// The table holds one row per type, each a message the server sends (a second row for a type,
// or a row for a message only the client sends, would never be reached), with one reader or
// none.
TEST(MessageManagerRoutes, EachRowIsOneServerMessageType) {
  const auto types = LogicVanticMessageFactory::getMessageTypes();
  std::set<int32_t> seen;
  for (const MessageManager::Route& row : MessageManager::routes()) {
    SCOPED_TRACE(row.type);
    EXPECT_TRUE(seen.insert(row.type).second);
    // At most one reader: the message manager's handler or the alliance manager's.
    EXPECT_FALSE(row.handler != nullptr && row.alliance != nullptr);
    EXPECT_EQ(MessageManager::route(row.type), &row);
    auto entry = std::find_if(types.begin(), types.end(),
                              [&](const auto& e) { return e.type == row.type; });
    ASSERT_NE(entry, types.end());
    EXPECT_FALSE(entry->clientToServer) << entry->className;
  }
  ASSERT_NE(MessageManager::route(24301), nullptr);
  EXPECT_NE(MessageManager::route(24301)->alliance, nullptr);  // the alliance manager's
}

// The refusal texts whose placeholders come from the data tables: the newbie protection level
// (the setting plus one) and the gold resource's name in the player's language.
class MessageManagerDataTest : public test::WarningLogTest {
 protected:
  MessageManagerDataTest() : m_scoped(&m_platform) {}
  void SetUp() override {
    WarningLogTest::SetUp();
    auto globals = test::validGlobals();
    globals["NEWBIE_PROTECTION_LEVEL"] = "4";
    m_data.files["csv/globals.csv"] = test::globalsCsv(globals);
    m_data.files["csv/resources.csv"] =
        "Name,TID,PremiumCurrency\nString,String,boolean\nGold,TID_GOLD,false\n"
        "Elixir,TID_ELIXIR,false\nDiamonds,TID_DIAMONDS,true\n";
    m_data.load();
  }
  void TearDown() override {
    m_data.release();
    WarningLogTest::TearDown();
  }

  // The calls and warnings of one received message.
  std::vector<std::string> dispatch(RecordingServices& services, PelagonMessage* message) {
    ServerConnection connection(services.services(), ServerConfig{});
    takeWarnings();
    connection.getMessageManager()->receiveMessage(*message);
    message->destruct();
    delete message;
    std::vector<std::string> calls = services.takeCalls();
    for (std::string& warning : takeWarnings()) calls.push_back("warning " + warning);
    return calls;
  }

  HostPlatform m_platform;
  ScopedPlatform m_scoped;
  test::DataSet m_data;
};

TEST_F(MessageManagerDataTest, RefusalPlaceholdersFromTheDataTables) {
  RecordingServices services;
  services.texts = {{"TID_ATTACK_FAIL_NEWBIE_PROTECTED", "Below level <number>"},
                    {"TID_NOT_ENOUGH_RESOURCE", "Not enough <resource>"},
                    {"TID_GOLD", "Gold coins"}};
  EXPECT_EQ(dispatch(services, attackFailed(6)),
            (std::vector<std::string>{"event Game/Battle/Attack/newbie_protected",
                                      "message Below level 5 warning"}));
  EXPECT_EQ(dispatch(services, attackFailed(8)),
            (std::vector<std::string>{"event Game/Battle/Attack/no_resources",
                                      "message Not enough Gold coins warning"}));
}

// What the manager says when a message finds no taker.
TEST_F(MessageManagerDataTest, UntakenMessagesAreWarnedAbout) {
  RecordingServices services;
  EXPECT_EQ(dispatch(services, friendList(5, 1)),
            std::vector<std::string>{"warning FriendListMessage - Unknown list type!"});
  services.gameLog.consumes = false;
  EXPECT_EQ(dispatch(services, new AvatarStreamEntryMessage()),
            (std::vector<std::string>{"gameLog 24412",
                                      "warning AvatarStreamMessage not consumed"}));
  NetServices net = services.services();
  net.gameLog = nullptr;
  ServerConnection connection(net, ServerConfig{});
  takeWarnings();
  AvatarStreamMessage stream;
  connection.getMessageManager()->receiveMessage(stream);
  stream.destruct();
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"GameLogManager is null, AvatarStreamMessage ignored"});
}

// Every type the server sends has exactly one row, and an empty message of each type (as the
// factory makes it) reaches the reader its row names: the message manager's own handler, the
// alliance manager, or nothing at all, without a warning.
TEST_F(MessageManagerDataTest, EveryServerMessageTypeHasOneRowAndReachesItsReader) {
  using Calls = std::vector<std::string>;
  // What an empty message of each type does; types not listed are the alliance manager's (one
  // call "alliance <type>") or read as nothing (no call).
  const std::map<int32_t, Calls> handled = {
      {20103, {"popup 3 0", "warning Login failed (error code = 0)"}},
      {20104, {"warning LoginOkMessage received even already logged in!"}},
      {20105, {"warning FriendListMessage - Unknown list type!"}},
      {20121, {"billingFailed  0"}},
      {20151, {"billingProcessed "}},
      {20161, {"hud TID_SHUTDOWN_STARTED warning", "shutdownStarted"}},
      {20205, {"nameError TID_INVALID_NAME"}},
      {24101, {"loadHome state 1 source 0 entry 0 seconds 0"}},
      {24103, {"event Game/Battle/Attack/reason 0"}},
      {24104, {"popup 7 0"}},
      {24106, {}},
      {24107, {"warning EnemyHomeDataMessage - Unknown attack source -1"}},
      {24111, {}},
      {24112, {"waitingToGoHome 0"}},
      {24115, {}},
      {24113, {"event Social/Visiting players/Started/",
               "loadHome state 4 source 0 entry 0 seconds 0"}},
      {24133, {"loadHome state 2 source 0 entry 0 seconds 0 home"}},
      {24201, {"facebook bound"}},
      {24202, {"questionPopup 16"}},
      {24211, {"gamecenter bound", "gamecenter requestFriends"}},
      {24212, {"questionPopup 13"}},
      {24214, {"facebook unbound"}},
      {24321, {}},
      {24322, {"hud TID_ALLIANCE_INVITATION_OK"}},
      {24411, {"gameLog 24411"}},
      {24412, {"gameLog 24412"}},
      {24418, {"gameLog 24418"}},
      {24715, {"globalChat -"}},
  };
  const std::set<int32_t> alliance = {24301, 24302, 24303, 24304, 24305, 24306, 24307, 24308,
                                      24311, 24312, 24318, 24319, 24320, 24401, 24403};
  const std::set<int32_t> nothing = {20100, 20107, 24105, 24309};
  size_t serverTypes = 0;
  for (const auto& entry : LogicVanticMessageFactory::getMessageTypes()) {
    if (entry.clientToServer) continue;
    ++serverTypes;
    SCOPED_TRACE(entry.className);
    const auto rows = std::count_if(MessageManager::routes().begin(),
                                    MessageManager::routes().end(),
                                    [&](const auto& row) { return row.type == entry.type; });
    ASSERT_EQ(rows, 1);
    const MessageManager::Route* row = MessageManager::route(entry.type);
    RecordingServices services;
    services.gameMode = true;
    const Calls calls = dispatch(services, entry.create());
    if (auto it = handled.find(entry.type); it != handled.end()) {
      EXPECT_NE(row->handler, nullptr);
      EXPECT_EQ(calls, it->second);
    } else if (alliance.count(entry.type) != 0) {
      EXPECT_NE(row->alliance, nullptr);
      EXPECT_EQ(calls, Calls{"alliance " + std::to_string(entry.type)});
    } else {
      EXPECT_EQ(nothing.count(entry.type), 1u);
      EXPECT_TRUE(row->readsNothing());
      EXPECT_EQ(calls, Calls{});
    }
  }
  EXPECT_EQ(serverTypes, MessageManager::routes().size());
  EXPECT_EQ(serverTypes, handled.size() + alliance.size() + nothing.size());
}

// Offline: slot 0 holds the fixed account when it held none (a stored one is kept), update
// and reconnect never connect, and whatever is sent is released unsent.
TEST_F(MessageManagerTest, OfflineModeNeverConnects) {
  RecordingServices services;
  ServerConfig config;
  config.offlineMode = true;
  {
    ServerConnection connection(services.services(), config);
    EXPECT_TRUE(connection.isOfflineMode());
    const AccountSlot* slot = connection.getAccountSlot(0);
    EXPECT_TRUE(slot->valid);
    EXPECT_EQ(slot->idHigh, ServerConnection::kOfflineAccountHigh);
    EXPECT_EQ(slot->idLow, ServerConnection::kOfflineAccountLow);
    EXPECT_EQ(slot->passToken, String(ServerConnection::kOfflinePassToken));
    EXPECT_EQ(m_platform.keyValueStore().load("Pass_STAGE").value_or(""),
              ServerConnection::kOfflinePassToken);
    EXPECT_FALSE(connection.getAccountSlot(1)->valid);

    connection.update(1.0f);
    connection.reconnect();
    connection.update(1.0f);
    EXPECT_EQ(connection.getState(), ServerConnection::STATE_IDLE);
    EXPECT_FALSE(connection.getMessaging()->isConnected());
    // Released at once, not queued for a connection that never comes.
    struct CountedKeepAlive : KeepAliveMessage {
      explicit CountedKeepAlive(int32_t* released) : m_released(released) {}
      void destruct() override {
        ++*m_released;
        KeepAliveMessage::destruct();
      }
      int32_t* m_released;
    };
    int32_t released = 0;
    connection.getMessageManager()->sendMessage(new CountedKeepAlive(&released));
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(services.takeCalls().empty());
  }
  m_platform.keyValueStore().save("Pass_STAGE", "mine");
  m_platform.keyValueStore().save("Low_STAGE", "77");
  ServerConnection again(services.services(), config);
  EXPECT_EQ(again.getAccountSlot(0)->idLow, 77);
  EXPECT_EQ(again.getAccountSlot(0)->passToken, String("mine"));
}

TEST_F(MessageManagerTest, SendMessageRestartsTheIdleTimer) {
  RecordingServices services;
  ServerConnection connection(services.services(), ServerConfig{});
  MessageManager* manager = connection.getMessageManager();
  manager->update(29.0f);
  manager->sendMessage(new KeepAliveMessage());
  EXPECT_EQ(manager->getIdleTime(), 0.0f);
  manager->update(30.0f);
  EXPECT_EQ(manager->getIdleTime(), 30.0f);  // exactly 30 s: no keep-alive yet
  manager->update(0.5f);
  EXPECT_EQ(manager->getIdleTime(), 0.0f);
  manager->update(31.0f);
  EXPECT_EQ(manager->getIdleTime(), 0.0f);  // a frame of 31 s sends one at once
}

}  // namespace
}  // namespace ostrel
