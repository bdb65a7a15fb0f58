// LogicGameObjectManager: owns every game object of one level, one list per object type. It
// gives objects their global ids ((500 + type) * 1,000,000 + a per-type counter), puts them on
// the tile map, ticks them, answers searches, regrows obstacles, hands out the diamonds of
// cleared obstacles, and reads and writes the village JSON.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class ChecksumHelper;
class LogicBuilding;
class LogicComponentManager;
class LogicData;
class LogicGameObject;
class LogicGameObjectFilter;
class LogicGameObjectManagerListener;
class LogicJSONArray;
class LogicJSONObject;
class LogicLevel;
class LogicRandom;

class LogicGameObjectManager {
 public:
  // The regrowth seed of a village JSON without "respawnVars".
  static constexpr int32_t kDefaultRespawnSeed = 112;

  explicit LogicGameObjectManager(LogicLevel* level);
  LogicGameObjectManager(const LogicGameObjectManager&) = delete;
  LogicGameObjectManager& operator=(const LogicGameObjectManager&) = delete;
  virtual ~LogicGameObjectManager();

  // Takes ownership; the listener it replaces hears destruct and is deleted. Null stands for
  // a default listener.
  void setListener(LogicGameObjectManagerListener* listener);
  LogicGameObjectManagerListener* getListener() const { return m_pListener.get(); }
  // The list of a type; an empty list for a type outside 0 to 6.
  const LogicArrayList<LogicGameObject*>& getGameObjects(int32_t type) const;
  LogicComponentManager* getComponentManager() const { return m_pComponentManager.get(); }
  LogicBuilding* getTownHall() const { return m_pTownHall; }
  LogicBuilding* getAllianceCastle() const { return m_pAllianceCastle; }
  bool isLoading() const { return m_loading; }

  // Takes ownership: gives the object its id, lists it, puts it on the tile map, tells the
  // listener.
  void addGameObject(LogicGameObject* gameObject);
  // Takes the object off its list and the tile map, then destroys it. Nothing happens for an
  // object that is not in its list.
  void removeGameObject(LogicGameObject* gameObject);
  // Every object, the worker manager and every component drop their pointers to gameObject.
  void removeGameObjectReferences(LogicGameObject* gameObject);
  int32_t generateGameObjectGlobalID(const LogicGameObject* gameObject);
  // Null for an id that names no object of this manager (0, a data-row id, ...).
  LogicGameObject* getGameObjectByID(int32_t globalId) const;
  int32_t getGameObjectCountByData(const LogicData* data) const;
  LogicGameObject* getClosestGameObject(int32_t x, int32_t y, const LogicGameObjectFilter& filter) const;
  // Empties outList (keeping its storage) and appends the objects that pass the filter.
  void getGameObjects(LogicArrayList<LogicGameObject*>& outList,
                      const LogicGameObjectFilter& filter) const;

  void tick();
  void subTick();
  // Buildings, then obstacles; ends the loading phase.
  void loadingFinished();

  void saveToJSON(LogicJSONObject* root) const;
  // Loads the village into an empty manager. A village that fails the checks of
  // isValidVillage is refused whole: a warning, nothing is created, the answer is false.
  bool loadFromJSON(const LogicJSONObject* root);
  // Whether loadFromJSON can load root without a fatal error: "buildings" is an array; every
  // element of the four arrays that are present is an object with a number "data"; every
  // element whose row is a building, obstacle or decoration has "x" and "y", and a building
  // has "lvl" of at least -1.
  static bool isValidVillage(const LogicJSONObject* root);

  // Every object advances by seconds, then obstacles regrow for the time that passed.
  void fastForwardTime(int32_t seconds);
  // Adds one obstacle of a weighted random row at a free place; nothing after 21 misses.
  void respawnObstacle();
  int32_t getNextObstacleDiamonds();
  void writeChecksum(ChecksumHelper* checksum) const;

  int32_t getSecondsFromLastRespawn() const { return m_secondsFromLastRespawn; }
  int32_t getRespawnSeed() const;
  int32_t getObstacleClearCounter() const { return m_obstacleClearCounter; }

 private:
  void loadGameObjects(const LogicJSONArray* array);
  void destroyListener();

  // Owned, one list a type: the destructor releases each object (destruct, then delete) and
  // the lists; an object removed in play is released by removeGameObject.
  LogicArrayList<LogicGameObject*>* m_pGameObjects[7];
  int32_t m_globalIdCounters[7];
  // Never null while the manager lives (a default listener stands in); destroyListener tells
  // it destruct before it goes.
  std::unique_ptr<LogicGameObjectManagerListener> m_pListener;
  LogicLevel* m_pLevel;  // borrowed: the level owns this manager
  std::unique_ptr<LogicComponentManager> m_pComponentManager;
  LogicBuilding* m_pTownHall = nullptr;
  LogicBuilding* m_pAllianceCastle = nullptr;
  bool m_loading = true;
  std::unique_ptr<LogicRandom> m_pRespawnRandom;
  int32_t m_secondsFromLastRespawn = 0;
  int32_t m_obstacleClearCounter = 0;
  std::unique_ptr<LogicArrayList<int32_t>> m_pObstacleDiamonds;
};

}  // namespace ostrel
