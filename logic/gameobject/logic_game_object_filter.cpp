/*
 * Decides whether an object passes a search in three steps: its type, the ignore list of global
 * ids, then the team test. The type set and the ignore list are allocated on first use, and while
 * either is absent it lets everything through. A team of -1 switches the team test off.
 */
#include "logic/gameobject/logic_game_object_filter.h"

#include "logic/component/logic_hitpoint_component.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

LogicGameObjectFilter::~LogicGameObjectFilter() = default;

void LogicGameObjectFilter::addGameObjectType(int32_t type) {
  if (type < 0 || type >= LogicGameObject::kTypeCount) return;
  // The first added type allocates a zero-filled array, so from then on only added types pass:
  // after adding type 1 alone, only characters pass.
  if (!m_pGameObjectTypes) m_pGameObjectTypes.reset(new bool[LogicGameObject::kTypeCount]());
  m_pGameObjectTypes[type] = true;
}

bool LogicGameObjectFilter::isGameObjectTypePassing(int32_t type) const {
  if (!m_pGameObjectTypes) return true;
  return type >= 0 && type < LogicGameObject::kTypeCount && m_pGameObjectTypes[type];
}

void LogicGameObjectFilter::passEnemyOnly(const LogicGameObject* gameObject) {
  if (const LogicHitpointComponent* hitpoints = gameObject->getHitpointComponent()) {
    m_team = hitpoints->getTeam();
    m_enemyOnly = true;
  } else {
    // A source without hitpoints switches the team test off and leaves m_enemyOnly as it was.
    m_team = -1;
  }
}

void LogicGameObjectFilter::passFriendlyOnly(const LogicGameObject* gameObject) {
  if (const LogicHitpointComponent* hitpoints = gameObject->getHitpointComponent()) {
    m_team = hitpoints->getTeam();
    m_enemyOnly = false;
  } else {
    m_team = -1;
  }
}

void LogicGameObjectFilter::addIgnoreObject(const LogicGameObject* gameObject) {
  if (!m_pIgnoredGameObjects) m_pIgnoredGameObjects.reset(new LogicArrayList<int32_t>());
  // Ignored objects are kept by global id, so they are compared by id, not by pointer.
  m_pIgnoredGameObjects->add(gameObject->getGlobalID());
}

void LogicGameObjectFilter::removeAllIgnoreObjects() {
  m_pIgnoredGameObjects.reset();
}

bool LogicGameObjectFilter::isPassing(const LogicGameObject* gameObject) const {
  if (m_pGameObjectTypes && !isGameObjectTypePassing(gameObject->getType())) return false;
  if (m_pIgnoredGameObjects) {
    for (int32_t i = 0; i < m_pIgnoredGameObjects->size(); ++i) {
      if (m_pIgnoredGameObjects->get(i) == gameObject->getGlobalID()) return false;
    }
  }
  const LogicHitpointComponent* hitpoints = gameObject->getHitpointComponent();
  // Objects without an enabled hitpoint component pass the team test either way.
  if (m_team == -1 || !hitpoints) return true;
  if (!gameObject->isAlive()) return false;
  // An enemy is of another team with hitpoints above 0: with the source on team 0, a target on
  // team 1 with 50 hitpoints passes an enemy-only filter and fails a friendly one.
  bool enemy = hitpoints->getTeam() != m_team && hitpoints->getHitpoints() > 0;
  return m_enemyOnly ? enemy : !enemy;
}

}  // namespace ostrel
