// GameObjectManager: the client's registry and factory of game objects. As the listener of the
// logic object manager it makes the client object of every added logic object, lists it by
// logic type (it never owns it: the logic object does), keeps wall segments linked with their
// neighbours and runs every client object's per-frame update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "logic/gameobject/logic_game_object_listener.h"

namespace ostrel {

class GameObject;
class LogicData;
class LogicGameObject;
class LogicGameObjectManager;
class LogicLevel;
class Wall;
class WorldServices;

class GameObjectManager : public LogicGameObjectManagerListener {
 public:
  static constexpr int32_t kTypeCount = 7;

  // Listens to the object manager of level (whose tile map answers the tile look-ups), which
  // owns it from then on. The world's services make it (WorldServices::createGameObjectManager)
  // and know it until it goes.
  GameObjectManager(WorldServices& services, LogicLevel* level);
  ~GameObjectManager() override;
  GameObjectManager(const GameObjectManager&) = delete;
  GameObjectManager& operator=(const GameObjectManager&) = delete;

  // The logic manager drops this listener (and deletes it right after).
  void destruct() override;
  void objectAdded(LogicGameObject* logicObject) override;
  void objectRemoved(LogicGameObject* logicObject) override;
  virtual void update(float dt);

  // Drops a client object that is going away without a removal from the logic manager (its
  // logic object was given another listener), so no list keeps a pointer to a deleted object.
  void forget(const GameObject* object);
  // The world goes before its level: every listed client object is dropped by its logic object,
  // then the logic manager drops (and deletes) this manager.
  void detachFromLevel();

  Wall* getWallAt(int32_t tileX, int32_t tileY) const;
  void updateWallConnections(int32_t tileX, int32_t tileY, Wall* wall);
  GameObject* getGameObjectAt(const LogicData* data, int32_t tileX, int32_t tileY) const;
  static bool isWall(const GameObject* object);

  const std::vector<GameObject*>& getObjects(int32_t type) const {
    return m_lists[static_cast<size_t>(type)];
  }
  LogicGameObjectManager* getLogicManager() const { return m_logicManager; }

 private:
  WorldServices& m_services;
  LogicLevel* m_level;
  LogicGameObjectManager* m_logicManager;
  std::vector<GameObject*> m_lists[kTypeCount];
};

}  // namespace ostrel
