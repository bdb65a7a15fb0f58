// UnitMenuContext: what the troop window and its pages ask of the game around them beyond what
// they read of it (the level and texts are the current GameView's): where their commands go, the
// popup host that holds the window, the warning lines and the object the player selected. The
// base answers are those of a window without a game mode (commands released, no host, no lines,
// nothing selected); whoever opens the window over a game mode hands it that mode's
// (GameUnitMenuContext, client/flow/game_ports.h), and tests hand it a context of their own.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

class LogicCommand;
class PopupHost;

class UnitMenuContext {
 public:
  virtual ~UnitMenuContext() = default;

  // Takes the command: queued with the game mode's command manager (released without one).
  virtual void addCommand(LogicCommand* command);
  // Where the troop window is shown (the HUD), or null.
  virtual PopupHost* getPopupHost();
  // A floating message line (the HUD's); nothing without a HUD.
  virtual void showMessage(const String& text, bool warning);
  // The global id of the logic object of the world object the player selected; -1 for none.
  virtual int32_t getSelectedObjectId();
};

}  // namespace ostrel
