// LogicResourceStorageComponent: the amounts of each resource a building stores and its
// capacity per resource (indexed by the resource row's instance id), as far as the division of
// an avatar's resources over the storages needs them. Loot and the building-level capacities
// come with the economy.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "logic/component/logic_component.h"

namespace ostrel {

class LogicResourceStorageComponent : public LogicComponent {
 public:
  // Room for resourceCount resources, all empty with capacity 0.
  LogicResourceStorageComponent(LogicGameObject* parent, int32_t resourceCount);

  int32_t getComponentType() const override { return kTypeResourceStorage; }

  // Capacities for every resource (missing entries are 0); amounts are clamped to them.
  void setMaxArray(const LogicArrayList<int32_t>& maxStored);
  int32_t getMax(int32_t resourceIndex) const;
  // The capacity scaled by the parent's health: max * hitpoints / max hitpoints (integer
  // division); the plain capacity without an enabled hitpoint component or with a maximum of 0.
  int32_t getMaxScaledByHealth(int32_t resourceIndex) const;
  int32_t getCount(int32_t resourceIndex) const;
  // Clamped to 0 .. the plain capacity; an index outside the resources does nothing.
  void setCount(int32_t resourceIndex, int32_t count);

 private:
  bool isValidIndex(int32_t resourceIndex) const {
    return resourceIndex >= 0 && resourceIndex < m_maxResources.size();
  }

  LogicArrayList<int32_t> m_resources;
  LogicArrayList<int32_t> m_maxResources;
};

}  // namespace ostrel
