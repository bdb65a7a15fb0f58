// The path finder against a plain, literal implementation of its rules written here: straight
// line, replacement end, best-first search with the summed-heuristic keys and the binary heap's
// tie order (right child first). On villages of walls and buildings placed from a fixed seed,
// every request in both cost modes gives the same result and the same route, cell for cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "common/ostrel/logic_math.h"
#include "common/ostrel/logic_vector2.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/tilemap/logic_path_finder.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel {
namespace {

using test::VillageTest;

// The rules as written, over the tile map's public cell queries, without a cache.
class ReferenceFinder {
 public:
  // The grid has two cells per tile in each direction. With costly cells allowed, any cost below
  // 0x7FFFFFFF can be entered; otherwise only cost 0 can. The weight is applied as (weight * cost)
  // >> 8, so 256 adds a cell's cost unchanged and 768 triples it.
  ReferenceFinder(const LogicTileMap* map, bool allowCostly, int32_t weight)
      : m_map(map), m_w(2 * map->getWidth()), m_h(2 * map->getHeight()),
        m_limit(allowCostly ? 0x7FFFFFFF : 1), m_weight(weight) {}

  // Returns the route's step count, which is its cells minus one, or 0 for no route. path holds
  // cell indices y * m_w + x, end first and start last.
  int32_t find(int32_t sx, int32_t sy, int32_t ex, int32_t ey, bool allowNearest) {
    path.clear();
    // A start that cannot be entered fails before any end replacement.
    if (!m_map->isPassablePathFinderTile(sx, sy)) return 0;
    if (cost(ex, ey) >= m_limit) {
      if (!allowNearest) return 0;
      // r is the whole-cell distance from start to end. The scan covers the square of that radius
      // around the end, clipped to the grid, and looks for the enterable cell nearest the start.
      int32_t r = LogicMath::sqrt(LogicVector2::guardedLengthSquared(ex - sx, ey - sy));
      auto clampTo = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
      // Starts high so that the first enterable cell scanned is taken.
      int32_t best = 134217727;
      int32_t bx = -1;
      int32_t by = -1;
      // The upper bound is clamped to m_w and then lowered by one, so x never passes the last
      // column.
      for (int32_t x = clampTo(ex - r, m_w); x <= clampTo(ex + r, m_w) - 1; ++x) {
        for (int32_t y = clampTo(ey - r, m_h); y <= clampTo(ey + r, m_h) - 1; ++y) {
          if (cost(x, y) >= m_limit) continue;
          int32_t d = LogicMath::sqrt(LogicVector2::guardedLengthSquared(x - sx, y - sy));
          // The strict comparison keeps the first cell found, so on equal distance the smaller x
          // wins, then the smaller y.
          if (d < best) {
            best = d;
            bx = x;
            by = y;
          }
        }
      }
      // No enterable cell in the square means no route.
      if (bx < 0) return 0;
      ex = bx;
      ey = by;
    }
    int32_t start = sy * m_w + sx;
    int32_t end = ey * m_w + ex;
    int32_t ssx = sign(ex - sx);
    int32_t ssy = sign(ey - sy);
    // The shortcut needs the direct line plus two lines shifted one cell toward the end on each
    // axis. For start equal to end, both signs are 0 and all three lines are the single start
    // cell.
    if (line(sx, sy, ex, ey) && line(sx + ssx, sy, ex, ey - ssy) && line(sx, sy + ssy, ex - ssx, ey)) {
      // No search is run, and the result is 1.
      path = {end, start};
      return 1;
    }
    search(start, end, ex, ey);
    if (path.empty()) return 0;
    path.push_back(start);
    return static_cast<int32_t>(path.size()) - 1;
  }

  std::vector<int32_t> path;

 private:
  static int32_t sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
  int32_t cost(int32_t x, int32_t y) const {
    // Off-grid cells get the largest cost, which is never below m_limit, so they are never entered
    // or chosen.
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return 0x7FFFFFFF;
    return m_map->getPathFinderCost(x, y);
  }

  // Moves along one axis per step and never diagonally, checking dx + dy + 1 cells with both ends
  // included. From (0,0) to (2,1) it checks (0,0), (1,0), (1,1), (2,1). It tests passability only,
  // not cost.
  bool line(int32_t ax, int32_t ay, int32_t bx, int32_t by) const {
    int32_t dx = std::abs(bx - ax);
    int32_t dy = std::abs(by - ay);
    int32_t err = dx - dy;
    int32_t x = ax;
    int32_t y = ay;
    for (int32_t n = 0; n < dx + dy + 1; ++n) {
      if (!m_map->isPassablePathFinderTile(x, y)) return false;
      if (err >= 1) {
        x += bx > ax ? 1 : -1;
        err -= 2 * dy;
      } else {
        y += by > ay ? 1 : -1;
        err += 2 * dx;
      }
    }
    return true;
  }

  void push(int32_t cell) {
    m_heap.push_back(cell);
    size_t i = m_heap.size() - 1;
    // Sifts up with a strict comparison, so a key equal to its parent's stays below it.
    while (i > 0 && m_key[m_heap[i]] < m_key[m_heap[(i - 1) / 2]]) {
      std::swap(m_heap[i], m_heap[(i - 1) / 2]);
      i = (i - 1) / 2;
    }
  }

  int32_t pop() {
    if (m_heap.empty()) return -1;
    int32_t top = m_heap[0];
    m_heap[0] = m_heap.back();
    m_heap.pop_back();
    size_t i = 0;
    for (;;) {
      size_t best = i;
      // The right child is compared first. The left child replaces it only if strictly smaller, so
      // on tied children the right one moves up.
      if (2 * i + 2 < m_heap.size() && m_key[m_heap[2 * i + 2]] < m_key[m_heap[i]]) best = 2 * i + 2;
      if (2 * i + 1 < m_heap.size() && m_key[m_heap[2 * i + 1]] < m_key[m_heap[best]]) best = 2 * i + 1;
      if (best == i) break;
      std::swap(m_heap[i], m_heap[best]);
      i = best;
    }
    return top;
  }

  // A cell is opened once, with its parent and key fixed at that moment; nothing lowers them
  // later. Example: parent key 0, a straight move, cost 0 and a Manhattan distance of 5 to the end
  // give 100 + 0 + 50 = 150.
  void expand(int32_t cell, int32_t ex, int32_t ey) {
    int32_t x = cell % m_w;
    int32_t y = cell / m_w;
    const int32_t moves[8][3] = {{0, -1, 100}, {0, 1, 100},   {-1, 0, 100}, {1, 0, 100},
                                 {-1, -1, 141}, {-1, 1, 141}, {1, 1, 141},  {1, -1, 141}};
    for (const auto& m : moves) {
      int32_t nx = x + m[0];
      int32_t ny = y + m[1];
      if (nx < 0 || ny < 0 || nx >= m_w || ny >= m_h) continue;
      int32_t n = ny * m_w + nx;
      int32_t c = cost(nx, ny);
      // State 1 means open and 2 means closed.
      if (m_state[n] == 2 || c >= m_limit || m_state[n] == 1) continue;
      m_state[n] = 1;
      m_parent[n] = cell;
      m_key[n] = m_key[cell] + m[2] + ((m_weight * c) >> 8) +
                 10 * (std::abs(ex - nx) + std::abs(ey - ny));
      push(n);
      ++m_opened;
    }
  }

  void search(int32_t start, int32_t end, int32_t ex, int32_t ey) {
    size_t cells = static_cast<size_t>(m_w * m_h);
    m_state.assign(cells, 0);
    m_key.assign(cells, 0);
    // A parent of -2 marks a cell never reached. The end keeps -1 until it is opened, which the
    // check after the loop relies on.
    m_parent.assign(cells, -2);
    m_heap.clear();
    m_parent[static_cast<size_t>(start)] = -1;
    m_parent[static_cast<size_t>(end)] = -1;
    m_opened = 0;
    expand(start, ex, ey);
    // The start is closed only after its own expansion, so no later expansion can open it again.
    m_state[static_cast<size_t>(start)] = 2;
    // A start with no enterable neighbour leaves the path empty.
    if (m_opened == 0) return;
    while (m_state[static_cast<size_t>(end)] != 2) {
      int32_t cell = pop();
      if (cell < 0) break;
      m_state[static_cast<size_t>(cell)] = 2;
      expand(cell, ex, ey);
    }
    if (m_parent[static_cast<size_t>(end)] == -1) return;
    // The walk stops before the start, which find appends afterward.
    for (int32_t cell = end; cell != start; cell = m_parent[static_cast<size_t>(cell)]) {
      path.push_back(cell);
    }
  }

  const LogicTileMap* m_map;
  int32_t m_w;
  int32_t m_h;
  int32_t m_limit;
  int32_t m_weight;
  // Each entry is 0 for unseen, 1 for open or 2 for closed, indexed by cell.
  std::vector<int32_t> m_state;
  std::vector<int32_t> m_key;
  std::vector<int32_t> m_parent;
  // Holds cell indices, heap-ordered by m_key.
  std::vector<int32_t> m_heap;
  int32_t m_opened = 0;
};

TEST_F(VillageTest, PathFinderMatchesTheRulesAsWritten) {
  std::mt19937 random(20261212);
  // Gives 0 to n - 1.
  auto below = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  for (int32_t village = 0; village < 6; ++village) {
    SCOPED_TRACE(testing::Message() << "village " << village);
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateHome);
    // Wall lines (some at half health, so costs differ) and buildings, some on top of others.
    for (int32_t line = 0; line < 12; ++line) {
      int32_t x = below(40) + 2;
      int32_t y = below(40) + 2;
      bool across = below(2) == 0;
      for (int32_t i = 0; i < 3 + below(12); ++i) {
        LogicGameObject* wall = place(test::kWallId, across ? x + i : x, across ? y : y + i);
        // One wall in four drops to 50 hitpoints. The notice refreshes its tiles, which halves its
        // cost, so the weight changes which routes win.
        if (below(4) == 0) {
          static_cast<LogicHitpointComponent*>(wall->getHitpointComponent())->setHitpoints(50);
          wall->onDestroyed();
        }
      }
    }
    for (int32_t i = 0; i < 15; ++i) place(below(2) ? test::kTownHallId : test::kWorkerHutId, below(42), below(42));

    LogicPathFinder* finder = level->getTileMap()->getPathFinder();
    for (int32_t request = 0; request < 300; ++request) {
      // The two cost modes and two weights cycle together every 6 requests.
      bool costly = request % 2 == 0;
      int32_t weight = request % 3 == 0 ? 768 : 256;
      ReferenceFinder reference(level->getTileMap(), costly, weight);
      finder->setCostMode(costly, weight);
      // Values run from -2 to 89, so some starts and ends lie off the 88-cell grid.
      int32_t sx = below(92) - 2;
      int32_t sy = below(92) - 2;
      int32_t ex = below(92) - 2;
      int32_t ey = below(92) - 2;
      bool nearest = below(2) == 0;
      SCOPED_TRACE(testing::Message() << "request " << request << ": " << sx << "," << sy << " -> "
                                      << ex << "," << ey);
      int32_t expected = reference.find(sx, sy, ex, ey, nearest);
      // Each request is new to the cache (start and end pairs do not repeat in this run).
      ASSERT_EQ(finder->findPath(LogicVector2(sx, sy), LogicVector2(ex, ey), nearest), expected);
      ASSERT_EQ(finder->getPathLength(), static_cast<int32_t>(reference.path.size()));
      for (int32_t i = 0; i < finder->getPathLength(); ++i) {
        LogicVector2 cell;
        finder->getPathPoint(&cell, i);
        // 88 is the finder's grid width, equal to the reference's m_w for this map, so both sides
        // index cells the same way.
        ASSERT_EQ(cell.getY() * 88 + cell.getX(), reference.path[static_cast<size_t>(i)]) << i;
      }
    }
    // The finder ran more than 20 searches, so the comparison covered searched routes and not only
    // straight lines.
    EXPECT_GT(finder->getSearchCount(), 20);
  }
}

}  // namespace
}  // namespace ostrel
