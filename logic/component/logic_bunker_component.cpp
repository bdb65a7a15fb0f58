#include "logic/component/logic_bunker_component.h"

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_filter.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_timer.h"

namespace ostrel {

LogicBunkerComponent::LogicBunkerComponent(LogicGameObject* parent, int32_t capacity)
    : LogicUnitStorageComponent(parent, capacity), m_pEnemyFilter(new LogicGameObjectFilter()) {
  m_pEnemyFilter->addGameObjectType(LogicGameObject::kTypeCharacter);
  m_pEnemyFilter->passEnemyOnly(parent);
}

LogicBunkerComponent::~LogicBunkerComponent() {
  delete m_pEnemyFilter;
  releaseTimer();
}

void LogicBunkerComponent::releaseTimer() {
  if (!m_pUnitRequestTimer) return;
  m_pUnitRequestTimer->destruct();
  delete m_pUnitRequestTimer;
  m_pUnitRequestTimer = nullptr;
}

void LogicBunkerComponent::destruct() {
  delete m_pEnemyFilter;
  m_pEnemyFilter = nullptr;
  releaseTimer();
  LogicUnitStorageComponent::destruct();
  m_unitTeam = 1;
  m_releaseCooldown = 0;
}

int32_t LogicBunkerComponent::getUnitRequestCooldownSeconds() const {
  if (!m_pUnitRequestTimer) return 0;
  return m_pUnitRequestTimer->getRemainingSeconds(*m_pParent->getLevel()->getTime());
}

void LogicBunkerComponent::startUnitRequestCooldown() {
  if (!m_pUnitRequestTimer) m_pUnitRequestTimer = new LogicTimer();
  m_pUnitRequestTimer->startTimer(LogicDataTables::getGlobals()->getAllianceTroopRequestCooldown(),
                                  *m_pParent->getLevel()->getTime());
}

void LogicBunkerComponent::fastForwardTime(int32_t seconds) {
  if (m_pUnitRequestTimer) m_pUnitRequestTimer->fastForward(seconds);
}

void LogicBunkerComponent::save(LogicJSONObject* json) const {
  int32_t seconds = getUnitRequestCooldownSeconds();
  if (seconds >= 1) json->put("unit_req_time", new LogicJSONNumber(seconds));
}

void LogicBunkerComponent::load(LogicJSONObject* json) {
  releaseTimer();
  if (const LogicJSONNumber* seconds = json->getJSONNumber("unit_req_time")) {
    m_pUnitRequestTimer = new LogicTimer();
    m_pUnitRequestTimer->startTimer(seconds->getIntValue(), *m_pParent->getLevel()->getTime());
  }
}

}  // namespace ostrel
