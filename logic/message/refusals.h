// The refusals a server answers with and a client shows, kept once for both sides: each
// refusal's answer (the message type that carries it), its reason number on the wire, a short
// label (the analytics event and the logs), the text id the client shows (a row of
// content/csv/texts.csv) and how the client fills the text's placeholder.
//
// The server sends the reasons named here; the client looks the answer's reason up here and
// shows the row's text. A reason the table does not list for an answer is shown as that
// answer's generic refusal (refusalOf's fallback), so an older client still says something.
// Refusals that have no reason on the wire (a server error's text, 24115) are listed with
// reason 0 and named by their text id.
#pragma once

#include <cstdint>
#include <span>

namespace ostrel {

// How the client fills the refusal's text.
enum class RefusalText {
  kLocalized,    // the text as the texts table has it, looked up by the HUD
  kPlain,        // the same text, looked up by the client and shown as plain text
  kLevelGap,     // "<level>": the largest level gap an attack allows
  kNewbieLevel,  // "<number>": the first level past the newbie protection
  kGoldName,     // "<resource>": the gold's name
};

// AttackHomeFailedMessage (24103): why a battle was not started.
namespace AttackRefusal {
enum : int32_t {
  kOwnerOnline = 1,
  kUnderAttack = 2,
  kSameAlliance = 3,
  kShielded = 4,
  kLevelGap = 5,
  kNewbieProtected = 6,
  // No target to offer (or one that does not load), and a search over its rate.
  kNoMatch = 7,
  kNoResources = 8,
  // A search for the next opponent once the scouted battle has started.
  kBattleStarted = 9,
  // The server is stopping: no new battle until it is back.
  kShutdown = 10,
  // An attack on a home named by its id from another source than a revenge.
  kSourceRefused = 11,
};
}  // namespace AttackRefusal

// AllianceJoinFailedMessage (24302: a create, a join, a join with an invitation) and
// AllianceJoinRequestFailedMessage (24320: a request to join): the most specific reason known.
namespace AllianceJoinRefusal {
enum : int32_t {
  kRefused = 1,            // any other case (the answer's generic text)
  kFull = 2,               // the alliance has no room
  kClosed = 3,             // it takes no joins (invite only or closed; a request: closed)
  kAlreadyInAlliance = 4,  // the player is in an alliance
  kGone = 5,               // the alliance no longer exists
  kTryLater = 6,           // too many requests now (over the rate)
  kNoResources = 7,        // a create the player cannot pay for (with creations not yet paid)
  kRequestPending = 8,     // a request: the player's earlier request still waits for an answer
};
}  // namespace AllianceJoinRefusal

// AllianceInvitationSendFailedMessage (24321): why an invitation was not sent.
namespace InvitationRefusal {
enum : int32_t {
  kNoCastle = 3,
  kAlreadyInAlliance = 4,
  kAlreadyInvited = 5,
};
}  // namespace InvitationRefusal

// Server errors (24115) an alliance request is refused with, by their text: a role change, a
// kick or a leave that the server's alliance no longer allows.
inline constexpr const char* kAllianceNotMemberText = "TID_ALLIANCE_FAILED_NOT_MEMBER";
inline constexpr const char* kAllianceNotAllowedText = "TID_ALLIANCE_FAILED_NOT_ALLOWED";

struct RefusalRow {
  int32_t messageType;  // the answer that carries it
  int32_t reason;       // its reason on the wire; 0 for a server error's text
  const char* label;
  const char* textId;
  RefusalText kind;
};

// Every row, in the order of their answers and reasons.
std::span<const RefusalRow> refusalRows();
// The row of the answer's reason, or null when the table has none.
const RefusalRow* findRefusal(int32_t messageType, int32_t reason);
// The row to show for the answer's reason: its own, else the answer's generic row (the join's
// and the request's reason 1); null when the answer has neither (an unknown attack or
// invitation reason is not shown).
const RefusalRow* refusalOf(int32_t messageType, int32_t reason);

}  // namespace ostrel
