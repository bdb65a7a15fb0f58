/*
 * Unregisters a component from its level's manager and clears its parent, and reaches the parent's
 * listener for kinds that notify the view.
 */
#include "logic/component/logic_component.h"

#include "logic/component/logic_component_manager.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/level/logic_level.h"

namespace ostrel {

void LogicComponent::destruct() {
  if (m_pParent && m_pParent->getLevel()) {
    m_pParent->getLevel()->getComponentManager()->removeComponent(this);
  }
  m_pParent = nullptr;
  m_enabled = true;
}

LogicGameObjectListener* LogicComponent::getParentListener() const {
  return m_pParent->getListener();
}

}  // namespace ostrel
