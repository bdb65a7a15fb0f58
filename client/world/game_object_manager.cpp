/*
 * Mirrors the logic object manager into client objects. Each objectAdded call builds the client
 * class that matches the logic type: a wall or plain building, character, projectile, obstacle,
 * trap, alliance portal, deco, or a generic object. It tags that object with the logic object's
 * global ID and appends it to the list for its type, and objectRemoved later finds it again by
 * that ID. Wall segments find their neighbours through the level's tile map, mapping each tile's
 * logic wall back to its client Wall through the logic object's listener, and the links around a
 * tile are rebuilt after each add or removal. The services object is told when the manager goes,
 * when worker buildings appear and when objects leave, and update runs each listed object in type
 * order.
 */
#include "client/world/game_object_manager.h"

#include <algorithm>

#include "client/world/building.h"
#include "client/world/character.h"
#include "client/world/game_object.h"
#include "client/world/projectile.h"
#include "client/world/world_objects.h"
#include "client/world/world_services.h"
#include "logic/data/logic_building_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/gameobject/logic_projectile.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {

// True only for a non-null logic object of building type that reports itself a wall; getWallAt and
// isWall rely on this same test.
bool isWallObject(const LogicGameObject* o) {
  return o != nullptr && o->getType() == LogicGameObject::kTypeBuilding && o->isWall();
}

// A null object, a non-building, or a building with null data all count as not a worker building.
bool isWorkerBuilding(const LogicGameObject* o) {
  if (o == nullptr || o->getType() != LogicGameObject::kTypeBuilding) return false;
  // The static_cast relies on the type check just above, which lets only buildings reach it.
  const auto* data = static_cast<const LogicBuildingData*>(o->getData());
  return data != nullptr && data->isWorkerBuilding();
}

}  // namespace

GameObjectManager::GameObjectManager(WorldServices& services, LogicLevel* level)
    : m_services(services),
      m_level(level),
      m_logicManager(level != nullptr ? level->getGameObjectManager() : nullptr) {
  // From here the logic manager calls objectAdded, objectRemoved and destruct on this object;
  // without a level there is no logic manager and no listener is set.
  if (m_logicManager != nullptr) m_logicManager->setListener(this);
}

GameObjectManager::~GameObjectManager() { m_services.gameObjectManagerGone(this); }

// Only tells the services and drops the logic manager pointer; the listed client objects are left
// where they are.
void GameObjectManager::destruct() {
  m_services.gameObjectManagerGone(this);
  m_logicManager = nullptr;
}

void GameObjectManager::detachFromLevel() {
  for (std::vector<GameObject*>& list : m_lists) {
    // Each drop makes the object forget itself from the list (objectDestroyed).
    std::vector<GameObject*> objects;
    // Swapping first means the forget() set off by each drop finds nothing to erase, so the loop
    // below never walks a vector that is being erased from.
    objects.swap(list);
    for (GameObject* object : objects) {
      if (LogicGameObject* logic = object->getLogicObject()) logic->setListener(nullptr);
    }
  }
  m_services.gameObjectManagerGone(this);
  // Deletes this manager; nothing of it may be touched after.
  if (m_logicManager != nullptr) m_logicManager->setListener(nullptr);
}

void GameObjectManager::objectAdded(LogicGameObject* logicObject) {
  const int32_t type = logicObject->getType();
  // A type outside 0..kTypeCount-1 gets no client object at all, since there is no list for it.
  if (type < 0 || type >= kTypeCount) return;
  GameObject* object = nullptr;
  Wall* wall = nullptr;
  switch (type) {
    case LogicGameObject::kTypeBuilding:
      if (isWallObject(logicObject)) {
        wall = new Wall(m_services, logicObject);
        object = wall;
      } else {
        object = new Building(m_services, logicObject);
        if (isWorkerBuilding(logicObject)) m_services.addWorker(object);
      }
      break;
    case LogicGameObject::kTypeCharacter:
      // Only the first character to arrive, while the character list is still empty, dismisses the
      // villagers.
      if (m_lists[type].empty()) m_services.dismissVillagers();
      object = new Character(m_services, logicObject);
      break;
    case LogicGameObject::kTypeProjectile:
      object = new Projectile(m_services, static_cast<LogicProjectile*>(logicObject));
      break;
    case LogicGameObject::kTypeObstacle:
      object = new Obstacle(m_services, logicObject);
      break;
    case LogicGameObject::kTypeTrap:
      object = new Trap(m_services, logicObject);
      break;
    case LogicGameObject::kTypeAlliancePortal:
      object = new AlliancePortal(m_services, logicObject);
      break;
    case LogicGameObject::kTypeDeco:
      object = new Deco(m_services, logicObject);
      break;
    default:
      // A type within range but with none of the cases above gets a plain GameObject.
      object = new GameObject(m_services, logicObject, true, true);
      break;
  }
  // objectRemoved searches by this ID, so it must be set before the object is listed.
  object->setObjectId(logicObject->getGlobalID());
  m_lists[type].push_back(object);
  // Only a new wall relinks its tile: its own links are rebuilt, and its lower and right
  // neighbours gain a link to it.
  if (wall != nullptr) {
    int32_t x = logicObject->getTileX();
    int32_t y = logicObject->getTileY();
    updateWallConnections(x, y, getWallAt(x, y));
  }
}

void GameObjectManager::objectRemoved(LogicGameObject* logicObject) {
  const int32_t type = logicObject->getType();
  if (type < 0 || type >= kTypeCount) return;
  std::vector<GameObject*>& list = m_lists[type];
  const int32_t id = logicObject->getGlobalID();
  auto it = std::find_if(list.begin(), list.end(),
                         [id](const GameObject* o) { return o->getObjectId() == id; });
  // An ID with no listed object, whether forgotten earlier or never added, is ignored.
  if (it == list.end()) return;
  GameObject* object = *it;
  list.erase(it);
  int32_t x = logicObject->getTileX();
  int32_t y = logicObject->getTileY();
  // Relinking runs for every type. If no wall stands on the tile any more, getWallAt yields null
  // and the lower and right neighbours lose their links toward it; if one remains, its links are
  // rebuilt.
  updateWallConnections(x, y, getWallAt(x, y));
  // The services hear of the object only after it is unlisted and the walls around its tile are
  // relinked.
  m_services.villagerObjectRemoved(object);
}

// Searches every list and erases the first match in each, so an object found in no list leaves
// them all unchanged.
void GameObjectManager::forget(const GameObject* object) {
  for (std::vector<GameObject*>& list : m_lists) {
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) list.erase(it);
  }
}

// Types run in index order, so every object of a lower type index updates before any object of a
// higher one.
void GameObjectManager::update(float dt) {
  for (std::vector<GameObject*>& list : m_lists) {
    // The size is read on every step: an object added during the pass is updated in it.
    for (size_t i = 0; i < list.size(); ++i) list[i]->update(dt);
  }
}

// The client Wall of the first logic wall on the tile, reached through that logic object's
// listener. It is null without a level, tile map, tile or wall, or when that listener is not a
// Wall.
Wall* GameObjectManager::getWallAt(int32_t tileX, int32_t tileY) const {
  if (m_level == nullptr || m_level->getTileMap() == nullptr) return nullptr;
  const LogicTile* tile = m_level->getTileMap()->getTile(tileX, tileY);
  if (tile == nullptr) return nullptr;
  const LogicTile::GameObjects objects = tile->getGameObjects();
  for (int32_t i = 0; i < objects.size(); ++i) {
    LogicGameObject* o = objects.get(i);
    if (isWallObject(o)) return dynamic_cast<Wall*>(o->getListener());
  }
  return nullptr;
}

// Each wall stores only its up and left links; its down and right sides live as the up and left
// links of the walls below and to its right. Example: a new wall at (3,4) with walls at (3,3) and
// (4,4) sets kLinkUp on itself, and the wall at (4,4) gains kLinkLeft.
void GameObjectManager::updateWallConnections(int32_t x, int32_t y, Wall* wall) {
  Wall* up = getWallAt(x, y - 1);
  Wall* right = getWallAt(x + 1, y);
  Wall* down = getWallAt(x, y + 1);
  Wall* left = getWallAt(x - 1, y);
  // A neighbour look-up that returns the given wall itself is dropped, so a wall never links to
  // itself.
  if (up == wall) up = nullptr;
  if (right == wall) right = nullptr;
  if (down == wall) down = nullptr;
  if (left == wall) left = nullptr;
  if (wall != nullptr) {
    // Links are reset to none before up and left are added back, so a link to a neighbour that has
    // gone is cleared.
    wall->setConnection(0);
    if (up != nullptr) wall->addConnection(Wall::kLinkUp);
    if (left != nullptr) wall->addConnection(Wall::kLinkLeft);
    if (down != nullptr) down->addConnection(Wall::kLinkUp);
    if (right != nullptr) right->addConnection(Wall::kLinkLeft);
  } else {
    if (down != nullptr) down->removeConnection(Wall::kLinkUp);
    if (right != nullptr) right->removeConnection(Wall::kLinkLeft);
  }
}

// The client object of the first logic object on the tile whose data pointer equals data, compared
// by identity. It is null if there is none or if that object's listener is not a GameObject.
GameObject* GameObjectManager::getGameObjectAt(const LogicData* data, int32_t tileX,
                                               int32_t tileY) const {
  if (m_level == nullptr || m_level->getTileMap() == nullptr) return nullptr;
  const LogicTile* tile = m_level->getTileMap()->getTile(tileX, tileY);
  if (tile == nullptr) return nullptr;
  const LogicTile::GameObjects objects = tile->getGameObjects();
  for (int32_t i = 0; i < objects.size(); ++i) {
    LogicGameObject* o = objects.get(i);
    if (o->getData() == data) return dynamic_cast<GameObject*>(o->getListener());
  }
  return nullptr;
}

// Static, because the test needs only the object's logic object; a null object is not a wall.
bool GameObjectManager::isWall(const GameObject* object) {
  return object != nullptr && isWallObject(object->getLogicObject());
}

}  // namespace ostrel
