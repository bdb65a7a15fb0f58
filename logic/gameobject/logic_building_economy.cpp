// LogicBuilding's construction state machine and economy: upgrade levels applied to the
// components, construction, upgrade, cancel, speed-up and finish, selling, and the per-tick
// completion and regeneration switch.
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_math.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/level/logic_timer.h"
#include "logic/level/logic_tracking.h"
#include "logic/level/logic_worker_manager.h"

namespace ostrel {

namespace {

// Builds a "name level" label used for the upgrade tracking events.
String levelLabel(const LogicData* row, int32_t level) {
  return String::format("%s %i", row->getName().c_str(), level);
}

// Looks an effect up by its row name; the result is passed straight to the listener.
const LogicEffectData* effectNamed(const char* name) {
  return LogicDataTables::getEffectByName(String(name), nullptr);
}

}  // namespace

void LogicBuilding::deleteConstructionTimer() {
  m_constructionTimer.reset();
}

LogicResourceProductionComponent* LogicBuilding::getResourceProductionComponent() const {
  return static_cast<LogicResourceProductionComponent*>(
      getComponent(LogicComponent::kTypeResourceProduction));
}

LogicResourceStorageComponent* LogicBuilding::getResourceStorageComponent() const {
  return static_cast<LogicResourceStorageComponent*>(
      getComponent(LogicComponent::kTypeResourceStorage));
}

// Owner levels and the unlock notice are applied first. During a first construction (level 0, not
// upgrading, timer running) the method stops there, so the components keep their values. Otherwise
// every level value is reapplied, and hitpoints are refilled to the level's maximum.
void LogicBuilding::applyUpgradeLevel() {
  const LogicBuildingData* row = getBuildingData();
  if (LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar()) {
    if (row->isBunker() && !m_locked) {
      owner->setAllianceCastleLevel(m_upgradeLevel);
      owner->getChangeListener()->allianceCastleLevelChanged(m_upgradeLevel);
    } else if (row->isTownHall()) {
      owner->setTownHallLevel(m_upgradeLevel);
      owner->getChangeListener()->townHallLevelChanged(m_upgradeLevel);
    }
  }
  // Fires when the row is a locked kind but this instance is no longer locked.
  if (row->isLocked() && !m_locked) m_pLevel->getGameListener()->unlockedBuildingLevelSet(row);
  if (m_upgradeLevel == 0 && !m_upgrading && m_constructionTimer) return;

  // While an upgrade timer runs, production, research, combat and resource production stay
  // disabled; they are enabled again when the timer is gone.
  const bool enabled = !m_constructionTimer.has_value();
  enableComponent(LogicComponent::kTypeUnitProduction, enabled);
  enableComponent(LogicComponent::kTypeUnitUpgrade, enabled);
  enableComponent(LogicComponent::kTypeCombat, enabled);
  enableComponent(LogicComponent::kTypeResourceProduction, enabled);
  // Army camps and the castle house the level's "HousingSpace".
  const int32_t housing = row->getHousingSpace(m_upgradeLevel);
  for (const int32_t kind : {LogicComponent::kTypeUnitStorage, LogicComponent::kTypeBunker}) {
    if (auto* storage = static_cast<LogicUnitStorageComponent*>(m_components[kind])) {
      storage->setMaxUnitCount(housing);
    }
  }
  // A locked building has zero hitpoints, so it has nothing to lose or regenerate.
  if (LogicHitpointComponent* hitpoints = getHitpointComponent()) {
    if (m_locked) {
      hitpoints->setMaxHitpoints(0);
      hitpoints->setHitpoints(0);
      hitpoints->setRegenerationTime(100);
    } else {
      hitpoints->setMaxHitpoints(row->getHitpoints(m_upgradeLevel));
      hitpoints->setHitpoints(row->getHitpoints(m_upgradeLevel));
      hitpoints->setRegenerationTime(row->getRegenTime(m_upgradeLevel));
    }
  }
  applyCombatLevel();
  if (LogicResourceProductionComponent* production = getResourceProductionComponent()) {
    production->setProduction(row->getResourcePerHour(m_upgradeLevel),
                              row->getResourceMax(m_upgradeLevel));
  }
  if (LogicResourceStorageComponent* storage = getResourceStorageComponent()) {
    storage->setMaxResources(row->getMaxStored(m_upgradeLevel));
  }
}

// Unlike applyUpgradeLevel, this only acts when the owner's stored level differs, and it notifies
// the listener before storing the new value.
void LogicBuilding::syncOwnerLevels() {
  LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar();
  if (!owner) return;
  const LogicBuildingData* row = getBuildingData();
  if (row->isBunker() && !m_locked) {
    if (owner->getAllianceCastleLevel() != m_upgradeLevel) {
      owner->getChangeListener()->allianceCastleLevelChanged(m_upgradeLevel);
      owner->setAllianceCastleLevel(m_upgradeLevel);
    }
  } else if (row->isTownHall() && owner->getTownHallLevel() != m_upgradeLevel) {
    owner->getChangeListener()->townHallLevelChanged(m_upgradeLevel);
    owner->setTownHallLevel(m_upgradeLevel);
  }
}

bool LogicBuilding::isMaxUpgradeLevel() const {
  return m_upgradeLevel >= getBuildingData()->getUpgradeLevelCount() - 1;
}

int32_t LogicBuilding::getRemainingConstructionMS() const {
  return m_constructionTimer ? m_constructionTimer->getRemainingMS(*m_pLevel->getTime()) : 0;
}

// An upgrade claimed at the last level falls back to the current level's build time, so the row
// index stays in range.
int32_t LogicBuilding::getTotalConstructionSeconds() const {
  const LogicBuildingData* row = getBuildingData();
  if (isUpgrading() && m_upgradeLevel + 1 < row->getUpgradeLevelCount()) {
    return row->getBuildTime(m_upgradeLevel + 1);
  }
  return row->getBuildTime(m_upgradeLevel);
}

// The index is clamped to the last level. Example: with 10 levels at level 9 it reads level 9
// again instead of 10.
int32_t LogicBuilding::getRequiredTownHallLevelForUpgrade() const {
  const LogicBuildingData* row = getBuildingData();
  return row->getRequiredTownHallLevel(
      LogicMath::min(m_upgradeLevel + 1, row->getUpgradeLevelCount() - 1));
}

bool LogicBuilding::canUpgrade(bool notify) const {
  if (m_constructionTimer || isMaxUpgradeLevel()) return false;
  if (getBuildingData()->isTownHall()) return true;
  const int32_t required = getRequiredTownHallLevelForUpgrade();
  if (required <= m_pLevel->getTownHallLevel()) return true;
  if (notify) m_pLevel->getGameListener()->townHallLevelTooLow(required);
  return false;
}

// Builds the current level. A build time of 0 or less finishes at once, which only takes effect in
// the home state. Otherwise the timer starts before a worker is assigned.
void LogicBuilding::startConstructing() {
  deleteConstructionTimer();
  const int32_t seconds = getBuildingData()->getBuildTime(m_upgradeLevel);
  LogicTracking::sendEvent("Game", "Building", m_pData->getName(), "started");
  if (seconds <= 0) {
    finishConstruction();
    return;
  }
  m_constructionTimer.emplace();
  m_constructionTimer->startTimer(seconds, *m_pLevel->getTime());
  m_pLevel->getWorkerManager()->allocateWorker(this);
}

// m_upgrading is set before any early finish, so finishConstruction takes its upgrade branch and
// raises the level by one.
void LogicBuilding::startUpgrading() {
  deleteConstructionTimer();
  const int32_t seconds = getBuildingData()->getBuildTime(m_upgradeLevel + 1);
  m_upgrading = true;
  LogicTracking::sendEvent("Game", "Upgrade", levelLabel(m_pData, m_upgradeLevel), "started");
  if (seconds <= 0) {
    finishConstruction();
    return;
  }
  m_pLevel->getWorkerManager()->allocateWorker(this);
  // Production is collected before it is disabled, then stays off until the upgrade finishes or is
  // cancelled.
  if (LogicResourceProductionComponent* production = getResourceProductionComponent()) {
    production->collectResources(false);
  }
  enableComponent(LogicComponent::kTypeResourceProduction, false);
  enableComponent(LogicComponent::kTypeUnitProduction, false);
  enableComponent(LogicComponent::kTypeUnitUpgrade, false);
  m_constructionTimer.emplace();
  m_constructionTimer->startTimer(seconds, *m_pLevel->getTime());
  m_pListener->timerStarted(seconds);
  m_pListener->effectTriggered(effectNamed("Start Building"));
}

// Outside the home state nothing changes, and the timer stays so tick tries again. The worker is
// released and the lock cleared before the new level is applied.
void LogicBuilding::finishConstruction() {
  if (m_pLevel->getState() != LogicLevelMode::kStateHome) return;
  LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar();
  deleteConstructionTimer();
  m_pLevel->getWorkerManager()->deallocateWorker(this);
  m_locked = false;
  const LogicBuildingData* row = getBuildingData();
  int32_t experience = 0;
  // Any nonzero level or a running upgrade counts as an upgrade. Example: level 3 upgrading gives
  // next 4, and the experience comes from level 4's build time.
  if (m_upgradeLevel != 0 || m_upgrading) {
    int32_t next = m_upgradeLevel + 1;
    // A level past the table is clamped to the last level instead of failing.
    if (next >= row->getUpgradeLevelCount()) {
      Debugger::warning(
          String("LogicBuilding - Trying to upgrade to level that doesn't exist! - ") +
          row->getName());
      next = row->getUpgradeLevelCount() - 1;
    }
    experience = LogicGameRules::getExperienceFromSeconds(row->getBuildTime(next));
    setUpgradeLevel(next);
    LogicTracking::sendEvent("Game", "Upgrade", levelLabel(row, next), "finished");
  } else {
    experience = LogicGameRules::getExperienceFromSeconds(row->getBuildTime(0));
    setUpgradeLevel(0);
    LogicTracking::sendEvent("Game", "Building", row->getName(), "finished");
  }
  m_pListener->effectTriggered(effectNamed("Building Ready"));
  if (owner) addExperience(experience, owner);
  if (LogicResourceProductionComponent* production = getResourceProductionComponent()) {
    production->restartTimer();
  }
  // The flag is cleared only after the new level is set, so the whole finish counts as the end of
  // an upgrade.
  m_upgrading = false;
  m_pListener->stateChanged();
}

// Only a client home owner with a running timer can cancel. The refund is the full build cost of
// the level being worked on. Example: an upgrade from level 2 refunds level 3's cost in level 3's
// resource.
void LogicBuilding::cancelConstruction() {
  LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar();
  if (!owner || !owner->isClientAvatar() || !m_constructionTimer) return;
  const LogicBuildingData* row = getBuildingData();
  // Level and mode are captured first, because the timer deletion and the removal below end the
  // state they describe.
  int32_t level = m_upgradeLevel;
  const bool upgrade = m_upgrading;
  if (upgrade) {
    LogicTracking::sendEvent("Game", "Upgrade", levelLabel(row, level), "cancelled");
    enableComponent(LogicComponent::kTypeResourceProduction, true);
    enableComponent(LogicComponent::kTypeUnitProduction, true);
    enableComponent(LogicComponent::kTypeUnitUpgrade, true);
    // A village can claim an upgrade of the last level; its refund is that level's price.
    level = LogicMath::min(level + 1, row->getUpgradeLevelCount() - 1);
  } else {
    LogicTracking::sendEvent("Game", "Building", row->getName(), "cancelled");
  }
  deleteConstructionTimer();
  owner->commodityCountChangeHelper(0, row->getBuildResource(level),
                                    row->getBuildCost(level, m_pLevel));
  // The worker is released before removal, since the object cannot be touched after
  // removeGameObject.
  m_pLevel->getWorkerManager()->deallocateWorker(this);
  if (!upgrade) {
    // A cancelled first construction: the building goes (and is freed; nothing of it is
    // touched afterwards).
    m_pLevel->getGameObjectManager()->removeGameObject(this);
  } else {
    m_pListener->stateChanged();
  }
}

// The price depends only on the remaining seconds, and the diamonds are charged before finishing.
// The tracked amount is the change in free diamonds, which is zero or negative.
bool LogicBuilding::speedUpConstruction() {
  if (!m_constructionTimer) return false;
  LogicAvatar* player = m_pLevel->getPlayerAvatar();
  if (!player || !player->isClientAvatar()) return false;
  auto* avatar = static_cast<LogicClientAvatar*>(player);
  const int32_t cost = LogicGameRules::getSpeedUpCost(getRemainingConstructionTime());
  if (!avatar->hasEnoughDiamonds(cost, true, m_pLevel)) return false;
  const int32_t freeBefore = avatar->getFreeDiamonds();
  avatar->useDiamonds(cost);
  LogicTracking::trackSpendPC("speedup_construction", m_pData->getName(), cost,
                              avatar->getFreeDiamonds() - freeBefore);
  // The level sent counts from 1 for the work's target: a first construction at level 0 sends 1,
  // and an upgrade from level 0 sends 2.
  avatar->getChangeListener()->diamondsSpent(0, m_globalId, m_upgradeLevel + (m_upgrading ? 2 : 1),
                                             cost);
  m_pListener->timerCancelled();
  finishConstruction();
  m_pListener->stateChanged();
  return true;
}

const LogicResourceData* LogicBuilding::getBuildResource() const {
  return getBuildingData()->getBuildResource(m_upgradeLevel);
}

// Example with level costs 1000 and next 5000: idle sells for 200, upgrading for 5000 + 200 =
// 5200, and a first construction for 1000. An upgrade at the last level also returns the full
// current cost.
int32_t LogicBuilding::getSellPrice() const {
  const LogicBuildingData* row = getBuildingData();
  const int32_t current = row->getBuildCost(m_upgradeLevel, m_pLevel);
  if (!m_constructionTimer) return current / 5;
  if (m_upgrading && m_upgradeLevel + 1 < row->getUpgradeLevelCount()) {
    return row->getBuildCost(m_upgradeLevel + 1, m_pLevel) + current / 5;
  }
  return current;
}

bool LogicBuilding::canSell() const {
  const LogicBuildingData* row = getBuildingData();
  if (row->isWorkerBuilding()) return false;
  // Counts all objects of the same row, including this one, so at least two must exist.
  if (row->getCanNotSellLast()) {
    return m_pLevel->getGameObjectManager()->getGameObjectCountByData(row) > 1;
  }
  return true;
}

// Only a client home owner is affected. The storage component is removed before the caps are
// recalculated, so the new caps no longer include it.
void LogicBuilding::releaseStorage() {
  LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar();
  if (!owner || !owner->isClientAvatar()) return;
  if (getResourceStorageComponent()) {
    removeComponent(LogicComponent::kTypeResourceStorage);
    m_pLevel->getComponentManager()->calculateAvatarResourceCaps();
  }
  // The stored troops leave the owner's unit counts, kind by kind in the storage's order.
  if (const LogicUnitStorageComponent* camp = getUnitStorageComponent()) {
    for (int32_t i = 0; i < camp->getUnitTypeCount(); ++i) {
      owner->commodityCountChangeHelper(0, camp->getUnitType(i), -camp->getUnitCount(i));
    }
  }
}

bool LogicBuilding::isDamaged() const {
  const LogicHitpointComponent* hitpoints = getHitpointComponent();
  return hitpoints && !hitpoints->isFullHitpoints();
}

void LogicBuilding::tick() {
  LogicGameObject::tick();
  // Work is finished once less than one second remains. Outside the home state finishConstruction
  // returns at once, so this repeats every tick until the home state.
  if (m_constructionTimer && m_constructionTimer->getRemainingSeconds(*m_pLevel->getTime()) < 1) {
    finishConstruction();
  }
  // Regeneration is switched every tick, so leaving the home state stops it right away.
  if (LogicHitpointComponent* hitpoints = getHitpointComponent()) {
    hitpoints->setRegenerating(m_pLevel->getState() == LogicLevelMode::kStateHome);
  }
}

void LogicBuilding::onDestroyed() {
  LogicGameObject::onDestroyed();
  const LogicBuildingData* row = getBuildingData();
  const LogicEffectData* effect = row->getDestroyEffect(m_upgradeLevel);
  if (!effect) {
    Debugger::warning(
        String::format("No destruct effect found for building %s", row->getName().c_str()));
  } else {
    m_pListener->effectTriggered(effect);
  }
  // The battle log counts the town hall's fall (a star).
  if (LogicBattleLog* log = m_pLevel->getBattleLog()) log->buildingDestroyed(row);
  // The row's destruction experience goes both to the visitor, if any, and to this object's
  // listener.
  const int32_t experience = row->getDestructionXP(m_upgradeLevel);
  if (LogicAvatar* visitor = m_pLevel->getVisitorAvatar()) visitor->xpGained(experience);
  m_pListener->xpGained(experience);
}

}  // namespace ostrel
