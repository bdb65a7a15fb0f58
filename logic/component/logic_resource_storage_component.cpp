/*
 * Keeps three parallel per-resource lists (maximum, held amount, loot allowance), all sized at
 * construction and indexed by position in the resources table. setMaxResources and
 * setResourceCount clamp held amounts to the maximum. recalculateAvailableLoot fixes the allowance
 * from what is held at that moment. lootResources then takes from the held amounts and the
 * allowance together. The allowance starts at 0 and only recalculateAvailableLoot raises it, so
 * nothing is stealable until that has run.
 */
#include "logic/component/logic_resource_storage_component.h"

#include "common/ostrel/logic_math.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {
// Replaces every list entry for a computer village's town hall, whatever setMaxResources stored.
constexpr int32_t kNpcTownHallMax = 10000000;
}

LogicResourceStorageComponent::LogicResourceStorageComponent(LogicGameObject* parent,
                                                             int32_t resourceCount)
    : LogicComponent(parent) {
  // The three lists must stay the same length: isValidIndex checks only the maxima list, and the
  // other two are read at the same index.
  for (int32_t i = 0; i < resourceCount; ++i) {
    m_maxResources.add(0);
    m_resources.add(0);
    m_availableLoot.add(0);
  }
}

// Emptying the lists makes every index invalid, so the getters return 0 and the loops run zero
// times after this.
void LogicResourceStorageComponent::destruct() {
  LogicComponent::destruct();
  m_maxResources.clear();
  m_resources.clear();
  m_availableLoot.clear();
}

void LogicResourceStorageComponent::setMaxResources(const LogicArrayList<int32_t>& maxStored) {
  // Runs over this component's own length, so extra entries in maxStored are ignored. Example:
  // held 500 with a new maximum of 300 becomes 300. The clamp writes the list directly, so the
  // listener hears no resourcesChanged here.
  for (int32_t i = 0; i < m_maxResources.size(); ++i) {
    m_maxResources.set(i, i < maxStored.size() ? maxStored.get(i) : 0);
    const int32_t max = getMaxResourceCount(i);
    // Clamped against getMaxResourceCount, not the raw entry, so a computer village's town hall
    // clamps to its fixed maximum.
    m_resources.set(i, LogicMath::clamp(m_resources.get(i), 0, max));
  }
  // Runs once, after every entry has changed; a component without a parent skips it.
  if (m_pParent) m_pParent->getLevel()->getComponentManager()->calculateAvatarResourceCaps();
}

int32_t LogicResourceStorageComponent::getMaxResourceCount(int32_t resourceIndex) const {
  if (!isValidIndex(resourceIndex)) return 0;
  if (m_pParent && m_pParent->getData() == LogicDataTables::getTownHallData() &&
      m_pParent->getLevel()->isNpcVillage()) {
    return kNpcTownHallMax;
  }
  return m_maxResources.get(resourceIndex);
}

int32_t LogicResourceStorageComponent::getMaxResourceCountByHitpoints(int32_t resourceIndex) const {
  const int32_t max = getMaxResourceCount(resourceIndex);
  const LogicHitpointComponent* hitpoints = m_pParent ? m_pParent->getHitpointComponent() : nullptr;
  if (!hitpoints || hitpoints->getMaxHitpoints() == 0) return max;
  // Taken in 64 bits because the product can overflow. Example: maximum 2,000,000 at 1,500 of
  // 3,000 hitpoints gives 3,000,000,000 / 3,000 = 1,000,000.
  return static_cast<int32_t>(static_cast<int64_t>(max) * hitpoints->getHitpoints() /
                              hitpoints->getMaxHitpoints());
}

int32_t LogicResourceStorageComponent::getResourceCount(int32_t resourceIndex) const {
  return isValidIndex(resourceIndex) ? m_resources.get(resourceIndex) : 0;
}

void LogicResourceStorageComponent::setResourceCount(int32_t resourceIndex, int32_t count) {
  if (!isValidIndex(resourceIndex)) return;
  // Example: a count of 800 with a maximum of 500 stores 500; a count of -5 stores 0.
  m_resources.set(resourceIndex, LogicMath::clamp(count, 0, getMaxResourceCount(resourceIndex)));
  if (m_pParent) m_pParent->getListener()->resourcesChanged();
}

int32_t LogicResourceStorageComponent::getStealableResourceCount(int32_t resourceIndex) const {
  if (!isValidIndex(resourceIndex)) return 0;
  return LogicMath::min(m_resources.get(resourceIndex), m_availableLoot.get(resourceIndex));
}

void LogicResourceStorageComponent::recalculateAvailableLoot() {
  const LogicAvatar* owner = m_pParent->getLevel()->getHomeOwnerAvatar();
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  const int32_t percentage = m_pParent->getData() == LogicDataTables::getTownHallData()
                                 ? globals->getTownHallLootPercentage()
                                 : globals->getResourceStorageLootPercentage();
  for (int32_t i = 0; i < m_resources.size(); ++i) {
    const int32_t held = m_resources.get(i);
    // Example: 10,000 held at a percentage of 20 allows 2,000. An owner that is absent or not a
    // computer avatar takes the percentage path.
    m_availableLoot.set(i, owner && owner->isNpcAvatar() ? held : held * percentage / 100);
  }
}

void LogicResourceStorageComponent::lootResources(int32_t numerator, int32_t denominator) {
  // A zero or negative fraction part, or a component with no resources, takes nothing.
  if (numerator < 1 || denominator < 1 || m_resources.size() == 0) return;
  LogicLevel* level = m_pParent->getLevel();
  LogicAvatar* owner = level->getHomeOwnerAvatar();
  LogicAvatar* visitor = level->getVisitorAvatar();
  // Without a visitor (a fight that outlived the defence ended in its tick) nobody loots, and
  // the owner loses nothing.
  if (!visitor) return;
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  // Bounded by both the component's lists and the table's rows.
  for (int32_t i = 0; i < m_resources.size() && i < resources->getItemCount(); ++i) {
    auto* resource = static_cast<const LogicResourceData*>(resources->getItemAt(i));
    int32_t amount = getStealableResourceCount(i);
    // Example: 3,000 stealable at 1 / 4 gives 750. The amount never exceeds the stealable amount,
    // which never exceeds the held amount, so the held amount cannot go below 0.
    if (numerator < denominator) amount = amount * numerator / denominator;
    // Fractions that truncate to 0 are skipped, for example 3 stealable at 1 / 4.
    if (amount < 1) continue;
    level->getBattleLog()->increaseLootCount(resource, amount);
    m_resources.set(i, m_resources.get(i) - amount);
    m_pParent->getListener()->resourcesCollected(resource, amount, true);
    // The owner's count goes down and the visitor's goes up by the same amount.
    if (owner) owner->commodityCountChangeHelper(0, resource, -amount);
    visitor->commodityCountChangeHelper(0, resource, amount);
    // A computer village also credits the visitor with a further count against its NPC data, for
    // gold and elixir only.
    if (owner && owner->isNpcAvatar()) {
      const auto* npc = static_cast<const LogicNpcAvatar*>(owner)->getNpcData();
      if (resource == LogicDataTables::getGoldData()) {
        visitor->commodityCountChangeHelper(1, npc, amount);
      } else if (resource == LogicDataTables::getElixirData()) {
        visitor->commodityCountChangeHelper(2, npc, amount);
      }
    }
    // Later calls in the same battle take fractions of what is left. Example: an allowance of
    // 2,000 taken at 1 / 2 leaves 1,000, and the next 1 / 2 leaves 500. The floor at 0 keeps the
    // allowance from going negative.
    m_availableLoot.set(i, LogicMath::max(m_availableLoot.get(i) - amount, 0));
    m_pParent->getListener()->resourcesChanged();
  }
}

}  // namespace ostrel
