/*
 * Narrows the game-object filter to objects that carry a component of one kind, checked before the
 * base rules, and lets searches test a component through its parent.
 */
#include "logic/component/logic_component_filter.h"

#include "logic/component/logic_component.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

bool LogicComponentFilter::isPassing(const LogicGameObject* gameObject) const {
  if (m_componentType < 0 || m_componentType >= LogicComponent::kTypeCount) return false;
  if (!gameObject->getComponent(m_componentType)) return false;
  return LogicGameObjectFilter::isPassing(gameObject);
}

bool LogicComponentFilter::isPassingComponent(const LogicComponent* component) const {
  return component->getParent() && isPassing(component->getParent());
}

}  // namespace ostrel
