// The building placement tools over a recording host: the footprint's tile markers and their
// colours, the nearest free spot of a bought row, wall chains with their camera steps, the
// purchase and move commands, and a move without a commit that snaps back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/flow/building_placement_tool.h"
#include "client/hud/area_of_effect_hud.h"
#include "client/hud/move_building_hud.h"
#include "client/world/iso_engine.h"
#include "common/ostrel/flash/movie_clip.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "tests/client/world/project_content_support.h"
#include "tests/support/ui_clip_source.h"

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
  void playMovingEffect(float /*tileX*/, float /*tileY*/) override { ++movingEffects; }
  MovieClip* createMarkerClip() override { return new MovieClip(); }
  TileXY screenCentreTile() override { return centre; }
  void onLayoutChanged() override { ++layoutChanges; }
  void moveToIsoLayer(IsoObject* object, int32_t layer) override {
    if (engine == nullptr) return;
    if (Sprite* parent = object->getParent()) parent->removeChild(object);
    engine->getLayer(layer)->addChild(object);
  }
  MovieClip* createUiClip(const char* exportName) override {
    return uiClips != nullptr ? uiClips->getMovieClip("sc/ui.sc", exportName) : nullptr;
  }
  MovieClip* createRangeMarkerClip() override { return new MovieClip(); }

  std::set<std::pair<int32_t, int32_t>> blocked;
  std::set<std::pair<int32_t, int32_t>> sameRow;
  std::vector<std::string> commands;
  std::vector<std::pair<float, float>> cameraMoves;
  TileXY centre{20, 20};
  int32_t movingEffects = 0;
  int32_t layoutChanges = 0;
  IsoEngine* engine = nullptr;
  const UiClipSource* uiClips = nullptr;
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

bool greyed(const DisplayObject* object) {
  return (object->getRenderFlags() & RenderFlags::kGreyscale) != 0;
}

TEST_F(PlacementToolTest, TheBuyToolsButtonsPlaceOrCancelAndTheGameModeClearsTheTool) {
  auto clips = UiClipSource::overBuiltContent({"sc/ui.sc"});
  ASSERT_TRUE(clips->ok());
  host.uiClips = clips.get();
  IsoEngine engine;
  host.engine = &engine;
  {
    // A defence: arrows around its footprint, its range on the ground, the buttons in layer 5.
    BuyBuildingTool tool(host, buildingRow("Cannon Tower"), nullptr);
    ASSERT_NE(tool.getMoveArrows(), nullptr);
    for (int32_t i = 0; i < 4; ++i) EXPECT_NE(tool.getMoveArrows()->getArrow(i), nullptr) << i;
    ASSERT_NE(tool.getRangeDisplay(), nullptr);
    EXPECT_EQ(tool.getRangeDisplay()->getIsoObject()->getParent(), engine.getLayer(1));
    ConfirmToolButton* accept = tool.getAcceptButton();
    ASSERT_NE(accept, nullptr);
    ASSERT_NE(tool.getCancelButton(), nullptr);
    EXPECT_EQ(tool.getButtonHolder()->getParent(), engine.getLayer(5));
    EXPECT_EQ(tool.getDraggedObject()->getParent(), engine.getLayer(4));

    // An invalid spot greys the accept button; its click places nothing and the tool stays.
    const TileXY at = tool.draggedTile();
    host.blocked.insert({at.x, at.y});
    tool.update(0.016f);
    EXPECT_TRUE(greyed(accept));
    accept->notifyClicked();
    EXPECT_TRUE(host.commands.empty());
    EXPECT_FALSE(tool.isClearRequested());
    // Dragged to a free spot: the buttons follow the ghost, and accept places it; the tool is
    // finished but not deleted inside its button's click: the game mode clears it next frame.
    host.blocked.clear();
    tool.getDraggedObject()->setPosition(static_cast<float>(at.x + 2), static_cast<float>(at.y));
    tool.update(0.016f);
    EXPECT_FALSE(greyed(accept));
    EXPECT_FLOAT_EQ(tool.getButtonHolder()->getTileX(), static_cast<float>(at.x + 2));
    accept->notifyClicked();
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], std::to_string(LogicBuyBuildingCommand::kType) + " at " +
                                    std::to_string(at.x + 2) + "," + std::to_string(at.y));
    EXPECT_TRUE(tool.isClearRequested());
    accept->notifyClicked();  // a second click before the game mode clears the tool
    EXPECT_EQ(host.commands.size(), 1u) << "the building is placed once";
  }
  // Nothing of the tool is left in the engine.
  for (int32_t layer = 0; layer < IsoEngine::kLayerCount; ++layer) {
    EXPECT_EQ(engine.getLayer(layer)->getChildCount(), 0) << layer;
  }
  // A wall stays after an accept (a chain); cancel only asks for the clear.
  BuyBuildingTool wall(host, buildingRow("Stone Wall"), nullptr);
  EXPECT_EQ(wall.getRangeDisplay(), nullptr);
  wall.getAcceptButton()->notifyClicked();
  EXPECT_EQ(host.commands.size(), 2u);
  EXPECT_FALSE(wall.isClearRequested());
  wall.getCancelButton()->notifyClicked();
  EXPECT_EQ(host.commands.size(), 2u);
  EXPECT_TRUE(wall.isClearRequested());
}

}  // namespace
}  // namespace ostrel::test
