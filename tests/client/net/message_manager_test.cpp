// The message manager's dispatch, one row per handled type id, against recording fakes of the
// game flow, HUD and alliance services.
#include "client/net/message_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include "client/net/server_connection.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "src/platform/host_platform.h"
#include "tests/client/net/recording_services.h"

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

struct DispatchCase {
  const char* name;
  std::function<PelagonMessage*()> make;
  std::vector<std::string> calls;
  bool gameMode = true;
  int32_t transition = 0;
  int32_t state = ServerConnection::STATE_LOGGED_IN;
  int32_t stateAfter = ServerConnection::STATE_LOGGED_IN;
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
      {"AttackReportListReleased",
       [] {
         auto* m = new AttackReportListMessage();
         auto* list = new LogicArrayList<AttackReportEntry*>();
         list->add(new AttackReportEntry());
         m->setReports(list);
         return m;
       },
       {}},
      {"AttackFailedOwnerOnline",
       [] {
         auto* m = new AttackHomeFailedMessage();
         m->setReason(1);
         return m;
       },
       {"event Game/Battle/Attack/owner_online", "hud TID_ATTACK_FAIL_TARGET_ONLINE warning",
        "transition 1"},
       true, 2},
      {"AttackFailedUnknownReason",
       [] {
         auto* m = new AttackHomeFailedMessage();
         m->setReason(9);
         return m;
       },
       {"event Game/Battle/Attack/reason 9"}},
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
       {"loadHome state 2 source 3 entry 11 seconds 7 home owner visitor"}},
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
      {"LoginOkAfterTheLogin",
       [] {
         auto* m = new LoginOkMessage();
         m->setContentVersion(4);
         return m;
       },
       {"contentVersion 4"}, true, 0, ServerConnection::STATE_LOGIN_SENT,
       ServerConnection::STATE_LOGGED_IN},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServices services;
    services.gameMode = c.gameMode;
    services.transition = c.transition;
    ServerConnection connection(services.services(), ServerConfig{});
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
