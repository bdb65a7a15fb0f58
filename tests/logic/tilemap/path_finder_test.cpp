// The path finder: straight lines without a search, searched routes around and across walls,
// ends that cannot be entered, and the route cache that answers again even after the map
// changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/ostrel/logic_vector2.h"
#include "logic/tilemap/logic_path_finder.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel {
namespace {

using test::VillageTest;

class PathFinderTest : public VillageTest {
 protected:
  LogicPathFinder* finder() const { return level->getTileMap()->getPathFinder(); }

  // A vertical line of walls in tile column x from row y0 to row y1.
  std::vector<LogicGameObject*> wallColumn(int32_t x, int32_t y0, int32_t y1) {
    std::vector<LogicGameObject*> walls;
    for (int32_t y = y0; y <= y1; ++y) walls.push_back(place(test::kWallId, x, y));
    return walls;
  }

  int32_t find(int32_t sx, int32_t sy, int32_t ex, int32_t ey, bool allowNearest = false) {
    return finder()->findPath(LogicVector2(sx, sy), LogicVector2(ex, ey), allowNearest);
  }

  // The route's cells, end first.
  std::vector<LogicVector2> route() const {
    std::vector<LogicVector2> cells;
    for (int32_t i = 0; i < finder()->getPathLength(); ++i) {
      LogicVector2 cell;
      finder()->getPathPoint(&cell, i);
      cells.push_back(cell);
    }
    return cells;
  }

  // Consecutive cells are neighbours, the route runs from end to start and every cell passes
  // enterable (cost below the limit).
  void expectConnectedRoute(int32_t sx, int32_t sy, int32_t ex, int32_t ey, bool costlyAllowed) {
    std::vector<LogicVector2> cells = route();
    ASSERT_GE(cells.size(), 2u);
    EXPECT_EQ(cells.front().getX(), ex);
    EXPECT_EQ(cells.front().getY(), ey);
    EXPECT_EQ(cells.back().getX(), sx);
    EXPECT_EQ(cells.back().getY(), sy);
    for (size_t i = 0; i < cells.size(); ++i) {
      int32_t cost = level->getTileMap()->getPathFinderCost(cells[i].getX(), cells[i].getY());
      if (costlyAllowed) {
        EXPECT_LT(cost, LogicPathFinder::kBlockedCost) << "cell " << i;
      } else {
        EXPECT_EQ(cost, 0) << "cell " << i;
      }
      if (i + 1 < cells.size()) {
        EXPECT_LE(std::abs(cells[i].getX() - cells[i + 1].getX()), 1) << "cell " << i;
        EXPECT_LE(std::abs(cells[i].getY() - cells[i + 1].getY()), 1) << "cell " << i;
      }
    }
  }

  bool routeHasCostlyCell() const {
    for (const LogicVector2& cell : route()) {
      if (level->getTileMap()->getPathFinderCost(cell.getX(), cell.getY()) > 0) return true;
    }
    return false;
  }
};

TEST_F(PathFinderTest, StraightLinesAnswerWithoutASearch) {
  EXPECT_EQ(finder()->getGridWidth(), 88);
  EXPECT_EQ(finder()->getGridHeight(), 88);
  // Start equal to end: [cell, cell].
  EXPECT_EQ(find(10, 12, 10, 12), 1);
  EXPECT_EQ(finder()->getPathLength(), 2);
  std::vector<LogicVector2> cells = route();
  EXPECT_EQ(cells[0].getX(), 10);
  EXPECT_EQ(cells[1].getY(), 12);

  // A neighbour and a far cell in the open: end first, start last, no search.
  EXPECT_EQ(find(10, 12, 11, 12), 1);
  EXPECT_EQ(route()[0].getX(), 11);
  EXPECT_EQ(route()[1].getX(), 10);
  EXPECT_EQ(find(2, 3, 80, 70), 1);
  EXPECT_EQ(finder()->getSearchCount(), 0);
  EXPECT_EQ(finder()->getOpenedCount(), 0);
  EXPECT_GT(finder()->getLineCellChecks(), 0);

  // Route indices outside the route are fatal.
  LogicVector2 out;
  for (int32_t index : {-1, 2}) {
    try {
      finder()->getPathPoint(&out, index);
      ADD_FAILURE() << "index " << index;
    } catch (const test::FatalError& error) {
      EXPECT_STREQ(error.what(), "illegal path index");
    }
  }
}

TEST_F(PathFinderTest, NoRouteFromABlockedOrOffMapStart) {
  place(test::kTownHallId, 10, 10);  // cells 21 to 24 blocked
  struct Case {
    int32_t sx, sy;
  };
  for (const Case& c : {Case{22, 22}, Case{-1, 5}, Case{88, 5}, Case{5, 88}}) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy);
    EXPECT_EQ(find(c.sx, c.sy, 5, 5, true), 0);
    EXPECT_EQ(finder()->getPathLength(), 0);
  }
}

TEST_F(PathFinderTest, RoutesGoAroundWallsOrCrossThemByCostMode) {
  // Walls in tile column 20 from row 10 to row 30: cells x 40-41, y 20-61.
  wallColumn(20, 10, 30);

  finder()->setCostMode(false, 256);
  int32_t result = find(30, 40, 50, 40);
  EXPECT_EQ(finder()->getSearchCount(), 1);
  EXPECT_EQ(result, finder()->getPathLength() - 1);
  expectConnectedRoute(30, 40, 50, 40, false);
  EXPECT_FALSE(routeHasCostlyCell());
  // The detour passes an end of the wall.
  bool aroundTheEnd = false;
  for (const LogicVector2& cell : route()) aroundTheEnd |= cell.getY() < 20 || cell.getY() > 61;
  EXPECT_TRUE(aroundTheEnd);
  EXPECT_GT(finder()->getOpenedCount(), 0);
  EXPECT_GT(finder()->getMaxOpenSize(), 0);

  // Allowed to cross at the wall's cost (4000 a cell at full health), the short way wins.
  finder()->resetCostMode();
  result = find(30, 42, 50, 42);
  EXPECT_EQ(finder()->getSearchCount(), 2);
  expectConnectedRoute(30, 42, 50, 42, true);
  EXPECT_TRUE(routeHasCostlyCell());
  EXPECT_LT(result, 30);
}

TEST_F(PathFinderTest, EndsThatCannotBeEnteredAreReplacedOnlyWhenAllowed) {
  place(test::kTownHallId, 10, 10);  // cells 20-25, blocked 21-24
  EXPECT_EQ(find(30, 22, 22, 22, false), 0);
  EXPECT_EQ(finder()->getPathLength(), 0);

  // Start right of the end: the square spans x 14-29, y 14-29. Distances are whole cells:
  // (29, 21) and (29, 22) are both 1 away, and the smaller y of the column wins.
  EXPECT_EQ(find(30, 22, 22, 22, true), 1);
  EXPECT_EQ(route()[0].getX(), 29);
  EXPECT_EQ(route()[0].getY(), 21);
  // Start left of the end lies inside its square: it is its own nearest cell.
  EXPECT_EQ(find(14, 22, 22, 22, true), 1);
  EXPECT_EQ(route()[0].getX(), 14);
  EXPECT_EQ(route()[1].getX(), 14);
  // An end off the map is blocked like a building cell; its square reaches back to the start.
  EXPECT_EQ(find(80, 40, 200, 40, false), 0);
  EXPECT_EQ(find(80, 40, 200, 40, true), 1);
  EXPECT_EQ(route()[0].getX(), 80);

  // Cell x = -1 beside a wall tile: the tile map answers the wall's cost there, but an end off
  // the grid is blocked (as an end it would name a cell outside the grid).
  place(test::kWallId, 0, 20);
  EXPECT_EQ(level->getTileMap()->getPathFinderCost(-1, 40), 4000);
  EXPECT_EQ(find(6, 40, -1, 40, false), 0);
  EXPECT_EQ(find(6, 41, -1, 0, false), 0);
  EXPECT_EQ(find(6, 40, -1, 40, true), 1);
  EXPECT_EQ(route()[0].getX(), 5);  // the square ends at x 5, next to the start

  // Walls are enterable at a cost, not without it.
  place(test::kWallId, 30, 30);  // cells 60-61
  finder()->setCostMode(false, 256);
  EXPECT_EQ(find(50, 60, 60, 60, false), 0);
  finder()->resetCostMode();
  EXPECT_GT(find(50, 60, 60, 60, false), 0);
  EXPECT_EQ(route()[0].getX(), 60);
}

TEST_F(PathFinderTest, TheCacheHoldsThirtyRoutesAndIgnoresMapChanges) {
  wallColumn(20, 10, 30);
  finder()->setCostMode(false, 256);
  find(30, 20, 50, 40);
  std::vector<LogicVector2> first = route();
  ASSERT_EQ(finder()->getSearchCount(), 1);
  bool overTheTop = false;
  for (const LogicVector2& cell : first) overTheTop |= cell.getY() < 20;
  ASSERT_TRUE(overTheTop);

  // Walls close the column up to the map's edge: the remembered detour over the top now
  // crosses them, and the same request still gets it, even in another cost mode.
  wallColumn(20, 0, 9);
  finder()->resetCostMode();
  EXPECT_EQ(find(30, 20, 50, 40), static_cast<int32_t>(first.size()) - 1);
  EXPECT_EQ(finder()->getCacheHits(), 1);
  EXPECT_EQ(finder()->getSearchCount(), 1);
  ASSERT_EQ(route().size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(route()[i].getX(), first[i].getX());
    EXPECT_EQ(route()[i].getY(), first[i].getY());
  }

  // 29 more searched routes fill the cache; the first is still there. One more replaces it.
  finder()->setCostMode(false, 256);
  for (int32_t i = 0; i < 29; ++i) find(30, 22 + i, 50, 40);
  EXPECT_EQ(finder()->getSearchCount(), 30);
  find(30, 20, 50, 40);
  EXPECT_EQ(finder()->getCacheHits(), 2);
  find(30, 51, 50, 40);
  EXPECT_EQ(finder()->getSearchCount(), 31);
  find(30, 20, 50, 40);
  EXPECT_EQ(finder()->getSearchCount(), 32);
  EXPECT_EQ(finder()->getCacheHits(), 2);
  expectConnectedRoute(30, 20, 50, 40, false);  // searched again: under the wall now
}

// A search starts from cell states made for the map as it is now: walls that go or come
// between two searches are seen by the second one.
TEST_F(PathFinderTest, ASearchSeesWallsRemovedOrAddedSinceTheLastOne) {
  // Tile column 20 walled from row 10 to row 30, and closed to both edges of the map by walls
  // that come and go.
  wallColumn(20, 10, 30);
  auto close = [&] {
    std::vector<LogicGameObject*> walls = wallColumn(20, 0, 9);
    for (LogicGameObject* wall : wallColumn(20, 31, 43)) walls.push_back(wall);
    return walls;
  };
  std::vector<LogicGameObject*> closers = close();
  finder()->setCostMode(false, 256);
  EXPECT_EQ(find(30, 40, 50, 40), 0);
  for (LogicGameObject* wall : closers) manager()->removeGameObject(wall);
  EXPECT_GT(find(30, 41, 50, 41), 0);
  expectConnectedRoute(30, 41, 50, 41, false);
  close();
  EXPECT_EQ(find(30, 42, 50, 42), 0);
  EXPECT_EQ(finder()->getSearchCount(), 3);
}

TEST_F(PathFinderTest, UnreachableEndsAreSearchedOnceAndCachedEmpty) {
  // A closed ring of walls around tiles 10-12: the inside cannot be reached without crossing.
  for (int32_t i = 9; i <= 13; ++i) {
    place(test::kWallId, i, 9);
    place(test::kWallId, i, 13);
  }
  for (int32_t i = 10; i <= 12; ++i) {
    place(test::kWallId, 9, i);
    place(test::kWallId, 13, i);
  }
  finder()->setCostMode(false, 256);
  EXPECT_EQ(find(40, 40, 22, 22), 0);
  EXPECT_EQ(finder()->getPathLength(), 0);
  EXPECT_EQ(finder()->getSearchCount(), 1);
  EXPECT_EQ(find(40, 40, 22, 22), 0);
  EXPECT_EQ(finder()->getCacheHits(), 1);
  // Allowed to cross, a new request gets in.
  finder()->resetCostMode();
  EXPECT_GT(find(41, 40, 22, 22), 0);
  expectConnectedRoute(41, 40, 22, 22, true);
}

TEST(PathFinderWithoutMap, ThreeByFourCellsAllWalkable) {
  LogicPathFinder finder(nullptr);
  EXPECT_EQ(finder.getGridWidth(), 3);
  EXPECT_EQ(finder.getGridHeight(), 4);
  EXPECT_EQ(finder.findPath(LogicVector2(0, 0), LogicVector2(2, 3), false), 1);
  EXPECT_EQ(finder.getLineCellChecks(), 0);
  // Off the grid there is no route, instead of a read past the grid.
  EXPECT_EQ(finder.findPath(LogicVector2(5, 0), LogicVector2(0, 0), false), 0);
  EXPECT_EQ(finder.findPath(LogicVector2(0, 0), LogicVector2(-3, 9), false), 0);
}

}  // namespace
}  // namespace ostrel
