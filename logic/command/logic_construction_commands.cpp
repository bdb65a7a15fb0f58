/*
 * Runs the home village's construction commands (buying buildings, traps and decorations, moving,
 * upgrading, selling, unlocking, cancelling and speeding up) and the attack's alliance portal
 * placement against a LogicLevel. Each execute method looks up its target in the game object
 * manager or reads its data row, runs its checks in a fixed order, and only then pays or refunds
 * through the client avatar. It then changes the object and tells the game listener or the
 * object's listener. The anonymous helpers share the payment, the lookups and the place-and-add
 * step, so every purchase pays by the same rule and places objects in map units, 512 per tile.
 */
#include "logic/command/logic_construction_commands.h"

#include "common/ostrel/debugger.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_helpers.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/component/logic_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/gameobject/logic_trap.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_game_listener.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_tracking.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {

// Pays a purchase: diamonds (free ones first, with the spend event and the change
// listener's diamondsSpent of kind 1) for the premium currency, else the resource count.
void payPurchase(LogicClientAvatar* avatar, const LogicResourceData* resource, int32_t cost,
                 const char* category, const LogicData* row) {
  // A null resource takes the else branch, so only a row whose build resource is the premium
  // currency is paid in diamonds.
  if (resource && resource->isPremiumCurrency()) {
    // The free-diamond count is read before spending so the tracking call gets the change in free
    // diamonds. For example, 30 free before and 0 after passes -30, and 0 when none of them were
    // used.
    const int32_t freeBefore = avatar->getFreeDiamonds();
    avatar->useDiamonds(cost);
    LogicTracking::trackSpendPC(category, row->getName(), cost,
                                avatar->getFreeDiamonds() - freeBefore);
    avatar->getChangeListener()->diamondsSpent(1, row->getGlobalID(), 0, cost);
  } else {
    // The count is lowered by passing the negated cost: a cost of 1000 gold is a change of -1000.
    avatar->commodityCountChangeHelper(0, resource, -cost);
  }
}

// Null when no object has this global id.
LogicGameObject* findObject(const LogicLevel* level, int32_t id) {
  return level->getGameObjectManager()->getGameObjectByID(id);
}

// Anything that exists but is not a building answers null too, so callers need only one null test.
LogicBuilding* findBuilding(const LogicLevel* level, int32_t id) {
  LogicGameObject* object = findObject(level, id);
  return object && object->getType() == LogicGameObject::kTypeBuilding
             ? static_cast<LogicBuilding*>(object)
             : nullptr;
}

// Creates the object of the row, places it at the tile and hands it to the manager.
LogicGameObject* createAt(LogicLevel* level, const LogicData* row, int32_t tileX, int32_t tileY) {
  // Tile coordinates are scaled by 512 into map units, so tile (3, 4) becomes (1536, 2048).
  LogicGameObject* object = LogicGameObjectFactory::createGameObject(row, level);
  object->setInitialPosition(tileX * 512, tileY * 512);
  level->getGameObjectManager()->addGameObject(object);
  return object;
}

// A trap or decoration bought at the tile: a free place, the price, the cap (capReached tells
// the listener when reached), then paid and placed; null when refused.
template <typename Row, typename CapReached>
LogicGameObject* buyPlacedObject(LogicLevel* level, LogicCommand* command, const Row* row,
                                 int32_t tileX, int32_t tileY, const char* kind,
                                 CapReached capReached) {
  // A null row and a level without a client player both answer null before anything is checked or
  // paid.
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!row || !avatar) return nullptr;
  // Passing null as the last argument means no existing object is set aside in the place test.
  if (!level->isValidPlaceForBuilding(tileX, tileY, row->getWidth(), row->getHeight(), nullptr)) {
    return nullptr;
  }
  // The cap is tested only after the place and resource tests, so each refusal is reported in that
  // order. The payment comes after all three, so a refusal never costs anything.
  if (!avatar->hasEnoughResources(row->getBuildResource(), row->getBuildCost(), true, command)) {
    return nullptr;
  }
  if (capReached()) return nullptr;
  // The row's name and global id go to tracking and to the change listener only when diamonds are
  // spent.
  payPurchase(avatar, row->getBuildResource(), row->getBuildCost(), kind, row);
  return createAt(level, row, tileX, tileY);
}

}  // namespace

// Answers false only for a missing row, an unbuyable class or no client player. The place, cap,
// resource and worker refusals answer true, as the header explains.
bool LogicBuyBuildingCommand::execute(LogicLevel* level) {
  const auto* row = static_cast<const LogicBuildingData*>(m_pData);
  if (!row || !row->getBuildingClass() || !row->getBuildingClass()->canBuy()) return false;
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  if (!level->isValidPlaceForBuilding(m_x, m_y, row->getWidth(), row->getHeight(), nullptr)) {
    return true;
  }
  if (level->isBuildingCapReached(row, true)) return true;
  const LogicResourceData* resource = row->getBuildResource(0);
  const int32_t cost = row->getBuildCost(0, level);
  if (!avatar->hasEnoughResources(resource, cost, true, this)) return true;
  // Free workers are needed only for a build that takes time; a zero build time places the
  // building without one.
  if (row->getBuildTime(0) != 0 && !level->hasFreeWorkers(this)) return true;
  // Payment happens before the object exists, so every check above must pass first.
  payPurchase(avatar, resource, cost, "building", row);
  auto* building =
      static_cast<LogicBuilding*>(LogicGameObjectFactory::createGameObject(row, level));
  // Construction starts before the position is set and the building is handed to the manager, and
  // the listener hears gameObjectBought only once the building is in the level.
  building->startConstructing();
  building->setInitialPosition(m_x * 512, m_y * 512);
  level->getGameObjectManager()->addGameObject(building);
  level->getGameListener()->gameObjectBought(building);
  building->getListener()->timerStarted(row->getBuildTime(0));
  // After the purchase the cap is tested again, with false as the second argument, and only for
  // walls; reaching it is told to the game listener.
  if (row->getBuildingClass()->isWall() && level->isBuildingCapReached(row, false)) {
    level->getGameListener()->buildingCapReached(row);
  }
  return true;
}

bool LogicMoveBuildingCommand::execute(LogicLevel* level) {
  LogicGameObject* object = findObject(level, m_gameObjectId);
  if (!object) return false;
  const int32_t type = object->getType();
  if (type != LogicGameObject::kTypeBuilding && type != LogicGameObject::kTypeTrap &&
      type != LogicGameObject::kTypeDeco) {
    return false;
  }
  // The listener hears positionChanged before the place test, so a refused move still triggers it.
  object->getListener()->positionChanged();
  // The object's own width and height and the object itself are passed to the place test. On
  // success the tile position is scaled to map units.
  if (!level->isValidPlaceForBuilding(m_x, m_y, object->getWidthInTiles(),
                                      object->getHeightInTiles(), object)) {
    return false;
  }
  object->setPositionXY(m_x * 512, m_y * 512);
  return true;
}

bool LogicUpgradeBuildingCommand::execute(LogicLevel* level) {
  LogicBuilding* building = findBuilding(level, m_gameObjectId);
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!building || !avatar || !building->canUpgrade(true)) return false;
  const LogicBuildingData* row = building->getBuildingData();
  // The costs and times come from the row of the next level: a building at upgrade level 2 reads
  // index 3.
  const int32_t next = building->getUpgradeLevel() + 1;
  const LogicResourceData* resource = row->getBuildResource(next);
  const int32_t cost = row->getBuildCost(next, level);
  if (!avatar->hasEnoughResources(resource, cost, true, this)) return false;
  // As when buying, workers are needed only for a nonzero build time. Resources are tested first,
  // then workers.
  if (row->getBuildTime(next) != 0 && !level->hasFreeWorkers(this)) return false;
  // A premium-currency price changes nothing here (the avatar's helper refuses that row), as
  // on the server; the data set keeps such rows out.
  avatar->commodityCountChangeHelper(0, resource, -cost);
  // The game listener hears of the upgrade before the building switches state, and the object's
  // listener hears stateChanged afterwards.
  level->getGameListener()->buildingUpgradeStarted();
  building->startUpgrading();
  building->getListener()->stateChanged();
  return true;
}

bool LogicSellBuildingCommand::execute(LogicLevel* level) {
  LogicGameObject* object = findObject(level, m_gameObjectId);
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!object || !avatar) return false;
  switch (object->getType()) {
    case LogicGameObject::kTypeTrap: {
      const auto* row = static_cast<LogicTrap*>(object)->getTrapData();
      // A trap refunds a fifth of its build cost, with integer division: a cost of 1000 gives back
      // 200 and a cost of 4 gives back 0.
      avatar->commodityCountChangeHelper(0, row->getBuildResource(), row->getBuildCost() / 5);
      break;
    }
    case LogicGameObject::kTypeDeco: {
      const auto* row = static_cast<const LogicDecoData*>(object->getData());
      // Decorations refund by the same one-fifth rule as traps.
      avatar->commodityCountChangeHelper(0, row->getBuildResource(), row->getBuildCost() / 5);
      break;
    }
    case LogicGameObject::kTypeBuilding: {
      auto* building = static_cast<LogicBuilding*>(object);
      // A building that cannot be sold answers false before any refund, and the object stays in
      // the level.
      if (!building->canSell()) return false;
      avatar->commodityCountChangeHelper(0, building->getBuildResource(), building->getSellPrice());
      // The storage is released while the building is still in the level, and the object is
      // removed only after that.
      building->releaseStorage();
      break;
    }
    // Obstacles and every other type answer false with nothing paid.
    default:
      return false;
  }
  level->getGameObjectManager()->removeGameObject(object);
  return true;
}

bool LogicSpeedUpConstructionCommand::execute(LogicLevel* level) {
  LogicBuilding* building = findBuilding(level, m_gameObjectId);
  // The answer is the building's own speed-up result; a missing id or a non-building answers
  // false.
  return building && building->speedUpConstruction();
}

bool LogicCancelConstructionCommand::execute(LogicLevel* level) {
  LogicGameObject* object = findObject(level, m_gameObjectId);
  if (!object) return false;
  if (object->getType() == LogicGameObject::kTypeBuilding) {
    auto* building = static_cast<LogicBuilding*>(object);
    // Only a building under construction can be cancelled. Its listener hears timerCancelled
    // before the building is changed.
    if (!building->isConstructing()) return false;
    building->getListener()->timerCancelled();
    // A cancelled first construction removes (and frees) the building: nothing of it is
    // touched afterwards.
    building->cancelConstruction();
    return true;
  }
  if (object->getType() == LogicGameObject::kTypeObstacle) {
    auto* obstacle = static_cast<LogicObstacle*>(object);
    // An obstacle is cancelled only while it is being cleared. It uses the level's player avatar
    // rather than the client player.
    if (!obstacle->isClearingOnGoing()) return false;
    LogicAvatar* avatar = level->getPlayerAvatar();
    if (!avatar) return false;
    const LogicObstacleData* row = obstacle->getObstacleData();
    // The full clear cost is returned as a positive change, then clearing stops.
    avatar->commodityCountChangeHelper(0, row->getClearResource(), row->getClearCost());
    obstacle->cancelClearing();
    return true;
  }
  return false;
}

bool LogicBuyTrapCommand::execute(LogicLevel* level) {
  const auto* row = static_cast<const LogicTrapData*>(m_pData);
  LogicGameObject* trap = buyPlacedObject(level, this, row, m_x, m_y, "trap",
                                          [level, row] { return level->isTrapCapReached(row, true); });
  if (!trap) return false;
  level->getGameListener()->gameObjectBought(trap);
  if (level->isTrapCapReached(row, false)) level->getGameListener()->trapCapReached(row);
  return true;
}

bool LogicBuyDecoCommand::execute(LogicLevel* level) {
  const auto* row = static_cast<const LogicDecoData*>(m_pData);
  // Decorations pass their cap test as a lambda, and nothing is told to the listener when the cap
  // is reached after the buy.
  LogicGameObject* deco = buyPlacedObject(level, this, row, m_x, m_y, "deco",
                                          [level, row] { return level->isDecoCapReached(row, true); });
  if (!deco) return false;
  level->getGameListener()->gameObjectBought(deco);
  return true;
}

bool LogicUnlockBuildingCommand::execute(LogicLevel* level) {
  LogicBuilding* building = findBuilding(level, m_gameObjectId);
  LogicClientAvatar* avatar = clientPlayerOf(level);
  // Only a locked building still at upgrade level 0 can be unlocked; any other state answers
  // false.
  if (!building || !avatar || !building->isLocked() || building->getUpgradeLevel() != 0) {
    return false;
  }
  const LogicBuildingData* row = building->getBuildingData();
  // Here the worker test comes before the resource test, the reverse of upgrading. When both fail,
  // the refusal reported differs.
  if (row->getBuildTime(0) != 0 && !level->hasFreeWorkers(this)) return false;
  const LogicResourceData* resource = row->getBuildResource(0);
  const int32_t cost = row->getBuildCost(0, level);
  if (!avatar->hasEnoughResources(resource, cost, true, this)) return false;
  // Paid as a negative resource change, then construction starts and the object's listener hears
  // stateChanged.
  avatar->commodityCountChangeHelper(0, resource, -cost);
  building->startConstructing();
  building->getListener()->stateChanged();
  return true;
}

bool LogicPlaceAlliancePortalCommand::execute(LogicLevel* level) {
  // The position is in map units; shifting right by 9 divides by 512 to find the tile, so (1536,
  // 2100) is tile (3, 4).
  const LogicTile* tile = level->getTileMap()->getTile(m_x >> 9, m_y >> 9);
  if (!tile || !tile->isPassable()) return false;
  LogicAvatar* avatar = level->getPlayerAvatar();
  if (!m_pData || !avatar || m_pData->getDataType() != LogicDataType::kAlliancePortal) return false;
  // A second portal of the same row is refused while one is in the level.
  if (level->getGameObjectManager()->getGameObjectCountByData(m_pData) != 0) return false;
  // The attacker must have at least one unit of used alliance castle capacity.
  if (avatar->getAllianceCastleUsedCapacity() < 1) return false;
  LogicGameObject* portal = LogicGameObjectFactory::createGameObject(m_pData, level);
  portal->setInitialPosition(m_x, m_y);
  if (portal->getComponent(LogicComponent::kTypeBunker)) {
    LogicGameMode* gameMode = level->getGameMode();
    // Placing the portal ends the preparation time when it is still running, which shortens the
    // attack timer to the attack length.
    if (gameMode && gameMode->isInAttackPreparationMode()) gameMode->endAttackPreparation();
    // The portal takes the attacker's alliance units, emptied first, then each slot's row
    // once per unit.
    auto* bunker = static_cast<LogicBunkerComponent*>(portal->getComponent(LogicComponent::kTypeBunker));
    bunker->removeAllUnits();
    const LogicDataSlots* units = avatar->getAllianceUnits();
    for (const std::unique_ptr<LogicDataSlot>& slot : *units) {
      if (!slot->getData()) {
        Debugger::error("LogicPlaceAlliancePortalCommand::execute - NULL alliance character");
      }
      const auto* character = static_cast<const LogicCharacterData*>(slot->getData());
      // Each slot adds only as many units as the bunker reports it can take, up to the slot's
      // count.
      bunker->addUnits(character, bunker->getAddableUnitCount(character, slot->getCount()));
    }
  }
  // The portal joins the manager only after its bunker is filled, and then the game listener hears
  // combatStateChanged.
  level->getGameObjectManager()->addGameObject(portal);
  level->getGameListener()->combatStateChanged();
  return true;
}

}  // namespace ostrel
