// HUDButton: a button of the HUD, of a fixed type (0 shop, 1 home, 2 matchmaking (attack), 3
// leaderboards, 4 settings, 5 builders, 6 battle log, 7 friends, 8 diamonds, 9 fight (the map),
// 10 shield). The HUD places it by instance name on its clips; the combat HUD, the money display,
// the map and the shop make others. After the button's own click handling (listener, sound) the
// click does the type's action through ActionEnv: open a window (the map here; the shop and the
// menus through the factories their screens install), the attack checks then matchmaking, or
// going home.
#pragma once

#include <cstdint>

#include "client/gui/vantic_button.h"

namespace ostrel {

class LogicBuildingData;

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
  static constexpr int32_t kDiamonds = 8;
  static constexpr int32_t kFight = 9;
  static constexpr int32_t kShield = 10;

  explicit HUDButton(int32_t type);

  int32_t getType() const { return m_type; }

  // The click: the type's action (performAction).
  void notifyClicked() override;
  // The action of a type: windows go to the popup host (show, centred).
  static void performAction(int32_t type);
  // The attack button: the refusals in order (newbie lock, tutorial mission, no own troops),
  // each a red HUD message with its tracking event; an active shield asks the shield-removal
  // question; otherwise matchmaking.
  static void attack();
  // The shop button during a mission: the shop on the category of the mission's building
  // (resource 0, army 1, defense 2; none: no window), its arrow on the building.
  static void openShopForMissionBuilding(const LogicBuildingData* building);

  // Back home from an attack or a visit, and the search for an opponent: ActionEnv::goHome and
  // ActionEnv::startMatchmaking (the shield question asks for the search too).
  static bool goHome();
  static bool startMatchmaking();

 private:
  int32_t m_type;
};

}  // namespace ostrel
