// AllianceManager: the client's switchboard for alliance traffic; its only state is the create
// form's draft (below). The mode manager makes it (after the sound manager) and destroys it. It
// reads the server's alliance, ranking and alliance-stream messages whose rows in the message table
// (client/net/message_routes.cpp) are its own and hands their contents to the open alliance
// window or to the alliance stream panel (a refused join or join request becomes a red HUD line
// of its reason), and it sends the client's requests for alliance
// data, the joinable alliances and the two leaderboards.
//
// The alliance window and the stream panel are reached through the small hook interfaces
// below, which those views implement: the open window is the HUD's open popup of the alliance
// menu's type (when it implements AllianceWindowHooks and is not closing), the panel is the one
// registered with setStreamPanel. What finds no taker stays in the message and is released
// with it.
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/own_alliance.h"
#include "client/gui/ui_actions.h"
#include "client/net/net_services.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class AllianceFullEntry;
class AllianceHeaderEntry;
class AllianceRankingEntry;
class AvatarRankingEntry;
class LogicLong;
class StreamEntry;

// What the player has put into the alliance create form and not sent: the next create form
// starts from it, so a player who leaves the window (to buy the gold the alliance costs) finds
// his name, description, type and badge again. Sending the form empties it.
struct AllianceFormDraft {
  String name;
  String description;
  int32_t allianceType = 1;  // open
  int32_t badgeIndex = 0;
};

// The alliance window's side: each call takes what it is given (list and entries).
class AllianceWindowHooks {
 public:
  virtual ~AllianceWindowHooks() = default;
  virtual void onAllianceData(AllianceFullEntry* alliance) = 0;
  virtual void onJoinableAlliances(LogicArrayList<AllianceHeaderEntry*>* alliances) = 0;
  virtual void onAllianceRanking(LogicArrayList<AllianceRankingEntry*>* ranking) = 0;
  virtual void onPlayerRanking(LogicArrayList<AvatarRankingEntry*>* ranking) = 0;
};

// The alliance stream panel's side.
class AllianceStreamHooks {
 public:
  virtual ~AllianceStreamHooks() = default;
  // Takes the entry (a new one, or a newer copy of one shown, by id).
  virtual void addEntry(StreamEntry* entry) = 0;
  virtual void markEntryRemoved(int32_t id) = 0;
};

// What the manager asks of the game: the HUD, the open window, the panel and the player's
// alliance (its texts are the current GameView's). The default (null host) asks the HUD and the
// game mode.
class AllianceManagerHost {
 public:
  // The default host over the game's singletons (written in the game flow,
  // client/flow/alliance_ui.cpp, the layer that knows them).
  static std::unique_ptr<AllianceManagerHost> makeGameHost();

  virtual ~AllianceManagerHost() = default;
  virtual bool hasHud() = 0;
  // The open alliance window that is not closing, or null.
  virtual AllianceWindowHooks* getOpenAllianceWindow() = 0;
  // The stream panel, or null.
  virtual AllianceStreamHooks* getStreamPanel() = 0;
  // A HUD line; red when `warning`.
  virtual void showMessage(const String& text, bool warning) = 0;
  // The player's alliance id, or null when the player is in none.
  virtual const LogicLong* getOwnAllianceId() = 0;
};

class AllianceManager : public AllianceServices, public AllianceMessageReader {
 public:
  // Requests go to `send` (not owned; null: the message manager's instanceSender); `host` is
  // not owned (null: the default host over the game's singletons).
  explicit AllianceManager(MessageSender* send = nullptr, AllianceManagerHost* host = nullptr);
  ~AllianceManager() override;
  AllianceManager(const AllianceManager&) = delete;
  AllianceManager& operator=(const AllianceManager&) = delete;

  static AllianceManager* createInstance();
  static void destroyInstance();
  // The instance, or null.
  static AllianceManager* getInstance();

  // The stream panel the default host answers (not owned): the newest registered panel that is
  // still registered. A panel registers itself when it is made and unsets only itself when it
  // goes, so a second panel's end never takes the stream from the first; null unregisters all.
  // The registrations belong to the current engine context and end with it.
  static void setStreamPanel(AllianceStreamHooks* panel);
  static void unsetStreamPanel(AllianceStreamHooks* panel);
  static AllianceStreamHooks* getRegisteredStreamPanel();

  // Reads the message through the reader its row in the message table names: true for the
  // nine types whose row is the alliance manager's (24301, 24302, 24304, 24311, 24312, 24318,
  // 24320, 24401, 24403), also when their content found no taker; false for any other. The
  // message stays the caller's.
  bool receiveMessage(PelagonMessage& message) override;

  // The readers (AllianceMessageReader): the window's data goes to the open window, the stream
  // to the stream panel, a refused join or join request to a red HUD line of its reason's text
  // in the shared table of refusals (logic/message/refusals.h; a reason it lacks shows the
  // answer's generic text).
  void onAllianceData(AllianceDataMessage& message) override;
  void onAllianceJoinFailed(AllianceJoinFailedMessage& message) override;
  void onAllianceJoinRequestFailed(AllianceJoinRequestFailedMessage& message) override;
  void onJoinableAllianceList(JoinableAllianceListMessage& message) override;
  void onAllianceStream(AllianceStreamMessage& message) override;
  void onAllianceStreamEntry(AllianceStreamEntryMessage& message) override;
  void onAllianceStreamEntryRemoved(AllianceStreamEntryRemovedMessage& message) override;
  void onAllianceRankingList(AllianceRankingListMessage& message) override;
  void onAvatarRankingList(AvatarRankingListMessage& message) override;
  // The player's own membership and role (ownAlliance) follow these at once: a join's answer
  // (its command), a leave's (the player left or was kicked: "TID_ALLIANCE_LEFT" with the
  // alliance's name), the player's own member record (a role changed: "TID_ALLIANCE_ROLE_NOW").
  // The answers to a role change, a kick and a request to join are told as green HUD lines.
  void onAllianceJoinOk(AllianceJoinOkMessage& message) override;
  void onAllianceLeaveOk(AllianceLeaveOkMessage& message) override;
  void onAllianceMember(AllianceMemberMessage& message) override;
  void onChangeMemberRoleOk(ChangeAllianceMemberRoleOkMessage& message) override;
  void onKickMemberOk(KickAllianceMemberOkMessage& message) override;
  void onJoinRequestOk(AllianceJoinRequestOkMessage& message) override;

  // The requests. requestAllianceData takes the id (null: nothing is sent, with a warning).
  void requestAllianceData(LogicLong* allianceId);
  // The player's own alliance (nothing, with a warning, when the player is in none).
  void requestOwnAllianceData();
  void requestJoinableAlliances();
  void requestAllianceRanking();
  void requestPlayerRanking();

  // The create form's draft, kept while the manager lives.
  AllianceFormDraft& createFormDraft() { return m_createFormDraft; }
  // The player's own alliance as the client knows it (its context's OwnAlliance while the
  // manager lives; read it through GameView::getOwnAlliance).
  OwnAlliance& ownAlliance() { return m_ownAlliance; }

 private:
  // The open alliance window while there is a HUD, or null.
  AllianceWindowHooks* openWindow();
  // The text as a HUD line (red when `warning`), while there is a HUD.
  void showText(const String& text, bool warning);
  // The refusal's text (the shared table's row for the answer and reason) as a red HUD line.
  void showRefusal(int32_t messageType, int32_t reason);

  MessageSender* m_send;
  std::unique_ptr<AllianceManagerHost> m_defaultHost;
  AllianceManagerHost* m_host;
  AllianceFormDraft m_createFormDraft;
  OwnAlliance m_ownAlliance;
};

}  // namespace ostrel
