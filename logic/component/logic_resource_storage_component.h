// LogicResourceStorageComponent: the part of the home owner's resources that one storage
// building (or the town hall) holds, its maximum per resource and what an attacker may still
// take, one entry per row of the resources table (indexed by the row's position in it). The
// avatar's count is the truth; the component manager spreads it over the storages.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "logic/component/logic_component.h"

namespace ostrel {

class LogicResourceStorageComponent : public LogicComponent {
 public:
  // Room for resourceCount resources, all empty with maximum 0.
  LogicResourceStorageComponent(LogicGameObject* parent, int32_t resourceCount);

  void destruct() override;
  int32_t getComponentType() const override { return kTypeResourceStorage; }

  // Copies the maxima entry by entry (missing entries are 0; held amounts are clamped to
  // them), then the component manager recomputes the home owner's caps.
  void setMaxResources(const LogicArrayList<int32_t>& maxStored);
  // The list entry; 10,000,000 for every resource in a computer village's town hall.
  int32_t getMaxResourceCount(int32_t resourceIndex) const;
  // The maximum scaled by the building's health: maximum * hitpoints / maximum hitpoints,
  // taken in 64 bits. The plain maximum without an enabled hitpoint component or with a
  // maximum of 0 hitpoints (a locked building), where the division has no meaning.
  int32_t getMaxResourceCountByHitpoints(int32_t resourceIndex) const;
  int32_t getResourceCount(int32_t resourceIndex) const;
  // Clamped to 0 .. getMaxResourceCount; the building's listener hears resourcesChanged. An
  // index outside the resources does nothing.
  void setResourceCount(int32_t resourceIndex, int32_t count);
  // min(held, available loot).
  int32_t getStealableResourceCount(int32_t resourceIndex) const;
  // Everything a computer village holds; otherwise held * the loot percentage / 100 (the town
  // hall's or the storages').
  void recalculateAvailableLoot();
  // An attacker takes numerator / denominator of the stealable amount of every resource (all
  // of it when numerator >= denominator), from the home owner to the visitor.
  void lootResources(int32_t numerator, int32_t denominator);

  // The names the component manager's division uses.
  void setMaxArray(const LogicArrayList<int32_t>& maxStored) { setMaxResources(maxStored); }
  int32_t getMax(int32_t resourceIndex) const { return getMaxResourceCount(resourceIndex); }
  int32_t getMaxScaledByHealth(int32_t resourceIndex) const {
    return getMaxResourceCountByHitpoints(resourceIndex);
  }
  int32_t getCount(int32_t resourceIndex) const { return getResourceCount(resourceIndex); }
  void setCount(int32_t resourceIndex, int32_t count) { setResourceCount(resourceIndex, count); }

 private:
  bool isValidIndex(int32_t resourceIndex) const {
    return resourceIndex >= 0 && resourceIndex < m_maxResources.size();
  }

  LogicArrayList<int32_t> m_maxResources;
  LogicArrayList<int32_t> m_resources;
  LogicArrayList<int32_t> m_availableLoot;
};

}  // namespace ostrel
