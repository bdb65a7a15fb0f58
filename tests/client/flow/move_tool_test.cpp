// The move tool on a building of a loaded village: a drop on a free spot queues the move
// command; a tool that ends without a commit puts the building back where it stands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/flow/building_placement_tool.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/level_world_support.h"

namespace ostrel {
namespace {

class LevelHost : public PlacementHost {
 public:
  bool isValidPlace(int32_t x, int32_t y, int32_t width, int32_t height,
                    const LogicGameObject* ignored) override {
    return level->isValidPlaceForBuilding(x, y, width, height, ignored);
  }
  bool hasObjectOfRowAt(int32_t, int32_t, const LogicData*) override { return false; }
  void queueCommand(LogicCommand* command) override {
    EXPECT_EQ(command->getCommandType(), LogicMoveBuildingCommand::kType);
    // The simulation runs it, as the game mode's command manager would.
    moves.push_back(command->execute(level) ? "moved" : "refused");
    command->destruct();
    delete command;
  }
  MovieClip* createMarkerClip() override { return new MovieClip(); }

  LogicLevel* level = nullptr;
  std::vector<std::string> moves;
};

class MoveToolTest : public test::LevelWorldTest<WorldServices> {
 protected:
  MoveToolTest() : LevelWorldTest(LogicLevelMode::kStateHome) {}

  GameObject* loadMine() {
    const LogicData* mine = LogicDataTables::getBuildingByName(String("Gold Mine"), nullptr);
    const std::string json =
        "{\"buildings\":[{\"data\":" + std::to_string(mine->getGlobalID()) +
        ",\"lvl\":0,\"x\":10,\"y\":10}],\"obstacles\":[],\"traps\":[],\"decos\":[],"
        "\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":1,"
        "\"obstacleClearCounter\":0}}";
    std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(json.c_str())));
    EXPECT_TRUE(root && level->loadFromJSON(root.get()));
    host.level = level.get();
    return world.getGameObjectManager()->getGameObjectAt(mine, 10, 10);
  }

  LevelHost host;
};

TEST_F(MoveToolTest, AMoveWithoutACommitSnapsBackAndACommitQueuesTheMove) {
  GameObject* mine = loadMine();
  ASSERT_NE(mine, nullptr);
  IsoObject* iso = mine->getIsoObject();
  {
    MoveBuildingTool tool(host, mine);
    EXPECT_TRUE(tool.isMoveTool());
    EXPECT_EQ(tool.getDraggedObject(), iso);
    EXPECT_FALSE(tool.getTileMarkers().empty());
    iso->setPosition(16.0f, 12.0f);
    EXPECT_TRUE(tool.isPlacementValid());
  }
  // Destroyed without a commit: back on its own tile, no command, no markers left on it.
  EXPECT_FLOAT_EQ(iso->getTileX(), 10.0f);
  EXPECT_FLOAT_EQ(iso->getTileY(), 10.0f);
  EXPECT_TRUE(host.moves.empty());

  {
    MoveBuildingTool tool(host, mine);
    // Its own tiles count as free: a one-tile shift overlapping itself is valid.
    iso->setPosition(11.0f, 10.0f);
    EXPECT_TRUE(tool.isPlacementValid());
    iso->setPosition(-50.0f, 10.0f);
    EXPECT_FALSE(tool.confirm());  // outside the map: refused, nothing queued
    iso->setPosition(16.0f, 12.0f);
    EXPECT_TRUE(tool.confirm());
    EXPECT_TRUE(tool.isCommitted());
  }
  EXPECT_EQ(host.moves, (std::vector<std::string>{"moved"}));
  EXPECT_EQ(mine->getLogicObject()->getTileX(), 16);
  EXPECT_EQ(mine->getLogicObject()->getTileY(), 12);
}

}  // namespace
}  // namespace ostrel
