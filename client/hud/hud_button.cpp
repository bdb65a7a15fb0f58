/*
 * Turns a click on a HUD button into the action for the button's fixed type. notifyClicked runs
 * the base button handling first and then hands a copy of the type to the static performAction.
 * performAction opens a window through ActionEnv, or sends the shop button to the current
 * mission's building, or runs the attack checks. The helpers in the anonymous namespace read the
 * current mission through the level's mission manager and accept a null level or a null manager.
 * goHome and startMatchmaking only forward to ActionEnv.
 */
#include "client/hud/hud_button.h"

#include "client/gui/game_view.h"
#include "client/gui/popup_host.h"
#include "client/gui/text_box_base.h"
#include "client/gui/ui_actions.h"
#include "client/hud/map_screen.h"
#include "client/popups/action_env.h"
#include "client/popups/question_popup.h"
#include "common/ostrel/debugger.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"

namespace ostrel {

namespace {

// The mission's building, when a mission runs (null otherwise or when it asks for none).
const LogicMissionData* currentMission(LogicLevel* level) {
  // Gives the mission's data only when a mission is running, and even then the data itself can be
  // null.
  LogicMissionManager* missions = level != nullptr ? level->getMissionManager() : nullptr;
  return missions != nullptr && missions->getCurrentMission() != nullptr
             ? missions->getCurrentMissionData()
             : nullptr;
}

// Checks only that a mission is running, without looking at its data, so a tutorial mission with
// no data still counts.
bool hasCurrentMission(LogicLevel* level) {
  LogicMissionManager* missions = level != nullptr ? level->getMissionManager() : nullptr;
  return missions != nullptr && missions->getCurrentMission() != nullptr;
}

// Opens the shop window on a category through ActionEnv's window factory: -1 is the category list,
// and the fixed buttons pass 6 for builders, 4 for diamonds and 5 for shield.
void openShop(int32_t category) {
  ActionEnv::get().showPopup(ActionEnv::makeWindow(ActionEnv::kShop, category));
}

}  // namespace

HUDButton::HUDButton(int32_t type) : m_type(type) {}

void HUDButton::notifyClicked() {
  const int32_t type = m_type;
  // The base handling (listener, sound) runs before the action.
  VanticButton::notifyClicked();
  // The listener may have closed the window holding this button: only the copied type below.
  performAction(type);
}

void HUDButton::performAction(int32_t type) {
  ActionEnv& env = ActionEnv::get();
  // Any type outside kShop..kShield falls to default and does nothing.
  switch (type) {
    case kShop: {
      LogicLevel* level = GameView::current().getLevel();
      // For example, a mission whose building is of the army class opens the shop on category 1
      // with its arrow on that building. A building whose class fits no shop category opens no
      // window at all, because of the return below.
      if (hasCurrentMission(level)) {
        const LogicMissionData* mission = currentMission(level);
        if (mission != nullptr && mission->getBuildBuilding() != nullptr) {
          openShopForMissionBuilding(mission->getBuildBuilding());
          return;
        }
      }
      // No building asked for (no mission, or a mission without one): the category list.
      openShop(-1);
      return;
    }
    case kHome:
      goHome();
      return;
    case kMatchmaking:
      attack();
      return;
    case kLeaderboards:
      // The leaderboards button opens the alliance menu.
      env.showPopup(ActionEnv::makeWindow(ActionEnv::kAllianceMenu, 0));
      return;
    case kSettings:
      env.showPopup(ActionEnv::makeWindow(ActionEnv::kSettings, 0));
      return;
    case kBuilders:
      openShop(6);
      return;
    case kBattleLog:
      env.showPopup(ActionEnv::makeWindow(ActionEnv::kGameLog, 0));
      return;
    case kFriends:
      env.showPopup(ActionEnv::makeWindow(ActionEnv::kFriendMenu, 0));
      return;
    case kDiamonds:
      openShop(4);
      return;
    case kFight:
      // The map screen is built here directly, while the other windows come from makeWindow.
      env.showPopup(new MapScreen());
      return;
    case kShield:
      openShop(5);
      return;
    default:
      return;
  }
}

void HUDButton::attack() {
  ActionEnv& env = ActionEnv::get();
  GameView& view = GameView::current();
  LogicClientAvatar* avatar = view.getPlayerClientAvatar();
  if (avatar != nullptr && avatar->isInNewbieProtection()) {
    env.sendEvent("Game", "Battle", "Attack", "newbie_locked");
    env.showMessage(view.getText("TID_ATTACK_LOCKED"), true);
    return;
  }
  LogicLevel* level = view.getLevel();
  if (hasCurrentMission(level)) {
    env.sendEvent("Game", "Battle", "Attack", "tutorial_locked");
    env.showMessage(view.getText("TID_LOCKED_IN_TUTORIAL"), true);
    return;
  }
  // A null avatar passes this check and the newbie check, so without an avatar only the mission
  // and shield checks can refuse.
  if (avatar != nullptr && avatar->getUnitsTotalCount() == 0) {
    env.sendEvent("Game", "Battle", "Attack", "no_troops");
    env.showLocalizedMessage("TID_NO_TROOPS", true);
    return;
  }
  LogicGameMode* game = level != nullptr ? level->getGameMode() : nullptr;
  // The shield question appears only in the home state with at least one second left. A remaining
  // count of 0 goes straight on to matchmaking.
  if (game != nullptr && level->getState() == LogicGameMode::kStateHome &&
      game->getRemainingStateSeconds() >= 1) {
    env.showPopup(new QuestionPopUp(QuestionPopUp::kShieldRemoval));
    return;
  }
  startMatchmaking();
}

void HUDButton::openShopForMissionBuilding(const LogicBuildingData* building) {
  const LogicBuildingClassData* kind = building != nullptr ? building->getBuildingClass() : nullptr;
  if (kind == nullptr) return;
  int32_t category = -1;
  // The class tests run in this order, so a class that reports more than one category takes the
  // first that matches.
  if (kind->isShopCategoryResource()) {
    category = 0;
  } else if (kind->isShopCategoryArmy()) {
    category = 1;
  } else if (kind->isShopCategoryDefense()) {
    category = 2;
  } else {
    return;
  }
  openShop(category);
  // The shop that has just opened is found by its popup type and pointed at the building. Without
  // a popup host the shop still shows, but with no pointer.
  if (PopupHost* host = ActionEnv::get().popups()) {
    ActionEnv::pointShopAt(host->getOpenPopup(TextBoxBase::kTypeShop), building);
  }
}

bool HUDButton::goHome() { return ActionEnv::goHome(); }

bool HUDButton::startMatchmaking() { return ActionEnv::startMatchmaking(); }

}  // namespace ostrel
