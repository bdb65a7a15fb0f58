// LogicComponentManager: every component of one level in ten lists, one per kind, in
// registration order. It ticks them and answers the searches and the avatar bookkeeping that
// span several objects. It references components; their objects own them.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class LogicCharacterData;
class LogicComponent;
class LogicComponentFilter;
class LogicGameObject;
class LogicLevel;
class LogicUnitStorageComponent;

class LogicComponentManager {
 public:
  explicit LogicComponentManager(LogicLevel* level);
  LogicComponentManager(const LogicComponentManager&) = delete;
  LogicComponentManager& operator=(const LogicComponentManager&) = delete;
  virtual ~LogicComponentManager();

  void addComponent(LogicComponent* component);
  // Nothing happens for a component that is not registered.
  void removeComponent(LogicComponent* component);
  // The list of a kind; an empty list for a kind outside 0 to 9.
  const LogicArrayList<LogicComponent*>& getComponents(int32_t type) const;

  // Every enabled component, kinds 0 to 9; combat only while the level is in a combat state.
  void tick();
  void subTick() {}
  void removeGameObjectReferences(LogicGameObject* gameObject);
  // The passing component whose parent's position is nearest to (x, y); the first found on a
  // tie; null when none passes.
  LogicComponent* getClosestComponent(int32_t x, int32_t y, const LogicComponentFilter& filter) const;

  // Empties every resource storage and spreads the home owner's resources over them, first up
  // to their capacities scaled by health, then up to the full capacities.
  void divideAvatarResourcesToStorages();
  // The home owner's caps: the sum of the enabled storages' capacities per resource.
  void calculateAvatarResourceCaps();
  // The loot attackers may take: every storage's (when includeStorages), then every
  // producer's.
  void calculateLoot(bool includeStorages);

  // The army camp (enabled unit storage) nearest to (x, y) that can take one unit of the
  // character, camps without room skipped; null when none can.
  LogicUnitStorageComponent* getClosestUnitStorageWithRoom(int32_t x, int32_t y,
                                                           const LogicCharacterData* character) const;
  // False as soon as one army camp (unit storage, kind 0) has room; true without any.
  bool isAllUnitStorageFull() const;
  // The highest upgrade level among the barracks (unit production) that are not being built
  // or upgraded; 0 without one.
  int32_t getMaxBarrackLevel() const;
  // Every army camp's reserved space back to 0.
  void resetReservedUnitSpace();
  // The alliance castle's bunker holds exactly the home owner's alliance units (as far as it
  // has room); nothing without a castle with an enabled bunker.
  void addAvatarAllianceUnitsToCastle();
  // The army camps hold exactly the home owner's units: missing ones go into the first camps
  // with room, surplus ones leave the first camps that hold them; what fits nowhere is dropped.
  void divideAvatarUnitsToStorages();

 private:
  void divideResourceToStorages(int32_t resourceIndex, int32_t amount, bool healthScaled);

  LogicArrayList<LogicComponent*>* m_pComponentLists[10];
  LogicLevel* m_pLevel;
};

}  // namespace ostrel
