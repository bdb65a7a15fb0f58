/*
 * Keeps one tile's path data in step with the static objects standing on it. shareIn turns an
 * object's footprint into a share: its cost, the half-tile cells it blocks, and whether it blocks
 * the tile. While the tile holds one object, that share lives only in the summary fields, and
 * summaryShare reads it back when a second object makes a block of Occupants. count adds or takes
 * back a share in the block's counts, updateSummary turns those counts into the summary the path
 * finder reads, and refresh recounts every share from the objects as they are now.
 */
#include "logic/tilemap/logic_tile.h"

#include <cstddef>

#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

void LogicTile::destruct() {
  releaseOccupants();
  m_passableCells = 0xF;
  m_pathCost = 0;
  m_passable = true;
  m_tileX = 255;
  m_tileY = 255;
  m_regionIndex = -1;
}

LogicTile::GameObjects LogicTile::getGameObjects() const {
  switch (m_held) {
    case Held::kOne:
      return GameObjects(&m_pOnly, 1);
    case Held::kBlock:
      return GameObjects(m_pOccupants->gameObjects.data(),
                         static_cast<int32_t>(m_pOccupants->gameObjects.size()));
    case Held::kNone:
      break;
  }
  return GameObjects(nullptr, 0);
}

// A passable object has only its cost and passability read; its size, border and position stay 0,
// because shareIn returns before it uses them.
LogicTile::Footprint LogicTile::footprintOf(const LogicGameObject* object) {
  Footprint footprint;
  footprint.cost = object->getPathCost();
  footprint.passable = object->isPassable();
  if (footprint.passable) return footprint;
  footprint.width = object->getWidthInTiles();
  footprint.height = object->getHeightInTiles();
  footprint.border = object->getPassableBorder();
  footprint.tileX = object->getTileX();
  footprint.tileY = object->getTileY();
  return footprint;
}

LogicTile::Share LogicTile::shareIn(const Footprint& footprint) const {
  Share share;
  share.cost = footprint.cost;
  if (footprint.passable) return share;
  share.blocksTile = true;
  const int32_t width = footprint.width;
  const int32_t height = footprint.height;
  // A footprint one tile wide or one tile tall blocks all four cells, whatever its border.
  if (width == 1 || height == 1) {
    share.blockedCells = 0xF;
    return share;
  }
  const int32_t border = footprint.border;
  // Example: a 3 by 3 object at tile (3,4) with border 1, seen from tile (4,4), gives cellX 2 and
  // cellY 0. Cells py 0 lie inside the border and stay open. Cells at py 1 and px 2 or 3 fall in
  // [1,5), so bits 2 and 3 are set (0xC).
  const int32_t cellX = 2 * (m_tileX - footprint.tileX);
  const int32_t cellY = 2 * (m_tileY - footprint.tileY);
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
void LogicTile::count(Occupants& o, const Share& share, int32_t step) {
  for (int32_t cell = 0; cell < 4; ++cell) {
    if ((share.blockedCells >> cell & 1) != 0) o.cellBlockers[cell] += step;
  }
  if (share.blocksTile) o.tileBlockers += step;
  if (share.cost > 0) {
    // An unseen cost starts at 0. An entry that drops to 0 or below is erased, so every key left
    // is a cost that some counted share still holds.
    auto it = o.costCounts.try_emplace(share.cost, 0).first;
    it->second += step;
    if (it->second <= 0) o.costCounts.erase(it);
  }
}

// The path cost is the highest share (0 when none is above 0); a cell is walkable while no
// object blocks it.
void LogicTile::updateSummary(const Occupants& o) {
  // std::map keeps its keys in ascending order, so rbegin is the highest cost.
  m_pathCost = o.costCounts.empty() ? 0 : o.costCounts.rbegin()->first;
  uint32_t cells = 0;
  for (int32_t cell = 0; cell < 4; ++cell) {
    if (o.cellBlockers[cell] == 0) cells |= 1u << cell;
  }
  m_passableCells = static_cast<uint8_t>(cells);
  m_passable = o.tileBlockers == 0;
}

// What updateSummary makes of a block that counted this one share alone.
void LogicTile::setSummary(const Share& share) {
  m_pathCost = share.cost > 0 ? share.cost : 0;
  m_passableCells = static_cast<uint8_t>(~share.blockedCells & 0xF);
  m_passable = !share.blocksTile;
}

// The share of the one object, as counted: a cost of 0 or less is not counted, so 0 stands
// for it.
LogicTile::Share LogicTile::summaryShare() const {
  Share share;
  share.cost = m_pathCost;
  share.blockedCells = static_cast<uint8_t>(~m_passableCells & 0xF);
  share.blocksTile = !m_passable;
  return share;
}

void LogicTile::addGameObject(LogicGameObject* gameObject, const Footprint& footprint) {
  const Share share = shareIn(footprint);
  if (m_held == Held::kNone) {
    m_pOnly = gameObject;
    m_held = Held::kOne;
    setSummary(share);
    return;
  }
  if (m_held == Held::kOne) {
    // A second object: the first one and its share move into a block.
    auto* block = new Occupants();
    // The first object's share is rebuilt from the summary. A cost of 0 or less was stored as 0,
    // and count skips both alike.
    const Share first = summaryShare();
    block->gameObjects.push_back(m_pOnly);
    block->shares.push_back(first);
    count(*block, first, 1);
    m_pOccupants = block;
    m_held = Held::kBlock;
  }
  Occupants& o = *m_pOccupants;
  o.gameObjects.push_back(gameObject);
  o.shares.push_back(share);
  count(o, share, 1);
  updateSummary(o);
}

void LogicTile::removeGameObject(const LogicGameObject* gameObject) {
  if (m_held == Held::kOne) {
    // Objects are matched by global id. A different one leaves the tile unchanged.
    if (m_pOnly->getGlobalID() != gameObject->getGlobalID()) return;
    m_pOnly = nullptr;
    m_held = Held::kNone;
    // A default Share yields an empty tile's summary: cost 0, all four cells walkable, tile
    // passable.
    setSummary(Share());
    return;
  }
  // A block is kept once made, so removing its last object leaves it with empty vectors and zero
  // counts, and the tile then lists no objects.
  if (m_held != Held::kBlock) return;
  Occupants& o = *m_pOccupants;
  for (size_t i = 0; i < o.gameObjects.size(); ++i) {
    if (o.gameObjects[i]->getGlobalID() == gameObject->getGlobalID()) {
      o.gameObjects.erase(o.gameObjects.begin() + static_cast<std::ptrdiff_t>(i));
      // shares[i] is still in place because only gameObjects has been erased so far. Taking it
      // back before erasing it keeps the two vectors parallel.
      count(o, o.shares[i], -1);
      o.shares.erase(o.shares.begin() + static_cast<std::ptrdiff_t>(i));
      updateSummary(o);
      return;
    }
  }
}

void LogicTile::refresh() {
  if (m_held == Held::kOne) {
    setSummary(shareOf(m_pOnly));
    return;
  }
  if (m_held != Held::kBlock) return;
  Occupants& o = *m_pOccupants;
  // The counts are cleared rather than taken back share by share, because the new shares come from
  // the objects' present state, not the state they were counted in.
  for (int32_t& blockers : o.cellBlockers) blockers = 0;
  o.tileBlockers = 0;
  o.costCounts.clear();
  for (size_t i = 0; i < o.gameObjects.size(); ++i) {
    const Share share = shareOf(o.gameObjects[i]);
    o.shares[i] = share;
    count(o, share, 1);
  }
  updateSummary(o);
}

bool LogicTile::isPassableExcept(const LogicGameObject* gameObject) const {
  const GameObjects objects = getGameObjects();
  for (int32_t i = 0; i < objects.size(); ++i) {
    const LogicGameObject* object = objects.get(i);
    // Objects are compared by pointer here, and their passability is read live, not taken from the
    // counted shares.
    if (object != gameObject && !object->isPassable()) return false;
  }
  return true;
}

bool LogicTile::isBuildable(const LogicGameObject* gameObject) const {
  const GameObjects objects = getGameObjects();
  for (int32_t i = 0; i < objects.size(); ++i) {
    const LogicGameObject* object = objects.get(i);
    if (object != gameObject && (!object->isPassable() || object->blocksBuilding())) return false;
  }
  return true;
}

}  // namespace ostrel
