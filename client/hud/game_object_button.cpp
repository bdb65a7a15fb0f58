/*
 * Turns a context button's kind into the matching action on whatever object is selected when the
 * click arrives. getGameObjectActions fetches the hook from the engine context, and
 * runGameObjectAction reads the selected object and its logic object from it. The info kind is
 * handled first for every object type; the other kinds then branch by object type, and buildings
 * go on to buildingAction. A GameObjectButton's click runs the base button's click first and then
 * its kind's action, but only when a hook is present; the greyed state only scales the alpha
 * passed to the base class.
 */
#include "client/hud/game_object_button.h"

#include "client/gui/game_view.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_obstacle.h"

namespace ostrel {

namespace {

// Kinds that fit no case, such as the level kinds, fall to the default and do nothing. The
// question type is 0 for sell and 8 for cancel, the same 8 that an obstacle's cancel uses.
void buildingAction(int32_t kind, GameObject* object, LogicBuilding* building,
                    GameObjectActions& actions) {
  // The data may be null; only the train and research cases check it, and the others never read
  // it.
  const LogicBuildingData* data = building->getBuildingData();
  switch (kind) {
    case GameObjectButton::kSell:
      actions.showQuestion(0, object);
      break;
    case GameObjectButton::kCancel:
      actions.showQuestion(8, object);
      break;
    case GameObjectButton::kUpgrade:
      actions.showObjectInfo(object, false);
      break;
    case GameObjectButton::kTrain:
      if (data != nullptr && data->getUnitProduction(0) >= 1) actions.showUnitMenu(object, 0);
      break;
    case GameObjectButton::kCollect: {
      LogicResourceProductionComponent* production = building->getResourceProductionComponent();
      // A collect needs a production component holding at least one resource and an undamaged
      // building; otherwise the click does nothing.
      if (production != nullptr && production->getResourceCount() >= 1 &&
          !building->isDamaged()) {
        actions.queueCommand(new LogicCollectResourcesCommand(building->getGlobalID()));
      }
      break;
    }
    case GameObjectButton::kSpeedUp:
      // Speed-up is queued only while the building is under construction, so a click at any other
      // time is ignored.
      if (building->isConstructing()) {
        actions.queueCommand(new LogicSpeedUpConstructionCommand(building->getGlobalID()));
      }
      break;
    case GameObjectButton::kAlliance:
      actions.showAllianceMenu();
      break;
    case GameObjectButton::kRequestTroops: {
      // Only a building with a bunker has a request cooldown; any other is refused quietly.
      LogicBunkerComponent* bunker = building->getBunkerComponent();
      if (bunker == nullptr) {
        Debugger::warning("GameObjectButton: troop request on a building without a bunker");
        break;
      }
      // Without a player avatar the request is dropped without any message.
      LogicAvatar* avatar = GameView::current().getPlayerAvatar();
      if (avatar == nullptr) break;
      // The cooldown is checked first, so a building that is both on cooldown and full shows only
      // the cooldown message. Failures pass warning true, and the sent message passes false.
      if (bunker->getUnitRequestCooldownSeconds() >= 1) {
        actions.showMessage("TID_TROOP_REQUEST_FAIL_COOLDOWN", true);
      } else if (avatar->getAllianceCastleUsedCapacity() >=
                 avatar->getAllianceCastleTotalCapacity()) {
        actions.showMessage("TID_TROOP_REQUEST_FAIL_CASTLE_FULL", true);
      } else {
        actions.queueCommand(new LogicRequestAllianceUnitsCommand());
        actions.showMessage("TID_TROOP_REQUEST_SENT", false);
      }
      break;
    }
    case GameObjectButton::kResearch:
      // The troop window opens on screen 2 only for buildings whose data says they upgrade units.
      if (data != nullptr && data->getUpgradesUnits()) actions.showUnitMenu(object, 2);
      break;
    case GameObjectButton::kRepair:
      // Repair queues the unlock command with no check of its own.
      actions.queueCommand(new LogicUnlockBuildingCommand(building->getGlobalID()));
      break;
    default:
      break;
  }
}

}  // namespace

// Returns null when the current engine context holds no hook.
GameObjectActions* getGameObjectActions() { return EngineContext::instance<GameObjectActions>(); }

void runGameObjectAction(int32_t kind, GameObjectActions& actions) {
  GameObject* object = actions.getSelectedGameObject();
  LogicGameObject* logic = actions.getSelectedLogicObject();
  // With no logic object nothing happens, even when a GameObject is selected.
  if (logic == nullptr) return;
  const int32_t type = logic->getType();
  // Info is decided before the type switch, so it works for every type; only a locked building
  // goes to the castle repair screen instead.
  if (kind == GameObjectButton::kInfo) {
    auto* building =
        type == LogicGameObject::kTypeBuilding ? static_cast<LogicBuilding*>(logic) : nullptr;
    if (building != nullptr && building->isLocked()) {
      actions.showCastleRepair(building);
    } else {
      actions.showObjectInfo(object, true);
    }
    return;
  }
  switch (type) {
    case LogicGameObject::kTypeObstacle: {
      auto* obstacle = static_cast<LogicObstacle*>(logic);
      if (kind == GameObjectButton::kCancel) {
        actions.showQuestion(8, object);
      } else if (kind == GameObjectButton::kClear && obstacle->canBeCleared()) {
        actions.queueCommand(new LogicClearObstacleCommand(obstacle->getGlobalID()));
      }
      break;
    }
    case LogicGameObject::kTypeTrap:
      // A trap's sell question is type 6 and a deco's is type 7; their other kinds do nothing.
      if (kind == GameObjectButton::kSell) actions.showQuestion(6, object);
      break;
    case LogicGameObject::kTypeDeco:
      if (kind == GameObjectButton::kSell) actions.showQuestion(7, object);
      break;
    case LogicGameObject::kTypeBuilding:
      buildingAction(kind, object, static_cast<LogicBuilding*>(logic), actions);
      break;
    default:
      break;
  }
}

GameObjectButton::~GameObjectButton() {
  m_kind = 0;
  m_greyed = false;
}

void GameObjectButton::setAlpha(float alpha) {
  // A greyed button draws at 30 % of the requested alpha, for example 1.0 becomes 0.3.
  VanticButton::setAlpha(m_greyed ? alpha * 0.3f : alpha);
}

void GameObjectButton::setGreyscale(bool on) {
  VanticButton::setGreyscale(on);
  // The flag is set before setAlpha so the reapplied alpha already uses the new state, which
  // resets the alpha to 1.0, or 0.3 when greyed.
  m_greyed = on;
  setAlpha(1.0f);
}

void GameObjectButton::notifyClicked() {
  VanticButton::notifyClicked();
  // The base click runs even without a hook, and a greyed button still runs its action.
  if (GameObjectActions* actions = getGameObjectActions()) runGameObjectAction(m_kind, *actions);
}

}  // namespace ostrel
