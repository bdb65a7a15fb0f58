// LogicGameObjectListener: what one game object tells the client view that mirrors it. Every
// operation is empty here; the client world view derives from it. The logic never reads
// anything back from a listener.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicCharacterData;
class LogicData;
class LogicEffectData;
class LogicGameObject;
class LogicResourceData;

class LogicGameObjectListener {
 public:
  LogicGameObjectListener() = default;
  LogicGameObjectListener(const LogicGameObjectListener&) = delete;
  LogicGameObjectListener& operator=(const LogicGameObjectListener&) = delete;
  virtual ~LogicGameObjectListener() = default;

  // The owning object is about to delete this listener (object destroyed or listener replaced).
  virtual void objectDestroyed() {}
  virtual void positionChanged() {}
  virtual void stateChanged() {}
  virtual void damaged() {}
  virtual void resourcesCollected(const LogicResourceData* /*resource*/, int32_t /*amount*/,
                                  bool /*byAttacker*/) {}
  virtual void xpGained(int32_t /*amount*/) {}
  virtual void unitAdded(const LogicCharacterData* /*character*/) {}
  virtual void unitDonated(const LogicCharacterData* /*character*/) {}
  virtual void unitArrived(const LogicCharacterData* /*character*/, LogicGameObject* /*source*/) {}
  virtual void unitLeft(const LogicCharacterData* /*character*/) {}
  virtual void loadingFinished() {}
  virtual void effectTriggered(const LogicEffectData* /*effect*/) {}
  virtual void triggered() {}
  virtual void timerStarted(int32_t /*seconds*/) {}
  virtual void timerCancelled() {}
  virtual void productionBlocked(bool /*isBlocked*/) {}
  virtual void defenderReleased(const LogicCharacterData* /*character*/) {}
  virtual void visibilityChanged(bool /*visible*/) {}
  virtual void resourcesChanged() {}
  virtual void storageFull() {}
  virtual void npcSpawned() {}
};

// LogicGameObjectManagerListener: additions and removals of the object manager, for the
// client view. Every operation is empty here.
class LogicGameObjectManagerListener {
 public:
  LogicGameObjectManagerListener() = default;
  LogicGameObjectManagerListener(const LogicGameObjectManagerListener&) = delete;
  LogicGameObjectManagerListener& operator=(const LogicGameObjectManagerListener&) = delete;
  virtual ~LogicGameObjectManagerListener() = default;

  // The manager is about to delete this listener (manager destroyed or listener replaced).
  virtual void destruct() {}
  // After the object is on its list and on the tile map.
  virtual void objectAdded(LogicGameObject* /*gameObject*/) {}
  // When the object leaves the manager, before it is destroyed.
  virtual void objectRemoved(LogicGameObject* /*gameObject*/) {}
};

}  // namespace ostrel
