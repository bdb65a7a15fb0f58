// World input on a village of the project's data set loaded into the simulation: taps collect,
// clear and select, a long press picks a building up and a drop moves it, and in an attack a
// finger places troops (one on a tap, one after 0.6 s and then one every 0.12 s while held).
// The engine sits at the stage origin at scale 1, so tile (x, y) is at stage point
// ((x - y) * 28, (x + y) * 21); each client object is given the bounds of its footprint.
#include "client/world/game_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/world/building.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/world_objects.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_command_shapes.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/project_content_support.h"
#include "tests/client/world/tile_touch_support.h"

namespace ostrel {
namespace {

// The information bubble a test sets on an object.
class BubbleHud : public GameObjectHUD {
 public:
  int32_t getBubbleKind() const override { return bubble; }
  int32_t bubble = -1;
};

// The game mode as the world sees it: its services, its building tool, camera, HUD and command
// queue, recorded as lines of text.
class FakeGameMode : public WorldServices, public GameInputHost {
 public:
  // WorldServices
  GameObjectHUD* createGameObjectHUD(GameObject*) override { return new BubbleHud(); }
  int32_t getGameState() override { return level != nullptr ? level->getState() : 1; }
  bool hasActiveTool() override { return toolObject != nullptr; }
  void startMoveTool(GameObject* object) override {
    toolObject = object;
    log.push_back("move tool " + std::to_string(object->getObjectId()));
  }
  void finishMovingTool() override { toolObject = nullptr; }
  // GameInputHost
  LogicLevel* getLevel() override { return level; }
  bool isCameraDraggingOrZooming() override { return cameraDragging; }
  void cameraReleaseTouch(int32_t id) override {
    log.push_back("camera release " + std::to_string(id));
  }
  void cameraReleaseAllTouches() override { log.push_back("camera release all"); }
  bool hasTool() override { return toolObject != nullptr; }
  bool isMoveTool() override { return toolObject != nullptr; }
  IsoObject* getToolObject() override {
    return toolObject != nullptr ? toolObject->getIsoObject() : nullptr;
  }
  bool isToolPositionValid() override { return positionValid; }
  void finishMoveTool() override {
    IsoObject* iso = toolObject->getIsoObject();
    log.push_back("move command " + std::to_string(toolObject->getObjectId()) + " to " +
                  std::to_string(static_cast<int32_t>(iso->getTileX())) + "," +
                  std::to_string(static_cast<int32_t>(iso->getTileY())));
    toolObject = nullptr;
  }
  bool isTroopBarShown() override { return true; }
  const LogicData* getChosenTroop(int32_t* count) override {
    *count = troopsLeft;
    return troop;
  }
  void showMessage(const String& textId, bool warning) override {
    log.push_back(std::string(warning ? "warning " : "info ") + textId.c_str());
  }
  void triggerNamedEffect(const char* name) override {
    log.push_back(std::string("effect ") + name);
  }
  void placeAttacker(const LogicCharacterData*, int32_t x, int32_t y) override {
    --troopsLeft;
    log.push_back("place " + std::to_string(x) + "," + std::to_string(y));
  }
  void placeAlliancePortal(const LogicData* portal, int32_t x, int32_t y) override {
    log.push_back("portal " + std::to_string(x) + "," + std::to_string(y));
    GameInputHost::placeAlliancePortal(portal, x, y);
  }

  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& line : log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  LogicLevel* level = nullptr;
  GameObject* toolObject = nullptr;
  bool positionValid = true;
  bool cameraDragging = false;
  const LogicData* troop = nullptr;
  int32_t troopsLeft = 0;
  std::vector<std::string> log;
};

class WorldInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "built without the project's content";
    ASSERT_TRUE(data.load());
    mode.createIsoEngine();
    game = std::make_unique<LogicGameMode>();
    level = game->getLevel();
    level->setState(LogicLevelMode::kStateHome);
    mode.level = level;
    mode.createGameObjectManager(level);
    input = mode.createGameInput(mode);
    // Town hall at (20, 20), gold mine at (15, 21), a fern patch (passable) at (10, 10), a pine
    // tree (not passable) at (33, 29).
    const std::string json =
        "{\"buildings\":[" + element(LogicDataType::kBuilding, "Town Hall", 20, 20) + "," +
        element(LogicDataType::kBuilding, "Gold Mine", 15, 21) + "],\"obstacles\":[" +
        element(LogicDataType::kObstacle, "Fern Patch", 10, 10, false) + "," +
        element(LogicDataType::kObstacle, "Pine Tree", 33, 29, false) +
        "],\"traps\":[],\"decos\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,"
        "\"respawnSeed\":112,\"obstacleClearCounter\":0}}";
    std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(json.c_str())));
    ASSERT_TRUE(root && level->loadFromJSON(root.get()));
    for (int32_t type : {0, 3}) {
      for (GameObject* o : mode.getGameObjectManager()->getObjects(type)) {
        IsoObject* iso = o->getIsoObject();
        const auto w = static_cast<float>(iso->getWidthInTiles());
        const auto h = static_cast<float>(iso->getHeightInTiles());
        iso->setBounds(Rect(-h * 28.0f, 0.0f, w * 28.0f, (w + h) * 21.0f));
      }
    }
  }
  void TearDown() override {
    if (!test::kHaveProjectContent) return;
    mode.destroyGameInput();
    game.reset();
    mode.destroyIsoEngine();
  }

  static std::string element(int32_t table, const char* name, int32_t x, int32_t y,
                             bool building = true) {
    const LogicData* row = LogicDataTables::getTable(table)->getDataByName(String(name), nullptr);
    return "{\"data\":" + std::to_string(row != nullptr ? row->getGlobalID() : 0) +
           ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
           (building ? ",\"lvl\":0}" : "}");
  }

  GameObject* objectAt(int32_t table, const char* name, int32_t x, int32_t y) {
    return mode.getGameObjectManager()->getGameObjectAt(
        LogicDataTables::getTable(table)->getDataByName(String(name), nullptr), x, y);
  }

  void tap(float tx, float ty) {
    Touch t = test::touchAtTile(1, tx, ty);
    input->touchBegan(t);
    input->update(0.1f);
    input->touchEnded(t);
  }
  // Holds a finger for the given seconds in frames of dt.
  void hold(float seconds, float dt) {
    for (float held = 0.0f; held + dt * 0.5f < seconds; held += dt) input->update(dt);
  }

  // The commands queued by the world input since the last call, as "type id" lines (the
  // queue is not executed: the village has no avatars).
  std::vector<std::string> takeCommands() {
    std::vector<std::string> out;
    LogicCommandManager* commands = game->getCommandManager();
    for (int32_t i = seenCommands; i < commands->getCommandCount(); ++i) {
      auto* command = dynamic_cast<LogicGameObjectIdCommand*>(commands->getCommand(i));
      out.push_back(std::to_string(commands->getCommand(i)->getCommandType()) + " " +
                    std::to_string(command != nullptr ? command->getGameObjectId() : -1));
    }
    seenCommands = commands->getCommandCount();
    return out;
  }

  test::ProjectDataSet data;
  std::unique_ptr<LogicGameMode> game;
  LogicLevel* level = nullptr;
  int32_t seenCommands = 0;
  FakeGameMode mode;
  GameInput* input = nullptr;
};

TEST_F(WorldInputTest, TapsCollectClearSelectAndDeselect) {
  GameObject* hall = objectAt(LogicDataType::kBuilding, "Town Hall", 20, 20);
  GameObject* mine = objectAt(LogicDataType::kBuilding, "Gold Mine", 15, 21);
  GameObject* fern = objectAt(LogicDataType::kObstacle, "Fern Patch", 10, 10);
  GameObject* pine = objectAt(LogicDataType::kObstacle, "Pine Tree", 33, 29);
  ASSERT_TRUE(hall && mine && fern && pine);

  // A collector showing its ready-to-collect bubble: the collect command reaches the command
  // manager, nothing is selected.
  static_cast<BubbleHud*>(mine->getHUD())->bubble = 0;
  tap(16.5f, 22.5f);
  EXPECT_EQ(takeCommands(),
            (std::vector<std::string>{"506 " + std::to_string(mine->getObjectId())}));
  EXPECT_EQ(input->getSelected(), nullptr);
  // Without a resource bubble the same tap selects it.
  static_cast<BubbleHud*>(mine->getHUD())->bubble = 2;
  tap(16.5f, 22.5f);
  EXPECT_EQ(input->getSelectedGameObject(), mine);
  EXPECT_TRUE(mine->isSelected());

  // A passable obstacle is cleared; another one is selected.
  tap(10.5f, 10.5f);
  EXPECT_EQ(takeCommands(),
            (std::vector<std::string>{"507 " + std::to_string(fern->getObjectId())}));
  EXPECT_EQ(input->getSelected(), nullptr);
  EXPECT_FALSE(mine->isSelected());
  tap(34.0f, 30.0f);
  EXPECT_EQ(input->getSelectedGameObject(), pine);

  // A tap on the selected object deselects it, so does a tap on empty ground.
  tap(34.0f, 30.0f);
  EXPECT_EQ(input->getSelected(), nullptr);
  tap(22.0f, 22.0f);
  EXPECT_EQ(input->getSelectedGameObject(), hall);
  tap(5.0f, 30.0f);
  EXPECT_EQ(input->getSelected(), nullptr);

  // The selection's glow advances while something is selected and rests at 1 without.
  input->update(0.0f);
  EXPECT_EQ(input->getGlowPhase(), 1.0f);
  input->handleTap(hall->getIsoObject(), true);
  input->update(0.1f);
  EXPECT_FLOAT_EQ(input->getGlowPhase(), 1.15f);
  input->handleTap(nullptr, false);
  input->update(0.1f);
  EXPECT_EQ(input->getGlowPhase(), 1.0f);
}

TEST_F(WorldInputTest, ALongPressPicksABuildingUpAndADropMovesIt) {
  GameObject* hall = objectAt(LogicDataType::kBuilding, "Town Hall", 20, 20);
  ASSERT_NE(hall, nullptr);
  ASSERT_TRUE(hall->isMovable());
  // Held 0.65 s and lifted: a tap, no drag.
  Touch t = test::touchAtTile(1, 22.0f, 22.0f);
  input->touchBegan(t);
  hold(0.65f, 0.05f);
  EXPECT_EQ(input->getSelected(), nullptr);
  input->touchEnded(t);
  EXPECT_EQ(input->getSelectedGameObject(), hall);
  EXPECT_FALSE(hall->getIsoObject()->isDragging());
  tap(5.0f, 30.0f);  // deselect

  // Held past 0.7 s: selected, and the finger now drags it instead of the map.
  mode.log.clear();
  input->touchBegan(t);
  hold(0.75f, 0.05f);
  EXPECT_EQ(input->getSelectedGameObject(), hall);
  EXPECT_TRUE(hall->getIsoObject()->isDragging());
  EXPECT_EQ(mode.log, (std::vector<std::string>{"camera release 1"}));
  // Two tiles toward larger x, then dropped: the move tool applies the move command.
  test::moveTouchToTile(t, 24.0f, 22.0f);
  input->touchMoved(t);
  EXPECT_EQ(mode.toolObject, hall);
  input->touchEnded(t);
  EXPECT_EQ(mode.log.back(), "move command " + std::to_string(hall->getObjectId()) + " to 22,20");
  EXPECT_FALSE(hall->getIsoObject()->isDragging());
  EXPECT_EQ(input->getSelectedGameObject(), hall);
}

TEST_F(WorldInputTest, AnInvalidPlacementIsRefusedAndShown) {
  GameObject* hall = objectAt(LogicDataType::kBuilding, "Town Hall", 20, 20);
  mode.toolObject = hall;  // the move tool is moving the selected town hall
  input->handleTap(hall->getIsoObject(), true);
  mode.positionValid = false;
  mode.log.clear();
  tap(22.0f, 22.0f);
  EXPECT_EQ(mode.log, (std::vector<std::string>{"effect Illegal Position"}));
  EXPECT_EQ(mode.toolObject, hall);  // not moved, still selected
  EXPECT_EQ(input->getSelectedGameObject(), hall);
}

TEST_F(WorldInputTest, InAnAttackAFingerPlacesOnATapAndRepeatsWhileHeld) {
  level->setState(LogicLevelMode::kStateAttack);
  mode.troop = LogicDataTables::getTable(LogicDataType::kCharacter)
                   ->getDataByName(String("Brawler"), nullptr);
  mode.troopsLeft = 10;
  // Taps on objects select nothing in combat; a quick tap places exactly one troop.
  tap(5.5f, 30.5f);
  EXPECT_EQ(mode.log, (std::vector<std::string>{"place 2816,15616"}));
  EXPECT_EQ(input->getSelected(), nullptr);

  // Held: the first after 0.6 s, then one every 0.12 s; lifting adds none.
  mode.log.clear();
  Touch t = test::touchAtTile(2, 5.5f, 30.5f);
  input->touchBegan(t);
  hold(0.55f, 0.05f);
  EXPECT_EQ(mode.count("place"), 0u);
  hold(0.1f, 0.05f);
  EXPECT_EQ(mode.count("place"), 1u);
  EXPECT_EQ(mode.log[1], "camera release all");
  EXPECT_TRUE(input->isPlacingRepeatedly());
  hold(0.375f, 0.125f);  // 0.125 > 0.12: one per frame
  EXPECT_EQ(mode.count("place"), 4u);
  input->touchEnded(t);
  EXPECT_EQ(mode.count("place"), 4u);

  // The troops run out: the finger says so once, its further tries change nothing.
  mode.troopsLeft = 0;
  mode.log.clear();
  input->touchBegan(t);
  hold(1.0f, 0.125f);
  input->touchEnded(t);
  EXPECT_EQ(mode.log, (std::vector<std::string>{"warning TID_ALL_TROOPS_USED"}));
}

TEST_F(WorldInputTest, ABlockedSpotPlacesOnTheFirstOpenTileOrShowsInvalidPlacement) {
  level->setState(LogicLevelMode::kStateAttack);
  mode.troop = LogicDataTables::getTable(LogicDataType::kCharacter)
                   ->getDataByName(String("Brawler"), nullptr);
  mode.troopsLeft = 10;
  // The middle of the town hall: no open tile among the nine around it.
  tap(21.5f, 21.5f);
  EXPECT_EQ(mode.log, (std::vector<std::string>{"warning TID_INVALID_PLACEMENT"}));
}

TEST_F(WorldInputTest, TheAlliancePortalIsPlacedOnceByAHeldFinger) {
  level->setState(LogicLevelMode::kStateAttack);
  mode.troop = LogicDataTables::getTable(LogicDataType::kAlliancePortal)
                   ->getDataByName(String("Portal"), nullptr);
  ASSERT_NE(mode.troop, nullptr);
  mode.troopsLeft = 1;
  Touch t = test::touchAtTile(1, 5.5f, 30.5f);
  input->touchBegan(t);
  hold(1.0f, 0.05f);
  input->touchEnded(t);
  EXPECT_EQ(mode.count("portal"), 1u);
  EXPECT_EQ(mode.count("effect Alliance"), 1u);
  ASSERT_EQ(game->getCommandManager()->getCommandCount(), 1);
  EXPECT_EQ(game->getCommandManager()->getCommand(0)->getCommandType(), 601);
}

TEST_F(WorldInputTest, AnObjectDeletedUnderAFingerIsForgotten) {
  GameObject* pine = objectAt(LogicDataType::kObstacle, "Pine Tree", 33, 29);
  Touch t = test::touchAtTile(1, 34.0f, 30.0f);
  input->touchBegan(t);
  input->handleTap(pine->getIsoObject(), true);
  ASSERT_EQ(input->getSelectedGameObject(), pine);
  level->getGameObjectManager()->removeGameObject(pine->getLogicObject());
  EXPECT_EQ(input->getSelected(), nullptr);
  EXPECT_FALSE(input->touchEnded(t));  // the record no longer refers to it
}

TEST_F(WorldInputTest, FingersThatMoveTheMapGiveNoTaps) {
  Touch t = test::touchAtTile(1, 22.0f, 22.0f);
  input->touchBegan(t);
  mode.cameraDragging = true;
  input->update(0.1f);
  EXPECT_EQ(input->getPressCount(), 0u);
  EXPECT_FALSE(input->touchEnded(t));
  EXPECT_EQ(input->getSelected(), nullptr);
}

}  // namespace
}  // namespace ostrel
