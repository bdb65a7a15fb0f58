// LogicTile: one tile of the level's tile map: the static objects standing on it, whether it
// can be walked on, its four half-tile path-finder cells and their cost, and its blocked-region
// number.
//
// The path data is kept incrementally: each object's share (its cost, the cells it blocks,
// whether it blocks the tile) is recorded when it arrives and taken back when it leaves, with
// per-cell and per-cost counts, so adding or removing one of n stacked objects costs O(log n),
// not a pass over all n (a village from the server may stack thousands on one tile). refresh
// recounts every share from the objects as they are now; the results equal a full recount.
//
// Most tiles of a village are empty, and most of the others hold one object: the one object of
// a tile is kept in the tile itself (its share is what the tile's summary says), and the
// objects, their shares and the counts move into a block that the tile makes when a second
// object arrives. An empty tile is a few words (a game on the server keeps 1,936 tiles for each
// player online) and a village loads without a block per tile under its buildings.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class LogicGameObject;

class LogicTile {
 public:
  // The path cost of a blocked cell.
  static constexpr int32_t kBlockedCost = 0x7FFFFFFF;

  // Inline, as the destructor: a map makes and unmakes 1,936 of them at every home load.
  LogicTile(int32_t x, int32_t y)
      : m_pOnly(nullptr), m_tileX(static_cast<uint8_t>(x)), m_tileY(static_cast<uint8_t>(y)) {}
  LogicTile(const LogicTile&) = delete;
  LogicTile& operator=(const LogicTile&) = delete;
  virtual ~LogicTile() { releaseOccupants(); }
  virtual void destruct();

  // What a tile reads of an object for its share of the path data: read once for all the
  // tiles of the object's footprint (each read is a virtual call).
  struct Footprint {
    int32_t cost = 0;
    bool passable = true;
    int32_t tileX = 0, tileY = 0;
    int32_t width = 0, height = 0, border = 0;  // read only for an object that is not passable
  };
  static Footprint footprintOf(const LogicGameObject* object);

  void addGameObject(LogicGameObject* gameObject) {
    addGameObject(gameObject, footprintOf(gameObject));
  }
  void addGameObject(LogicGameObject* gameObject, const Footprint& footprint);
  // Removes the first object with the same global id; nothing when there is none.
  void removeGameObject(const LogicGameObject* gameObject);
  // Recounts every object's share of the path data (after an object changed: destroyed, a
  // wall damaged).
  void refresh();
  // Every object other than gameObject (which may be null) is passable.
  bool isPassableExcept(const LogicGameObject* gameObject) const;
  // Every object other than gameObject is passable and does not block building.
  bool isBuildable(const LogicGameObject* gameObject) const;
  // Inline: the path finder asks these for every cell it tries.
  bool isPassablePathFinderCell(int32_t sx, int32_t sy) const {
    if (static_cast<uint32_t>(sx) > 1 || static_cast<uint32_t>(sy) > 1) return false;
    return (m_passableCells >> (sx + 2 * sy) & 1) != 0;
  }
  bool hasPassableCell() const { return m_passableCells != 0; }
  int32_t getPathFinderCost(int32_t sx, int32_t sy) const {
    if (m_pathCost > 0) return m_pathCost;
    return isPassablePathFinderCell(sx, sy) ? 0 : kBlockedCost;
  }

  // The objects on a tile, in the order they arrived: valid until the tile next changes.
  class GameObjects {
   public:
    int32_t size() const { return m_count; }
    // Fatal outside [0, size()), as a LogicArrayList's get is.
    LogicGameObject* get(int32_t index) const {
      if (index < 0 || index >= m_count) detail::logicArrayListOutOfBounds("get", index, m_count);
      return m_objects[index];
    }

   private:
    friend class LogicTile;
    GameObjects(LogicGameObject* const* objects, int32_t count)
        : m_objects(objects), m_count(count) {}
    LogicGameObject* const* m_objects;
    int32_t m_count;
  };

  bool isPassable() const { return m_passable; }
  GameObjects getGameObjects() const;
  int32_t getTileX() const { return m_tileX; }
  int32_t getTileY() const { return m_tileY; }
  // Bits 0 to 3: top-left, top-right, bottom-left, bottom-right half-tile cell walkable.
  int32_t getPassableCells() const { return m_passableCells; }
  int32_t getPathCost() const { return m_pathCost; }

 private:
  // Kept up to date by the tile map, which answers it (LogicTileMap::getRegionIndex).
  friend class LogicTileMap;
  int32_t getRegionIndex() const { return m_regionIndex; }
  void setRegionIndex(int32_t index) { m_regionIndex = index; }

  // What one object adds to the tile's path data.
  struct Share {
    int32_t cost = 0;          // counted when above 0
    uint8_t blockedCells = 0;  // bits as in getPassableCells
    bool blocksTile = false;   // not passable
  };
  // The objects on the tile and what they add up to (made with the second object).
  struct Occupants {
    std::vector<LogicGameObject*> gameObjects;
    // Parallel to gameObjects: the share each object was counted with.
    std::vector<Share> shares;
    int32_t cellBlockers[4] = {0, 0, 0, 0};
    int32_t tileBlockers = 0;
    std::map<int32_t, int32_t> costCounts;  // cost above 0 -> objects with it
  };
  Share shareOf(const LogicGameObject* object) const { return shareIn(footprintOf(object)); }
  // The share at this tile of an object with that footprint.
  Share shareIn(const Footprint& footprint) const;
  void count(Occupants& occupants, const Share& share, int32_t step);
  void updateSummary(const Occupants& occupants);
  // The tile's summary when the object's share is all there is on it, and the share read back
  // from that summary.
  void setSummary(const Share& share);
  Share summaryShare() const;
  void releaseOccupants() {
    if (m_held == Held::kBlock) delete m_pOccupants;
    m_pOnly = nullptr;
    m_held = Held::kNone;
  }

  // Who stands here: nobody, one object (m_pOnly), or the block (m_pOccupants, kept once made).
  enum class Held : uint8_t { kNone, kOne, kBlock };
  union {
    LogicGameObject* m_pOnly;
    Occupants* m_pOccupants;
  };
  Held m_held = Held::kNone;
  int32_t m_regionIndex = -1;
  int32_t m_pathCost = 0;
  bool m_passable = true;
  uint8_t m_tileX;
  uint8_t m_tileY;
  uint8_t m_passableCells = 0xF;
};

}  // namespace ostrel
