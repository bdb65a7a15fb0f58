// VillagerManager: owns the village's villagers (one per world, owned by the world's services,
// made with the level: WorldServices::createVillagerManager). It spawns the wanderers on a timer (half of the most at the first update, standing at
// random obstacles; then one after 3 s and one every 10 to 15 s, at most 15), makes a builder for
// every builder's hut, hands builders their work, drops villagers whose target or hut goes away,
// sends everyone to the town hall when the first fighter lands, and updates them every frame. Its
// own path finder over the level's tile map serves the villagers and the idle troops, so they
// never touch the logic's own path finder or any other part of the logic world.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

class GameObject;
class LogicLevel;
class LogicPathFinder;
class LogicTileMap;
class Villager;
class Worker;
class WorldRandom;
class WorldServices;

class VillagerManager {
 public:
  static constexpr int32_t kMaxVillagers = 15;
  static constexpr float kFirstSpawnInterval = 3.0f;
  static constexpr float kMinSpawnInterval = 10.0f;
  static constexpr float kMaxSpawnInterval = 15.0f;
  // The speed parameter of every villager at its start (16 logic units per movement tick).
  static constexpr int32_t kSpeed = 1000;

  // The random numbers, the game object lists (the services' game object manager), the iso
  // engine, and the level's tile map, town hall and owner. The level outlives the manager.
  VillagerManager(WorldServices& services, LogicLevel* level);
  VillagerManager(const VillagerManager&) = delete;
  VillagerManager& operator=(const VillagerManager&) = delete;
  virtual ~VillagerManager();

  void update(float dt);
  // A builder for the hut, resting in it.
  void addWorker(GameObject* hut);
  // The first free builder walks to the target / is put there at once; without one the warning
  // "cant find villager worker for upgrade".
  void assignWorker(GameObject* target);
  void placeWorker(GameObject* target);
  // Builders working at the object go home; a builder whose hut it is goes away ("Builders hut
  // was destoyed!"); wanderers heading for it stop and pick another place after their pause.
  void objectRemoved(GameObject* object);
  // The first call sends every villager to the town hall and ends the spawning.
  void dismissAll();

  LogicPathFinder* getPathFinder() const { return m_pathFinder.get(); }
  // Different for every manager made in the process, so a walker that outlives the manager
  // whose path finder it was given can tell (a new one may sit at the same address).
  uint32_t getSerial() const { return m_serial; }
  const LogicTileMap* getTileMap() const;
  // The client object of the level's town hall, or null.
  GameObject* getTownHall() const;
  // Up to six draws from the buildings for one that is not a wall; null when all were walls.
  GameObject* randomBuilding();
  // One draw from the obstacles; null without obstacles.
  GameObject* randomObstacle();
  // rand() of the world.
  int32_t random();
  WorldRandom& getRandom();

  const std::vector<Villager*>& getVillagers() const { return m_villagers; }
  const std::vector<Villager*>& getWorkers() const { return m_workers; }
  float getSpawnInterval() const { return m_spawnInterval; }
  bool isDismissed() const { return m_dismissed; }

 private:
  // A wanderer standing at a random obstacle (placed) or at the town hall; none when there is
  // nowhere to start.
  void spawnVillager(bool placed);
  Villager* freeWorker() const;
  static Worker* workerOf(const Villager* villager);
  // Updates the villagers of the list and drops the finished ones.
  static void updateList(std::vector<Villager*>& list, float dt);

  WorldServices& m_services;
  LogicLevel* m_level;
  // Owned: deleted when their behaviour finishes (updateList), a worker's hut goes
  // (objectRemoved) or with the manager. Raw because callers hold getVillagers()' live list.
  std::vector<Villager*> m_villagers;
  std::vector<Villager*> m_workers;
  float m_spawnTimer = 0.0f;
  float m_spawnInterval = kFirstSpawnInterval;
  int32_t m_maxVillagers = kMaxVillagers;
  float m_minInterval = kMinSpawnInterval;
  float m_maxInterval = kMaxSpawnInterval;
  bool m_dismissed = false;
  bool m_firstUpdate = true;
  std::unique_ptr<LogicPathFinder> m_pathFinder;
  uint32_t m_serial;
};

}  // namespace ostrel
