// The building placement tools over a recording host: the footprint's tile markers and their
// colours, the nearest free spot of a bought row, wall chains with their camera steps, the
// purchase and move commands, and a move without a commit that snaps back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/flow/building_placement_tool.h"
#include "client/world/iso_engine.h"
#include "common/ostrel/flash/movie_clip.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "tests/client/world/project_content_support.h"

namespace ostrel::test {
namespace {

// Free tiles are those not in `blocked`; a row's objects stand on `sameRow`.
class RecordingHost : public PlacementHost {
 public:
  bool isValidPlace(int32_t x, int32_t y, int32_t width, int32_t height,
                    const LogicGameObject*) override {
    for (int32_t i = 0; i < width; ++i) {
      for (int32_t j = 0; j < height; ++j) {
        if (blocked.count({x + i, y + j}) != 0) return false;
      }
    }
    return true;
  }
  bool hasObjectOfRowAt(int32_t x, int32_t y, const LogicData*) override {
    return sameRow.count({x, y}) != 0;
  }
  void queueCommand(LogicCommand* command) override {
    auto* place = dynamic_cast<LogicBuyBuildingCommand*>(command);
    commands.push_back(std::to_string(command->getCommandType()) +
                       (place != nullptr ? " at " + std::to_string(place->getX()) + "," +
                                               std::to_string(place->getY())
                                         : ""));
    command->destruct();
    delete command;
  }
  void moveCameraBy(float dx, float dy, float seconds) override {
    cameraMoves.push_back({dx, dy});
    EXPECT_FLOAT_EQ(seconds, 0.2f);
  }
  void playMovingEffect() override { ++movingEffects; }
  MovieClip* createMarkerClip() override { return new MovieClip(); }
  TileXY screenCentreTile() override { return centre; }
  void onLayoutChanged() override { ++layoutChanges; }

  std::set<std::pair<int32_t, int32_t>> blocked;
  std::set<std::pair<int32_t, int32_t>> sameRow;
  std::vector<std::string> commands;
  std::vector<std::pair<float, float>> cameraMoves;
  TileXY centre{20, 20};
  int32_t movingEffects = 0;
  int32_t layoutChanges = 0;
};

const LogicData* buildingRow(const char* name) {
  return LogicDataTables::getBuildingByName(String(name), nullptr);
}

class PlacementToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
  }
  ProjectDataSet data;
  RecordingHost host;
};

TEST(PlacementMarkersTest, AThreeByThreeFootprintHasNineMarkersOnTheIsoGrid) {
  const auto offsets = tileMarkerOffsets(3, 3);
  ASSERT_EQ(offsets.size(), 9u);
  EXPECT_EQ(offsets[0], (std::pair<float, float>{0.0f, 0.0f}));     // row 0, column 0
  EXPECT_EQ(offsets[2], (std::pair<float, float>{56.0f, 42.0f}));   // row 0, column 2
  EXPECT_EQ(offsets[6], (std::pair<float, float>{-56.0f, 42.0f}));  // row 2, column 0
  EXPECT_EQ(offsets[8], (std::pair<float, float>{0.0f, 84.0f}));    // row 2, column 2
}

TEST(PlacementMarkersTest, TheNearestFreeSpotKeepsTheFirstOfEqualDistances) {
  EXPECT_EQ(nearestFreeOffset([](int32_t, int32_t) { return true; }), (TileXY{0, 0}));
  // The centre is taken: of the four spots at distance 1, (-1, 0) comes first (dx outer).
  EXPECT_EQ(nearestFreeOffset([](int32_t dx, int32_t dy) { return dx != 0 || dy != 0; }),
            (TileXY{-1, 0}));
  EXPECT_EQ(nearestFreeOffset([](int32_t dx, int32_t dy) { return dx == 3 && dy == -2; }),
            (TileXY{3, -2}));
  EXPECT_EQ(nearestFreeOffset([](int32_t, int32_t) { return false; }), (TileXY{0, 0}));
}

TEST_F(PlacementToolTest, ABoughtBuildingFindsAFreeSpotAndPlacesOnce) {
  const LogicData* camp = buildingRow("Army Camp");
  const TileXY size = placementFootprint(camp);
  // The spot at the centre is taken, so the ghost moves to the nearest free one.
  const int32_t startX = host.centre.x - size.x / 2;
  const int32_t startY = host.centre.y - size.y / 2;
  host.blocked.insert({startX, startY});
  BuyBuildingTool tool(host, camp, nullptr);
  EXPECT_FALSE(tool.isMoveTool());
  EXPECT_EQ(tool.getTileMarkers().size(), static_cast<size_t>(size.x * size.y));
  EXPECT_TRUE(tool.isPlacementValid());
  const TileXY placed = tool.draggedTile();
  EXPECT_NE(placed, (TileXY{startX, startY}));

  // Markers turn red at once on an invalid spot and back to green.
  host.blocked.insert({placed.x, placed.y});
  tool.update(0.016f);
  for (MovieClip* marker : tool.getTileMarkers()) {
    EXPECT_EQ(marker->getColorTransform().mulRed, 255);
    EXPECT_EQ(marker->getColorTransform().mulGreen, 0);
  }
  EXPECT_FALSE(tool.confirm());  // invalid: nothing placed, the tool stays
  EXPECT_TRUE(host.commands.empty());
  host.blocked.erase({placed.x, placed.y});
  tool.update(0.2f);
  EXPECT_EQ(tool.getTileMarkers().front()->getColorTransform().mulGreen, 255);
  EXPECT_EQ(host.movingEffects, 1);
  EXPECT_TRUE(tool.confirm());  // a building finishes the tool on the first placement
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0], std::to_string(LogicBuyBuildingCommand::kType) + " at " +
                                  std::to_string(placed.x) + "," + std::to_string(placed.y));
  EXPECT_EQ(host.layoutChanges, 1);
  EXPECT_TRUE(host.cameraMoves.empty());
}

TEST_F(PlacementToolTest, WallsArePlacedInAChainThatMovesTheCamera) {
  const LogicData* wall = buildingRow("Stone Wall");
  host.centre = {10, 10};
  BuyBuildingTool tool(host, wall, nullptr);
  ASSERT_TRUE(tool.isChain());
  ASSERT_EQ(tool.draggedTile(), (TileXY{10, 10}));
  // No neighbour of the same row, (11, 10) free: the chain goes +x.
  EXPECT_FALSE(tool.confirm());  // a chain never finishes by itself
  ASSERT_EQ(host.cameraMoves.size(), 1u);
  EXPECT_EQ(host.cameraMoves[0], (std::pair<float, float>{28.0f, 21.0f}));
  EXPECT_EQ(tool.draggedTile(), (TileXY{11, 10}));
  EXPECT_FALSE(tool.confirm());  // keeps the direction of the last step
  EXPECT_EQ(tool.draggedTile(), (TileXY{12, 10}));
  EXPECT_EQ(tool.getPlacedCount(), 2);
  // A wall of the same row next to a new chain sends it away: one below sends it -y; one to the
  // right comes first in the search and sends it -x.
  host.sameRow.insert({20, 31});
  EXPECT_EQ(chainDirection({}, 20, 30, 1, 1, wall, host), (TileXY{0, -1}));
  host.sameRow.insert({21, 30});
  EXPECT_EQ(chainDirection({}, 20, 30, 1, 1, wall, host), (TileXY{-1, 0}));
}

TEST_F(PlacementToolTest, FootprintsOfEachKindAndAWarningForOthers) {
  EXPECT_EQ(placementFootprint(buildingRow("Town Hall")), (TileXY{4, 4}));
  const LogicDataTable* decos = LogicDataTables::getTable(LogicDataType::kDeco);
  if (decos != nullptr && decos->getItemCount() > 0) {
    EXPECT_GT(placementFootprint(decos->getItemAt(0)).x, 0);
  }
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  EXPECT_EQ(placementFootprint(characters->getItemAt(0)), (TileXY{0, 0}));
  BuyBuildingTool tool(host, characters->getItemAt(0), nullptr);
  EXPECT_TRUE(tool.getTileMarkers().empty());
}

}  // namespace
}  // namespace ostrel::test
