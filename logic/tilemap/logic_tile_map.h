// LogicTileMap: the level's grid of tiles (44 by 44 in play). It keeps which static objects
// stand on each tile, their walkability in half-tile path-finder cells, and numbers the
// 4-connected regions of completely blocked tiles once loading has finished.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"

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
  LogicTile* getTile(int32_t x, int32_t y) const;
  int32_t getWidth() const { return m_width; }
  int32_t getHeight() const { return m_height; }
  // The map's own path finder (owned), for the routes of the units on it.
  LogicPathFinder* getPathFinder() const { return m_pPathFinder; }

  // Static objects only; footprint tiles outside the map are skipped.
  void addGameObject(LogicGameObject* gameObject);
  void removeGameObject(LogicGameObject* gameObject);
  void gameObjectMoved(LogicGameObject* gameObject, int32_t oldTileX, int32_t oldTileY);
  // The footprint's tiles recompute their passability (the object changed state).
  void refreshGameObject(LogicGameObject* gameObject);
  void enableRegionIndices(bool enabled);
  bool isRegionIndicesEnabled() const { return m_regionIndicesEnabled; }

  // Path-finder cells: 2 per tile on each axis. Off the map: not passable, blocked cost.
  bool isPassablePathFinderTile(int32_t px, int32_t py) const;
  int32_t getPathFinderCost(int32_t px, int32_t py) const;
  // None of the nine tiles around (x, y) that lie on the map holds a building.
  bool isFreeOfBuildingsAround(int32_t x, int32_t y) const;

 private:
  // Calls visit(tile) for every tile of the footprint at (tileX, tileY) that lies on the map,
  // rows first.
  template <typename Visit>
  void forFootprint(int32_t tileX, int32_t tileY, int32_t width, int32_t height, Visit visit);
  void updateRegionIndices();
  void fillRegion(int32_t start, int32_t region);

  int32_t m_width;
  int32_t m_height;
  bool m_regionIndicesEnabled = false;
  LogicTile** m_pTiles;
  LogicArrayList<int32_t>* m_pRegionQueue;
  LogicPathFinder* m_pPathFinder;
};

}  // namespace ostrel
