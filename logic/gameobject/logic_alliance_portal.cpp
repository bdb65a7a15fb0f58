/*
 * A temporary game object whose only component is a bunker, created with a limit of 1000 and
 * releasing units on team 0. Saving or loading it is reported as an error. It asks to be removed
 * whenever the level is not in combat state.
 */
#include "logic/gameobject/logic_alliance_portal.h"

#include "common/ostrel/debugger.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/data/logic_small_data.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/level/logic_level.h"

namespace ostrel {

LogicAlliancePortal::LogicAlliancePortal(const LogicData* data, LogicLevel* level)
    : LogicGameObject(data, level) {
  auto* bunker = new LogicBunkerComponent(this, 0);
  bunker->setMaxUnitCount(1000);
  bunker->setUnitTeam(0);
  addComponent(bunker);
}

LogicBunkerComponent* LogicAlliancePortal::getBunkerComponent() const {
  return static_cast<LogicBunkerComponent*>(getComponent(LogicComponent::kTypeBunker));
}

void LogicAlliancePortal::save(LogicJSONObject* /*json*/) const {
  Debugger::error("LogicAlliancePortal can't be saved");
}

void LogicAlliancePortal::load(LogicJSONObject* /*json*/) {
  Debugger::error("LogicAlliancePortal can't be loaded");
}

void LogicAlliancePortal::loadingFinished() {
  LogicGameObject::loadingFinished();
  // The listener is notified only after the base class has finished loading.
  m_pListener->loadingFinished();
}

// Removal follows combat state alone, so the portal stays exactly as long as the level reports
// combat.
bool LogicAlliancePortal::shouldBeRemoved() const { return !m_pLevel->isInCombatState(); }

const LogicAlliancePortalData* LogicAlliancePortal::getAlliancePortalData() const {
  return static_cast<const LogicAlliancePortalData*>(m_pData);
}

}  // namespace ostrel
