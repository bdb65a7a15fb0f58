/*
 * Holds an object's hitpoints in hundredths and turns every change into side effects. causeDamage
 * passes each whole hitpoint lost to the object's storage, producer and army camp and refreshes
 * walls on the tile map. On reaching zero it destroys the object and retargets troops attacking
 * walls. tick and fastForwardTime regenerate only while the regenerating flag is set, and save and
 * load persist just a damaged state.
 */
#include "logic/component/logic_hitpoint_component.h"

#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_math.h"
#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

void LogicHitpointComponent::destruct() {
  // Unregisters through the base class, then zeroes every field, leaving no hitpoints and no die
  // effect.
  LogicComponent::destruct();
  m_team = 0;
  m_maxHitpoints = 0;
  m_hitpoints = 0;
  m_regenerationTime = 0;
  m_regenerationProgress = 0;
  m_regenerating = false;
  m_pDieEffect = nullptr;
}

void LogicHitpointComponent::setHitpoints(int32_t hitpoints) {
  // The input is in whole hitpoints and is stored in hundredths: setHitpoints(30) with maximum
  // 25000 stores 3000, and any value above 250 clamps to 25000.
  m_hitpoints = LogicMath::clamp(hitpoints * 100, 0, m_maxHitpoints);
}

void LogicHitpointComponent::setMaxHitpoints(int32_t hitpoints) {
  m_maxHitpoints = hitpoints * 100;
  // Lowering the maximum clips the current value; raising it leaves the current value unchanged.
  m_hitpoints = LogicMath::clamp(m_hitpoints, 0, m_maxHitpoints);
}

bool LogicHitpointComponent::isEnemyOf(const LogicGameObject* gameObject) const {
  const LogicHitpointComponent* other = gameObject ? gameObject->getHitpointComponent() : nullptr;
  // An object without a hitpoint component, or one on the same team, is never an enemy; the alive
  // check is on this object, not on gameObject.
  if (!other || other->m_team == m_team) return false;
  return m_hitpoints > 0;
}

void LogicHitpointComponent::causeDamage(int32_t damage) {
  const int32_t old = m_hitpoints;
  // Healing (negative damage) does nothing to a dead object, so a destroyed object cannot be
  // revived this way.
  if (damage < 0 && old == 0) return;
  m_hitpoints = LogicMath::clamp(old - damage, 0, m_maxHitpoints);
  // Whole hitpoints are rounded up, so any fraction still counts as one. Example: 2550 hit by 100
  // gives 2450; before is 26 and after is 25, so lootResources gets 1 and 26.
  const int32_t before = (old + 99) / 100;
  const int32_t after = (m_hitpoints + 99) / 100;
  LogicGameObject* object = m_pParent;
  if (before > after) {
    if (auto* storage = static_cast<LogicResourceStorageComponent*>(
            object->getComponent(kTypeResourceStorage))) {
      storage->lootResources(before - after, before);
    }
    if (auto* production = static_cast<LogicResourceProductionComponent*>(
            object->getComponent(kTypeResourceProduction))) {
      production->lootResources(before - after, before);
    }
    // A damaged army camp loses troops in proportion to the whole hitpoints left.
    if (auto* camp = static_cast<LogicUnitStorageComponent*>(object->getComponent(kTypeUnitStorage))) {
      // Both arguments are whole hitpoints, for example 25 of 250.
      camp->removeUnitsToCapacityRatio(after, m_maxHitpoints / 100);
    }
    // A wall is refreshed on the tile map each time it loses a whole hitpoint.
    if (object->isWall()) object->getLevel()->getTileMap()->refreshGameObject(object);
  }
  // Only real damage counts here. With maximum 25000 the threshold is 21875, and every hit that
  // leaves the object below it calls damaged again.
  if (damage >= 1 && m_hitpoints < (m_maxHitpoints * 7) >> 3) object->getListener()->damaged();
  // old >= 1 makes the death steps run only once, because later damage to a 0-hitpoint object
  // finds old at 0.
  if (old >= 1 && m_hitpoints == 0) {
    object->onDestroyed();
    LogicLevel* level = object->getLevel();
    level->updateBattleStatus();
    object->getListener()->effectTriggered(m_pDieEffect);
    // A fallen wall opens the way: every troop attacking a wall (any wall) chooses again.
    if (object->isWall()) {
      const LogicArrayList<LogicComponent*>& walkers =
          level->getComponentManager()->getComponents(kTypeMovement);
      for (int32_t i = 0; i < walkers.size(); ++i) {
        auto* combat = static_cast<LogicCombatComponent*>(
            walkers.get(i)->getParent()->getComponent(kTypeCombat));
        if (combat && combat->getTarget() && combat->getTarget()->isWall()) {
          combat->forceNewTarget();
        }
      }
    }
  }
}

void LogicHitpointComponent::tick() {
  // Nothing happens when regeneration is off or the object is already full; progress carries
  // leftover milliseconds from one tick to the next.
  if (!m_regenerating || m_hitpoints >= m_maxHitpoints) return;
  m_regenerationProgress += 64;
  // Milliseconds per hundredth, at least 1. Example: regeneration time 500 and maximum 25000 give
  // 20 ms, so a 64 ms tick adds 3 and keeps 4. Time 10 with the same maximum gives 0, raised to 1,
  // so each tick adds 64.
  const int32_t interval = LogicMath::max(1, m_regenerationTime * 1000 / m_maxHitpoints);
  const int32_t old = m_hitpoints;
  m_hitpoints += m_regenerationProgress / interval;
  const int32_t fifth = m_maxHitpoints / 5;
  // A fifth of 25000 is 5000; the listener hears stateChanged only on the tick that crosses it
  // from below.
  if (old < fifth && fifth <= m_hitpoints) m_pParent->getListener()->stateChanged();
  if (m_hitpoints < m_maxHitpoints) {
    m_regenerationProgress %= interval;
  } else {
    m_hitpoints = m_maxHitpoints;
    m_regenerationProgress = 0;
  }
}

void LogicHitpointComponent::fastForwardTime(int32_t seconds) {
  if (!m_regenerating) return;
  m_regenerationProgress += 64;
  // The heal is partial only when the absence is shorter than the regeneration time. Example:
  // maximum 25000, time 600 and seconds 60 give a gain of 2500.
  if (m_regenerationTime >= 1 && seconds < m_regenerationTime) {
    // 64 bits: maximum (hundredths) times seconds passes 2^31 for large buildings and long
    // absences; the result is below the maximum, so it fits again.
    const int64_t gain =
        static_cast<int64_t>(m_maxHitpoints) * LogicMath::max(seconds, 0) / m_regenerationTime;
    const int64_t total = static_cast<int64_t>(m_hitpoints) + gain;
    m_hitpoints = static_cast<int32_t>(total < m_maxHitpoints ? total : m_maxHitpoints);
    if (m_hitpoints < 0) m_hitpoints = 0;
  } else {
    m_hitpoints = m_maxHitpoints;
  }
}

void LogicHitpointComponent::save(LogicJSONObject* json) const {
  // At full health nothing is written, so load treats a missing "hp" as full.
  if (m_hitpoints >= m_maxHitpoints) return;
  json->put("hp", new LogicJSONNumber(m_hitpoints));
  json->put("reg", new LogicJSONBoolean(m_regenerating));
}

void LogicHitpointComponent::load(LogicJSONObject* json) {
  const LogicJSONNumber* hp = json->getJSONNumber("hp");
  // Both branches read m_maxHitpoints, so the maximum must already be set before load runs.
  if (!hp || m_pParent->getLevel()->getState() == LogicLevelMode::kStateAttack) {
    m_hitpoints = m_maxHitpoints;
  } else {
    m_hitpoints = LogicMath::clamp(hp->getIntValue(), 0, m_maxHitpoints);
  }
  const LogicJSONBoolean* regenerating = json->getJSONBoolean("reg");
  m_regenerating = regenerating && regenerating->isTrue();
}

void LogicHitpointComponent::getChecksum(ChecksumHelper* checksum) const {
  checksum->startObject("LogicHitpointComponent");
  checksum->writeValue("m_hitpoints", m_maxHitpoints);
  checksum->writeValue("m_maxHitpoints", m_maxHitpoints);
  checksum->endObject();
}

}  // namespace ostrel
