// The message manager's dispatch table: what the client does with each message type from the
// server, one row per type the message factory knows. A row names its reader: a handler of the
// message manager, an alliance reader (the alliance manager's, reached through AllianceServices),
// or neither for a type the client reads nothing of. MessageManager::receiveMessage and
// AllianceManager::receiveMessage look types up here and nowhere else. Handlers of more than a
// few lines are the manager's own members (message_manager.cpp).
#include "client/net/message_manager.h"

#include "client/net/net_services.h"
#include "client/net/server_connection.h"
#include "common/ostrel/debugger.h"
#include "logic/command/logic_command.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/hello_messages.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

// The row of a type the alliance manager reads with `read`.
template <class Message, void (AllianceMessageReader::*read)(Message&)>
MessageManager::Route allianceRow() {
  return {Message::kMessageType, nullptr, [](AllianceMessageReader& reader, PelagonMessage& m) {
            (reader.*read)(static_cast<Message&>(m));
          }};
}

// The row of a type the client reads nothing of: it is taken and released without a word.
template <class Message>
MessageManager::Route readNothing() {
  return {Message::kMessageType, nullptr, nullptr};
}

}  // namespace

const std::vector<MessageManager::Route>& MessageManager::routes() {
  using M = MessageManager;
  static const std::vector<Route> table = {
      // --- The connection and the account -----------------------------------------------
      {LoginFailedMessage::kMessageType,
       [](M& mm, PelagonMessage& m) { mm.onLoginFailed(m); }},
      {LoginOkMessage::kMessageType, [](M& mm, PelagonMessage& m) { mm.onLoginOk(m); }},
      {ShutdownStartedMessage::kMessageType,
       [](M& mm, PelagonMessage&) {
         if (HudServices* hud = mm.services().hud) {
           hud->showLocalizedMessage("TID_SHUTDOWN_STARTED", true);
         }
         if (GameFlowServices* flow = mm.services().gameFlow) flow->setShutdownStarted();
       }},
      {AvatarNameChangeFailedMessage::kMessageType,
       [](M& mm, PelagonMessage&) {
         if (HudServices* hud = mm.services().hud) hud->setNamePopupError("TID_INVALID_NAME");
       }},

      // --- Purchases ----------------------------------------------------------------------
      {BillingRequestFailedMessage::kMessageType,
       [](M& mm, PelagonMessage& m) {
         auto& failed = static_cast<BillingRequestFailedMessage&>(m);
         if (BillingServices* billing = mm.services().billing) {
           billing->billingRequestFailed(failed.getTransactionId(), failed.getErrorCode());
         }
       }},
      {AppleBillingProcessedByServerMessage::kMessageType,
       [](M& mm, PelagonMessage& m) {
         if (BillingServices* billing = mm.services().billing) {
           billing->transactionProcessedByServer(
               static_cast<AppleBillingProcessedByServerMessage&>(m).getTransactionId());
         }
       }},

      // --- Homes and battles --------------------------------------------------------------
      {OwnHomeDataMessage::kMessageType, [](M& mm, PelagonMessage& m) { mm.onOwnHomeData(m); }},
      {AttackHomeFailedMessage::kMessageType,
       [](M& mm, PelagonMessage& m) {
         mm.onAttackHomeFailed(static_cast<AttackHomeFailedMessage&>(m).getReason());
       }},
      {ServerErrorMessage::kMessageType,
       [](M& mm, PelagonMessage& m) { mm.onServerError(m); }},
      {OutOfSyncMessage::kMessageType,
       [](M& mm, PelagonMessage&) {
         if (GameFlowServices* flow = mm.services().gameFlow) flow->showErrorPopup(7, 0);
       }},
      readNothing<TargetHomeListMessage>(),
      {AttackReportListMessage::kMessageType,
       [](M& mm, PelagonMessage& m) {
         auto& reports = static_cast<AttackReportListMessage&>(m);
         // An empty list opens no box; it is released with the message.
         const LogicArrayList<AttackReportEntry*>* list = reports.getReports();
         HudServices* hud = mm.services().hud;
         if (hud != nullptr && list != nullptr && list->size() > 0) {
           hud->showBattleReports(reports.removeReports());
         }
       }},
      {EnemyHomeDataMessage::kMessageType,
       [](M& mm, PelagonMessage& m) { mm.onEnemyHomeData(m); }},
      // Also before the game mode exists: the server gives its commands right after the own
      // home, which the first login's game mode has not taken yet; the flow keeps them with it.
      {AvailableServerCommandMessage::kMessageType,
       [](M& mm, PelagonMessage& m) {
         GameFlowServices* flow = mm.services().gameFlow;
         if (flow == nullptr) return;
         LogicCommand* command = static_cast<AvailableServerCommandMessage&>(m).removeCommand();
         if (command != nullptr) flow->addCommandToGameMode(command);
       }},
      {WaitingToGoHomeMessage::kMessageType,
       [](M& mm, PelagonMessage& m) { mm.onWaitingToGoHome(m); }},
      {VisitedHomeDataMessage::kMessageType,
       [](M& mm, PelagonMessage& m) { mm.onVisitedHomeData(m); }},
      {NpcDataMessage::kMessageType, [](M& mm, PelagonMessage& m) { mm.onNpcData(m); }},

      // --- Friends and social accounts ----------------------------------------------------
      {FriendListMessage::kMessageType, [](M& mm, PelagonMessage& m) { mm.onFriendList(m); }},
      {FacebookAccountBoundMessage::kMessageType,
       [](M& mm, PelagonMessage&) {
         if (SocialAccountServices* facebook = mm.services().facebook) facebook->onAccountBound();
       }},
      {FacebookAccountAlreadyBoundMessage::kMessageType,
       [](M& mm, PelagonMessage&) {
         Debugger::hudPrint("FacebookAccountAlreadyBoundMessage received");
         if (HudServices* hud = mm.services().hud) {
           hud->showQuestionPopup(kQuestionSocialAccountBoundElsewhere);
         }
       }},
      {FacebookAccountUnboundMessage::kMessageType,
       [](M& mm, PelagonMessage&) {
         if (SocialAccountServices* facebook = mm.services().facebook) {
           facebook->onAccountUnbound();
         }
       }},
      {GamecenterAccountBoundMessage::kMessageType,
       [](M& mm, PelagonMessage&) {
         if (SocialAccountServices* gameCenter = mm.services().gameCenter) {
           gameCenter->onAccountBound();
           gameCenter->requestFriends();
         }
       }},
      // Shown only where a social-network manager exists (the popup offers its account).
      {GamecenterAccountAlreadyBoundMessage::kMessageType,
       [](M& mm, PelagonMessage& m) {
         Debugger::hudPrint("GamecenterAccountAlreadyBoundMessage received");
         HudServices* hud = mm.services().hud;
         if (mm.services().facebook != nullptr && hud != nullptr) {
           hud->showGamecenterAlreadyBoundPopup(
               static_cast<GamecenterAccountAlreadyBoundMessage&>(m));
         }
       }},

      // --- The avatar stream, chat and alliance invitations -------------------------------
      {AvatarStreamMessage::kMessageType,
       [](M& mm, PelagonMessage& m) { mm.onAvatarStream(m); }},
      {AvatarStreamEntryMessage::kMessageType,
       [](M& mm, PelagonMessage& m) { mm.onAvatarStream(m); }},
      {AvatarStreamEntryRemovedMessage::kMessageType,
       [](M& mm, PelagonMessage& m) { mm.onAvatarStream(m); }},
      {GlobalChatLineMessage::kMessageType,
       [](M& mm, PelagonMessage& m) {
         if (AllianceStreamServices* stream = mm.services().allianceStream) {
           stream->addGlobalChatLine(static_cast<GlobalChatLineMessage&>(m));
         }
       }},
      {AllianceInvitationSendFailedMessage::kMessageType,
       [](M& mm, PelagonMessage& m) {
         mm.onAllianceInvitationSendFailed(
             static_cast<AllianceInvitationSendFailedMessage&>(m).getReason());
       }},
      {AllianceInvitationSentOkMessage::kMessageType,
       [](M& mm, PelagonMessage&) {
         if (HudServices* hud = mm.services().hud) {
           hud->showLocalizedMessage("TID_ALLIANCE_INVITATION_OK", false);
         }
       }},

      // --- Alliances, their streams and the rankings: the alliance manager's --------------
      allianceRow<AllianceDataMessage, &AllianceMessageReader::onAllianceData>(),
      allianceRow<AllianceJoinFailedMessage, &AllianceMessageReader::onAllianceJoinFailed>(),
      allianceRow<AllianceJoinRequestFailedMessage,
                  &AllianceMessageReader::onAllianceJoinRequestFailed>(),
      allianceRow<JoinableAllianceListMessage, &AllianceMessageReader::onJoinableAllianceList>(),
      allianceRow<AllianceStreamMessage, &AllianceMessageReader::onAllianceStream>(),
      allianceRow<AllianceStreamEntryMessage, &AllianceMessageReader::onAllianceStreamEntry>(),
      allianceRow<AllianceStreamEntryRemovedMessage,
                  &AllianceMessageReader::onAllianceStreamEntryRemoved>(),
      allianceRow<AllianceRankingListMessage, &AllianceMessageReader::onAllianceRankingList>(),
      allianceRow<AvatarRankingListMessage, &AllianceMessageReader::onAvatarRankingList>(),
      // The player's own membership and role follow these at once, in a visit too.
      allianceRow<AllianceJoinOkMessage, &AllianceMessageReader::onAllianceJoinOk>(),
      allianceRow<AllianceLeaveOkMessage, &AllianceMessageReader::onAllianceLeaveOk>(),
      allianceRow<AllianceMemberMessage, &AllianceMessageReader::onAllianceMember>(),
      allianceRow<ChangeAllianceMemberRoleOkMessage,
                  &AllianceMessageReader::onChangeMemberRoleOk>(),
      allianceRow<KickAllianceMemberOkMessage, &AllianceMessageReader::onKickMemberOk>(),
      allianceRow<AllianceJoinRequestOkMessage, &AllianceMessageReader::onJoinRequestOk>(),

      // --- Read as nothing ----------------------------------------------------------------
      // The transport's hello and the addable friends.
      readNothing<ServerHelloMessage>(),
      readNothing<AddableFriendsMessage>(),
      // The alliance answers the client takes without reading them.
      readNothing<AllianceMemberRemovedMessage>(),
  };
  return table;
}

const MessageManager::Route* MessageManager::route(int32_t type) {
  for (const Route& row : routes()) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

void MessageManager::receiveMessage(PelagonMessage& message) {
  const Route* row = route(message.getMessageType());
  if (row == nullptr) {
    // The factory makes no message of a type without a row; one made elsewhere is not read.
    Debugger::warning(String::format("MessageManager: no row for message type %i",
                                     message.getMessageType()));
  } else if (row->handler != nullptr) {
    row->handler(*this, message);
  } else if (row->alliance != nullptr) {
    // Dropped while no alliance manager exists.
    if (AllianceServices* alliance = services().alliance) alliance->receiveMessage(message);
  }
}

}  // namespace ostrel
