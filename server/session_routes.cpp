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

// The refusal code of the alliance answers below.
constexpr int32_t kAllianceRefused = 1;

// The account a home id names (ids are small positive numbers), or -1.
int64_t homeOf(const LogicLong* id) {
  return id && id->getHigherInt() == 0 ? id->getLowerInt() : -1;
}

// The messages that start a battle (a matched one from a battle too: the next opponent).
bool startsBattle(int32_t type) {
  return type == AttackHomeMessage::kMessageType ||
         type == AttackMatchedHomeMessage::kMessageType || type == AttackNpcMessage::kMessageType;
}

}  // namespace

const std::vector<Session::Route>& Session::routes() {
  constexpr PhaseSet kNone = 0;
  constexpr PhaseSet kLogin = phases({Phase::kAwaitLogin});
  constexpr PhaseSet kHome = phases({Phase::kHome});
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
    s.m_battle->attackFailed(SessionBattle::kAttackNoMatch);
    return true;
  };
  static constexpr Handler kJoinRefused = [](Session& s, PelagonMessage&, const SessionClock&) {
    auto* failed = new AllianceJoinFailedMessage();
    failed->setReason(kAllianceRefused);
    s.send(failed);
    return true;
  };
  static constexpr Handler kJoinRequestRefused = [](Session& s, PelagonMessage&,
                                                    const SessionClock&) {
    auto* failed = new AllianceJoinRequestFailedMessage();
    failed->setReason(kAllianceRefused);
    s.send(failed);
    return true;
  };
  static constexpr Handler kNameRefused = [](Session& s, PelagonMessage&, const SessionClock&) {
    auto* failed = new AvatarNameChangeFailedMessage();
    failed->setReason(Session::kNameNotAtHome);
    s.send(failed);
    return true;
  };

  static const std::vector<Route> table = {
      // --- The connection and the account -----------------------------------------------
      {ClientHelloMessage::kMessageType, kNone, nullptr, nullptr, {}},  // never sent
      {LoginMessage::kMessageType, kLogin,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         return s.m_home->onLogin(static_cast<LoginMessage&>(m), now);
       },
       kDrop, {}},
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
       nullptr, {}},
      {ChangeAvatarNameMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_home->onChangeAvatarName(m);
         return true;
       },
       kNameRefused, {}},

      // --- Friends and social accounts --------------------------------------------------
      // The cheapest answer there is (an empty list, no database): the scripted clients'
      // acknowledgement of the turns they sent before it.
      {AskForAddableFriendsMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage&, const SessionClock&) {
         s.m_social->onAddableFriendsQuery();
         return true;
       },
       nullptr, {}},
      {AskForPlayingGamecenterFriendsMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_social->onFriendQuery(
             SocialKind::kGamecenter,
             static_cast<AskForPlayingGamecenterFriendsMessage&>(m).getFriendIds());
         return true;
       },
       nullptr, RequestKind::kGamecenterFriends},
      {AskForPlayingFacebookFriendsMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_social->onFriendQuery(
             SocialKind::kFacebook,
             static_cast<AskForPlayingFacebookFriendsMessage&>(m).getFriendIds());
         return true;
       },
       nullptr, RequestKind::kFacebookFriends},
      {BindFacebookAccountMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         auto& bind = static_cast<BindFacebookAccountMessage&>(m);
         s.m_social->onBindSocial(SocialKind::kFacebook, bind.getFacebookId(),
                                  bind.getAccessToken(), bind.isForce());
         return true;
       },
       nullptr, {}},
      {UnbindFacebookAccountMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage&, const SessionClock&) {
         s.m_social->onUnbindFacebook();
         return true;
       },
       nullptr, {}},
      {BindGamecenterAccountMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         auto& bind = static_cast<BindGamecenterAccountMessage&>(m);
         s.m_social->onBindSocial(SocialKind::kGamecenter, bind.getGamecenterId(), nullptr,
                                  bind.isForce());
         return true;
       },
       nullptr, {}},

      // --- Home, battles and visits ------------------------------------------------------
      // Home from a battle (settled first), a visit, or a game out of sync.
      {GoHomeMessage::kMessageType,
       phases({Phase::kAttack, Phase::kVisit, Phase::kOutOfSync}),
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         return s.m_battle->onGoHome(now);
       },
       nullptr, {}},
      {EndClientTurnMessage::kMessageType, phases({Phase::kHome, Phase::kAttack}),
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         return s.m_home->onTurn(static_cast<EndClientTurnMessage&>(m), now);
       },
       nullptr, {}, /*storeHomeFirst=*/false},
      {AskForTargetHomeListMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_battle->sendTargetHomeList(now);
         return true;
       },
       nullptr, RequestKind::kTargetList},
      {AttackHomeMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         auto& attack = static_cast<AttackHomeMessage&>(m);
         s.m_battle->onAttackHome(homeOf(attack.getHomeId()), attack.getAttackSource(),
                        attack.getStreamEntryId(), now);
         return true;
       },
       kAttackRefused, {}},
      {ChangeHomeNameMessage::kMessageType, kNone, nullptr, nullptr, {}},  // never sent
      {VisitHomeMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_battle->onVisit(homeOf(static_cast<VisitHomeMessage&>(m).getHomeId()), now);
         return true;
       },
       nullptr, RequestKind::kVisit},
      // From home a matched attack; from a battle the next opponent while one is scouted. A
      // search reads a stretch of the homes and loads a battle: rated, over the rate refused
      // as having found nothing.
      {AttackMatchedHomeMessage::kMessageType, phases({Phase::kHome, Phase::kAttack}),
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_battle->onAttackMatched(now);
         return true;
       },
       kAttackRefused, RequestKind::kMatchSearch},
      {AttackNpcMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         const LogicNpcData* npc = static_cast<AttackNpcMessage&>(m).getNpcData();
         s.m_battle->onAttackNpc(npc ? npc->getGlobalID() : 0, now);
         return true;
       },
       kAttackRefused, RequestKind::kNpcAttack},

      // --- Alliances ---------------------------------------------------------------------
      // Changes (they cost resources or issue server commands) are made at home; looking
      // and chatting from any game.
      {CreateAllianceMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onCreateAlliance(m, now);
         return true;
       },
       kJoinRefused, RequestKind::kAllianceMembership},
      {AskForAllianceDataMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_alliance->onAskForAllianceData(m);
         return true;
       },
       nullptr, {}},
      {AskForJoinableAlliancesListMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage&, const SessionClock&) {
         s.m_alliance->onJoinableAlliances();
         return true;
       },
       nullptr, RequestKind::kAllianceLists},
      {JoinAllianceMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onJoinAlliance(m, now);
         return true;
       },
       kJoinRefused, RequestKind::kAllianceMembership},
      {ChangeAllianceMemberRoleMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_alliance->onChangeRole(m);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement},
      {KickAllianceMemberMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_alliance->onKick(m);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement},
      {LeaveAllianceMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage&, const SessionClock&) {
         s.m_alliance->onLeaveAlliance();
         return true;
       },
       nullptr, RequestKind::kAllianceMembership},
      {AskForAllianceUnitDonationsMessage::kMessageType, kNone, nullptr, nullptr, {}},  // never sent
      {DonateAllianceUnitMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onDonate(m, now);
         return true;
       },
       nullptr, {}},
      {ChatToAllianceStreamMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onAllianceChat(m, now);
         return true;
       },
       nullptr, RequestKind::kAllianceChat},
      {ChangeAllianceSettingsMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_alliance->onAllianceSettings(m);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement},
      {RequestJoinAllianceMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onRequestJoin(m, now);
         return true;
       },
       kJoinRequestRefused, RequestKind::kAllianceMembership},
      {RespondToAllianceJoinRequestMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onRespondToJoinRequest(m, now);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement},
      {SendAllianceInvitationMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onSendInvitation(m, now);
         return true;
       },
       nullptr, RequestKind::kAllianceManagement},
      {JoinAllianceUsingInvitationMessage::kMessageType, kHome,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onJoinWithInvitation(m, now);
         return true;
       },
       kJoinRefused, RequestKind::kAllianceMembership},

      // --- Rankings, the avatar stream, chat ---------------------------------------------
      {AskForAllianceRankingListMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_alliance->onAllianceRanking(now);
         return true;
       },
       nullptr, RequestKind::kAllianceLists},
      {AskForAvatarRankingListMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_alliance->onAvatarRanking(now);
         return true;
       },
       nullptr, RequestKind::kAvatarRanking},
      {AskForAvatarStreamMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage&, const SessionClock& now) {
         s.m_home->sendAvatarStream(now);
         return true;
       },
       nullptr, RequestKind::kAvatarStream},
      {RemoveAvatarStreamEntryMessage::kMessageType, kLoggedIn,
       [](Session& s, PelagonMessage& m, const SessionClock&) {
         s.m_home->onRemoveStreamEntry(
             static_cast<RemoveAvatarStreamEntryMessage&>(m).getStreamEntryId());
         return true;
       },
       nullptr, {}},
      {SendGlobalChatLineMessage::kMessageType, kInGame,
       [](Session& s, PelagonMessage& m, const SessionClock& now) {
         s.m_alliance->onGlobalChat(m, now);
         return true;
       },
       nullptr, RequestKind::kGlobalChat},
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
  if (!takes(row->phases, m_phase)) {
    logUnexpected(type, row->phases == 0 ? "the client never sends it" : "out of its phase");
    return row->refuse ? row->refuse(*this, message, now) : true;
  }
  // A stopping server starts no battle (the battles under way go on), and takes no token of the
  // request's rate for it.
  if (startsBattle(type) && m_context.shuttingDown.load(std::memory_order_relaxed)) {
    m_battle->attackFailed(SessionBattle::kAttackShutdown);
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
