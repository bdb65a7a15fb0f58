#include "logic/tilemap/logic_tile_map.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "logic/gameobject/logic_game_object.h"
#include "logic/tilemap/logic_path_finder.h"
#include "logic/tilemap/logic_tile.h"

namespace ostrel {

// An empty tile stays a few words: the whole map's tiles fit one small block.
static_assert(sizeof(LogicTile) <= 32, "an empty tile grew");

LogicTileMap::LogicTileMap(int32_t width, int32_t height)
    : m_width(width < 0 ? 0 : width), m_height(height < 0 ? 0 : height) {
  int32_t count = m_width * m_height;
  // A map is made at every home load, attack and visit: its tiles come in one block (an empty
  // tile is a few words, so the whole map's block stays small, well under the size at which
  // the allocator maps pages of its own), the region queue grows when regions are numbered,
  // and its cells start as an empty tile's (walkable, no cost), as a sync of each new tile
  // would set them; they are filled as bytes, not cell by cell.
  m_pTiles =
      static_cast<LogicTile*>(::operator new(sizeof(LogicTile) * static_cast<size_t>(count)));
  LogicTile* tile = m_pTiles;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) new (tile++) LogicTile(x, y);
  }
  size_t cells = static_cast<size_t>(count) * 4;
  m_pCellCosts.reset(new int32_t[cells]);
  m_pCellPassable.reset(new uint8_t[cells]);
  std::memset(m_pCellCosts.get(), 0, cells * sizeof(int32_t));
  std::memset(m_pCellPassable.get(), 1, cells);
  m_cellVersion = static_cast<uint64_t>(count);
  m_pPathFinder.reset(new LogicPathFinder(this));
}

LogicTileMap::~LogicTileMap() {
  // A tile's destructor frees its block of objects and nothing else: the tiles that made one
  // are known, and the others (almost all of a map's 1,936) are released with the memory they
  // lie in, without a call each (under the fuzzers' instrumentation the walk over every tile
  // took a tenth of a game server session's time).
  for (LogicTile* tile : m_blockTiles) tile->releaseOccupants();
  ::operator delete(m_pTiles);
}

template <typename Visit>
void LogicTileMap::forFootprint(int32_t tileX, int32_t tileY, int32_t width, int32_t height,
                                Visit visit) {
  // Only the part of the footprint on the map is walked: tiles beyond it are skipped anyway,
  // and a huge footprint must not cost a loop over its whole size. 64-bit ends keep
  // tile + size from wrapping.
  int64_t startX = tileX < 0 ? 0 : tileX;
  int64_t startY = tileY < 0 ? 0 : tileY;
  int64_t endX = static_cast<int64_t>(tileX) + width;
  int64_t endY = static_cast<int64_t>(tileY) + height;
  if (endX > m_width) endX = m_width;
  if (endY > m_height) endY = m_height;
  for (int64_t y = startY; y < endY; ++y) {
    for (int64_t x = startX; x < endX; ++x) {
      visit(&m_pTiles[x + y * m_width]);
      syncCells(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
  }
}

void LogicTileMap::syncCells(int32_t tileX, int32_t tileY) {
  const LogicTile* tile = &m_pTiles[tileX + tileY * m_width];
  const size_t gridWidth = 2 * static_cast<size_t>(m_width);
  const size_t top = 2 * static_cast<size_t>(tileY) * gridWidth + 2 * static_cast<size_t>(tileX);
  ++m_cellVersion;
  // Cell k of the tile (bit k of its walkable cells) is at (k % 2, k / 2); its cost is the
  // tile's path cost when above 0, else 0 when walkable and blocked otherwise, as the tile's
  // getPathFinderCost answers.
  const int32_t cost = tile->m_pathCost;
  const uint32_t walkable = tile->m_passableCells;
  const size_t cells[4] = {top, top + 1, top + gridWidth, top + gridWidth + 1};
  for (uint32_t k = 0; k < 4; ++k) {
    const bool walk = (walkable >> k & 1) != 0;
    m_pCellCosts[cells[k]] = cost > 0 ? cost : walk ? 0 : LogicTile::kBlockedCost;
    m_pCellPassable[cells[k]] = walk ? 1 : 0;
  }
}

void LogicTileMap::addToTile(LogicTile* tile, LogicGameObject* gameObject,
                             const LogicTile::Footprint& footprint) {
  const bool hadBlock = tile->m_held == LogicTile::Held::kBlock;
  tile->addGameObject(gameObject, footprint);
  if (!hadBlock && tile->m_held == LogicTile::Held::kBlock) m_blockTiles.push_back(tile);
}

void LogicTileMap::addGameObject(LogicGameObject* gameObject) {
  if (!gameObject->isStaticObject()) return;
  const LogicTile::Footprint footprint = LogicTile::footprintOf(gameObject);
  forFootprint(gameObject->getTileX(), gameObject->getTileY(), gameObject->getWidthInTiles(),
               gameObject->getHeightInTiles(),
               [&](LogicTile* tile) { addToTile(tile, gameObject, footprint); });
  if (!gameObject->isPassable()) updateRegionIndices();
}

void LogicTileMap::removeGameObject(LogicGameObject* gameObject) {
  if (!gameObject->isStaticObject()) return;
  forFootprint(gameObject->getTileX(), gameObject->getTileY(), gameObject->getWidthInTiles(),
               gameObject->getHeightInTiles(),
               [&](LogicTile* tile) { tile->removeGameObject(gameObject); });
  if (!gameObject->isPassable()) updateRegionIndices();
}

void LogicTileMap::gameObjectMoved(LogicGameObject* gameObject, int32_t oldTileX, int32_t oldTileY) {
  if (!gameObject->isStaticObject()) return;
  int32_t width = gameObject->getWidthInTiles();
  int32_t height = gameObject->getHeightInTiles();
  if ((gameObject->getTileX() != oldTileX || gameObject->getTileY() != oldTileY) && height >= 1) {
    forFootprint(oldTileX, oldTileY, width, height,
                 [&](LogicTile* tile) { tile->removeGameObject(gameObject); });
    const LogicTile::Footprint footprint = LogicTile::footprintOf(gameObject);
    forFootprint(gameObject->getTileX(), gameObject->getTileY(), width, height,
                 [&](LogicTile* tile) { addToTile(tile, gameObject, footprint); });
  }
  if (!gameObject->isPassable()) updateRegionIndices();
}

void LogicTileMap::refreshGameObject(LogicGameObject* gameObject) {
  if (!gameObject->isStaticObject()) return;
  // Footprint tiles off the map are skipped like everywhere else: a village may place an
  // object partly off the map, and its destruction must not end the process.
  forFootprint(gameObject->getTileX(), gameObject->getTileY(), gameObject->getWidthInTiles(),
               gameObject->getHeightInTiles(),
               [](LogicTile* tile) { tile->refresh(); });
  updateRegionIndices();
}

void LogicTileMap::enableRegionIndices(bool enabled) {
  if (enabled && !m_regionIndicesEnabled) {
    m_regionIndicesEnabled = true;
    updateRegionIndices();
  }
  // Numbers due from changes made while enabled are made before the changes stop counting.
  if (!enabled) refreshRegionIndices();
  m_regionIndicesEnabled = enabled;
}

void LogicTileMap::updateRegionIndices() {
  if (m_regionIndicesEnabled) m_regionIndicesStale = true;
}

int32_t LogicTileMap::getRegionIndex(int32_t x, int32_t y) const {
  const LogicTile* tile = getTile(x, y);
  if (!tile) return -1;
  refreshRegionIndices();
  return tile->getRegionIndex();
}

void LogicTileMap::refreshRegionIndices() const {
  if (!m_regionIndicesStale) return;
  m_regionIndicesStale = false;
  int32_t count = m_width * m_height;
  for (int32_t i = 0; i < count; ++i) {
    m_pTiles[i].setRegionIndex(m_pTiles[i].hasPassableCell() ? -1 : 0);
  }
  int32_t region = 1;
  for (int32_t i = 0; i < count; ++i) {
    if (m_pTiles[i].getRegionIndex() == 0) fillRegion(i, region++);
  }
}

void LogicTileMap::fillRegion(int32_t start, int32_t region) const {
  m_regionQueue.clear();
  m_regionQueue.add(start);
  // The queue grows while it is walked: its size is read again each step.
  for (int32_t q = 0; q < m_regionQueue.size(); ++q) {
    int32_t index = m_regionQueue.get(q);
    if (m_pTiles[index].getRegionIndex() != 0) continue;
    int32_t y = index / m_width;
    int32_t rowStart = y * m_width;
    int32_t left = index;
    while (left > rowStart && m_pTiles[left - 1].getRegionIndex() == 0) --left;
    int32_t right = index;
    while (right + 1 < rowStart + m_width && m_pTiles[right + 1].getRegionIndex() == 0) ++right;
    for (int32_t i = left; i <= right; ++i) m_pTiles[i].setRegionIndex(region);
    for (int32_t i = left; i <= right; ++i) {
      if (y > 0 && m_pTiles[i - m_width].getRegionIndex() == 0) m_regionQueue.add(i - m_width);
      if (y < m_height - 1 && m_pTiles[i + m_width].getRegionIndex() == 0) {
        m_regionQueue.add(i + m_width);
      }
    }
  }
}

bool LogicTileMap::isFreeOfBuildingsAround(int32_t x, int32_t y) const {
  for (int32_t ty = y - 1; ty <= y + 1; ++ty) {
    for (int32_t tx = x - 1; tx <= x + 1; ++tx) {
      const LogicTile* tile = getTile(tx, ty);
      if (!tile) continue;
      const LogicTile::GameObjects objects = tile->getGameObjects();
      for (int32_t i = 0; i < objects.size(); ++i) {
        if (objects.get(i)->getType() == LogicGameObject::kTypeBuilding) return false;
      }
    }
  }
  return true;
}

}  // namespace ostrel
