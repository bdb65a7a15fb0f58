#include "logic/tilemap/logic_tile.h"

#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

LogicTile::LogicTile(int32_t x, int32_t y)
    : m_tileX(static_cast<uint8_t>(x)), m_tileY(static_cast<uint8_t>(y)) {}

void LogicTile::destruct() {
  m_gameObjects.release();
  m_shares.clear();
  m_shares.shrink_to_fit();
  for (int32_t& blockers : m_cellBlockers) blockers = 0;
  m_tileBlockers = 0;
  m_costCounts.clear();
  m_passableCells = 0xF;
  m_pathCost = 0;
  m_passable = true;
  m_tileX = 255;
  m_tileY = 255;
  m_regionIndex = -1;
}

LogicTile::Share LogicTile::shareOf(const LogicGameObject* object) const {
  Share share;
  share.cost = object->getPathCost();
  if (object->isPassable()) return share;
  share.blocksTile = true;
  int32_t width = object->getWidthInTiles();
  int32_t height = object->getHeightInTiles();
  if (width == 1 || height == 1) {
    share.blockedCells = 0xF;
    return share;
  }
  int32_t border = object->getPassableBorder();
  int32_t cellX = 2 * (m_tileX - object->getTileX());
  int32_t cellY = 2 * (m_tileY - object->getTileY());
  for (int32_t sy = 0; sy < 2; ++sy) {
    for (int32_t sx = 0; sx < 2; ++sx) {
      int32_t px = cellX + sx;
      int32_t py = cellY + sy;
      if (px >= border && px < 2 * width - border && py >= border && py < 2 * height - border) {
        share.blockedCells |= static_cast<uint8_t>(1u << (sx + 2 * sy));
      }
    }
  }
  return share;
}

// Adds (step 1) or takes back (step -1) one object's share.
void LogicTile::count(const Share& share, int32_t step) {
  for (int32_t cell = 0; cell < 4; ++cell) {
    if ((share.blockedCells >> cell & 1) != 0) m_cellBlockers[cell] += step;
  }
  if (share.blocksTile) m_tileBlockers += step;
  if (share.cost > 0) {
    auto it = m_costCounts.try_emplace(share.cost, 0).first;
    it->second += step;
    if (it->second <= 0) m_costCounts.erase(it);
  }
}

// The path cost is the highest share (0 when none is above 0); a cell is walkable while no
// object blocks it.
void LogicTile::updateSummary() {
  m_pathCost = m_costCounts.empty() ? 0 : m_costCounts.rbegin()->first;
  uint32_t cells = 0;
  for (int32_t cell = 0; cell < 4; ++cell) {
    if (m_cellBlockers[cell] == 0) cells |= 1u << cell;
  }
  m_passableCells = static_cast<uint8_t>(cells);
}

void LogicTile::addGameObject(LogicGameObject* gameObject) {
  m_gameObjects.add(gameObject);
  const Share share = shareOf(gameObject);
  m_shares.push_back(share);
  count(share, 1);
  if (share.blocksTile) m_passable = false;
  updateSummary();
}

void LogicTile::removeGameObject(const LogicGameObject* gameObject) {
  for (int32_t i = 0; i < m_gameObjects.size(); ++i) {
    if (m_gameObjects.get(i)->getGlobalID() == gameObject->getGlobalID()) {
      m_gameObjects.remove(i);
      count(m_shares[static_cast<size_t>(i)], -1);
      m_shares.erase(m_shares.begin() + i);
      m_passable = m_tileBlockers == 0;
      updateSummary();
      return;
    }
  }
}

void LogicTile::refresh() {
  for (int32_t& blockers : m_cellBlockers) blockers = 0;
  m_tileBlockers = 0;
  m_costCounts.clear();
  for (int32_t i = 0; i < m_gameObjects.size(); ++i) {
    const Share share = shareOf(m_gameObjects.get(i));
    m_shares[static_cast<size_t>(i)] = share;
    count(share, 1);
  }
  m_passable = m_tileBlockers == 0;
  updateSummary();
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
