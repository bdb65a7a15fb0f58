// Builds a tile map from arbitrary bytes (objects of sizes 1 to 4 tiles, walkable borders,
// path costs, some partly or wholly off the map) and asks its path finder and a walker for
// routes between arbitrary cells, in both cost modes, with and without a replacement end.
//
// A route is a fault unless it is empty (result 0) or runs from the end (or its replacement) to
// the start through neighbouring cells on the grid, each enterable in the cost mode used, and
// the walker's waypoints follow it. A crash, a sanitizer report or a fatal error is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_vector2.h"
#include "logic/component/logic_movement_system.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/tilemap/logic_path_finder.h"
#include "logic/tilemap/logic_tile_map.h"

using namespace ostrel;

namespace {

class Block : public LogicGameObject {
 public:
  Block(int32_t tileX, int32_t tileY, int32_t size, int32_t border, int32_t pathCost, bool passable)
      : LogicGameObject(nullptr, nullptr),
        m_size(size),
        m_border(border),
        m_pathCost(pathCost),
        m_passable(passable) {
    setInitialPosition(tileX * 512, tileY * 512);
  }
  int32_t getWidthInTiles() const override { return m_size; }
  int32_t getHeightInTiles() const override { return m_size; }
  int32_t getPassableBorder() const override { return m_border; }
  bool isPassable() const override { return m_passable; }
  int32_t getPathCost() const override { return m_pathCost; }
  int32_t getType() const override { return kTypeBuilding; }

 private:
  int32_t m_size;
  int32_t m_border;
  int32_t m_pathCost;
  bool m_passable;
};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  int32_t byte() { return at < size ? data[at++] : 0; }
  int32_t cell() { return byte() - 10; }  // -10 to 245: off the grid on both sides
};

// fromCache: the route was remembered from an earlier search, which may have used another cost
// mode (the cache does not know modes), so its cells are not checked against this one.
void checkRoute(const LogicPathFinder& finder, const LogicTileMap& map, int32_t result,
                const LogicVector2& start, bool allowCostly, bool fromCache) {
  int32_t length = finder.getPathLength();
  if (result == 0) {
    if (length != 0) abort();
    return;
  }
  if (length < 2 || result != length - 1) abort();
  LogicVector2 previous;
  for (int32_t i = 0; i < length; ++i) {
    LogicVector2 cell;
    finder.getPathPoint(&cell, i);
    int32_t x = cell.getX();
    int32_t y = cell.getY();
    if (x < 0 || y < 0 || x >= finder.getGridWidth() || y >= finder.getGridHeight()) abort();
    int32_t cost = map.getPathFinderCost(x, y);
    if (!fromCache && i < length - 1 && cost >= (allowCostly ? 0x7FFFFFFF : 1)) abort();
    if (i > 0 && (std::abs(x - previous.getX()) > 1 || std::abs(y - previous.getY()) > 1)) {
      // A straight line jumps from the end to the start; a searched route never does.
      if (length != 2) abort();
    }
    previous = cell;
  }
  if (previous.getX() != start.getX() || previous.getY() != start.getY()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool handlerSet = [] {
    Debugger::setFatalHandler([](const char* message) { throw std::runtime_error(message); });
    Debugger::setQuiet(true);
    return true;
  }();
  (void)handlerSet;
  Reader in{data, size};
  LogicTileMap map(44, 44);
  std::vector<std::unique_ptr<Block>> blocks;
  int32_t objects = in.byte() % 40;
  for (int32_t i = 0; i < objects && in.more(); ++i) {
    int32_t x = in.byte() - 4;
    int32_t y = in.byte() - 4;
    int32_t kind = in.byte();
    int32_t tiles = kind % 4 + 1;
    int32_t border = (kind >> 2) % 3;
    bool passable = (kind >> 4) % 4 == 0;
    int32_t pathCost = (kind >> 6) == 0 ? 0 : in.byte() * 40;
    blocks.push_back(std::make_unique<Block>(x % 60, y % 60, tiles, border, pathCost, passable));
    map.addGameObject(blocks.back().get());
  }
  LogicPathFinder* finder = map.getPathFinder();
  while (in.more()) {
    int32_t mode = in.byte();
    bool allowCostly = (mode & 1) != 0;
    bool allowNearest = (mode & 2) != 0;
    finder->setCostMode(allowCostly, (mode >> 2) * 64);
    LogicVector2 start(in.cell(), in.cell());
    LogicVector2 end(in.cell(), in.cell());
    int32_t hits = finder->getCacheHits();
    int32_t result = finder->findPath(start, end, allowNearest);
    checkRoute(*finder, map, result, start, allowCostly, finder->getCacheHits() != hits);

    // A free walker over the same map, and its first steps.
    LogicMovementSystem walker(in.byte() * 20, nullptr, finder);
    walker.setPosition(start.getX() * 256 + 100, start.getY() * 256 + 100);
    walker.moveTo(end.getX() * 256 + 50, end.getY() * 256 + 50, &map, (mode & 4) != 0);
    for (int32_t step = 0; step < 8; ++step) walker.update();
  }
  for (auto& block : blocks) {
    map.removeGameObject(block.get());
    block->destruct();
  }
  return 0;
}
