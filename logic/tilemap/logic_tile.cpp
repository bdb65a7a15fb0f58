#include "logic/tilemap/logic_tile.h"

#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

LogicTile::LogicTile(int32_t x, int32_t y)
    : m_tileX(static_cast<uint8_t>(x)), m_tileY(static_cast<uint8_t>(y)) {}

void LogicTile::destruct() {
  m_gameObjects.release();
  m_passableCells = 0xF;
  m_pathCost = 0;
  m_passable = true;
  m_tileX = 255;
  m_tileY = 255;
  m_regionIndex = -1;
}

void LogicTile::addGameObject(LogicGameObject* gameObject) {
  m_gameObjects.add(gameObject);
  if (!gameObject->isPassable()) m_passable = false;
  refreshPathFinderData();
}

void LogicTile::removeGameObject(const LogicGameObject* gameObject) {
  for (int32_t i = 0; i < m_gameObjects.size(); ++i) {
    if (m_gameObjects.get(i)->getGlobalID() == gameObject->getGlobalID()) {
      m_gameObjects.remove(i);
      m_passable = isPassableExcept(nullptr);
      refreshPathFinderData();
      return;
    }
  }
}

void LogicTile::refresh() {
  m_passable = isPassableExcept(nullptr);
  refreshPathFinderData();
}

void LogicTile::refreshPathFinderData() {
  m_pathCost = 0;
  uint32_t cells = 0xF;
  for (int32_t i = 0; i < m_gameObjects.size(); ++i) {
    const LogicGameObject* object = m_gameObjects.get(i);
    int32_t cost = object->getPathCost();
    if (cost > m_pathCost) m_pathCost = cost;
    if (object->isPassable()) continue;
    int32_t width = object->getWidthInTiles();
    int32_t height = object->getHeightInTiles();
    if (width == 1 || height == 1) {
      cells = 0;
      continue;
    }
    int32_t border = object->getPassableBorder();
    int32_t cellX = 2 * (m_tileX - object->getTileX());
    int32_t cellY = 2 * (m_tileY - object->getTileY());
    for (int32_t sy = 0; sy < 2; ++sy) {
      for (int32_t sx = 0; sx < 2; ++sx) {
        int32_t px = cellX + sx;
        int32_t py = cellY + sy;
        if (px >= border && px < 2 * width - border && py >= border && py < 2 * height - border) {
          cells &= ~(1u << (sx + 2 * sy));
        }
      }
    }
  }
  m_passableCells = static_cast<uint8_t>(cells);
}

bool LogicTile::isPassableExcept(const LogicGameObject* gameObject) const {
  for (int32_t i = 0; i < m_gameObjects.size(); ++i) {
    const LogicGameObject* object = m_gameObjects.get(i);
    if (object != gameObject && !object->isPassable()) return false;
  }
  return true;
}

bool LogicTile::isBuildable(const LogicGameObject* gameObject) const {
  for (int32_t i = 0; i < m_gameObjects.size(); ++i) {
    const LogicGameObject* object = m_gameObjects.get(i);
    if (object != gameObject && (!object->isPassable() || object->blocksBuilding())) return false;
  }
  return true;
}

}  // namespace ostrel
