#include "logic/component/logic_resource_storage_component.h"

#include "logic/component/logic_hitpoint_component.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

LogicResourceStorageComponent::LogicResourceStorageComponent(LogicGameObject* parent,
                                                             int32_t resourceCount)
    : LogicComponent(parent) {
  for (int32_t i = 0; i < resourceCount; ++i) {
    m_resources.add(0);
    m_maxResources.add(0);
  }
}

void LogicResourceStorageComponent::setMaxArray(const LogicArrayList<int32_t>& maxStored) {
  for (int32_t i = 0; i < m_maxResources.size(); ++i) {
    m_maxResources.set(i, i < maxStored.size() ? maxStored.get(i) : 0);
    setCount(i, m_resources.get(i));
  }
}

int32_t LogicResourceStorageComponent::getMax(int32_t resourceIndex) const {
  return isValidIndex(resourceIndex) ? m_maxResources.get(resourceIndex) : 0;
}

int32_t LogicResourceStorageComponent::getMaxScaledByHealth(int32_t resourceIndex) const {
  int32_t max = getMax(resourceIndex);
  const LogicHitpointComponent* hitpoints = m_pParent ? m_pParent->getHitpointComponent() : nullptr;
  if (!hitpoints || hitpoints->getMaxHitpoints() == 0) return max;
  return max * hitpoints->getHitpoints() / hitpoints->getMaxHitpoints();
}

int32_t LogicResourceStorageComponent::getCount(int32_t resourceIndex) const {
  return isValidIndex(resourceIndex) ? m_resources.get(resourceIndex) : 0;
}

void LogicResourceStorageComponent::setCount(int32_t resourceIndex, int32_t count) {
  if (!isValidIndex(resourceIndex)) return;
  int32_t max = m_maxResources.get(resourceIndex);
  m_resources.set(resourceIndex, count < 0 ? 0 : (count > max ? max : count));
}

}  // namespace ostrel
