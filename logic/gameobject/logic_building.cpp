/*
 * Constructs a building game object and its components from its data row, and keeps its upgrade
 * level, lock flag and optional construction timer. The constructor always adds hitpoints and a
 * combat component. It adds unit upgrade, unit production, housing, resource production and
 * resource storage components only when the row calls for them, and the production and upgrade
 * ones start disabled. save and load map these fields to the JSON keys lvl, const_t and locked.
 * load also reassigns the worker and reapplies the level through setUpgradeLevel, and
 * fastForwardTime shortens a running construction timer by the skipped seconds.
 */
#include "logic/gameobject/logic_building.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/component/logic_unit_upgrade_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/level/logic_timer.h"
#include "logic/level/logic_worker_manager.h"

namespace ostrel {

LogicBuilding::LogicBuilding(const LogicData* data, LogicLevel* level)
    : LogicGameObject(data, level) {
  const LogicBuildingData* row = getBuildingData();
  m_locked = row->isLocked();
  // Hitpoints and regeneration time come from level 0 of the row here.
  auto* hitpoints = new LogicHitpointComponent(this, row->getHitpoints(0), 1);
  hitpoints->setRegenerationTime(row->getRegenTime(0));
  addComponent(hitpoints);
  addCombatComponent();
  // The laboratory and the barracks work once built; army camps and the castle house at once.
  if (row->getUpgradesUnits()) {
    auto* upgrade = new LogicUnitUpgradeComponent(this);
    upgrade->setEnabled(false);
    addComponent(upgrade);
  }
  if (row->getUnitProduction(0) > 0) {
    auto* production = new LogicUnitProductionComponent(this);
    production->setEnabled(false);
    addComponent(production);
  }
  if (row->getHousingSpace(0) > 0) {
    // A housing row gets either a bunker or a unit-storage component, never both; the choice
    // follows isBunker.
    addComponent(row->isBunker() ? new LogicBunkerComponent(this, 0)
                                 : new LogicUnitStorageComponent(this, 0));
  }
  if (const LogicResourceData* produced = row->getProducesResource()) {
    auto* production = new LogicResourceProductionComponent(this, produced);
    production->setEnabled(false);
    addComponent(production);
  }
  if (row->isStorage()) {
    const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
    // The maxima come with the upgrade level (setUpgradeLevel).
    addComponent(new LogicResourceStorageComponent(this, resources->getItemCount()));
  }
}

const LogicBuildingData* LogicBuilding::getBuildingData() const {
  return static_cast<const LogicBuildingData*>(m_pData);
}

bool LogicBuilding::isTownHall() const { return getBuildingData()->isTownHall(); }
bool LogicBuilding::isWorkerBuilding() const { return getBuildingData()->isWorkerBuilding(); }
bool LogicBuilding::isAllianceCastle() const { return getBuildingData()->isBunker(); }
bool LogicBuilding::isWall() const { return getBuildingData()->isWall(); }

LogicUnitStorageComponent* LogicBuilding::getUnitStorageComponent() const {
  return static_cast<LogicUnitStorageComponent*>(getComponent(LogicComponent::kTypeUnitStorage));
}
LogicUnitProductionComponent* LogicBuilding::getUnitProductionComponent() const {
  return static_cast<LogicUnitProductionComponent*>(
      getComponent(LogicComponent::kTypeUnitProduction));
}
LogicUnitUpgradeComponent* LogicBuilding::getUnitUpgradeComponent() const {
  return static_cast<LogicUnitUpgradeComponent*>(getComponent(LogicComponent::kTypeUnitUpgrade));
}
LogicBunkerComponent* LogicBuilding::getBunkerComponent() const {
  return static_cast<LogicBunkerComponent*>(getComponent(LogicComponent::kTypeBunker));
}

int32_t LogicBuilding::getWidthInTiles() const { return getBuildingData()->getWidth(); }
int32_t LogicBuilding::getHeightInTiles() const { return getBuildingData()->getHeight(); }

int32_t LogicBuilding::getPassableBorder() const {
  // Walls have no passable border. Other buildings get the gap between footprint width and
  // building width, at least 1: width 3 with building width 3 gives 0, raised to 1, and width 5
  // with building width 3 gives 2.
  if (isWall()) return 0;
  int32_t border = getBuildingData()->getWidth() - getBuildingData()->getBuildingWidth();
  return border > 1 ? border : 1;
}

bool LogicBuilding::isPassable() const {
  int32_t state = m_pLevel->getState();
  // In home and visit states no building is passable. Otherwise only a building that has a
  // hitpoint component below 1 hitpoint is passable.
  if (state == LogicLevelMode::kStateHome || state == LogicLevelMode::kStateVisit) return false;
  const LogicHitpointComponent* hitpoints = getHitpointComponent();
  return hitpoints && hitpoints->getHitpoints() < 1;
}

int32_t LogicBuilding::getPathCost() const {
  if (!isWall()) return 0;
  const LogicHitpointComponent* hitpoints = getHitpointComponent();
  // A wall without maximum hitpoints would divide by zero: it costs nothing extra.
  if (!hitpoints || hitpoints->getMaxHitpoints() == 0) return 0;
  // The cost scales with remaining health: 300 of 600 hitpoints gives 300 * 4000 / 600 = 2000.
  return hitpoints->getHitpoints() * 4000 / hitpoints->getMaxHitpoints();
}

void LogicBuilding::setUpgradeLevel(int32_t level) {
  // Clamps to the row's levels: with 5 levels, a request of 7 becomes 4 and -1 becomes 0. If the
  // row has no levels, top is -1 and the second check lifts the level to 0.
  int32_t top = getBuildingData()->getUpgradeLevelCount() - 1;
  m_upgradeLevel = level > top ? top : level;
  if (m_upgradeLevel < 0) m_upgradeLevel = 0;
  applyUpgradeLevel();
}

int32_t LogicBuilding::getRemainingConstructionTime() const {
  // Returns 0 when no construction or upgrade timer is running.
  return m_constructionTimer ? m_constructionTimer->getRemainingSeconds(*m_pLevel->getTime()) : 0;
}

void LogicBuilding::save(LogicJSONObject* json) const {
  // A timer without the upgrading flag is a first construction, saved as level -1 so that load
  // knows nothing is built yet.
  bool firstConstruction = m_constructionTimer && !m_upgrading;
  json->put("lvl", new LogicJSONNumber(firstConstruction ? -1 : m_upgradeLevel));
  if (m_constructionTimer) json->put("const_t", new LogicJSONNumber(getRemainingConstructionTime()));
  if (m_locked) json->put("locked", new LogicJSONBoolean(true));
  LogicGameObject::save(json);
}

void LogicBuilding::load(LogicJSONObject* json) {
  const LogicJSONNode* levelNode = json->get("lvl");
  // lvl must be present; a present but non-numeric value falls back to 0.
  if (!levelNode) Debugger::error("LogicBuilding::load - Upgrade level was not found!");
  const LogicJSONNumber* levelNumber = json->getJSONNumber("lvl");
  int32_t level = levelNumber ? levelNumber->getIntValue() : 0;
  int32_t count = getBuildingData()->getUpgradeLevelCount();
  // -1 is the only allowed negative level. Levels at or above the count are clamped to the top
  // with a warning, so lvl 9 with 5 levels becomes 4.
  if (level < count) {
    if (level < -1) Debugger::error("LogicBuilding::load() - Loaded an illegal upgrade level!");
  } else {
    Debugger::warning(String::format(
        "LogicBuilding::load() - Loaded upgrade level %d is over max! (max = %d)", level, count - 1));
    level = count - 1;
  }
  m_upgradeLevel = level;
  // The worker is released and the timer cleared first, so loading onto an object already in use
  // never keeps an old worker or timer.
  m_pLevel->getWorkerManager()->deallocateWorker(this);
  m_constructionTimer.reset();
  m_upgrading = false;
  if (const LogicJSONNumber* time = json->getJSONNumber("const_t")) {
    m_constructionTimer.emplace();
    m_constructionTimer->startTimer(time->getIntValue(), *m_pLevel->getTime());
    m_pLevel->getWorkerManager()->allocateWorker(this);
    // A timer at any level other than -1 is an upgrade, which mirrors how save chose -1.
    m_upgrading = level != -1;
  }
  const LogicJSONBoolean* locked = json->getJSONBoolean("locked");
  m_locked = locked && locked->isTrue();
  // setUpgradeLevel clamps -1 to 0, so a building under first construction ends with
  // m_upgradeLevel 0, while the timer and the upgrading flag still record that state.
  setUpgradeLevel(level);
  LogicGameObject::load(json);
}

void LogicBuilding::loadingFinished() {
  LogicGameObject::loadingFinished();
  // The listener hears the state change before loading has finished, and syncOwnerLevels runs
  // last.
  m_pListener->stateChanged();
  m_pListener->loadingFinished();
  syncOwnerLevels();
}

void LogicBuilding::fastForwardTime(int32_t seconds) {
  LogicGameObject::fastForwardTime(seconds);
  if (!m_constructionTimer) return;
  const LogicTime& time = *m_pLevel->getTime();
  int32_t remaining = m_constructionTimer->getRemainingSeconds(time);
  // The timer restarts with the remaining time minus the skipped seconds, never below 0: 100 left
  // and 30 skipped gives 70, and 100 left and 150 skipped gives 0.
  m_constructionTimer->startTimer(remaining <= seconds ? 0 : remaining - seconds, time);
}

void LogicBuilding::destruct() {
  // The fields die with the object.
  LogicGameObject::destruct();
}

}  // namespace ostrel
