/*
 * Keeps two owned lists of villagers, wanderers and builders, and drives both from update(), which
 * also spawns wanderers on a randomly drawn interval until dismissAll(). Builders come from
 * addWorker() and get work through assignWorker() or placeWorker(), which pick the first builder
 * whose target is done. objectRemoved() sends builders home, deletes those whose hut went and
 * clears wanderer targets. Every villager walks with the manager's own path finder, and random
 * numbers and object lists come from the services.
 */
#include "client/world/villager_manager.h"

#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/villager.h"
#include "client/world/world_services.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/component/logic_movement_system.h"
#include "logic/data/logic_data_tables.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_path_finder.h"

namespace ostrel {

namespace {

// Process-wide count of managers made; each constructor pre-increments it, so the first serial is
// 1 and later ones differ.
uint32_t g_lastSerial = 0;

// Draws of a random obstacle for a wanderer's starting place.
constexpr int32_t kStartDraws = 4;
// Draws of a random building before giving up on walls.
constexpr int32_t kBuildingDraws = 6;

}  // namespace

VillagerManager::VillagerManager(WorldServices& services, LogicLevel* level)
    : m_services(services),
      m_level(level),
      m_pathFinder(
          std::make_unique<LogicPathFinder>(level != nullptr ? level->getTileMap() : nullptr)),
      m_serial(++g_lastSerial) {}

// Villagers are deleted before the path finder is reset, since each was handed m_pathFinder.get()
// as a raw pointer.
VillagerManager::~VillagerManager() {
  for (Villager* villager : m_villagers) delete villager;
  for (Villager* worker : m_workers) delete worker;
  m_pathFinder.reset();
}

const LogicTileMap* VillagerManager::getTileMap() const {
  return m_level != nullptr ? m_level->getTileMap() : nullptr;
}

int32_t VillagerManager::random() { return m_services.randomInt(); }

WorldRandom& VillagerManager::getRandom() { return m_services.getRandom(); }

// The static_cast holds only for villagers of m_workers, whose behaviour addWorker makes as a
// Worker; wanderers carry a Conan.
Worker* VillagerManager::workerOf(const Villager* villager) {
  return static_cast<Worker*>(villager->getBehaviour());
}

// The index moves on only when the villager stays, so after an erase the one shifted into slot i
// is updated in the same pass.
void VillagerManager::updateList(std::vector<Villager*>& list, float dt) {
  for (size_t i = 0; i < list.size();) {
    Villager* villager = list[i];
    villager->update(dt);
    if (villager->getBehaviour()->isFinished()) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      delete villager;
    } else {
      ++i;
    }
  }
}

void VillagerManager::update(float dt) {
  if (m_firstUpdate) {
    // The first frame spawns half the cap at random obstacles: 15 / 2 gives 7 attempts, each
    // dropped when there is no start.
    for (int32_t i = 0; i < m_maxVillagers / 2; ++i) spawnVillager(true);
    m_firstUpdate = false;
  }
  if (!m_dismissed) {
    m_spawnTimer += dt;
    if (m_spawnTimer > m_spawnInterval) {
      spawnVillager(false);
      // The timer restarts at zero, dropping any overshoot; a spawn refused at the cap still
      // resets it.
      m_spawnTimer = 0.0f;
      // With the defaults and random() % 255 = 51 the next interval is 10 + 5 * 0.2 = 11 s; since
      // 254 / 255 is the top, it stays below 15 s.
      m_spawnInterval = m_minInterval + (m_maxInterval - m_minInterval) *
                                            static_cast<float>(random() % 255) / 255.0f;
    }
  }
  updateList(m_villagers, dt);
  updateList(m_workers, dt);
}

void VillagerManager::spawnVillager(bool placed) {
  if (static_cast<int32_t>(m_villagers.size()) >= m_maxVillagers) return;
  GameObject* start = getTownHall();
  if (placed) {
    GameObject* obstacle = nullptr;
    // Only a missing or empty obstacle list gives none, and then nothing is drawn.
    for (int32_t i = 0; i < kStartDraws; ++i) obstacle = randomObstacle();
    // Only the last of the draws is used; when it is null the town hall stays the start.
    if (obstacle != nullptr) start = obstacle;
  }
  // A village without a town hall (and, for a placed one, without obstacles) has no place to
  // show a new wanderer at.
  if (start == nullptr) return;
  const LogicAvatar* owner = m_level != nullptr ? m_level->getHomeOwnerAvatar() : nullptr;
  const bool goblins = owner != nullptr && owner->isNpcAvatar();
  const LogicDataTable* animation =
      LogicDataTables::getAnimationByName(String(goblins ? "Goblin" : "Villager"));
  auto* behaviour = new Conan(*this);
  auto* villager = new Villager(behaviour, animation, kSpeed, m_pathFinder.get(), m_services);
  // The target is set only so getTargetPoint can give its spot; when that fails the villager keeps
  // its default position.
  behaviour->setTarget(start);
  int32_t x = 0;
  int32_t y = 0;
  if (behaviour->getTargetPoint(&x, &y)) villager->getMovement().setPosition(x, y);
  // It stands at its start and picks its first destination after its pause.
  behaviour->setTarget(nullptr);
  m_villagers.push_back(villager);
}

void VillagerManager::addWorker(GameObject* hut) {
  const LogicDataTable* animation = LogicDataTables::getAnimationByName(String("Worker"));
  auto* behaviour = new Worker(*this, hut);
  auto* villager = new Villager(behaviour, animation, kSpeed, m_pathFinder.get(), m_services);
  behaviour->setTarget(hut);
  int32_t x = 0;
  int32_t y = 0;
  if (behaviour->getTargetPoint(&x, &y)) villager->getMovement().setPosition(x, y);
  m_workers.push_back(villager);
}

// Scans in list order, so the earliest added builder that is done wins; null when all are busy or
// none exist.
Villager* VillagerManager::freeWorker() const {
  for (Villager* worker : m_workers) {
    if (workerOf(worker)->isTargetDone()) return worker;
  }
  return nullptr;
}

void VillagerManager::assignWorker(GameObject* target) {
  Villager* worker = freeWorker();
  if (worker == nullptr) {
    Debugger::warning("cant find villager worker for upgrade");
    return;
  }
  workerOf(worker)->setTarget(target);
}

// Like assignWorker, but the builder is moved to the target's point at once when getTargetPoint
// succeeds.
void VillagerManager::placeWorker(GameObject* target) {
  Villager* worker = freeWorker();
  if (worker == nullptr) {
    Debugger::warning("cant find villager worker for upgrade");
    return;
  }
  Worker* behaviour = workerOf(worker);
  behaviour->setTarget(target);
  int32_t x = 0;
  int32_t y = 0;
  if (behaviour->getTargetPoint(&x, &y)) worker->getMovement().setPosition(x, y);
}

void VillagerManager::objectRemoved(GameObject* object) {
  for (size_t i = 0; i < m_workers.size();) {
    Villager* worker = m_workers[i];
    Worker* behaviour = workerOf(worker);
    // Both tests can hit the same builder: it is first sent home, then deleted when its hut is the
    // removed object.
    if (behaviour->getTarget() == object) behaviour->goHome();
    if (behaviour->getHome() == object) {
      m_workers.erase(m_workers.begin() + static_cast<std::ptrdiff_t>(i));
      delete worker;
      Debugger::warning("Builders hut was destoyed!");
    } else {
      ++i;
    }
  }
  for (Villager* villager : m_villagers) {
    auto* behaviour = static_cast<Conan*>(villager->getBehaviour());
    if (behaviour->getTarget() == object) behaviour->setTarget(nullptr);
  }
}

void VillagerManager::dismissAll() {
  // Later calls return at once; m_dismissed also stops update() from spawning.
  if (m_dismissed) return;
  m_dismissed = true;
  for (Villager* villager : m_villagers) static_cast<Conan*>(villager->getBehaviour())->dismiss();
  for (Villager* worker : m_workers) workerOf(worker)->dismiss();
}

GameObject* VillagerManager::getTownHall() const {
  if (m_level == nullptr || m_level->getGameObjectManager() == nullptr) return nullptr;
  LogicBuilding* townHall = m_level->getGameObjectManager()->getTownHall();
  return townHall != nullptr ? dynamic_cast<GameObject*>(townHall->getListener()) : nullptr;
}

GameObject* VillagerManager::randomBuilding() {
  GameObjectManager* objects = m_services.getGameObjectManager();
  if (objects == nullptr) return nullptr;
  const std::vector<GameObject*>& buildings = objects->getObjects(LogicGameObject::kTypeBuilding);
  if (buildings.empty()) return nullptr;
  // Draws are with replacement, so one wall may come up again: with 10 buildings a random value of
  // 23 picks index 3.
  for (int32_t i = 0; i < kBuildingDraws; ++i) {
    GameObject* building =
        buildings[static_cast<size_t>(random() % static_cast<int32_t>(buildings.size()))];
    if (!GameObjectManager::isWall(building)) return building;
  }
  return nullptr;
}

GameObject* VillagerManager::randomObstacle() {
  GameObjectManager* objects = m_services.getGameObjectManager();
  if (objects == nullptr) return nullptr;
  const std::vector<GameObject*>& obstacles = objects->getObjects(LogicGameObject::kTypeObstacle);
  if (obstacles.empty()) return nullptr;
  return obstacles[static_cast<size_t>(random() % static_cast<int32_t>(obstacles.size()))];
}

}  // namespace ostrel
