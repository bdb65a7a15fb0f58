#include "logic/gameobject/logic_trap.h"

#include "common/ostrel/logic_math.h"
#include "logic/component/logic_trigger_component.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_game_object_listener.h"

namespace ostrel {

LogicTrap::LogicTrap(const LogicData* data, LogicLevel* level) : LogicGameObject(data, level) {
  addComponent(new LogicTriggerComponent(this, getTrapData()->getTriggerRadius()));
}

const LogicTrapData* LogicTrap::getTrapData() const {
  return static_cast<const LogicTrapData*>(m_pData);
}

int32_t LogicTrap::getWidthInTiles() const { return getTrapData()->getWidth(); }
int32_t LogicTrap::getHeightInTiles() const { return getTrapData()->getHeight(); }

void LogicTrap::tick() {
  // A trap whose trigger is missing or disabled never acts.
  const auto* trigger =
      static_cast<const LogicTriggerComponent*>(getComponent(LogicComponent::kTypeTrigger));
  if (!trigger || !trigger->isTriggered()) return;
  if (m_actionTime >= 0) m_actionTime += 64;
  if (m_fadeTime >= 1) m_fadeTime = LogicMath::min(m_fadeTime + 64, kFadeTimeEnd);
  const LogicTrapData* row = getTrapData();
  if (m_actionTime > row->getActionFrame()) {
    if (row->getEffect()) m_pListener->effectTriggered(row->getEffect());
    m_actionTime = -1;
    m_fadeTime = 1;
  }
}

void LogicTrap::loadingFinished() {
  LogicGameObject::loadingFinished();
  m_pListener->loadingFinished();
}

void LogicTrap::destruct() {
  LogicGameObject::destruct();
  m_fadeTime = 0;
  m_actionTime = 0;
}

}  // namespace ostrel
