/*
 * Runs one laboratory research at a time: m_pUnit names the troop and m_timer, present only while
 * a research runs, counts down against the level's time. startUpgrading sets both once
 * canStartUpgrading holds; finishUpgrading, cancelUpgrade and a successful speedUp clear both, and
 * tick calls finishUpgrading when the timer reaches zero. load restores the pair from "unit_upg"
 * with the saved seconds, and loadingFinished, which must come after load, then caps them at the
 * current research time.
 */
#include "logic/component/logic_unit_upgrade_component.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/string.h"
#include "common/ostrel/track.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_unit_level.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_timer.h"

namespace ostrel {

LogicUnitUpgradeComponent::~LogicUnitUpgradeComponent() { releaseTimer(); }

void LogicUnitUpgradeComponent::releaseTimer() {
  m_timer.reset();
}

void LogicUnitUpgradeComponent::destruct() {
  LogicComponent::destruct();
  releaseTimer();
  m_pUnit = nullptr;
}

int32_t LogicUnitUpgradeComponent::getRemainingSeconds() const {
  // An idle component reports 0, which is why tick also tests m_timer before finishing.
  return m_timer ? m_timer->getRemainingSeconds(*m_pParent->getLevel()->getTime()) : 0;
}

int32_t LogicUnitUpgradeComponent::getRemainingMS() const {
  return m_timer ? m_timer->getRemainingMS(*m_pParent->getLevel()->getTime()) : 0;
}

int32_t LogicUnitUpgradeComponent::getTotalSeconds() const {
  if (!m_pUnit) return 0;
  // Read from the owner's current level, so the value follows any change to that level.
  return m_pUnit->getUpgradeTime(unitLevelOf(m_pParent->getLevel()->getHomeOwnerAvatar(), m_pUnit));
}

bool LogicUnitUpgradeComponent::canStartUpgrading(const LogicCharacterData* unit) const {
  // A set m_pUnit means a research is running, so a second one is refused.
  if (m_pUnit || !unit) return false;
  if (m_pParent->getType() != LogicGameObject::kTypeBuilding) return false;
  LogicLevel* level = m_pParent->getLevel();
  const LogicAvatar* owner = level->getHomeOwnerAvatar();
  const int32_t unitLevel = owner ? owner->getUnitUpgradeLevel(unit) : 0;
  // Example: a troop with 5 upgrade levels has levels 0 to 4; at level 4 it is refused, at level 3
  // it may start.
  if (unitLevel >= unit->getUpgradeLevelCount() - 1) return false;
  if (level->getComponentManager()->getMaxBarrackLevel() < unit->getRequiredBarrackLevel()) {
    return false;
  }
  // The type check above lets the parent be read as a building here.
  const auto* laboratory = static_cast<const LogicBuilding*>(m_pParent);
  return laboratory->getUpgradeLevel() >=
         unit->getRequiredLaboratoryLevel(clampUnitLevel(unit, unitLevel));
}

void LogicUnitUpgradeComponent::startUpgrading(const LogicCharacterData* unit) {
  if (!canStartUpgrading(unit)) return;
  // m_pUnit is set before the timer starts because getTotalSeconds returns 0 without a unit.
  m_pUnit = unit;
  releaseTimer();
  m_timer.emplace();
  m_timer->startTimer(getTotalSeconds(), *m_pParent->getLevel()->getTime());
}

void LogicUnitUpgradeComponent::finishUpgrading() {
  LogicLevel* level = m_pParent->getLevel();
  if (m_pUnit) {
    if (LogicAvatar* owner = level->getHomeOwnerAvatar()) {
      owner->commodityCountChangeHelper(1, m_pUnit, 1);
      // The level passed to the listener is read after the raise, so it is the newly reached
      // level.
      level->getGameListener()->unitUpgradeCompleted(m_pUnit, owner->getUnitUpgradeLevel(m_pUnit));
    }
  } else {
    // Even without a unit the timer and unit are cleared below, leaving the component idle.
    Debugger::warning("LogicUnitUpgradeComponent::finishUpgrading called and m_pUnit is NULL");
  }
  releaseTimer();
  m_pUnit = nullptr;
}

void LogicUnitUpgradeComponent::cancelUpgrade() {
  if (m_pUnit) {
    if (LogicAvatar* owner = m_pParent->getLevel()->getHomeOwnerAvatar()) {
      // The price is taken at the owner's current level, the level the research started from,
      // since finishUpgrading has not raised it.
      const int32_t cost = m_pUnit->getUpgradeCost(unitLevelOf(owner, m_pUnit));
      owner->commodityCountChangeHelper(0, m_pUnit->getUpgradeResource(), cost);
    }
  }
  releaseTimer();
  m_pUnit = nullptr;
}

bool LogicUnitUpgradeComponent::speedUp() {
  if (!m_pUnit) return false;
  LogicLevel* level = m_pParent->getLevel();
  // The price is computed from the time left before finishUpgrading clears the timer.
  const int32_t cost = LogicGameRules::getSpeedUpCost(getRemainingSeconds());
  LogicAvatar* owner = level->getHomeOwnerAvatar();
  if (!owner || !owner->isClientAvatar()) return false;
  auto* client = static_cast<LogicClientAvatar*>(owner);
  if (!client->hasEnoughDiamonds(cost, true, level)) return false;
  const int32_t unitLevel = client->getUnitUpgradeLevel(m_pUnit);
  // The change in free diamonds, after minus before, is what the tracker receives.
  const int32_t freeBefore = client->getFreeDiamonds();
  client->useDiamonds(cost);
  if (Track::hasSession()) {
    EventTracker::trackSpendPC(String("unit_upgrade"), m_pUnit->getName(), cost,
                               client->getFreeDiamonds() - freeBefore);
  }
  // unitLevel was read before finishUpgrading, so unitLevel + 1 is the level this speed-up
  // reaches.
  client->getChangeListener()->diamondsSpent(4, m_pUnit->getGlobalID(), unitLevel + 1, cost);
  finishUpgrading();
  return true;
}

void LogicUnitUpgradeComponent::tick() {
  if (m_timer && getRemainingSeconds() == 0) finishUpgrading();
}

void LogicUnitUpgradeComponent::fastForwardTime(int32_t seconds) {
  if (!m_timer) return;
  // Restarts from the time left minus the skipped seconds: 300 left and 120 skipped leave 180.
  m_timer->startTimer(getRemainingSeconds() - seconds, *m_pParent->getLevel()->getTime());
}

void LogicUnitUpgradeComponent::loadingFinished() {
  if (!m_timer) return;
  const int32_t remaining = getRemainingSeconds();
  const int32_t total = getTotalSeconds();
  // Example: 5000 seconds saved while the data now asks 3600 gives 3600; 1000 saved stays 1000.
  m_timer->startTimer(remaining < total ? remaining : total, *m_pParent->getLevel()->getTime());
}

void LogicUnitUpgradeComponent::save(LogicJSONObject* json) const {
  // Nothing is written while idle, so a load of that object finds no "unit_upg".
  if (!m_timer || !m_pUnit) return;
  auto* research = new LogicJSONObject();
  research->put("t", new LogicJSONNumber(getRemainingSeconds()));
  research->put("id", new LogicJSONNumber(m_pUnit->getGlobalID()));
  json->put("unit_upg", research);
}

void LogicUnitUpgradeComponent::load(LogicJSONObject* json) {
  // Clearing first leaves the component idle whenever the saved research is missing or broken.
  releaseTimer();
  m_pUnit = nullptr;
  const LogicJSONObject* research = json->getJSONObject("unit_upg");
  if (!research) return;
  const LogicJSONNumber* id = research->getJSONNumber("id");
  const LogicJSONNumber* seconds = research->getJSONNumber("t");
  if (!id || !seconds) return;
  const LogicData* row =
      LogicDataTables::getDataByIdInTable(id->getIntValue(), LogicDataType::kCharacter);
  if (!row) return;
  m_pUnit = static_cast<const LogicCharacterData*>(row);
  m_timer.emplace();
  // The saved seconds are used unchecked here; loadingFinished applies the cap.
  m_timer->startTimer(seconds->getIntValue(), *m_pParent->getLevel()->getTime());
}

}  // namespace ostrel
