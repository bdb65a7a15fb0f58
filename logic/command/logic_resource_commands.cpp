/*
 * Executes the home commands that collect production, clear or speed up obstacles, buy resources
 * or a shield, and free a worker. Each looks up its object by id with a type check, or takes its
 * data row, tests the player's client avatar and costs, and refuses before anything is spent. Both
 * diamond purchases share one sequence: hasEnoughDiamonds, useDiamonds, tracking of the
 * free-diamond change, the avatar listener's diamondsSpent, then the effect. The resource purchase
 * and the freed worker may carry a held command that runs right after, outside the command
 * manager.
 */
#include "logic/command/logic_resource_commands.h"

#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_helpers.h"
#include "logic/command/logic_command_manager.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/home/logic_client_home.h"
#include "logic/home/logic_home_change_listener.h"
#include "logic/level/logic_game_listener.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_tracking.h"
#include "logic/level/logic_worker_manager.h"

namespace ostrel {

namespace {

// This is null both for an unknown id and for an object of another type, so an id naming a
// building is refused by the obstacle commands.
LogicGameObject* findObject(const LogicLevel* level, int32_t id, int32_t type) {
  LogicGameObject* object = level->getGameObjectManager()->getGameObjectByID(id);
  return object && object->getType() == type ? object : nullptr;
}

// A held command runs only when it is a home command (its result is ignored; it does not go
// through the command manager, so no state rule, no listener, its sub-tick unchanged).
void executeHeld(LogicCommand* command, LogicLevel* level) {
  // A null held command is skipped, so a purchase that carries none still succeeds.
  if (command && command->getCommandType() < 1000 && command->isHomeCommand()) {
    command->execute(level);
  }
}

}  // namespace

bool LogicCollectResourcesCommand::execute(LogicLevel* level) {
  auto* building = static_cast<LogicBuilding*>(
      findObject(level, m_gameObjectId, LogicGameObject::kTypeBuilding));
  if (!building) return false;
  LogicResourceProductionComponent* production = building->getResourceProductionComponent();
  // A building without a production component is refused.
  if (!production) return false;
  production->collectResources(true);
  return true;
}

bool LogicClearObstacleCommand::execute(LogicLevel* level) {
  auto* obstacle = static_cast<LogicObstacle*>(
      findObject(level, m_gameObjectId, LogicGameObject::kTypeObstacle));
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!obstacle || !avatar || !obstacle->canBeCleared()) return false;
  const LogicObstacleData* row = obstacle->getObstacleData();
  if (!avatar->hasEnoughResources(row->getClearResource(), row->getClearCost(), true, this)) {
    return false;
  }
  // With a clear time but no free worker, the command counts as executed, yet nothing is spent and
  // clearing does not start; an instant clear (time 0) needs no worker.
  if (row->getClearTimeSeconds() != 0 && !level->hasFreeWorkers(this)) return true;
  // The cost is taken only after every check, as a negative change to the clear resource.
  avatar->commodityCountChangeHelper(0, row->getClearResource(), -row->getClearCost());
  obstacle->startClearing();
  return true;
}

bool LogicSpeedUpClearingCommand::execute(LogicLevel* level) {
  auto* obstacle = static_cast<LogicObstacle*>(
      findObject(level, m_gameObjectId, LogicGameObject::kTypeObstacle));
  // This is false for a missing obstacle or when speedUpClearing refuses.
  return obstacle && obstacle->speedUpClearing();
}

bool LogicBuyResourcesCommand::execute(LogicLevel* level) {
  const auto* resource = static_cast<const LogicResourceData*>(m_pResourceData);
  // The premium currency and counts below 1 are refused.
  if (!resource || m_resourceCount < 1 || resource->isPremiumCurrency()) return false;
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  const int32_t price = LogicGameRules::getResourceDiamondCost(m_resourceCount);
  // Space is checked before diamonds: with 500 free in storage and 600 asked, the listener hears
  // that storage is full and nothing is spent.
  if (avatar->getUnusedResourceCap(resource) < m_resourceCount) {
    level->getGameListener()->resourceStorageFull(resource);
    return false;
  }
  if (!avatar->hasEnoughDiamonds(price, true, level)) return false;
  // Free diamonds are read around useDiamonds so that tracking records the free part's change: 40
  // before and 30 after records -10.
  const int32_t freeBefore = avatar->getFreeDiamonds();
  avatar->useDiamonds(price);
  LogicTracking::trackSpendPC("resource", resource->getName(), price,
                              avatar->getFreeDiamonds() - freeBefore);
  avatar->getChangeListener()->diamondsSpent(5, resource->getGlobalID(), m_resourceCount, price);
  avatar->commodityCountChangeHelper(0, resource, m_resourceCount);
  // With a held command, the buy confirmation is not sent; the held command runs instead.
  if (m_pCommand) {
    executeHeld(m_pCommand.get(), level);
  } else {
    level->getGameListener()->resourceBuyConfirmation();
  }
  return true;
}

bool LogicFreeWorkerCommand::execute(LogicLevel* level) {
  LogicWorkerManager* workers = level->getWorkerManager();
  // This runs only when no worker is free; if no task can be finished, the held command does not
  // run either.
  if (workers->getFreeWorkers() != 0) return false;
  if (!workers->finishShortestTask()) return false;
  executeHeld(m_pCommand.get(), level);
  return true;
}

bool LogicBuyShieldCommand::execute(LogicLevel* level) {
  const auto* shield = static_cast<const LogicShieldData*>(m_pShieldData);
  LogicClientAvatar* avatar = clientPlayerOf(level);
  LogicGameMode* gameMode = level->getGameMode();
  if (!shield || !avatar || !gameMode) return false;
  const int32_t price = shield->getDiamonds();
  if (!avatar->hasEnoughDiamonds(price, true, level)) return false;
  const int32_t freeBefore = avatar->getFreeDiamonds();
  avatar->useDiamonds(price);
  LogicTracking::trackSpendPC("shield", shield->getName(), price,
                              avatar->getFreeDiamonds() - freeBefore);
  avatar->getChangeListener()->diamondsSpent(6, shield->getGlobalID(), shield->getTimeH(), price);
  // Shield time adds to what remains: 1800 s left plus a 2 h shield gives 1800 + 7200 = 9000 s.
  const int32_t seconds = gameMode->getRemainingStateSeconds() + shield->getTimeH() * 3600;
  gameMode->setRemainingStateSeconds(seconds);
  // The home and its listener are optional; the game listener's confirmation follows either way.
  if (LogicClientHome* home = level->getHome()) {
    if (LogicHomeChangeListener* listener = home->getChangeListener()) {
      listener->shieldActivated(seconds);
    }
  }
  level->getGameListener()->shieldBuyConfirmation();
  return true;
}

}  // namespace ostrel
