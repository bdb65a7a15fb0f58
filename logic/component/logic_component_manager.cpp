/*
 * Keeps one list per component kind for a level, filled by addComponent and emptied by
 * removeComponent, which LogicComponent::destruct calls. tick walks the lists in kind order, so
 * every unit storage ticks before any combat component, and hitpoints tick before movement. The
 * searches scan one kind's list through a LogicComponentFilter. The avatar bookkeeping casts the
 * list of a fixed kind to its concrete class, which holds because addComponent files each
 * component under its own getComponentType. Storage, camp and castle contents are rebuilt from the
 * home owner avatar's counts.
 */
#include "logic/component/logic_component_manager.h"

#include <memory>

#include "common/ostrel/debugger.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_component_filter.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_level.h"

namespace ostrel {

LogicComponentManager::LogicComponentManager(LogicLevel* level) : m_pLevel(level) {
  // Ten lists, one per kind, built once here; getComponents hands out references into them that
  // stay valid as long as the manager lives.
  for (auto& list : m_pComponentLists) list = new LogicArrayList<LogicComponent*>(32);
}

LogicComponentManager::~LogicComponentManager() {
  // Only the lists are deleted here; the components they point to are not destructed by the
  // manager.
  for (auto& list : m_pComponentLists) {
    delete list;
    list = nullptr;
  }
  m_pLevel = nullptr;
}

void LogicComponentManager::addComponent(LogicComponent* component) {
  int32_t type = component->getComponentType();
  // The base class reports -1, so a bare LogicComponent is never filed. There is no duplicate
  // check: adding twice files the component twice, and removeComponent then drops only the first
  // entry.
  if (type < 0 || type >= LogicComponent::kTypeCount) return;
  m_pComponentLists[type]->add(component);
}

void LogicComponentManager::removeComponent(LogicComponent* component) {
  int32_t type = component->getComponentType();
  if (type < 0 || type >= LogicComponent::kTypeCount) return;
  LogicArrayList<LogicComponent*>* list = m_pComponentLists[type];
  // Linear search by pointer; only the first matching entry is removed.
  for (int32_t i = 0; i < list->size(); ++i) {
    if (list->get(i) == component) {
      list->remove(i);
      return;
    }
  }
}

const LogicArrayList<LogicComponent*>& LogicComponentManager::getComponents(int32_t type) const {
  // Function-local static, so an out-of-range kind still gets a reference that stays valid, and
  // callers can loop over it without a null check.
  static const LogicArrayList<LogicComponent*> kEmpty;
  if (type < 0 || type >= LogicComponent::kTypeCount) return kEmpty;
  return *m_pComponentLists[type];
}

void LogicComponentManager::tick() {
  bool combat = m_pLevel->isInCombatState();
  for (int32_t type = 0; type < LogicComponent::kTypeCount; ++type) {
    // Kind order is tick order: storages (0) before combat (1), hitpoints (2) and movement (4).
    // Combat components are skipped entirely outside the combat state, whether enabled or not.
    if (type == LogicComponent::kTypeCombat && !combat) continue;
    LogicArrayList<LogicComponent*>* list = m_pComponentLists[type];
    // A tick may add or remove components: the size is read again before each element.
    for (int32_t i = 0; i < list->size(); ++i) {
      LogicComponent* component = list->get(i);
      if (component->isEnabled()) component->tick();
    }
  }
}

void LogicComponentManager::removeGameObjectReferences(LogicGameObject* gameObject) {
  for (auto* list : m_pComponentLists) {
    // Every component of every kind, disabled ones too, is asked to drop its pointers to
    // gameObject.
    for (int32_t i = 0; i < list->size(); ++i) list->get(i)->removeGameObjectReferences(gameObject);
  }
}

LogicComponent* LogicComponentManager::getClosestComponent(int32_t x, int32_t y,
                                                           const LogicComponentFilter& filter) const {
  const LogicArrayList<LogicComponent*>& list = getComponents(filter.getComponentType());
  LogicComponent* closest = nullptr;
  // Distances are squared, so comparing them orders candidates the same way as true distances
  // without a square root. The strict < keeps the first of equal distances; closestDistance is
  // only read once closest is set.
  int32_t closestDistance = 0;
  for (int32_t i = 0; i < list.size(); ++i) {
    LogicComponent* component = list.get(i);
    if (!filter.isPassingComponent(component)) continue;
    int32_t distance = component->getParent()->getPosition()->getDistanceSquaredTo(x, y);
    if (!closest || distance < closestDistance) {
      closest = component;
      closestDistance = distance;
    }
  }
  return closest;
}

LogicUnitStorageComponent* LogicComponentManager::getClosestUnitStorageWithRoom(
    int32_t x, int32_t y, const LogicCharacterData* character) const {
  LogicComponentFilter filter(LogicComponent::kTypeUnitStorage);
  // A camp without room is added to the filter's ignore objects before the search runs again; the
  // loop ends at the first camp that can add the unit or when no camp passes at all.
  for (;;) {
    auto* closest = static_cast<LogicUnitStorageComponent*>(getClosestComponent(x, y, filter));
    if (!closest || closest->canAddUnit(character)) return closest;
    filter.addIgnoreObject(closest->getParent());
  }
}

void LogicComponentManager::divideAvatarResourcesToStorages() {
  LogicAvatar* avatar = m_pLevel->getHomeOwnerAvatar();
  if (!avatar) return;
  // Resource table index i doubles as the storage slot index used by setCount and getCount.
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  const LogicArrayList<LogicComponent*>& storages =
      *m_pComponentLists[LogicComponent::kTypeResourceStorage];
  for (int32_t i = 0; i < resources->getItemCount(); ++i) {
    const auto* resource = static_cast<const LogicResourceData*>(resources->getItemAt(i));
    // Premium currency is skipped, so the storages' counts for it are left as they are.
    if (resource->isPremiumCurrency()) continue;
    for (int32_t j = 0; j < storages.size(); ++j) {
      // All storages are emptied for this resource first, so the avatar's count is placed anew
      // rather than added on top of what the storages held.
      static_cast<LogicResourceStorageComponent*>(storages.get(j))->setCount(i, 0);
    }
    // true means the first fill goes to the health-scaled caps; divideResourceToStorages falls
    // back to the full caps for whatever is left.
    divideResourceToStorages(i, avatar->getResourceCount(resource), true);
  }
}

void LogicComponentManager::divideResourceToStorages(int32_t resourceIndex, int32_t amount,
                                                     bool healthScaled) {
  const LogicArrayList<LogicComponent*>& storages =
      *m_pComponentLists[LogicComponent::kTypeResourceStorage];
  // The per-storage limit for the current pass; healthScaled changes at most once inside this
  // call, from true to false.
  auto cap = [&](const LogicResourceStorageComponent* storage) {
    return healthScaled ? storage->getMaxScaledByHealth(resourceIndex)
                        : storage->getMax(resourceIndex);
  };
  // Each pass splits the remainder evenly, rounded up, among the storages that still have room.
  // Example with empty storages of caps 200, 1000 and 1000 and amount 1000: share 334 gives 200,
  // 334 and 334 (132 left, n 2); the next pass has share 66 and gives 66 and 66, ending at 200,
  // 400 and 400.
  while (amount >= 1) {
    int32_t n = 0;
    for (int32_t i = 0; i < storages.size(); ++i) {
      const auto* storage = static_cast<const LogicResourceStorageComponent*>(storages.get(i));
      if (storage->getCount(resourceIndex) < cap(storage)) ++n;
    }
    // No storage has room under the scaled caps, so the division retries with the full caps; if
    // the full caps are already in use, the rest has nowhere to go and is not stored.
    if (n == 0) {
      if (!healthScaled) return;
      healthScaled = false;
      continue;
    }
    int32_t share = (amount + n - 1) / n;
    for (int32_t i = 0; i < storages.size(); ++i) {
      auto* storage = static_cast<LogicResourceStorageComponent*>(storages.get(i));
      int32_t current = storage->getCount(resourceIndex);
      int32_t room = cap(storage) - current;
      if (room < 1) continue;
      // Near the end the remainder can be smaller than share, so the last storages of a pass get
      // only what is left.
      int32_t offer = share < amount ? share : amount;
      int32_t give = room < offer ? room : offer;
      amount -= give;
      storage->setCount(resourceIndex, current + give);
      if (amount == 0) return;
      // offer >= room means give equalled room, so this storage is now at its cap and no longer
      // counts toward n.
      if (offer >= room) --n;
    }
    // The same fallback as above, checked after the pass, so a pass that fills every storage
    // switches to the full caps without an extra counting pass.
    if (n <= 0) {
      if (!healthScaled) return;
      healthScaled = false;
    }
  }
}

void LogicComponentManager::calculateAvatarResourceCaps() {
  LogicAvatar* avatar = m_pLevel->getHomeOwnerAvatar();
  // Only a client avatar gets its caps from here; any other avatar returns at once.
  if (!avatar || !avatar->isClientAvatar()) return;
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  const LogicArrayList<LogicComponent*>& storages =
      *m_pComponentLists[LogicComponent::kTypeResourceStorage];
  for (int32_t i = 0; i < resources->getItemCount(); ++i) {
    auto* resource = static_cast<const LogicResourceData*>(resources->getItemAt(i));
    int32_t cap = 0;
    // Disabled storages add nothing to the cap, although divideResourceToStorages does not check
    // isEnabled when it fills storages.
    for (int32_t j = 0; j < storages.size(); ++j) {
      const LogicComponent* storage = storages.get(j);
      if (storage->isEnabled()) {
        cap += static_cast<const LogicResourceStorageComponent*>(storage)->getMax(i);
      }
    }
    // The sum is computed for premium currency too but not applied; that cap is left as it was.
    if (resource->isPremiumCurrency()) continue;
    avatar->setResourceCap(resource, cap);
    // Each applied cap is also reported to the avatar's change listener when one is set.
    if (LogicAvatarChangeListener* listener = avatar->getChangeListener()) {
      listener->commodityCountChanged(1, resource, cap);
    }
  }
}

// --- Units -----------------------------------------------------------------------------------

bool LogicComponentManager::isAllUnitStorageFull() const {
  // Only the used capacity is compared with the maximum; with no camps at all the answer is true.
  const LogicArrayList<LogicComponent*>& camps = *m_pComponentLists[LogicComponent::kTypeUnitStorage];
  for (int32_t i = 0; i < camps.size(); ++i) {
    const auto* camp = static_cast<const LogicUnitStorageComponent*>(camps.get(i));
    if (camp->getMaxCapacity() > camp->getUsedCapacity()) return false;
  }
  return true;
}

int32_t LogicComponentManager::getMaxBarrackLevel() const {
  const LogicArrayList<LogicComponent*>& barracks =
      *m_pComponentLists[LogicComponent::kTypeUnitProduction];
  int32_t best = 0;
  for (int32_t i = 0; i < barracks.size(); ++i) {
    const LogicGameObject* parent = barracks.get(i)->getParent();
    // Unit production on anything but a building is skipped, and a building whose isConstructing
    // is true contributes nothing, not even its current level.
    if (parent->getType() != LogicGameObject::kTypeBuilding) continue;
    const auto* building = static_cast<const LogicBuilding*>(parent);
    if (!building->isConstructing() && building->getUpgradeLevel() > best) {
      best = building->getUpgradeLevel();
    }
  }
  return best;
}

void LogicComponentManager::resetReservedUnitSpace() {
  const LogicArrayList<LogicComponent*>& camps = *m_pComponentLists[LogicComponent::kTypeUnitStorage];
  for (int32_t i = 0; i < camps.size(); ++i) {
    // Reservations are cleared on every camp, enabled or not.
    static_cast<LogicUnitStorageComponent*>(camps.get(i))->resetReservedSpace();
  }
}

void LogicComponentManager::addAvatarAllianceUnitsToCastle() {
  const LogicBuilding* castle = m_pLevel->getGameObjectManager()->getAllianceCastle();
  if (!castle) return;
  // Null when the castle has no usable bunker component; the method then stops without changing
  // anything.
  auto* bunker = static_cast<LogicBunkerComponent*>(castle->getComponent(LogicComponent::kTypeBunker));
  const LogicAvatar* avatar = m_pLevel->getHomeOwnerAvatar();
  if (!bunker || !avatar) return;
  const LogicDataSlots* units = avatar->getAllianceUnits();
  // The bunker is emptied before the null check on units, so an avatar without a list leaves an
  // empty castle rather than stale troops.
  bunker->removeAllUnits();
  // An avatar whose lists were never created holds no troops.
  if (!units) return;
  for (const std::unique_ptr<LogicDataSlot>& slot : *units) {
    const auto* character = static_cast<const LogicCharacterData*>(slot->getData());
    if (!character) {
      Debugger::warning("LogicComponentManager::addAvatarAllianceUnitsToCastle - NULL character");
      continue;
    }
    // The counts come from the server: units that do not fit are dropped with one warning
    // instead of one per unit.
    const int32_t count = slot->getCount();
    // The count is capped to what the bunker can take, so addUnits never exceeds its room; the
    // shortfall is reported once per slot.
    const int32_t fitting = bunker->getAddableUnitCount(character, count);
    bunker->addUnits(character, fitting);
    if (fitting < count) Debugger::warning("LogicUnitStorageComponent::addUnit called and storage is full");
  }
}

void LogicComponentManager::divideAvatarUnitsToStorages() {
  const LogicAvatar* avatar = m_pLevel->getHomeOwnerAvatar();
  if (!avatar) return;
  const LogicArrayList<LogicComponent*>& camps = *m_pComponentLists[LogicComponent::kTypeUnitStorage];
  // Per character: what the avatar owns minus what the camps hold, in first-seen order.
  LogicDataSlots differences;
  // Accumulates a signed delta per character in one slot, so a character seen in several camps and
  // in the avatar's counts ends with a single net value.
  auto change = [&differences](const LogicData* character, int32_t delta) {
    if (LogicDataSlot* slot = findSlot(differences, character)) {
      slot->setCount(slot->getCount() + delta);
    } else {
      differences.push_back(std::make_unique<LogicDataSlot>(character, delta));
    }
  };
  // Camp contents are subtracted first, then the avatar's owned counts are added. Example: camps
  // hold 5 archers, and the avatar owns 3 archers and 4 barbarians, giving archers -2 and
  // barbarians +4.
  for (int32_t i = 0; i < camps.size(); ++i) {
    const auto* camp = static_cast<const LogicUnitStorageComponent*>(camps.get(i));
    for (int32_t j = 0; j < camp->getUnitTypeCount(); ++j) {
      change(camp->getUnitType(j), -camp->getUnitCount(j));
    }
  }
  if (const LogicDataSlots* owned = avatar->getUnitCounts()) {
    for (const std::unique_ptr<LogicDataSlot>& slot : *owned) {
      change(slot->getData(), slot->getCount());
    }
  }
  for (const std::unique_ptr<LogicDataSlot>& slot : differences) {
    const auto* character = static_cast<const LogicCharacterData*>(slot->getData());
    int32_t difference = slot->getCount();
    // The camp loop stops once the difference is settled, and a null character is skipped
    // entirely; anything still nonzero after the last camp is dropped.
    for (int32_t j = 0; j < camps.size() && difference != 0 && character; ++j) {
      auto* camp = static_cast<LogicUnitStorageComponent*>(camps.get(j));
      // Surplus is taken from each camp that holds the character, up to what it holds. With -2 and
      // a first camp holding 1: remove 1, the difference becomes -1, and the next holder gives up
      // the last one.
      if (difference < 0) {
        const int32_t index = camp->getUnitTypeIndex(character);
        if (index == -1) continue;
        const int32_t held = camp->getUnitCount(index);
        if (-difference <= held) {
          camp->removeUnits(character, -difference);
          difference = 0;
        } else {
          camp->removeUnits(character, held);
          difference += held;
        }
      } else {
        // For a shortfall, each camp in list order takes what fits, so earlier camps fill first.
        const int32_t added = camp->getAddableUnitCount(character, difference);
        camp->addUnits(character, added);
        difference -= added;
      }
    }
  }
}

void LogicComponentManager::calculateLoot(bool includeStorages) {
  // Storages are recalculated only on request; producers always are, after the storages.
  if (includeStorages) {
    const LogicArrayList<LogicComponent*>& storages =
        *m_pComponentLists[LogicComponent::kTypeResourceStorage];
    for (int32_t i = 0; i < storages.size(); ++i) {
      static_cast<LogicResourceStorageComponent*>(storages.get(i))->recalculateAvailableLoot();
    }
  }
  const LogicArrayList<LogicComponent*>& producers =
      *m_pComponentLists[LogicComponent::kTypeResourceProduction];
  for (int32_t i = 0; i < producers.size(); ++i) {
    static_cast<LogicResourceProductionComponent*>(producers.get(i))->recalculateAvailableLoot();
  }
}

}  // namespace ostrel
