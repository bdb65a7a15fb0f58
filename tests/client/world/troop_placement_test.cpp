// Troop placement in an attack on a village of the project's data set, driven through the
// simulation: the world input makes the place-attacker command, the command manager of the
// game mode executes it at the next update, and the new logic character gets its client
// object on the map. The chosen troop's count is the attacker's army, as the troop bar shows it.
// The engine sits at the stage origin at scale 1, so tile (x, y) is at stage point
// ((x - y) * 28, (x + y) * 21).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/world/building.h"
#include "client/world/character.h"
#include "client/world/character_animator.h"
#include "client/world/game_input.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/component/logic_combat_component.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/client/world/project_content_support.h"
#include "tests/client/world/tile_touch_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

// The commands the manager executed, as "type x,y" lines.
class ExecutedCommands : public LogicCommandManagerListener {
 public:
  explicit ExecutedCommands(std::vector<std::string>* lines) : m_lines(lines) {}
  void commandExecuted(LogicCommand* command) override {
    std::string line = std::to_string(command->getCommandType());
    if (auto* place = dynamic_cast<LogicPlaceAttackerCommand*>(command)) {
      line += " " + std::to_string(place->getX()) + "," + std::to_string(place->getY());
    }
    m_lines->push_back(line);
    LogicCommandManagerListener::commandExecuted(command);
  }

 private:
  std::vector<std::string>* m_lines;
};

// The game mode in an attack: the troop bar shows the attacker's brawlers; everything else keeps
// the world input's defaults, so placements reach the command manager as commands.
class AttackMode : public WorldServices, public GameInputHost {
 public:
  int32_t getGameState() override { return level != nullptr ? level->getState() : 1; }
  LogicLevel* getLevel() override { return level; }
  bool isTroopBarShown() override { return true; }
  const LogicData* getChosenTroop(int32_t* count) override {
    LogicAvatar* army = level != nullptr ? level->getVisitorAvatar() : nullptr;
    *count = army != nullptr ? army->getUnitCount(troop) : 0;
    return troop;
  }
  void showMessage(const String& textId, bool warning) override {
    messages.push_back(std::string(warning ? "warning " : "info ") + textId.c_str());
  }
  // Every clip of the units and defenders is one of 12 frames, half a second at 24 per second.
  std::function<MovieClip*(const String&)> characterClips() override {
    return [this](const String&) { return clips->createMovieClip("clip"); };
  }

  LogicLevel* level = nullptr;
  const LogicCharacterData* troop = nullptr;
  std::vector<std::string> messages;
  HalvaneSWF* clips = nullptr;
};

class TroopPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "built without the project's content";
    ASSERT_TRUE(data.load());
    brawler = static_cast<const LogicCharacterData*>(
        LogicDataTables::getTable(LogicDataType::kCharacter)->getDataByName("Brawler", nullptr));
    ASSERT_NE(brawler, nullptr);
    ASSERT_TRUE(test::loadOneClipFile(clips, "sc/characters.sc", 12));
    mode.clips = &clips;
    mode.createIsoEngine();
    game = std::make_unique<LogicGameMode>();
    mode.level = game->getLevel();
    mode.troop = brawler;
    game->getCommandManager()->setListener(new ExecutedCommands(&executed));
    mode.createGameObjectManager(game->getLevel());
    input = mode.createGameInput(mode);
  }
  void TearDown() override {
    if (!test::kHaveProjectContent) return;
    mode.destroyGameInput();
    game.reset();
    mode.destroyIsoEngine();
  }

  // A matched attack on a town hall at (20, 20), with an archer post at (26, 20) when asked,
  // by an attacker with that many brawlers.
  void attack(int32_t brawlers, bool archerPost = false) {
    std::string json = "{\"buildings\":[" + building("Town Hall", 20, 20);
    if (archerPost) json += "," + building("Archer Post", 26, 20);
    json +=
        "],\"obstacles\":[],\"traps\":[],\"decos\":[],\"respawnVars\":{"
        "\"secondsFromLastRespawn\":0,\"respawnSeed\":112,\"obstacleClearCounter\":0}}";
    auto* visitor = new LogicClientAvatar();
    visitor->setUnitCount(brawler, brawlers);
    ASSERT_TRUE(game->loadMatchedAttackState(test::makeHome(json.c_str()), new LogicClientAvatar(),
                                             visitor, 0));
    ASSERT_EQ(game->getLevel()->getState(), LogicLevelMode::kStateAttack);
  }

  static std::string building(const char* name, int32_t x, int32_t y) {
    const LogicData* row =
        LogicDataTables::getTable(LogicDataType::kBuilding)->getDataByName(name, nullptr);
    EXPECT_NE(row, nullptr) << name;
    return "{\"data\":" + std::to_string(row != nullptr ? row->getGlobalID() : 0) +
           ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"lvl\":0}";
  }

  // One frame: the world input, then the simulation, which executes what was queued.
  void frame(float dt) {
    input->update(dt);
    game->update();
  }
  std::vector<Character*> characters() const {
    std::vector<Character*> out;
    for (GameObject* o : mode.getGameObjectManager()->getObjects(
             LogicGameObject::kTypeCharacter)) {
      out.push_back(dynamic_cast<Character*>(o));
    }
    return out;
  }
  int32_t armyLeft() const { return game->getLevel()->getVisitorAvatar()->getUnitCount(brawler); }

  test::ProjectDataSet data;
  HalvaneSWF clips;
  const LogicCharacterData* brawler = nullptr;
  std::unique_ptr<LogicGameMode> game;
  std::vector<std::string> executed;
  AttackMode mode;
  GameInput* input = nullptr;
};

TEST_F(TroopPlacementTest, AHeldFingerPlacesOneAfterAWhileThenOneEveryFewFrames) {
  attack(10);
  Touch t = test::touchAtTile(1, 5.5f, 30.5f);
  input->touchBegan(t);
  // Frames of 0.125 s (exact in binary): at 0.5 s nothing yet.
  for (int32_t i = 0; i < 4; ++i) frame(0.125f);
  EXPECT_TRUE(executed.empty());
  EXPECT_TRUE(characters().empty());
  // At 0.625 s, past 0.6 s: one command, executed at the update of the same frame; a character
  // stands where the finger is, one brawler fewer in the army.
  frame(0.125f);
  EXPECT_EQ(executed, (std::vector<std::string>{"600 2816,15616"}));
  ASSERT_EQ(characters().size(), 1u);
  ASSERT_NE(characters()[0], nullptr);
  EXPECT_EQ(characters()[0]->getLogicCharacter()->getX(), 2816);
  EXPECT_EQ(characters()[0]->getLogicCharacter()->getY(), 15616);
  EXPECT_EQ(armyLeft(), 9);
  EXPECT_TRUE(input->isPlacingRepeatedly());
  // Then one every 0.12 s while held: frames of 0.0625 s place at every second frame.
  frame(0.0625f);
  EXPECT_EQ(executed.size(), 1u);
  frame(0.0625f);
  EXPECT_EQ(executed.size(), 2u);
  // Frames of 0.125 s place one each.
  for (int32_t i = 0; i < 3; ++i) frame(0.125f);
  EXPECT_EQ(executed.size(), 5u);
  EXPECT_EQ(characters().size(), 5u);
  EXPECT_EQ(armyLeft(), 5);
  // Lifting the finger adds none.
  input->touchEnded(t);
  game->update();
  EXPECT_EQ(executed.size(), 5u);
  EXPECT_TRUE(mode.messages.empty());

  // A quick tap elsewhere places exactly one.
  Touch tap = test::touchAtTile(2, 8.5f, 30.5f);
  input->touchBegan(tap);
  frame(0.1f);
  input->touchEnded(tap);
  game->update();
  EXPECT_EQ(executed.size(), 6u);
  EXPECT_EQ(executed.back(), "600 4352,15616");
  EXPECT_EQ(characters().size(), 6u);
}

TEST_F(TroopPlacementTest, WhenTheArmyRunsOutTheFingerSaysSoOnce) {
  attack(2);
  Touch t = test::touchAtTile(1, 5.5f, 30.5f);
  input->touchBegan(t);
  for (int32_t i = 0; i < 20; ++i) frame(0.125f);
  input->touchEnded(t);
  game->update();
  EXPECT_EQ(executed.size(), 2u);
  EXPECT_EQ(characters().size(), 2u);
  EXPECT_EQ(armyLeft(), 0);
  EXPECT_EQ(mode.messages, (std::vector<std::string>{"warning TID_ALL_TROOPS_USED"}));
}

TEST_F(TroopPlacementTest, TroopsGoOnlyWhereTheCommandAcceptsThem) {
  attack(10);
  // On the town hall (tiles 20 to 23): every tile of the search has a building next to it,
  // nothing is queued and the finger says so.
  Touch t = test::touchAtTile(1, 21.5f, 21.5f);
  input->touchBegan(t);
  input->touchEnded(t);
  game->update();
  EXPECT_TRUE(executed.empty());
  EXPECT_EQ(mode.messages, (std::vector<std::string>{"warning TID_INVALID_PLACEMENT"}));
  // Next to it: the finger's own tile and the one toward larger x touch the town hall; the
  // third of the search, (18, 22), is open and the troop stands at its corner.
  Touch near = test::touchAtTile(2, 19.5f, 21.5f);
  input->touchBegan(near);
  input->touchEnded(near);
  game->update();
  EXPECT_EQ(executed, (std::vector<std::string>{"600 9216,11264"}));
  EXPECT_EQ(characters().size(), 1u);

  // Far off the map, infinite or not a number (a degenerate view): nothing is placed and
  // nothing overflows.
  const float inf = std::numeric_limits<float>::infinity();
  const float positions[][2] = {{1e30f, 5.0f}, {-1e30f, -1e30f}, {inf, 5.0f}, {5.0f, -inf},
                                {std::nanf(""), 5.0f}};
  int32_t id = 3;
  for (const auto& p : positions) {
    Touch far = test::touchAtTile(id++, p[0], p[1]);
    input->touchBegan(far);
    input->touchEnded(far);
    game->update();
  }
  EXPECT_EQ(executed.size(), 1u);
  EXPECT_EQ(characters().size(), 1u);
}

// A troop placed near an archer post walks to a building and attacks it; the archer post shoots
// back. The client shows each as the logic has it: the troop walks, then attacks with its clip
// lined up with the hit; the defender on the archer post turns from idle to attack.
TEST_F(TroopPlacementTest, PlacedTroopsWalkAndAttackAndTheDefenceShootsBack) {
  attack(1, true);
  Touch t = test::touchAtTile(1, 25.5f, 26.5f);
  input->touchBegan(t);
  input->touchEnded(t);
  game->update();
  ASSERT_EQ(characters().size(), 1u);
  Character* troop = characters()[0];
  auto* post = dynamic_cast<Building*>(mode.getGameObjectManager()->getGameObjectAt(
      LogicDataTables::getTable(LogicDataType::kBuilding)->getDataByName("Archer Post", nullptr),
      26, 20));
  ASSERT_NE(post, nullptr);
  ASSERT_EQ(post->getDefenders().size(), 1u);
  CharacterAnimator* defender = post->getDefenders()[0];

  std::vector<int32_t> troopActions;
  bool defenderAttacked = false;
  bool defenderIdleFirst = false;
  std::vector<float> clipTimesAtHits;
  const LogicCombatComponent* combat = troop->getLogicCharacter()->getCombatComponent();
  ASSERT_NE(combat, nullptr);
  for (int32_t i = 0; i < 60 * 20 && clipTimesAtHits.size() < 3; ++i) {
    const int32_t hits = combat->getHitCount();
    game->update();
    // A hit in this sub-tick: where the troop's clip is, as drawn for the frame before.
    if (combat->getHitCount() != hits) clipTimesAtHits.push_back(troop->getAnimator()->getTime());
    mode.getGameObjectManager()->update(1.0f / 60.0f);
    const int32_t action = troop->getAnimator()->getActionType();
    if (troopActions.empty() || troopActions.back() != action) troopActions.push_back(action);
    if (i == 0) defenderIdleFirst = defender->getActionType() == 1;
    if (defender->getActionType() == 2) defenderAttacked = true;
  }
  // The data set's brawler attack has its action at frame 8 of 24 per second: every hit falls
  // on it, within the logic's attack step of 64 ms.
  ASSERT_EQ(clipTimesAtHits.size(), 3u);
  for (float time : clipTimesAtHits) EXPECT_NEAR(time, 8.0f / 24.0f, 0.07f);
  ASSERT_GE(troopActions.size(), 2u);
  // Idle until its path is planned, then walking, then attacking.
  const auto walk = std::find(troopActions.begin(), troopActions.end(), 0);
  EXPECT_NE(walk, troopActions.end());
  EXPECT_NE(std::find(walk, troopActions.end(), 2), troopActions.end());
  EXPECT_TRUE(defenderIdleFirst);
  EXPECT_TRUE(defenderAttacked);
}

}  // namespace
}  // namespace ostrel
