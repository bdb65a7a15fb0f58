// AllianceUi: what the alliance window, its screens, rows, buttons and context menus, and the
// alliance stream panel with its items, chat lines and donation menu ask of the running game:
// the view they read (the player's avatar, the stage's size; the current GameView), where
// messages go, the popup host and the layer for context menus, whether the panel shows, the
// alliance manager's requests, HUD lines, a home visit and the member-management questions. One
// instance is current: in the game the mode manager's GameAllianceUi (client/flow/game_ports.h,
// over the game mode it holds and that mode's HUD), which it also hands the stream panel; else
// the base, which answers as without a game mode (the HUD a test made by itself, the message
// manager and the alliance manager); tests install their own with AllianceUi::setCurrent, or hand
// one to the stream panel.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

class AllianceManager;
class GameView;
class LogicLong;
class MessageSender;
class PopupHost;
class Sprite;

class AllianceUi {
 public:
  virtual ~AllianceUi() = default;

  // The current instance (the game's default unless a test installed one).
  static AllianceUi& current();
  // Installs `ui` (not owned); null restores the default.
  static void setCurrent(AllianceUi* ui);

  // What the windows read of the game: the current view (an environment for another player, as
  // a test's second client, answers its own).
  virtual GameView& view();
  // Where the windows' messages go.
  virtual MessageSender& sender();
  // The HUD (null without one).
  virtual PopupHost* popups();
  // The layer context menus hang in (the HUD's popup layer; null without a HUD).
  virtual Sprite* contextMenuLayer();
  // The level is in its home state and no tutorial mission is open (the stream panel shows).
  virtual bool isPanelShown();
  // The HUD closes its non-modal popups (a touch ended on the stream panel).
  virtual void closeHudPopups();
  // The alliance manager (null: none, the requests are dropped).
  virtual AllianceManager* manager();
  // A HUD line; red when `warning`.
  virtual void showMessage(const String& text, bool warning);
  // True when no server transition is running (a visit may start).
  virtual bool canStartVisit();
  // Starts the visit of a home: transition 3, then a VisitHomeMessage with the id (taken).
  virtual void startVisit(LogicLong* homeId);
  // Asks a member-management question about a player (QuestionPopUp::kPromoteToLeader,
  // kPromoteToAdmin, kDemoteToMember, kKickMember; id taken) or the leave question
  // (QuestionPopUp::kLeaveAlliance, no id): a question popup shown through popups() (closing
  // the other windows that are not modal, centred), whose yes sends 14306, 14307 or 14308.
  // Without a popup host the question is dropped with a warning.
  virtual void askQuestion(int32_t type, LogicLong* avatarId, const String& name);

  // The analytics event "Social.Alliance.chat.<what>", when the event log has a session.
  static void trackChatEvent(const char* what);
};

}  // namespace ostrel
