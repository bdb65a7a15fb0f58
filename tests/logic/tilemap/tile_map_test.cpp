// The tile map: half-tile walkability under objects, path costs, buildability for placement,
// region numbering, and queries off the map.
#include <gtest/gtest.h>

#include <vector>

#include "bench/alloc_counter.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/gameobject/logic_building.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/support/thread_state.h"

namespace ostrel {
namespace {

using test::VillageTest;

TEST_F(VillageTest, CellMasksUnderAThreeByThreeBuilding) {
  LogicGameObject* townHall = place(test::kTownHallId, 10, 10);
  const LogicTileMap* map = level->getTileMap();
  struct Case {
    int32_t x, y, cells;
  };
  // Border 1: a ring of half-tile cells around the footprint stays walkable.
  for (const Case& c : {Case{11, 11, 0x0}, Case{10, 10, 0x7}, Case{12, 12, 0xE},
                        Case{11, 10, 0x3}, Case{10, 11, 0x5}, Case{12, 10, 0xB},
                        Case{13, 13, 0xF}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(map->getTile(c.x, c.y)->getPassableCells(), c.cells);
  }
  EXPECT_TRUE(map->isPassablePathFinderTile(20, 20));   // tile (10, 10), top-left cell
  EXPECT_FALSE(map->isPassablePathFinderTile(21, 21));  // its bottom-right cell
  EXPECT_FALSE(map->getTile(10, 10)->isPassable());
  EXPECT_FALSE(map->isFreeOfBuildingsAround(9, 9));
  EXPECT_TRUE(map->isFreeOfBuildingsAround(8, 8));

  // Removing the last impassable object restores the tile.
  manager()->removeGameObject(townHall);
  EXPECT_TRUE(map->getTile(11, 11)->isPassable());
  EXPECT_EQ(map->getTile(11, 11)->getPassableCells(), 0xF);
}

TEST_F(VillageTest, WallsBlockWholeTilesAndCostByHealth) {
  LogicGameObject* wall = place(test::kWallId, 5, 5);
  const LogicTileMap* map = level->getTileMap();
  EXPECT_EQ(map->getTile(5, 5)->getPassableCells(), 0);
  // Full health costs 4000 in every cell, walkable or not; half health half as much.
  EXPECT_EQ(map->getPathFinderCost(10, 10), 4000);
  EXPECT_EQ(map->getPathFinderCost(11, 11), 4000);
  static_cast<LogicHitpointComponent*>(wall->getHitpointComponent())->setHitpoints(50);
  wall->onDestroyed();  // the hitpoint component's notice: the tiles refresh
  EXPECT_EQ(map->getPathFinderCost(10, 10), 2000);
  EXPECT_EQ(map->getPathFinderCost(0, 0), 0);
  // Off the map: not passable, blocked cost.
  for (auto [px, py] : {std::pair{88, 0}, std::pair{-1, 0}, std::pair{0, -2}, std::pair{0, 88}}) {
    EXPECT_FALSE(map->isPassablePathFinderTile(px, py));
    EXPECT_EQ(map->getPathFinderCost(px, py), LogicTile::kBlockedCost);
  }
  EXPECT_TRUE(map->isPassablePathFinderTile(87, 87));
  EXPECT_EQ(map->getTile(44, 0), nullptr);
  EXPECT_EQ(map->getTile(-1, 3), nullptr);
}

TEST_F(VillageTest, PlacementAfterPlacingMovingAndRemoving) {
  struct Case {
    int32_t x, y, width, height;
    bool valid;
  };
  for (const Case& c : {Case{4, 4, 3, 3, true}, Case{3, 4, 3, 3, false}, Case{38, 4, 3, 3, false},
                        Case{37, 37, 3, 3, true}, Case{20, 20, 0, 3, true},
                        Case{4, 4, 2147483647, 1, false}}) {
    EXPECT_EQ(level->isValidPlaceForBuilding(c.x, c.y, c.width, c.height, nullptr), c.valid)
        << c.x << "," << c.y << " " << c.width;
  }
  LogicGameObject* townHall = place(test::kTownHallId, 10, 10);
  EXPECT_FALSE(level->isValidPlaceForBuilding(12, 12, 2, 2, nullptr));
  EXPECT_TRUE(level->isValidPlaceForBuilding(11, 11, 3, 3, townHall));  // moving itself
  EXPECT_TRUE(level->isValidPlaceForBuilding(13, 10, 2, 2, nullptr));
  EXPECT_TRUE(level->isValidPlaceForBuilding(20, 20, 0, 3, nullptr));

  // Obstacles keep one free tile around them; the whole map counts, not the play area.
  EXPECT_TRUE(level->isValidPlaceForObstacle(0, 0, 2, 2));
  EXPECT_FALSE(level->isValidPlaceForObstacle(43, 0, 2, 1));
  EXPECT_FALSE(level->isValidPlaceForObstacle(13, 13, 1, 1));
  EXPECT_TRUE(level->isValidPlaceForObstacle(14, 14, 1, 1));

  townHall->setPositionXY(20 * 512, 20 * 512);
  EXPECT_TRUE(level->getTileMap()->getTile(11, 11)->isPassable());
  EXPECT_FALSE(level->getTileMap()->getTile(21, 21)->isPassable());
  EXPECT_TRUE(level->isValidPlaceForBuilding(10, 10, 3, 3, nullptr));

  // A passable tombstone lets units walk but blocks building.
  place(test::kTombStoneId, 30, 30);
  EXPECT_TRUE(level->getTileMap()->getTile(30, 30)->isPassable());
  EXPECT_FALSE(level->isValidPlaceForBuilding(30, 30, 1, 1, nullptr));
  EXPECT_EQ(level->getTombStoneCount(), 1);

  manager()->removeGameObject(townHall);
  EXPECT_TRUE(level->isValidPlaceForBuilding(20, 20, 3, 3, nullptr));
}

TEST_F(VillageTest, BlockedRegionsAreNumberedAfterLoading) {
  place(test::kWallId, 10, 10);
  place(test::kWallId, 12, 10);
  LogicTileMap* map = level->getTileMap();
  EXPECT_EQ(map->getRegionIndex(10, 10), -1);
  map->enableRegionIndices(true);
  EXPECT_EQ(map->getRegionIndex(10, 10), 1);
  EXPECT_EQ(map->getRegionIndex(12, 10), 2);
  EXPECT_EQ(map->getRegionIndex(11, 10), -1);
  // Filling the gap joins them; regions are numbered by their lowest tile, row by row.
  place(test::kWallId, 11, 10);
  place(test::kWallId, 30, 5);
  place(test::kWallId, 12, 11);
  EXPECT_EQ(map->getRegionIndex(30, 5), 1);
  for (auto [x, y] : {std::pair{10, 10}, std::pair{11, 10}, std::pair{12, 10}, std::pair{12, 11}}) {
    EXPECT_EQ(map->getRegionIndex(x, y), 2) << x << "," << y;
  }
  // The map numbers when asked: a change made while enabled and not yet asked about is still
  // numbered when the numbering is disabled, a change made while disabled is not.
  place(test::kWallId, 40, 40);
  map->enableRegionIndices(false);
  place(test::kWallId, 38, 38);
  EXPECT_EQ(map->getRegionIndex(40, 40), 3);
  EXPECT_EQ(map->getRegionIndex(38, 38), -1);
  EXPECT_EQ(map->getRegionIndex(-1, 0), -1);
}

TEST_F(VillageTest, FootprintsPartlyOffTheMapAreClipped) {
  // A village may put objects on the map's edge or beyond it: the tiles on the map take them,
  // and nothing else is touched.
  ASSERT_TRUE(loadVillage(
      "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":42,\"y\":-1},{\"data\":1000000,"
      "\"lvl\":0,\"x\":4194303,\"y\":-4194304}],\"respawnVars\":{\"secondsFromLastRespawn\":0,"
      "\"respawnSeed\":1}}"));
  const LogicTileMap* map = level->getTileMap();
  EXPECT_FALSE(map->getTile(43, 0)->isPassable());
  EXPECT_FALSE(map->getTile(42, 1)->isPassable());
  EXPECT_TRUE(map->getTile(42, 2)->isPassable());
  LogicGameObject* edge = manager()->getGameObjects(0).get(0);
  edge->onDestroyed();
  manager()->removeGameObject(edge);
  EXPECT_TRUE(map->getTile(43, 0)->isPassable());
}

// The tile's path data after any mix of adds and removes equals what a full recount gives.
TEST_F(VillageTest, StackedObjectsKeepTheTileDataOfAFullRecount) {
  LogicTileMap* map = level->getTileMap();
  struct Step {
    int32_t dataId, x, y;  // an object to place, or (0, index) to remove the index-th placed
  };
  const Step steps[] = {
      {test::kTownHallId, 10, 10}, {test::kWallId, 11, 11},    {test::kTreeId, 11, 10},
      {test::kTombStoneId, 11, 11}, {test::kWallId, 11, 11},   {0, 1, 0},
      {test::kGoldStorageId, 9, 9}, {0, 0, 0},                 {test::kWorkerHutId, 11, 11},
      {0, 4, 0},                    {0, 2, 0},                 {0, 6, 0},
      {0, 3, 0},                    {0, 5, 0},
  };
  std::vector<LogicGameObject*> placed;
  for (const Step& step : steps) {
    if (step.dataId != 0) {
      placed.push_back(place(step.dataId, step.x, step.y));
    } else {
      manager()->removeGameObject(placed[static_cast<size_t>(step.x)]);
    }
    for (int32_t y = 9; y <= 12; ++y) {
      for (int32_t x = 9; x <= 12; ++x) {
        LogicTile* tile = map->getTile(x, y);
        const int32_t cells = tile->getPassableCells();
        const int32_t cost = tile->getPathCost();
        const bool passable = tile->isPassable();
        tile->refresh();
        SCOPED_TRACE(testing::Message() << "after " << placed.size() << " at " << x << "," << y);
        // The map answers walkability from its flat copy of the cells: the same as the tile's.
        for (int32_t cell = 0; cell < 4; ++cell) {
          EXPECT_EQ(map->isPassablePathFinderTile(2 * x + cell % 2, 2 * y + cell / 2),
                    (cells >> cell & 1) != 0);
        }
        EXPECT_EQ(cells, tile->getPassableCells());
        EXPECT_EQ(cost, tile->getPathCost());
        EXPECT_EQ(passable, tile->isPassable());
      }
    }
  }
  EXPECT_EQ(map->getTile(11, 11)->getPassableCells(), 0xF);
  EXPECT_TRUE(map->getTile(11, 11)->isPassable());
}

// Most tiles under a village hold one object: the tile keeps it without a block of its own (a
// home load made three allocations for every tile under its buildings). A second object makes
// the block, and the tile answers as a full recount does whichever way it holds its objects.
TEST_F(VillageTest, ATileKeepsItsOneObjectWithoutAllocating) {
  // Objects of the level (the tile tells them apart by their ids), on tiles of the test's own.
  LogicGameObject* townHall = place(test::kTownHallId, 10, 10);  // 3 x 3: (11, 11) is inside
  LogicGameObject* wall = place(test::kWallId, 11, 11);
  LogicGameObject* tombStone = place(test::kTombStoneId, 11, 11);
  // The tile's answers, and the same after a recount from its objects as they are.
  auto expectRecounted = [](LogicTile& tile, int32_t cells, int32_t cost, bool passable) {
    EXPECT_EQ(tile.getPassableCells(), cells);
    EXPECT_EQ(tile.getPathCost(), cost);
    EXPECT_EQ(tile.isPassable(), passable);
    tile.refresh();
    EXPECT_EQ(tile.getPassableCells(), cells);
    EXPECT_EQ(tile.getPathCost(), cost);
    EXPECT_EQ(tile.isPassable(), passable);
  };
  LogicTile tile(11, 11);
  const uint64_t before = bench::ThreadAllocations();
  tile.addGameObject(townHall);
  EXPECT_EQ(bench::ThreadAllocations() - before, 0u);
  ASSERT_EQ(tile.getGameObjects().size(), 1);
  EXPECT_EQ(tile.getGameObjects().get(0), townHall);
  expectRecounted(tile, 0, 0, false);

  tile.addGameObject(wall);  // a second object: the block
  tile.addGameObject(tombStone);
  ASSERT_EQ(tile.getGameObjects().size(), 3);
  EXPECT_EQ(tile.getGameObjects().get(1), wall);
  EXPECT_EQ(tile.getGameObjects().get(2), tombStone);
  const int32_t wallCost = tile.getPathCost();
  EXPECT_GT(wallCost, 0);
  expectRecounted(tile, 0, wallCost, false);
  tile.removeGameObject(townHall);
  tile.removeGameObject(wall);
  ASSERT_EQ(tile.getGameObjects().size(), 1);
  EXPECT_EQ(tile.getGameObjects().get(0), tombStone);
  expectRecounted(tile, 0xF, 0, true);  // a tombstone is walked over
  tile.removeGameObject(tombStone);
  EXPECT_EQ(tile.getGameObjects().size(), 0);
  expectRecounted(tile, 0xF, 0, true);

  // One object alone: an object the tile does not hold changes nothing.
  LogicTile single(11, 11);
  single.addGameObject(wall);
  single.removeGameObject(townHall);
  ASSERT_EQ(single.getGameObjects().size(), 1);
  expectRecounted(single, 0, wallCost, false);
  // Damaged and recounted, the wall costs half; taken off, nothing of it is left.
  static_cast<LogicHitpointComponent*>(wall->getHitpointComponent())->setHitpoints(50);
  single.refresh();
  expectRecounted(single, 0, wallCost / 2, false);
  single.removeGameObject(wall);
  EXPECT_EQ(single.getGameObjects().size(), 0);
  expectRecounted(single, 0xF, 0, true);
}

// A village comes from the server: 10,000 objects stacked on one tile load in linear time.
TEST_F(VillageTest, TenThousandStackedObjectsLoadUnderASecond) {
  std::string json = "{\"buildings\":[";
  for (int i = 0; i < 10000; ++i) {
    json += i == 0 ? "" : ",";
    json += i % 2 == 0 ? "{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20}"
                       : "{\"data\":1000001,\"lvl\":0,\"x\":21,\"y\":21}";
  }
  json += "],\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":1}}";
  // The thread's own CPU time: what the load costs, not how long a busy machine made it wait
  // for a core (a quadratic load takes many seconds of it).
  const auto cpuSeconds = test_support::threadCpuSeconds;
  const double start = cpuSeconds();
  ASSERT_TRUE(loadVillage(json));
  const LogicTileMap* map = level->getTileMap();
  EXPECT_EQ(map->getTile(21, 21)->getGameObjects().size(), 10000);
  EXPECT_EQ(map->getTile(21, 21)->getPassableCells(), 0);
  EXPECT_EQ(map->getTile(21, 21)->getPathCost(), 4000);
  EXPECT_EQ(map->getTile(20, 20)->getPassableCells(), 0x7);  // a town hall's corner
  EXPECT_LT(cpuSeconds() - start, 1.0) << "seconds of CPU";

  // Taking them all off again leaves the tile as it was.
  for (int32_t type = 0; type < 2; ++type) {
    while (manager()->getGameObjects(type).size() > 0) {
      manager()->removeGameObject(manager()->getGameObjects(type).get(0));
    }
  }
  EXPECT_EQ(map->getTile(21, 21)->getPassableCells(), 0xF);
  EXPECT_EQ(map->getTile(21, 21)->getPathCost(), 0);
  EXPECT_TRUE(map->getTile(21, 21)->isPassable());
}

// A new map: every tile at its place, every cell's flat copy walkable at no cost as its empty
// tile says, for maps of every shape (the tiles come in one block).
TEST(TileMapTest, ANewMapHasEveryTileInPlaceAndEveryCellAsItsEmptyTile) {
  for (auto [width, height] : {std::pair{44, 44}, std::pair{3, 2}, std::pair{1, 1},
                               std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 3}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    LogicTileMap map(width, height);
    const int32_t w = map.getWidth(), h = map.getHeight();
    EXPECT_EQ(w, width < 0 ? 0 : width);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const LogicTile* tile = map.getTile(x, y);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->getTileX(), x);
        EXPECT_EQ(tile->getTileY(), y);
        for (int32_t cell = 0; cell < 4; ++cell) {
          const int32_t px = 2 * x + cell % 2, py = 2 * y + cell / 2;
          EXPECT_EQ(map.isPassablePathFinderTile(px, py),
                    tile->isPassablePathFinderCell(cell % 2, cell / 2));
          EXPECT_EQ(map.getCellCosts()[py * 2 * w + px],
                    tile->getPathFinderCost(cell % 2, cell / 2));
          EXPECT_TRUE(map.isPassablePathFinderTile(px, py));
        }
      }
    }
    EXPECT_EQ(map.getTile(w, 0), nullptr);
  }
}

}  // namespace
}  // namespace ostrel
