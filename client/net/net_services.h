// What the connection and the message manager ask of the rest of the client: the game flow
// (start-up and game modes, error popups), the HUD, the alliance manager and stream panel, the
// social-network and Game Center managers, the purchase manager and the game log. The client's
// game flow, HUD, alliance and device code implement these; until they exist, an absent service
// (null) is treated as the singleton not existing, and tests give recording fakes. Operations
// added after an interface's first users have defaults (nothing shown; what is handed over is
// released), so an implementer overrides what it has.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

class AllianceDataMessage;
class AllianceJoinFailedMessage;
class AllianceJoinOkMessage;
class AllianceJoinRequestOkMessage;
class AllianceLeaveOkMessage;
class AllianceMemberMessage;
class ChangeAllianceMemberRoleOkMessage;
class KickAllianceMemberOkMessage;
class AllianceJoinRequestFailedMessage;
class AllianceRankingListMessage;
class AllianceStreamEntryMessage;
class AllianceStreamEntryRemovedMessage;
class AllianceStreamMessage;
class AttackReportEntry;
class AvatarRankingListMessage;
class FriendEntry;
class JoinableAllianceListMessage;
class GamecenterAccountAlreadyBoundMessage;
class GlobalChatLineMessage;
class LogicAvatar;
class LogicClientAvatar;
class LogicClientHome;
class LogicCommand;
class PelagonMessage;

// A home to load with its avatars, owned by the holder (move-only): whoever it is handed to
// takes them.
struct HomeToLoad {
  OwnedRecord<LogicClientHome> home;
  OwnedRecord<LogicAvatar> homeOwner;
  OwnedRecord<LogicAvatar> visitor;  // the attacker or visitor; may be null
  int32_t passedSeconds = 0;
  int32_t state = 1;  // 1 own home, 2 attack, 4 visit
  int32_t attackSource = 0;
  int32_t revengeEntryId = 0;
};

class GameFlowServices {
 public:
  virtual ~GameFlowServices() = default;
  // The login can be made: the game's content fingerprint, whose master hash it carries, is
  // loaded. The connection starts then, while the rest of the start-up loading goes on.
  virtual bool isReadyForConnection() = 0;
  // The game can take the server's messages: its start-up loading, which fills the data tables
  // they are decoded against, is done. Until then what arrives waits undecoded.
  virtual bool isReadyForMessages() { return true; }
  // The error popups: 1 connection failed, 2 connection lost, 3 and 4 login failed, 5 away too
  // long, 6 client out of date, 7 out of sync, 8 maintenance, and the project's own 9: the
  // account was logged in on another device.
  static constexpr int32_t kConnectionLostPopup = 2;
  static constexpr int32_t kMaintenancePopup = 8;
  static constexpr int32_t kLoggedInElsewherePopup = 9;
  // The code of the lost-connection popup when the game gave the connection up itself: the
  // server did not answer a request in time (its own texts say so; its button reconnects).
  static constexpr int32_t kServerNoAnswerCode = 1;
  virtual void showErrorPopup(int32_t popup, int32_t code) = 0;
  virtual void setUpdateUrl(const String& url) = 0;
  virtual void setContentVersion(int32_t version) = 0;
  // The start-up mode exists; startContentUpdate takes both texts (either may be null).
  virtual bool hasInitMode() = 0;
  virtual void startContentUpdate(String* fingerprint, String* contentUrl) = 0;
  // The game mode exists.
  virtual bool hasGameMode() = 0;
  // Loads a home: the own home directly into an empty game mode or through the mode
  // manager; attack and visit homes through the mode manager.
  virtual void loadHome(HomeToLoad load) = 0;
  virtual void setShutdownStarted() = 0;
  // The game mode's transition (GameTransition's values: 1 idle, 2 waiting for an attack, 3 for
  // a visit, 4 for the way home; 0 without a game mode) and its setter.
  static constexpr int32_t kTransitionIdle = 1;
  static constexpr int32_t kTransitionAttack = 2;
  static constexpr int32_t kTransitionVisit = 3;
  virtual int32_t getGameModeTransition() = 0;
  virtual void setGameModeTransition(int32_t transition) = 0;
  // The server settled the battle being played (it ran past its time on the server): in an
  // attack whose battle is not over, the battle ends as when its time runs out; anywhere else
  // nothing happens. The game flow overrides it; without one there is no battle to end.
  virtual void endBattleSettledByServer() {}
  // Seconds until the own home is free again: on the game mode when it exists, else on the
  // start-up mode.
  virtual void setWaitingToGoHomeTime(float seconds) = 0;
  // Analytics.
  virtual void sendEvent(const char* category, const char* action, const char* name,
                         const String& label) = 0;
  // A command the server issued, for the logic command manager of the game mode that holds
  // (or is to load) the own home; called whether a game mode exists or not. Takes the command;
  // the default releases it.
  virtual void addCommandToGameMode(LogicCommand* command);
  // The analytics user parameters after an accepted login: the account id as "high:low", the
  // bound social-network and Game Center ids (empty when none) and the play statistics.
  virtual void setUserParams(const String& /*accountId*/, const String& /*facebookId*/,
                             const String& /*gamecenterId*/, int32_t /*daysSinceStart*/,
                             int32_t /*playTimeSeconds*/, int32_t /*sessionCount*/) {}
  // A matched opponent's village came: its town-hall level and score for analytics.
  virtual void trackMatchmakingSuccess(const LogicClientAvatar& /*opponent*/) {}
};

class HudServices {
 public:
  virtual ~HudServices() = default;
  // A message by text id, looked up in the player's language; warning style when `warning`.
  virtual void showLocalizedMessage(const char* textId, bool warning) = 0;
  // The name popup's error text, when the name popup is open.
  virtual void setNamePopupError(const char* textId) = 0;
  // A message already in the player's language; warning style when `warning`.
  virtual void showMessage(const String& /*text*/, bool /*warning*/) {}
  // The text of an id in the player's language (the menus' text lookup).
  virtual String getText(const char* textId) { return String(textId); }
  // The battle report box over the reports (at least one); takes the list and its entries.
  // The default releases them.
  virtual void showBattleReports(LogicArrayList<AttackReportEntry*>* reports);
  // A question popup of a type that needs nothing more (16: the social-network account is
  // bound to another player).
  virtual void showQuestionPopup(int32_t /*type*/) {}
  // A question popup that names a player (14: another social-network user than the bound one
  // logged in; confirming binds the account to the new user).
  virtual void showQuestionPopupWithName(int32_t type, const String& /*name*/) {
    showQuestionPopup(type);
  }
  // The Game Center account-already-bound question (type 13), built from the message: the
  // popup takes what it shows out of it with its remove accessors.
  virtual void showGamecenterAlreadyBoundPopup(GamecenterAccountAlreadyBoundMessage& /*message*/) {}
};

class AllianceServices {
 public:
  virtual ~AllianceServices() = default;
  // A message whose row in the message table is the alliance manager's, for the alliance
  // manager that exists at the time; the manager keeps no pointer to it. True when it read the
  // message (the message manager does not use the answer).
  virtual bool receiveMessage(PelagonMessage& message) = 0;
};

// The alliance manager's readers, one per message type whose row in the message table is the
// alliance manager's: the rows name them, the alliance manager implements them. Each takes out
// of the message what it hands on; the message stays the caller's.
class AllianceMessageReader {
 public:
  virtual ~AllianceMessageReader() = default;
  virtual void onAllianceData(AllianceDataMessage& message) = 0;
  virtual void onAllianceJoinFailed(AllianceJoinFailedMessage& message) = 0;
  virtual void onAllianceJoinRequestFailed(AllianceJoinRequestFailedMessage& message) = 0;
  virtual void onJoinableAllianceList(JoinableAllianceListMessage& message) = 0;
  virtual void onAllianceStream(AllianceStreamMessage& message) = 0;
  virtual void onAllianceStreamEntry(AllianceStreamEntryMessage& message) = 0;
  virtual void onAllianceStreamEntryRemoved(AllianceStreamEntryRemovedMessage& message) = 0;
  virtual void onAllianceRankingList(AllianceRankingListMessage& message) = 0;
  virtual void onAvatarRankingList(AvatarRankingListMessage& message) = 0;
  // The answers that change or tell the player's own membership and role.
  virtual void onAllianceJoinOk(AllianceJoinOkMessage& message) = 0;
  virtual void onAllianceLeaveOk(AllianceLeaveOkMessage& message) = 0;
  virtual void onAllianceMember(AllianceMemberMessage& message) = 0;
  virtual void onChangeMemberRoleOk(ChangeAllianceMemberRoleOkMessage& message) = 0;
  virtual void onKickMemberOk(KickAllianceMemberOkMessage& message) = 0;
  virtual void onJoinRequestOk(AllianceJoinRequestOkMessage& message) = 0;
};

// The alliance stream panel.
class AllianceStreamServices {
 public:
  virtual ~AllianceStreamServices() = default;
  // Adds the line to the global chat list; the message stays the caller's.
  virtual void addGlobalChatLine(GlobalChatLineMessage& message) = 0;
};

// The social-network manager and the Game Center manager: one interface, two instances.
class SocialAccountServices {
 public:
  virtual ~SocialAccountServices() = default;
  // At every accepted login: the id bound to the account (empty when none).
  virtual void onServerLogin(const String& boundId) = 0;
  // The friends who play; takes the list and its entries (null for none).
  virtual void onFriendList(LogicArrayList<FriendEntry*>* friends) = 0;
  virtual void onAccountBound() = 0;
  // Social network only.
  virtual void onAccountUnbound() {}
  // Game Center only: asks the platform for the friends again.
  virtual void requestFriends() {}
};

// The purchase manager.
class BillingServices {
 public:
  virtual ~BillingServices() = default;
  virtual void billingRequestFailed(const String& transactionId, int32_t errorCode) = 0;
  virtual void transactionProcessedByServer(const String& transactionId) = 0;
};

// The game log (the player's own stream).
class GameLogServices {
 public:
  virtual ~GameLogServices() = default;
  // True when it consumed the avatar-stream message; the message stays the caller's.
  virtual bool receiveMessage(PelagonMessage& message) = 0;
};

// The services in use; a null member is a service that does not exist.
struct NetServices {
  GameFlowServices* gameFlow = nullptr;
  HudServices* hud = nullptr;
  AllianceServices* alliance = nullptr;
  AllianceStreamServices* allianceStream = nullptr;
  SocialAccountServices* facebook = nullptr;
  SocialAccountServices* gameCenter = nullptr;
  BillingServices* billing = nullptr;
  GameLogServices* gameLog = nullptr;
};

}  // namespace ostrel
