/*
 * Runs one bunker's release of stored troops in battle and keeps its troop-request cooldown. tick
 * takes the first stored unit type that still has a unit and makes a character of it through the
 * factory. It sets the character's team and upgrade level, places it on the building's right edge,
 * and hands it to the game object manager and the parent's listener. The request cooldown is an
 * optional LogicTimer made on first use: startUnitRequestCooldown and load create it, releaseTimer
 * drops it, and save writes its whole seconds back.
 */
#include "logic/component/logic_bunker_component.h"

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_vector2.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_unit_level.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_filter.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_timer.h"

namespace ostrel {

// The filter passes only character objects on the other team from the parent; tick uses it to find
// the closest enemy troop.
LogicBunkerComponent::LogicBunkerComponent(LogicGameObject* parent, int32_t capacity)
    : LogicUnitStorageComponent(parent, capacity), m_pEnemyFilter(new LogicGameObjectFilter()) {
  m_pEnemyFilter->addGameObjectType(LogicGameObject::kTypeCharacter);
  m_pEnemyFilter->passEnemyOnly(parent);
}

// Defaulted here, where LogicGameObjectFilter is a complete type, so the unique_ptr can delete the
// filter.
LogicBunkerComponent::~LogicBunkerComponent() = default;

void LogicBunkerComponent::releaseTimer() {
  m_unitRequestTimer.reset();
}

void LogicBunkerComponent::destruct() {
  // The fields die with the object.
  LogicUnitStorageComponent::destruct();
}

void LogicBunkerComponent::tick() {
  // An empty bunker waits without counting its cooldown down.
  if (isEmpty()) return;
  // After a release sets 1000, sixteen ticks bring it to 1000 - 16 * 64 = -24, and the seventeenth
  // tick releases again. Releases therefore come every 17 ticks (1088 ms). The starting value 0
  // lets the first non-empty tick release at once.
  if (m_releaseCooldown >= 1) {
    m_releaseCooldown -= 64;
    return;
  }
  // The cooldown restarts before the enemy check and the stock check. A castle with no troop in
  // reach, or with nothing to release, waits another full interval before it looks again.
  m_releaseCooldown = kReleaseInterval;
  LogicLevel* level = m_pParent->getLevel();
  LogicGameObjectManager* manager = level->getGameObjectManager();
  const int32_t midX = m_pParent->getMidX();
  const int32_t midY = m_pParent->getMidY();
  if (m_unitTeam == 1) {
    // A castle waits for an enemy troop within 15 tiles of its centre, measured to the troop's
    // position.
    const LogicGameObject* enemy = manager->getClosestGameObject(midX, midY, *m_pEnemyFilter);
    if (!enemy || enemy->getPosition()->getDistanceSquaredTo(midX, midY) >= kReleaseDistanceSquared) {
      return;
    }
  }
  if (getUnitTypeCount() < 1) return;
  const LogicCharacterData* row = nullptr;
  // Takes the lowest index whose type is set and still holds at least one unit; the `!row`
  // condition ends the loop at the first match.
  for (int32_t i = 0; i < getUnitTypeCount() && !row; ++i) {
    if (getUnitType(i) && getUnitCount(i) >= 1) row = getUnitType(i);
  }
  if (!row) return;
  removeUnits(row, 1);

  LogicGameObject* created = LogicGameObjectFactory::createGameObject(row, level);
  if (!created) return;
  auto* character = static_cast<LogicCharacter*>(created);
  character->getHitpointComponent()->setTeam(m_unitTeam);
  if (m_unitTeam != 0) {
    // Castle troops fight at the castle owner's research levels.
    character->setUpgradeLevel(unitLevelOf(level->getHomeOwnerAvatar(), row));
  } else {
    // Portal troops are the attacker's: its levels, taken from its alliance units and counted
    // in the battle log.
    LogicAvatar* attacker = level->getVisitorAvatar();
    character->setUpgradeLevel(unitLevelOf(attacker, row));
    if (attacker) {
      attacker->removeAllianceUnit(row);
      attacker->getChangeListener()->allianceUnitRemoved(row);
    }
    if (LogicBattleLog* battleLog = level->getBattleLog()) {
      battleLog->increaseUnitCount(row, 1);
      battleLog->setAllianceUsed();
    }
  }
  // The middle of the object's right-hand side, a quarter tile inside.
  character->setInitialPosition(
      m_pParent->getX() + m_pParent->getWidthInTiles() * 512 - 128,
      m_pParent->getY() + m_pParent->getHeightInTiles() * 256);
  // With 512 map units per tile, a 3 by 3 building at (x, y) places the troop at (x + 1408, y +
  // 768).
  manager->addGameObject(character);
  m_pParent->getListener()->defenderReleased(row);
}

int32_t LogicBunkerComponent::getUnitRequestCooldownSeconds() const {
  if (!m_unitRequestTimer) return 0;
  // Measured against the level's current time, so the value falls as the clock advances even
  // though tick never touches this timer.
  return m_unitRequestTimer->getRemainingSeconds(*m_pParent->getLevel()->getTime());
}

void LogicBunkerComponent::startUnitRequestCooldown() {
  // Made on the first request and reused after that; each call restarts it for the full global
  // cooldown.
  if (!m_unitRequestTimer) m_unitRequestTimer.emplace();
  m_unitRequestTimer->startTimer(LogicDataTables::getGlobals()->getAllianceTroopRequestCooldown(),
                                  *m_pParent->getLevel()->getTime());
}

void LogicBunkerComponent::fastForwardTime(int32_t seconds) {
  if (m_unitRequestTimer) m_unitRequestTimer->fastForward(seconds);
}

void LogicBunkerComponent::save(LogicJSONObject* json) const {
  int32_t seconds = getUnitRequestCooldownSeconds();
  // With less than one second left, no key is written, and load reads a missing key as no
  // cooldown.
  if (seconds >= 1) json->put("unit_req_time", new LogicJSONNumber(seconds));
}

void LogicBunkerComponent::load(LogicJSONObject* json) {
  // The timer is dropped first, so a save without the key leaves no cooldown instead of keeping
  // the previous one.
  releaseTimer();
  if (const LogicJSONNumber* seconds = json->getJSONNumber("unit_req_time")) {
    m_unitRequestTimer.emplace();
    m_unitRequestTimer->startTimer(seconds->getIntValue(), *m_pParent->getLevel()->getTime());
  }
}

}  // namespace ostrel
