// HUDButton: a button of the HUD, of a fixed type (0 shop, 1 home, 2 matchmaking, 3
// leaderboards, 4 settings, 5 builders, 6 battle log, 7 friends, 9 fight, 10 shield). The HUD
// places it by instance name on its clips. Its click goes to the installed actions
// (HudButtonActions), which the screens behind the buttons fill; without them a click is only
// logged. Going home and searching for an opponent, which the combat HUD and the battle end
// screen need, are the game mode's requests and work here already.
#pragma once

#include <cstdint>

#include "client/gui/vantic_button.h"

namespace ostrel {

class HUDButton;

// What a HUD button's click does, by type. Installed once by the game; the HUD never owns it.
class HudButtonActions {
 public:
  virtual ~HudButtonActions() = default;
  virtual void hudButtonClicked(HUDButton& button) = 0;
};

class HUDButton : public VanticButton {
 public:
  static constexpr int32_t kShop = 0;
  static constexpr int32_t kHome = 1;
  static constexpr int32_t kMatchmaking = 2;
  static constexpr int32_t kLeaderboards = 3;
  static constexpr int32_t kSettings = 4;
  static constexpr int32_t kBuilders = 5;
  static constexpr int32_t kBattleLog = 6;
  static constexpr int32_t kFriends = 7;
  static constexpr int32_t kFight = 9;
  static constexpr int32_t kShield = 10;

  explicit HUDButton(int32_t type);

  int32_t getType() const { return m_type; }

  // The click: the installed actions decide; without them the home, matchmaking and fight
  // buttons make their game-mode requests and the others are logged.
  void notifyClicked() override;

  // The actions of every HUD button (null: none).
  static void setActions(HudButtonActions* actions);
  static HudButtonActions* getActions();

  // Back home from an attack or a visit: only while the game mode's transition is idle and the
  // level is in attack or visit state; sets the going-home transition, then sends the request.
  // False when nothing was done.
  static bool goHome();
  // Opens the shop on a category (-1: the category page); false when there is no HUD or the
  // window was refused.
  static bool openShop(int32_t category);
  // Searches for an opponent: only while the transition is idle; sets the attack transition,
  // then sends the request. False when nothing was done.
  static bool startMatchmaking();

 private:
  int32_t m_type;
};

}  // namespace ostrel
