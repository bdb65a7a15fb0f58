// What the alliance stream panel, its items and the donation menu ask of the running game:
// the player's avatar, whether the panel may show (home state, no open mission), where
// messages go and where popups are shown. The default answers from the game's singletons
// (GameMode, HUD, MessageManager); tests hand in their own.
#pragma once

#include "client/gui/ui_actions.h"

namespace ostrel {

class LogicClientAvatar;
class LogicLong;
class PopupHost;

class AllianceStreamContext {
 public:
  virtual ~AllianceStreamContext() = default;
  // The player's avatar, or null when there is none yet.
  virtual LogicClientAvatar* getPlayerAvatar() = 0;
  // The level is in its home state and no tutorial mission is open.
  virtual bool isPanelShown() = 0;
  virtual MessageSender& getSender() = 0;
  // Where the donation menu is shown, or null (no HUD).
  virtual PopupHost* getPopups() = 0;
  // The HUD closes its non-modal popups (a touch ended on the panel).
  virtual void closeHudPopups() = 0;

  // The player's avatar id, or null.
  const LogicLong* getPlayerId();

  // The analytics event "Social.Alliance.chat.<what>", when the event log has a session.
  static void trackChatEvent(const char* what);

  // The game's context (a process-wide object).
  static AllianceStreamContext& game();
};

}  // namespace ostrel
