// The session's dispatch table: what each phase of a session takes. One row per client
// message type of the protocol: the phases that take it, the rate it counts against (if any),
// its handler, and what it gets when it is not taken (out of its phases, or over its rate):
// a refusal the protocol has for it, or nothing (ignored). Session::handle looks the type up
// here and nowhere else; handlers do not check the phase again.
//
// Phases: before the login only the login is taken (anything else ends the session, as does
// a second login); a displaced session (another login took the account) takes nothing. A type
// without a row, or out of its phases, is logged once per session.
#include "logic/data/logic_npc_data.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/hello_messages.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "server/server_log.h"
#include "server/session.h"
#include "server/session_alliance.h"
#include "server/session_battle.h"
#include "server/session_billing.h"
#include "server/session_helpers.h"
#include "server/session_home.h"
#include "server/session_social.h"

namespace varko::server {

using namespace ostrel;

namespace {

using Phase = Session::Phase;
using Route = Session::Route;
using Replies = Session::Replies;

// The account a home id names (ids are small positive numbers), or -1.
int64_t homeOf(const LogicLong* id) {
  return id && id->getHigherInt() == 0 ? id->getLowerInt() : -1;
}

// The messages that start a battle (a matched one from a battle too: the next opponent).
bool startsBattle(int32_t type) {
  return type == AttackHomeMessage::kMessageType ||
         type == AttackMatchedHomeMessage::kMessageType || type == AttackNpcMessage::kMessageType;
}

// Whether a refusal is of a request over its rate (in one of its phases) rather than of one
// out of its phases.
bool overRate(const Session& s, const PelagonMessage& m) {
  const Route* row = Session::route(m.getMessageType());
  return row != nullptr && Session::takes(row->phases, s.phase());
}

// The answers by type (the message classes' ids).
constexpr int32_t kLoginFailed = LoginFailedMessage::kMessageType;
constexpr int32_t kLoginOk = LoginOkMessage::kMessageType;
constexpr int32_t kFriendList = FriendListMessage::kMessageType;
constexpr int32_t kAddableFriends = AddableFriendsMessage::kMessageType;
constexpr int32_t kBillingFailed = BillingRequestFailedMessage::kMessageType;
constexpr int32_t kBillingProcessed = AppleBillingProcessedByServerMessage::kMessageType;
constexpr int32_t kNameFailed = AvatarNameChangeFailedMessage::kMessageType;
constexpr int32_t kOwnHome = OwnHomeDataMessage::kMessageType;
constexpr int32_t kAttackFailed = AttackHomeFailedMessage::kMessageType;
constexpr int32_t kOutOfSync = OutOfSyncMessage::kMessageType;
constexpr int32_t kTargetList = TargetHomeListMessage::kMessageType;
constexpr int32_t kAttackReports = AttackReportListMessage::kMessageType;
constexpr int32_t kEnemyHome = EnemyHomeDataMessage::kMessageType;
constexpr int32_t kServerCommand = AvailableServerCommandMessage::kMessageType;
constexpr int32_t kWaitingToGoHome = WaitingToGoHomeMessage::kMessageType;
constexpr int32_t kVisitedHome = VisitedHomeDataMessage::kMessageType;
constexpr int32_t kServerError = ServerErrorMessage::kMessageType;
constexpr int32_t kNpcData = NpcDataMessage::kMessageType;
constexpr int32_t kFacebookBound = FacebookAccountBoundMessage::kMessageType;
constexpr int32_t kFacebookBoundElsewhere = FacebookAccountAlreadyBoundMessage::kMessageType;
constexpr int32_t kGamecenterBound = GamecenterAccountBoundMessage::kMessageType;
constexpr int32_t kGamecenterBoundElsewhere = GamecenterAccountAlreadyBoundMessage::kMessageType;
constexpr int32_t kFacebookUnbound = FacebookAccountUnboundMessage::kMessageType;
constexpr int32_t kAllianceData = AllianceDataMessage::kMessageType;
constexpr int32_t kJoinFailed = AllianceJoinFailedMessage::kMessageType;
constexpr int32_t kJoinOk = AllianceJoinOkMessage::kMessageType;
constexpr int32_t kJoinableList = JoinableAllianceListMessage::kMessageType;
constexpr int32_t kLeaveOk = AllianceLeaveOkMessage::kMessageType;
constexpr int32_t kRoleOk = ChangeAllianceMemberRoleOkMessage::kMessageType;
constexpr int32_t kKickOk = KickAllianceMemberOkMessage::kMessageType;
constexpr int32_t kMemberRemoved = AllianceMemberRemovedMessage::kMessageType;
constexpr int32_t kAllianceMember = AllianceMemberMessage::kMessageType;
constexpr int32_t kAllianceStream = AllianceStreamMessage::kMessageType;
constexpr int32_t kStreamEntry = AllianceStreamEntryMessage::kMessageType;
constexpr int32_t kStreamEntryRemoved = AllianceStreamEntryRemovedMessage::kMessageType;
constexpr int32_t kJoinRequestOk = AllianceJoinRequestOkMessage::kMessageType;
constexpr int32_t kJoinRequestFailed = AllianceJoinRequestFailedMessage::kMessageType;
constexpr int32_t kInvitationFailed = AllianceInvitationSendFailedMessage::kMessageType;
constexpr int32_t kInvitationSent = AllianceInvitationSentOkMessage::kMessageType;
constexpr int32_t kAllianceRanking = AllianceRankingListMessage::kMessageType;
constexpr int32_t kAvatarRanking = AvatarRankingListMessage::kMessageType;
constexpr int32_t kAvatarStream = AvatarStreamMessage::kMessageType;
constexpr int32_t kAvatarStreamEntry = AvatarStreamEntryMessage::kMessageType;
constexpr int32_t kAvatarStreamEntryRemoved = AvatarStreamEntryRemovedMessage::kMessageType;
constexpr int32_t kGlobalChatLine = GlobalChatLineMessage::kMessageType;

}  // namespace

const std::vector<Session::Route>& Session::routes() {
  constexpr PhaseSet kNone = 0;
  constexpr PhaseSet kLogin = phases({Phase::kAwaitLogin});
  constexpr PhaseSet kHome = phases({Phase::kHome});
  // From home or from a visit: what the screens a visit shows send (the alliance window of
  // the rankings, its member and player menus, the friends): changes to the player's own
  // avatar wait for the next home, as server commands do.
  constexpr PhaseSet kHomeOrVisit = phases({Phase::kHome, Phase::kVisit});
  // With a game of the player's: at home, in a battle, visiting, or out of sync (waiting to
  // go home).
  constexpr PhaseSet kInGame =
      phases({Phase::kHome, Phase::kAttack, Phase::kVisit, Phase::kOutOfSync});
  // Logged in, the home loaded or still waiting for it.
  constexpr PhaseSet kLoggedIn = kInGame | phases({Phase::kWaitingForHome});

  // Refusals.
  static constexpr Handler kDrop = [](Session& s, PelagonMessage&, const SessionClock&) {
    serverLog("account %lld: a second login; dropped", static_cast<long long>(s.accountId()));
    return false;
  };
  static constexpr Handler kAttackRefused = [](Session& s, PelagonMessage&, const SessionClock&) {
    s.m_battle->attackFailed(AttackRefusal::kNoMatch);
    return true;
  };
  static constexpr Handler kVisitRefused = [](Session& s, PelagonMessage&, const SessionClock&) {
    s.m_battle->visitFailed();
    return true;
  };
  static constexpr Handler kAllianceJoinRefused = [](Session& s, PelagonMessage& m,
                                                     const SessionClock&) {
    s.m_alliance->joinFailed(overRate(s, m) ? AllianceJoinRefusal::kTryLater
                                            : AllianceJoinRefusal::kRefused);
    return true;
  };
  static constexpr Handler kJoinRequestRefused = [](Session& s, PelagonMessage& m,
                                                    const SessionClock&) {
    s.m_alliance->joinRequestFailed(overRate(s, m) ? AllianceJoinRefusal::kTryLater
                                                   : AllianceJoinRefusal::kRefused);
    return true;
  };
  static constexpr Handler kNameRefused = [](Session& s, PelagonMessage&, const SessionClock&) {
    auto* failed = new AvatarNameChangeFailedMessage();
    failed->setReason(Session::kNameNotAtHome);
    s.send(failed);
    return true;
  };

  // What entering the home sends: the home, the server commands not yet sent back, the
  // alliance's stream.
  static const std::vector<int32_t> kHomeAnswers = {kOwnHome, kServerCommand, kAllianceStream};
  // A join's answers: its copy of the command, the command, the alliance's stream.
  static const std::vector<int32_t> kJoinAnswers = {kJoinOk, kServerCommand, kAllianceStream};

  static const std::vector<Route> table = {
      // --- The connection and the account -----------------------------------------------
      {ClientHelloMessage::kMessageType, kNone, nullptr, nullptr, {}},  // never sent
      {LoginMessage::kMessageType, kLogin,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         return s.m_home->onLogin(static_cast<LoginMessage&>(m), now);
       },
       kDrop, {},
       {{kLoginOk, kWaitingToGoHome, kOwnHome, kAvatarStream, kServerCommand, kAllianceStream},
        {kLoginFailed}}},
      // The keep-alive and the device token need no answer (no push notifications here).
      {KeepAliveMessage::kMessageType, kLoggedIn, nullptr, nullptr, {}},
      {AuthenticationCheckMessage::kMessageType, kNone, nullptr, nullptr, {}},  // never sent
      {SetDeviceTokenMessage::kMessageType, kLoggedIn, nullptr, nullptr, {}},
      // The diamonds wait as a server command for the home (given there).
      {AppleBillingRequestMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_billing->onBillingRequest(static_cast<AppleBillingRequestMessage&>(m), now);
         return true;
       },
       nullptr, {}, {{kBillingProcessed, kServerCommand}, {kBillingFailed}}},
      {ChangeAvatarNameMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_home->onChangeAvatarName(m);
         return true;
       },
       kNameRefused, {}, {{kServerCommand}, {kNameFailed}}},

      // --- Friends and social accounts --------------------------------------------------
      // The cheapest answer there is (an empty list, no database): the scripted clients'
      // acknowledgement of the turns they sent before it.
      {AskForAddableFriendsMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage&, const SessionClock&) {
         s.m_social->onAddableFriendsQuery();
         return true;
       },
       nullptr, {}, {{kAddableFriends}, {}}},
      {AskForPlayingGamecenterFriendsMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_social->onFriendQuery(
             SocialKind::kGamecenter,
             static_cast<AskForPlayingGamecenterFriendsMessage&>(m).getFriendIds());
         return true;
       },
       nullptr, RequestKind::kGamecenterFriends, {{kFriendList}, {}}},
      {AskForPlayingFacebookFriendsMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_social->onFriendQuery(
             SocialKind::kFacebook,
             static_cast<AskForPlayingFacebookFriendsMessage&>(m).getFriendIds());
         return true;
       },
       nullptr, RequestKind::kFacebookFriends, {{kFriendList}, {}}},
      {BindFacebookAccountMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         auto& bind = static_cast<BindFacebookAccountMessage&>(m);
         s.m_social->onBindSocial(SocialKind::kFacebook, bind.getFacebookId(),
                                  bind.getAccessToken(), bind.isForce());
         return true;
       },
       nullptr, {}, {{kFacebookBound, kFacebookBoundElsewhere}, {kServerError}}},
      {UnbindFacebookAccountMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage&, const SessionClock&) {
         s.m_social->onUnbindFacebook();
         return true;
       },
       nullptr, {}, {{kFacebookUnbound}, {}}},
      {BindGamecenterAccountMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         auto& bind = static_cast<BindGamecenterAccountMessage&>(m);
         s.m_social->onBindSocial(SocialKind::kGamecenter, bind.getGamecenterId(), nullptr,
                                  bind.isForce());
         return true;
       },
       nullptr, {}, {{kGamecenterBound, kGamecenterBoundElsewhere}, {kServerError}}},

      // --- Home, battles and visits ------------------------------------------------------
      // Home from a battle (settled first), a visit, or a game out of sync.
      {GoHomeMessage::kMessageType,
       phases({Phase::kAttack, Phase::kVisit, Phase::kOutOfSync}),
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         return s.m_battle->onGoHome(now);
       },
       nullptr, {}, {kHomeAnswers, {}}, /*storeHomeFirst=*/true, /*movesClient=*/true},
      // The home's first turn after a login brings the attack reports not yet listed (the
      // client shows them once its HUD exists); a troop request's entry and a raid's report
      // follow the turn.
      {EndClientTurnMessage::kMessageType, phases({Phase::kHome, Phase::kAttack}),
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         return s.m_home->onTurn(static_cast<EndClientTurnMessage&>(m), now);
       },
       nullptr, {},
       {{kAttackReports, kStreamEntry, kStreamEntryRemoved, kAvatarStreamEntry}, {kOutOfSync}},
       /*storeHomeFirst=*/false},
      {AskForTargetHomeListMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_battle->sendTargetHomeList(now);
         return true;
       },
       nullptr, RequestKind::kTargetList, {{kTargetList}, {}}},
      {AttackHomeMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         auto& attack = static_cast<AttackHomeMessage&>(m);
         s.m_battle->onAttackHome(homeOf(attack.getHomeId()), attack.getAttackSource(),
                        attack.getStreamEntryId(), now);
         return true;
       },
       kAttackRefused, {}, {{kEnemyHome, kAvatarStreamEntry}, {kAttackFailed}},
       /*storeHomeFirst=*/true, /*movesClient=*/true},
      {ChangeHomeNameMessage::kMessageType, kNone, nullptr, nullptr, {}},  // never sent
      // From home, or from a visit to the next visited home; rated, and over the rate refused
      // as a home that is not there.
      {VisitHomeMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_battle->onVisit(homeOf(static_cast<VisitHomeMessage&>(m).getHomeId()), now);
         return true;
       },
       kVisitRefused, RequestKind::kVisit, {{kVisitedHome}, {kServerError}},
       /*storeHomeFirst=*/true, /*movesClient=*/true},
      // From home a matched attack; from a battle the next opponent while one is scouted. A
      // search reads a stretch of the homes and loads a battle: rated, over the rate refused
      // as having found nothing.
      {AttackMatchedHomeMessage::kMessageType, phases({Phase::kHome, Phase::kAttack}),
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_battle->onAttackMatched(now);
         return true;
       },
       kAttackRefused, RequestKind::kMatchSearch, {{kEnemyHome}, {kAttackFailed}},
       /*storeHomeFirst=*/true, /*movesClient=*/true},
      {AttackNpcMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         const LogicNpcData* npc = static_cast<AttackNpcMessage&>(m).getNpcData();
         s.m_battle->onAttackNpc(npc ? npc->getGlobalID() : 0, now);
         return true;
       },
       kAttackRefused, RequestKind::kNpcAttack, {{kNpcData}, {kAttackFailed}},
       /*storeHomeFirst=*/true, /*movesClient=*/true},

      // --- Alliances ---------------------------------------------------------------------
      // Changes are made from home or from a visit (what they change of the player's avatar,
      // resources included, waits for the next home as server commands); a donation, which
      // takes troops of the home's game, from home; looking and chatting from any game.
      {CreateAllianceMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onCreateAlliance(m, now);
         return true;
       },
       kAllianceJoinRefused, RequestKind::kAllianceMembership, {kJoinAnswers, {kJoinFailed}}},
      {AskForAllianceDataMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_alliance->onAskForAllianceData(m);
         return true;
       },
       nullptr, {}, {{kAllianceData}, {}}},
      {AskForJoinableAlliancesListMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage&, const SessionClock&) {
         s.m_alliance->onJoinableAlliances();
         return true;
       },
       nullptr, RequestKind::kAllianceLists, {{kJoinableList}, {}}},
      {JoinAllianceMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onJoinAlliance(m, now);
         return true;
       },
       kAllianceJoinRefused, RequestKind::kAllianceMembership, {kJoinAnswers, {kJoinFailed}}},
      // Handing on the lead gives the old leader a command too; each member whose role changed
      // is told it (AllianceMemberMessage). A request the alliance no longer allows is
      // refused with a server error's text.
      {ChangeAllianceMemberRoleMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_alliance->onChangeRole(m);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement,
       {{kRoleOk, kServerCommand, kAllianceMember}, {kServerError}}},
      {KickAllianceMemberMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_alliance->onKick(m);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement, {{kKickOk, kMemberRemoved}, {kServerError}}},
      {LeaveAllianceMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage&, const SessionClock&) {
         s.m_alliance->onLeaveAlliance();
         return true;
       },
       nullptr, RequestKind::kAllianceMembership, {{kLeaveOk, kServerCommand}, {kServerError}}},
      {AskForAllianceUnitDonationsMessage::kMessageType, kNone, nullptr, nullptr, {}},  // never sent
      {DonateAllianceUnitMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onDonate(m, now);
         return true;
       },
       nullptr, {}, {{kStreamEntry, kServerCommand}, {}}},
      {ChatToAllianceStreamMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onAllianceChat(m, now);
         return true;
       },
       nullptr, RequestKind::kAllianceChat, {{kStreamEntry, kStreamEntryRemoved}, {}}},
      // A new badge is every member's command, the changer's own included.
      {ChangeAllianceSettingsMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_alliance->onAllianceSettings(m);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement, {{kServerCommand}, {kServerError}}},
      {RequestJoinAllianceMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onRequestJoin(m, now);
         return true;
       },
       kJoinRequestRefused, RequestKind::kAllianceMembership,
       {{kJoinRequestOk}, {kJoinRequestFailed}}},
      {RespondToAllianceJoinRequestMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onRespondToJoinRequest(m, now);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement, {{kStreamEntry}, {kServerError}}},
      {SendAllianceInvitationMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onSendInvitation(m, now);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement,
       {{kInvitationSent}, {kInvitationFailed, kServerError}}},
      {JoinAllianceUsingInvitationMessage::kMessageType, kHomeOrVisit,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onJoinWithInvitation(m, now);
         return true;
       },
       kAllianceJoinRefused, RequestKind::kAllianceMembership,
       {{kAvatarStreamEntryRemoved, kJoinOk, kServerCommand, kAllianceStream}, {kJoinFailed}}},

      // --- Rankings, the avatar stream, chat ---------------------------------------------
      {AskForAllianceRankingListMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_alliance->onAllianceRanking(now);
         return true;
       },
       nullptr, RequestKind::kAllianceLists, {{kAllianceRanking}, {}}},
      {AskForAvatarRankingListMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_alliance->onAvatarRanking(now);
         return true;
       },
       nullptr, RequestKind::kAvatarRanking, {{kAvatarRanking}, {}}},
      {AskForAvatarStreamMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_home->sendAvatarStream(now);
         return true;
       },
       nullptr, RequestKind::kAvatarStream, {{kAvatarStream}, {}}},
      {RemoveAvatarStreamEntryMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_home->onRemoveStreamEntry(
             static_cast<RemoveAvatarStreamEntryMessage&>(m).getStreamEntryId());
         return true;
       },
       nullptr, {}, {{kAvatarStreamEntryRemoved}, {}}},
      {SendGlobalChatLineMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onGlobalChat(m, now);
         return true;
       },
       nullptr, RequestKind::kGlobalChat, {{kGlobalChatLine}, {}}},
  };
  return table;
}

const Session::Route* Session::route(int32_t type) {
  for (const Route& row : routes()) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

bool Session::handle(PelagonMessage& message, const SessionClock& now) {
  const int32_t type = message.getMessageType();
  const Route* row = route(type);
  if (m_phase == Phase::kAwaitLogin) {
    if (row == nullptr || !takes(row->phases, m_phase)) {
      serverLog("message %d before the login; dropped", type);
      return false;
    }
    return row->handler(*this, message, now);
  }
  if (m_phase == Phase::kDisplaced) return true;  // the account is another session's now
  // The row says whether the home is stored first; a type without a row stores it too.
  if (row == nullptr || row->storeHomeFirst) m_home->storeHome(now);
  if (row == nullptr) {
    logUnexpected(type, "the server takes no such message");
    return true;
  }
  // A client that closed its connection has given up waiting: what would move it elsewhere is
  // not carried out (no battle loaded, no search charged, no defender locked), and it finds the
  // stored state at its next login. The frames before it (its turns) were handled as ever.
  if (row->movesClient && peerClosed()) {
    if (!m_closedPeerLogged) {
      m_closedPeerLogged = true;
      serverLog("account %lld: message %d after its client closed the connection; not carried "
                "out (logged once)",
                static_cast<long long>(accountId()), type);
    }
    return true;
  }
  if (!takes(row->phases, m_phase)) {
    logUnexpected(type, row->phases == 0 ? "the client never sends it" : "out of its phase");
    return row->refuse ? row->refuse(*this, message, now) : true;
  }
  // A stopping server starts no battle (the battles under way go on), and takes no token of the
  // request's rate for it.
  if (startsBattle(type) && m_context.shuttingDown.load(std::memory_order_relaxed)) {
    m_battle->attackFailed(AttackRefusal::kShutdown);
    return true;
  }
  if (row->rate && !withinRate(*row->rate, now)) {
    return row->refuse ? row->refuse(*this, message, now) : true;
  }
  return row->handler ? row->handler(*this, message, now) : true;
}

void Session::logUnexpected(int32_t type, const char* why) {
  if (!m_unexpectedTypes.insert(type).second) return;
  serverLog("account %lld: message %d in phase %d ignored: %s (logged once)",
            static_cast<long long>(accountId()), type, static_cast<int>(m_phase), why);
}

bool Session::withinRate(RequestKind kind, const SessionClock& now) {
  if (m_context.accountRates.take(accountId(), kind, now.steadyUs)) return true;
  m_refusedRates.noteRefused(kind);
  if (const int64_t refused = m_refusedRates.refusalsToReport(kind, now.steadyUs)) {
    serverLog("account %lld: %lld %s request(s) over the rate refused (reported once a minute)",
              static_cast<long long>(accountId()), static_cast<long long>(refused),
              RequestRates::rateOf(kind).name);
  }
  return false;
}

}  // namespace varko::server
