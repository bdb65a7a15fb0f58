// AllianceUi: what the alliance window, its screens, rows, buttons and context menus ask of the
// running game: where messages go, the popup host and the layer for context menus, the player's
// avatar, the alliance manager's requests, HUD lines, a home visit and the member-management
// questions. One instance is current (the game's default over the HUD, the game mode, the
// message manager and the alliance manager singletons); tests install their own with
// AllianceUi::setCurrent.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

class AllianceManager;
class LogicClientAvatar;
class LogicLong;
class MessageSender;
class PelagonMessage;
class PopupHost;
class Sprite;

class AllianceUi {
 public:
  // The confirmations a member menu asks for (the question popup's types).
  static constexpr int32_t kQuestionPromoteToLeader = 2;
  static constexpr int32_t kQuestionPromoteToAdmin = 3;
  static constexpr int32_t kQuestionDemoteToMember = 4;
  static constexpr int32_t kQuestionKickMember = 5;
  // The leave question of the own alliance's page.
  static constexpr int32_t kQuestionLeaveAlliance = 1;

  virtual ~AllianceUi() = default;

  // The current instance (the game's default unless a test installed one).
  static AllianceUi& current();
  // Installs `ui` (not owned); null restores the default.
  static void setCurrent(AllianceUi* ui);

  // Where the windows' messages go.
  virtual MessageSender& sender();
  // The HUD (null without one).
  virtual PopupHost* popups();
  // The layer context menus hang in (the HUD's popup layer; null without a HUD).
  virtual Sprite* contextMenuLayer();
  // The stage size in stage units.
  virtual int32_t stageWidth();
  virtual int32_t stageHeight();
  // The player's avatar, or null.
  virtual LogicClientAvatar* player();
  // The alliance manager (null: none, the requests are dropped).
  virtual AllianceManager* manager();
  // A HUD line; red when `warning`.
  virtual void showMessage(const String& text, bool warning);
  // True when no server transition is running (a visit may start).
  virtual bool canStartVisit();
  // Starts the visit of a home: transition 3, then a VisitHomeMessage with the id (taken).
  virtual void startVisit(LogicLong* homeId);
  // Asks one of the questions above about a player (id taken); its yes sends
  // confirmedMessage(type, id) through sender(). Without a question window to show it, the
  // question is dropped with a warning.
  virtual void askQuestion(int32_t type, LogicLong* avatarId, const String& name);

  // The message a confirmed question sends (null for an unknown type); takes the id.
  static PelagonMessage* confirmedMessage(int32_t type, LogicLong* avatarId);
};

}  // namespace ostrel
