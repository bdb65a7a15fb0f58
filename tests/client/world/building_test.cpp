// Buildings, walls and the small world objects over villages of the project's data set loaded
// into the simulation: construction notifications (only for a minute or more, through the
// device services when installed), the one-shot effects, blinking, names, who may be moved,
// wall suffixes, and the fades of cleared obstacles and fired traps.
#include "client/world/building.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/world/character_animator.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/world_objects.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/platform/host_platform.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/logic_string_table.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "tests/client/world/level_world_support.h"

namespace ostrel {
namespace {

// The platform's notification centre, writing into the world's log.
class LoggingNotificationCenter : public NullNotificationCenter {
 public:
  explicit LoggingNotificationCenter(std::vector<std::string>* log) : log_(log) {}
  uint64_t scheduleLocal(const LocalNotificationRequest& request) override {
    log_->push_back("notify " + std::to_string(request.seconds) + " " + request.text + " [" +
                    request.soundName + "]");
    return 1;
  }
  void cancelAllLocal() override { log_->push_back("cancel notifications"); }

 private:
  std::vector<std::string>* log_;
};

class RecordingWorld : public WorldServices {
 public:
  void triggerEffect(const LogicEffectData* effect, GameObject*, int32_t) override {
    log.push_back(std::string("effect ") + effect->getName().c_str());
  }
  int32_t getGameState() override { return level != nullptr ? level->getState() : 1; }
  void assignWorker(GameObject*) override { log.push_back("assign builder"); }
  void placeWorker(GameObject*) override { log.push_back("place builder"); }
  bool canMoveObstacles() override { return obstaclesMovable; }
  String getText(const String& textId) override {
    return LogicStringTable::getInstance()->getString(textId, 1);
  }

  LogicLevel* level = nullptr;
  bool obstaclesMovable = false;
  std::vector<std::string> log;
};

class BuildingTest : public test::LevelWorldTest<RecordingWorld> {
 protected:
  BuildingTest() : LevelWorldTest(LogicLevelMode::kStateHome) {
    device.setNotificationCenter(&notifications);
  }
  void setUpServices() override { world.level = level.get(); }

  // The platform's roots with a notification centre that logs into the world's log.
  HostPlatform device{HostRoots{platform().contentRoot(), platform().documentsDirectory(),
                                platform().temporaryDirectory()}};
  LoggingNotificationCenter notifications{&world.log};
  ScopedPlatform scopedDevice{&device};

  static std::string element(int32_t table, const char* name, int32_t x, int32_t y,
                             const std::string& extra = "") {
    const LogicData* row = LogicDataTables::getTable(table)->getDataByName(String(name), nullptr);
    return "{\"data\":" + std::to_string(row != nullptr ? row->getGlobalID() : 0) +
           ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + extra + "}";
  }
  void load(const std::string& buildings, const std::string& obstacles = "",
            const std::string& decos = "") {
    const std::string json = "{\"buildings\":[" + buildings + "],\"obstacles\":[" + obstacles +
                             "],\"traps\":[],\"decos\":[" + decos +
                             "],\"respawnVars\":{\"secondsFromLastRespawn\":0,"
                             "\"respawnSeed\":112,\"obstacleClearCounter\":0}}";
    std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(json.c_str())));
    ASSERT_TRUE(root && level->loadFromJSON(root.get()));
  }
  template <typename T>
  T* at(int32_t table, const char* name, int32_t x, int32_t y) {
    return dynamic_cast<T*>(world.getGameObjectManager()->getGameObjectAt(
        LogicDataTables::getTable(table)->getDataByName(String(name), nullptr), x, y));
  }
};

constexpr int32_t B = LogicDataType::kBuilding;

TEST_F(BuildingTest, AConstructionOfAMinuteOrMoreIsNotifiedAndSendsABuilder) {
  load(element(B, "Barracks", 20, 15, ",\"lvl\":-1,\"const_t\":3600") + "," +
       element(B, "Cannon Tower", 25, 16, ",\"lvl\":2,\"const_t\":7200"));
  auto* barracks = at<Building>(B, "Barracks", 20, 15);
  auto* tower = at<Building>(B, "Cannon Tower", 25, 16);
  ASSERT_TRUE(barracks && tower);
  world.log.clear();
  barracks->constructionStarted(59);
  EXPECT_TRUE(world.log.empty());
  barracks->constructionStarted(60);
  EXPECT_EQ(world.log,
            (std::vector<std::string>{"notify 60 Your Barracks is ready! []", "assign builder"}));
  // The upgrade names the level after it: index 2 is shown as level 3, so level 4.
  world.log.clear();
  tower->constructionStarted(7200);
  EXPECT_EQ(world.log.front(), "notify 7200 Your Cannon Tower has reached level 4! []");
  // A construction finished at once voids the reminders: every one is cancelled.
  world.log.clear();
  tower->timerCancelled();
  EXPECT_EQ(world.log, (std::vector<std::string>{"cancel notifications"}));
  // Without a notification centre nothing is scheduled; the builder still goes.
  device.setNotificationCenter(nullptr);
  world.log.clear();
  tower->constructionStarted(7200);
  EXPECT_EQ(world.log, (std::vector<std::string>{"assign builder"}));
}

TEST_F(BuildingTest, NoRoomAndCastleEffectsPlayOnlyOnTheirFirstOccasion) {
  load(element(B, "Barracks", 20, 15, ",\"lvl\":0"));
  auto* barracks = at<Building>(B, "Barracks", 20, 15);
  ASSERT_NE(barracks, nullptr);
  world.log.clear();
  barracks->productionBlocked(true);
  barracks->productionBlocked(true);
  EXPECT_EQ(world.log, (std::vector<std::string>{"effect NoRoomForTroop"}));
  barracks->productionBlocked(false);
  barracks->productionBlocked(true);
  EXPECT_EQ(world.log.size(), 2u);
  // In combat the call is ignored and the stored flag keeps its value.
  level->setState(LogicLevelMode::kStateAttack);
  barracks->productionBlocked(false);
  level->setState(LogicLevelMode::kStateHome);
  barracks->productionBlocked(true);
  EXPECT_EQ(world.log.size(), 2u);

  world.log.clear();
  barracks->bunkerUnitsReleased();
  barracks->bunkerUnitsReleased();
  EXPECT_EQ(world.log, (std::vector<std::string>{"effect Alliance"}));
}

// The castle's effect comes from the simulation itself: in an attack, its bunker releasing the
// first defender (an enemy troop within reach) plays "Alliance" once, however many follow.
TEST_F(BuildingTest, TheCastlesBunkerReleasingDefendersPlaysItsEffectOnce) {
  load(element(B, "Clan Keep", 10, 10, ",\"lvl\":0"));
  auto* castle = at<Building>(B, "Clan Keep", 10, 10);
  ASSERT_NE(castle, nullptr);
  const auto* troop = static_cast<const LogicCharacterData*>(
      LogicDataTables::getTable(LogicDataType::kCharacter)->getItemAt(0));
  auto* owner = new LogicClientAvatar();
  owner->setAllianceUnitCount(troop, 3);
  level->setHomeOwnerAvatar(owner);
  level->setState(LogicLevelMode::kStateAttack);
  auto* enemy =
      static_cast<LogicCharacter*>(LogicGameObjectFactory::createGameObject(troop, level.get()));
  enemy->setInitialPosition(10 * 512, 16 * 512);
  level->getGameObjectManager()->addGameObject(enemy);
  world.log.clear();
  LogicTime* time = level->getTime();
  for (int32_t ticks = 0; ticks < 120;) {
    level->subTick();
    if (time->isFullTick()) {
      level->tick();
      ++ticks;
    }
    time->increaseSubTick();
  }
  LogicBunkerComponent* bunker = castle->getLogicBuilding()->getBunkerComponent();
  ASSERT_NE(bunker, nullptr);
  EXPECT_LE(bunker->getUnitCountByData(troop), 1) << "the castle released at least two defenders";
  EXPECT_EQ(std::count(world.log.begin(), world.log.end(), "effect Alliance"), 1);
}

TEST_F(BuildingTest, BlinkingPulsesRedWithAPeriodOfOneSecond) {
  load(element(B, "Town Hall", 20, 20, ",\"lvl\":0"));
  auto* hall = at<Building>(B, "Town Hall", 20, 20);
  ASSERT_NE(hall, nullptr);
  const ColorTransform& color = hall->getIsoObject()->getColorTransform();
  hall->setBlinking(true);
  hall->update(0.5f);
  EXPECT_EQ(color.mulRed, 255);
  EXPECT_EQ(color.mulGreen, 127);
  EXPECT_EQ(color.mulBlue, 127);
  hall->update(0.5f);
  EXPECT_EQ(color.mulGreen, 255);
  hall->update(0.25f);
  hall->setBlinking(false);
  EXPECT_EQ(color.mulGreen, 255);
  EXPECT_EQ(color.mulBlue, 255);
}

TEST_F(BuildingTest, NamesAndWhoMayBeMovedOrRemoved) {
  load(element(B, "Town Hall", 20, 20, ",\"lvl\":2") + "," +
           element(B, "Gold Mine", 15, 21, ",\"lvl\":0"),
       element(LogicDataType::kObstacle, "Pine Tree", 33, 29),
       element(LogicDataType::kDeco, "Hero Statue", 15, 25));
  auto* hall = at<Building>(B, "Town Hall", 20, 20);
  auto* mine = at<Building>(B, "Gold Mine", 15, 21);
  auto* pine = at<Obstacle>(LogicDataType::kObstacle, "Pine Tree", 33, 29);
  auto* statue = at<Deco>(LogicDataType::kDeco, "Hero Statue", 15, 25);
  ASSERT_TRUE(hall && mine && pine && statue);
  EXPECT_EQ(hall->getDisplayName(false), String("Town Hall"));
  EXPECT_EQ(hall->getDisplayName(true), String("Town Hall (level 3)"));
  EXPECT_FALSE(hall->isRemovable());
  EXPECT_TRUE(mine->isRemovable());

  const struct {
    int32_t state;
    bool building, deco;
  } states[] = {{LogicLevelMode::kStateHome, true, true},
                {LogicLevelMode::kStateAttack, false, false},
                {LogicLevelMode::kStateDefend, false, false},
                {LogicLevelMode::kStateVisit, false, false}};
  for (const auto& s : states) {
    level->setState(s.state);
    EXPECT_EQ(mine->isMovable(), s.building) << s.state;
    EXPECT_EQ(statue->isMovable(), s.deco) << s.state;
    EXPECT_FALSE(pine->isMovable()) << s.state;
  }
  world.obstaclesMovable = true;
  EXPECT_TRUE(pine->isMovable());
  // An obstacle with a base is sorted a tile further in.
  EXPECT_EQ(pine->getIsoObject()->getSortOffsetX(), 1.0f);
  EXPECT_EQ(pine->getIsoObject()->getSortOffsetY(), 1.0f);
}

TEST_F(BuildingTest, DefendersStandOnTopOfADefenceAndHideDuringItsUpgrade) {
  load(element(B, "Archer Post", 10, 10, ",\"lvl\":0") + "," +
       element(B, "Archer Post", 20, 10, ",\"lvl\":0,\"const_t\":600"));
  auto* ready = at<Building>(B, "Archer Post", 10, 10);
  auto* upgrading = at<Building>(B, "Archer Post", 20, 10);
  ASSERT_TRUE(ready && upgrading);
  ASSERT_EQ(ready->getDefenders().size(), 1u);
  const CharacterAnimator* defender = ready->getDefenders()[0];
  // At the middle of the 3 x 3 footprint, "DefenderZ" hundredths of a tile high.
  EXPECT_FLOAT_EQ(defender->getTileX(), 11.5f);
  EXPECT_FLOAT_EQ(defender->getTileY(), 11.5f);
  EXPECT_FLOAT_EQ(defender->getTileZ(), 2.0f);
  EXPECT_TRUE(defender->isVisible());
  ASSERT_EQ(upgrading->getDefenders().size(), 1u);
  EXPECT_FALSE(upgrading->getDefenders()[0]->isVisible());
  // A refresh never adds a second one.
  ready->refresh();
  EXPECT_EQ(ready->getDefenders().size(), 1u);
}

// A castle whose ready clip has none of the named text fields.
class BareCastle : public Building {
 public:
  using Building::Building;

 protected:
  MovieClip* createSprite(const LogicBuildingData*, const LogicBuilding*) override {
    return new MovieClip();
  }
};

TEST_F(BuildingTest, ClipsWithoutFramesOrPlaceholdersAreShownWithoutACrash) {
  load(element(B, "Clan Keep", 10, 10, ",\"lvl\":0") + "," +
       element(B, "Barracks", 20, 15, ",\"lvl\":0"));
  // A playing sprite of 0 frames: the troops' rebuild picks no random frame of it.
  auto* barracks = at<Building>(B, "Barracks", 20, 15);
  ASSERT_NE(barracks, nullptr);
  auto* empty = new MovieClip();
  barracks->getIsoObject()->setSprite(empty);
  empty->play();
  barracks->unitsChanged();
  EXPECT_EQ(empty->getTotalFrames(), 0);

  // An owner in an alliance, a castle clip without "badge" and "alliance_name": no badge.
  auto* owner = new LogicClientAvatar();
  owner->setAllianceId(new LogicLong(0, 5));
  owner->setAllianceName(new String("Oak Riders"));
  owner->setAllianceBadge(static_cast<const LogicAllianceBadgeData*>(
      LogicDataTables::getTable(LogicDataType::kAllianceBadge)
          ->getDataByName(String("Badge Oak"), nullptr)));
  level->setHomeOwnerAvatar(owner);
  auto* keep = at<Building>(B, "Clan Keep", 10, 10);
  ASSERT_NE(keep, nullptr);
  auto* castle = new BareCastle(world, keep->getLogicObject());  // the logic object owns it
  castle->refresh();
  EXPECT_NE(castle->getIsoObject()->getSprite(), nullptr);
  EXPECT_EQ(castle->getAllianceBadge(), nullptr);
}

TEST_F(BuildingTest, WallSuffixesFollowTheLinks) {
  const char* expected[] = {"", "_2", "_1", "_3"};
  for (int32_t mask = 0; mask < 4; ++mask) EXPECT_STREQ(Wall::linkSuffix(mask), expected[mask]);
  // A segment with a wall toward smaller y only has bit 1; a new neighbour toward larger x
  // does not change it, the neighbour gets bit 2.
  load(element(B, "Stone Wall", 10, 9, ",\"lvl\":0") + "," +
       element(B, "Stone Wall", 10, 10, ",\"lvl\":0"));
  Wall* wall = world.getGameObjectManager()->getWallAt(10, 10);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->getConnection(), Wall::kLinkUp);
}

TEST_F(BuildingTest, ClearedObstaclesAndFiredTrapsFadeOut) {
  EXPECT_FLOAT_EQ(Obstacle::fadeAlpha(0), 1.0f);
  EXPECT_FLOAT_EQ(Obstacle::fadeAlpha(1000), 0.5f);
  EXPECT_FLOAT_EQ(Obstacle::fadeAlpha(2000), 0.0f);
  EXPECT_FLOAT_EQ(Trap::fadeAlpha(500), 0.75f);
  EXPECT_FLOAT_EQ(Trap::fadeAlpha(1000), 0.0f);
}

}  // namespace
}  // namespace ostrel
