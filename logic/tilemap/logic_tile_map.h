// LogicTileMap: the level's grid of tiles (44 by 44 in play). It keeps which static objects
// stand on each tile, their walkability in half-tile path-finder cells, and numbers the
// 4-connected regions of completely blocked tiles once loading has finished.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/logic_array_list.h"
#include "logic/tilemap/logic_tile.h"

namespace ostrel {

class LogicGameObject;
class LogicPathFinder;
class LogicTile;

class LogicTileMap {
 public:
  LogicTileMap(int32_t width, int32_t height);
  LogicTileMap(const LogicTileMap&) = delete;
  LogicTileMap& operator=(const LogicTileMap&) = delete;
  virtual ~LogicTileMap();

  // Null outside the map.
  LogicTile* getTile(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
    return &m_pTiles[x + y * m_width];
  }
  int32_t getWidth() const { return m_width; }
  int32_t getHeight() const { return m_height; }
  // The map's own path finder (owned), for the routes of the units on it.
  LogicPathFinder* getPathFinder() const { return m_pPathFinder.get(); }

  // Static objects only; footprint tiles outside the map are skipped.
  void addGameObject(LogicGameObject* gameObject);
  void removeGameObject(LogicGameObject* gameObject);
  void gameObjectMoved(LogicGameObject* gameObject, int32_t oldTileX, int32_t oldTileY);
  // The footprint's tiles recompute their passability (the object changed state).
  void refreshGameObject(LogicGameObject* gameObject);
  void enableRegionIndices(bool enabled);
  bool isRegionIndicesEnabled() const { return m_regionIndicesEnabled; }
  // The blocked-region number of tile (x, y): 1, 2, ... for the regions of completely blocked
  // tiles, numbered by their first tile row by row; -1 for a tile with a walkable cell (and for
  // every tile before the numbering was first enabled). Numbered when asked: a battle changes
  // the tiles many times and no rule of the simulation reads the numbers, so the numbering runs
  // once per question after a change instead of once per change (while enabled; the numbers
  // stay as they were while disabled). -1 off the map.
  int32_t getRegionIndex(int32_t x, int32_t y) const;

  // Path-finder cells: 2 per tile on each axis. Off the map: not passable, blocked cost.
  // Inline: the path finder asks these for every cell it tries.
  // The walkability is read from the flat copy below (one byte per cell, in the cache where a
  // tile object may not be): walkers ask it every sub-tick.
  bool isPassablePathFinderTile(int32_t px, int32_t py) const {
    const int32_t gridWidth = 2 * m_width;
    if (px < 0 || py < 0 || px >= gridWidth || py >= 2 * m_height) return false;
    return isPassableCell(py * gridWidth + px);
  }
  int32_t getPathFinderCost(int32_t px, int32_t py) const {
    int32_t tx = px / 2;
    int32_t ty = py / 2;
    const LogicTile* tile = getTile(tx, ty);
    return tile ? tile->getPathFinderCost(px - 2 * tx, py - 2 * ty) : LogicTile::kBlockedCost;
  }
  // The same answers for a cell on the grid (0 <= cell < 4 * width * height, cell = py * 2 *
  // width + px), read from flat copies that the map keeps in step with its tiles: the path
  // finder asks them for every cell it tries. Tiles change only through the map's operations.
  // The whole flat copy of the costs (4 * width * height cells), for a reader of every cell.
  const int32_t* getCellCosts() const { return m_pCellCosts.get(); }
  // Changes whenever a cell's cost or passability may have changed: a reader that derived
  // something from the cells may keep it while this stays the same.
  uint64_t getCellVersion() const { return m_cellVersion; }
  bool isPassableCell(int32_t cell) const { return m_pCellPassable[cell] != 0; }
  // None of the nine tiles around (x, y) that lie on the map holds a building.
  bool isFreeOfBuildingsAround(int32_t x, int32_t y) const;

 private:
  // Calls visit(tile) for every tile of the footprint at (tileX, tileY) that lies on the map,
  // rows first.
  template <typename Visit>
  void forFootprint(int32_t tileX, int32_t tileY, int32_t width, int32_t height, Visit visit);
  // Adds the object (its footprint read once for all its tiles) to the tile, noting the tile
  // when it made a block for its objects.
  void addToTile(LogicTile* tile, LogicGameObject* gameObject,
                 const LogicTile::Footprint& footprint);
  // Copies the tile's four cells into the flat cost and passability arrays.
  void syncCells(int32_t tileX, int32_t tileY);
  // Marks the region numbers out of date (while enabled).
  void updateRegionIndices();
  // Numbers the regions again when they are out of date.
  void refreshRegionIndices() const;
  void fillRegion(int32_t start, int32_t region) const;

  int32_t m_width;
  int32_t m_height;
  bool m_regionIndicesEnabled = false;
  mutable bool m_regionIndicesStale = false;
  // width * height tiles in one block, row by row, made by placement and freed by the destructor
  // (only the tiles in m_blockTiles are destroyed one by one).
  LogicTile* m_pTiles;
  // The tiles that made a block for their objects (a tile does with its second object, and
  // keeps it): the only tiles that hold anything to free.
  std::vector<LogicTile*> m_blockTiles;
  mutable LogicArrayList<int32_t> m_regionQueue;  // scratch of the region numbering (a const query)
  std::unique_ptr<LogicPathFinder> m_pPathFinder;
  std::unique_ptr<int32_t[]> m_pCellCosts;
  std::unique_ptr<uint8_t[]> m_pCellPassable;
  uint64_t m_cellVersion = 0;
};

}  // namespace ostrel
