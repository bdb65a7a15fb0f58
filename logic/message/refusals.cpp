// The refusals kept once for the server and the client (refusals.h).
#include "logic/message/refusals.h"

#include "logic/message/alliance_messages.h"
#include "logic/message/home_messages.h"

namespace ostrel {

namespace {

// Each answer's type id comes from its message class, so the rows follow any change to those ids.
constexpr int32_t kAttack = AttackHomeFailedMessage::kMessageType;
constexpr int32_t kJoin = AllianceJoinFailedMessage::kMessageType;
constexpr int32_t kRequest = AllianceJoinRequestFailedMessage::kMessageType;
constexpr int32_t kInvitation = AllianceInvitationSendFailedMessage::kMessageType;
// Server errors carry no reason, so their rows are told apart only by text id.
constexpr int32_t kServerError = ServerErrorMessage::kMessageType;

// One row per answer and reason, grouped by answer. Reasons repeat across answers (the join and
// the request both use 1 to 6), so a row is found only by the pair of type and reason. Labels may
// repeat within an answer: the shield and the level gap refusals are both logged as "is_protected"
// but show different texts. Both server-error rows have reason 0.
constexpr RefusalRow kRows[] = {
    {kAttack, AttackRefusal::kOwnerOnline, "owner_online", "TID_ATTACK_FAIL_TARGET_ONLINE",
     RefusalText::kLocalized},
    {kAttack, AttackRefusal::kUnderAttack, "already_attacked",
     "TID_ATTACK_FAIL_ALREADY_UNDER_ATTACK", RefusalText::kLocalized},
    {kAttack, AttackRefusal::kSameAlliance, "same_alliance", "TID_ATTACK_FAIL_SAME_ALLIANCE",
     RefusalText::kLocalized},
    {kAttack, AttackRefusal::kShielded, "is_protected", "TID_ATTACK_FAIL_SHIELD",
     RefusalText::kLocalized},
    {kAttack, AttackRefusal::kLevelGap, "is_protected", "TID_ATTACK_FAIL_LEVEL_DIFFERENCE",
     RefusalText::kLevelGap},
    {kAttack, AttackRefusal::kNewbieProtected, "newbie_protected",
     "TID_ATTACK_FAIL_NEWBIE_PROTECTED", RefusalText::kNewbieLevel},
    {kAttack, AttackRefusal::kNoMatch, "no_matches", "TID_ATTACK_FAIL_NO_MATCHES",
     RefusalText::kPlain},
    {kAttack, AttackRefusal::kNoResources, "no_resources", "TID_NOT_ENOUGH_RESOURCE",
     RefusalText::kGoldName},
    {kAttack, AttackRefusal::kBattleStarted, "battle_started", "TID_ATTACK_FAIL_BATTLE_STARTED",
     RefusalText::kLocalized},
    {kAttack, AttackRefusal::kShutdown, "shutdown", "TID_SHUTDOWN_ATTACK_DISABLED",
     RefusalText::kLocalized},
    {kAttack, AttackRefusal::kSourceRefused, "source_refused", "TID_ATTACK_FAIL_SOURCE_REFUSED",
     RefusalText::kLocalized},

    {kJoin, AllianceJoinRefusal::kRefused, "refused", "TID_ALLIANCE_JOIN_FAILED",
     RefusalText::kLocalized},
    {kJoin, AllianceJoinRefusal::kFull, "full", "TID_ALLIANCE_JOIN_FAILED_FULL",
     RefusalText::kLocalized},
    {kJoin, AllianceJoinRefusal::kClosed, "closed", "TID_ALLIANCE_JOIN_FAILED_CLOSED",
     RefusalText::kLocalized},
    {kJoin, AllianceJoinRefusal::kAlreadyInAlliance, "already_in_alliance",
     "TID_ALLIANCE_JOIN_FAILED_ALREADY_IN_ALLIANCE", RefusalText::kLocalized},
    {kJoin, AllianceJoinRefusal::kGone, "gone", "TID_ALLIANCE_JOIN_FAILED_GONE",
     RefusalText::kLocalized},
    {kJoin, AllianceJoinRefusal::kTryLater, "try_later", "TID_ALLIANCE_JOIN_FAILED_TRY_LATER",
     RefusalText::kLocalized},
    {kJoin, AllianceJoinRefusal::kNoResources, "no_resources",
     "TID_ALLIANCE_CREATE_FAILED_RESOURCES", RefusalText::kLocalized},

    {kRequest, AllianceJoinRefusal::kRefused, "refused", "TID_ALLIANCE_JOIN_REQUEST_FAILED",
     RefusalText::kLocalized},
    {kRequest, AllianceJoinRefusal::kFull, "full", "TID_ALLIANCE_JOIN_FAILED_FULL",
     RefusalText::kLocalized},
    {kRequest, AllianceJoinRefusal::kClosed, "closed", "TID_ALLIANCE_JOIN_FAILED_CLOSED",
     RefusalText::kLocalized},
    {kRequest, AllianceJoinRefusal::kAlreadyInAlliance, "already_in_alliance",
     "TID_ALLIANCE_JOIN_FAILED_ALREADY_IN_ALLIANCE", RefusalText::kLocalized},
    {kRequest, AllianceJoinRefusal::kGone, "gone", "TID_ALLIANCE_JOIN_FAILED_GONE",
     RefusalText::kLocalized},
    {kRequest, AllianceJoinRefusal::kTryLater, "try_later", "TID_ALLIANCE_JOIN_FAILED_TRY_LATER",
     RefusalText::kLocalized},
    {kRequest, AllianceJoinRefusal::kRequestPending, "request_pending",
     "TID_ALLIANCE_JOIN_REQUEST_FAILED_PENDING", RefusalText::kLocalized},

    {kInvitation, InvitationRefusal::kNoCastle, "no_castle",
     "TID_ALLIANCE_INVITATION_FAILED_NO_CASTLE", RefusalText::kLocalized},
    {kInvitation, InvitationRefusal::kAlreadyInAlliance, "already_in_alliance",
     "TID_ALLIANCE_INVITATION_FAILED_ALREADY_IN_ALLIANCE", RefusalText::kLocalized},
    {kInvitation, InvitationRefusal::kAlreadyInvited, "already_invited",
     "TID_ALLIANCE_INVITATION_FAILED_AVATAR_ALREADY_HAS_AN_INVITE", RefusalText::kLocalized},

    {kServerError, 0, "alliance_not_member", kAllianceNotMemberText, RefusalText::kLocalized},
    {kServerError, 0, "alliance_not_allowed", kAllianceNotAllowedText, RefusalText::kLocalized},
};

}  // namespace

// The span covers the whole static table, so it stays valid for the program's life.
std::span<const RefusalRow> refusalRows() { return kRows; }

const RefusalRow* findRefusal(int32_t messageType, int32_t reason) {
  // A linear scan returns the first row matching both keys; for the server error and reason 0 that
  // is the "alliance_not_member" row, so the second server-error row is reached only through
  // refusalRows.
  for (const RefusalRow& row : kRows) {
    if (row.messageType == messageType && row.reason == reason) return &row;
  }
  return nullptr;
}

const RefusalRow* refusalOf(int32_t messageType, int32_t reason) {
  // A listed reason wins, the generic reason 1 included.
  if (const RefusalRow* row = findRefusal(messageType, reason)) return row;
  // Only the join and the request answers fall back: a join answer with reason 99 has no row, so
  // the join's reason 1 row with TID_ALLIANCE_JOIN_FAILED is returned, while a request answer gets
  // TID_ALLIANCE_JOIN_REQUEST_FAILED.
  if (messageType == kJoin || messageType == kRequest) {
    return findRefusal(messageType, AllianceJoinRefusal::kRefused);
  }
  // An attack or invitation reason not listed, and any other answer type, give null, so nothing is
  // shown.
  return nullptr;
}

}  // namespace ostrel
