// The villagers over villages of the project's data set: the wanderers' spawning timeline and
// starting places, a wanderer's round to the town hall, dismissal (also without a town hall),
// the builders' work, speeds and hops, and that none of it touches the logic world.
#include "client/world/villager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/world/building.h"
#include "client/world/character_animator.h"
#include "client/world/game_object.h"
#include "client/world/villager_manager.h"
#include "client/world/world_objects.h"
#include "common/ostrel/debugger.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/component/logic_movement_system.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/tilemap/logic_path_finder.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/client/world/ambient_world_support.h"

namespace ostrel {
namespace {

// The speed parameter as the movement system holds it: one tick's distance.
constexpr int32_t perTick(int32_t speed) { return speed * 16 / 1000; }

using Point = std::pair<int32_t, int32_t>;

Point positionOf(const Villager* villager) {
  const LogicVector2& p = villager->getMovement().getPosition();
  return {p.getX(), p.getY()};
}

// The middle of an object's side toward larger x, half a tile inside: where villagers start.
Point sidePoint(const GameObject* object) {
  const LogicGameObject* o = object->getLogicObject();
  return {o->getX() + o->getWidthInTiles() * 512 - 256, o->getY() + o->getHeightInTiles() * 256};
}

int32_t distance(Point a, Point b) {
  return static_cast<int32_t>(std::hypot(a.first - b.first, a.second - b.second));
}

Conan* conanOf(const Villager* villager) { return static_cast<Conan*>(villager->getBehaviour()); }
Worker* workerOf(const Villager* villager) {
  return static_cast<Worker*>(villager->getBehaviour());
}

class VillagerTest : public test::AmbientWorldTest {
 protected:
  std::string hall() { return element(B, "Town Hall", 20, 20, ",\"lvl\":0"); }
  std::string hut(int32_t x = 16, int32_t y = 16) {
    return element(B, "Worker Hut", x, y, ",\"lvl\":0");
  }
  std::string trees() {
    return element(O, "Pine Tree", 33, 29) + "," + element(O, "Birch Tree", 8, 24) + "," +
           element(O, "Boulder", 29, 33) + "," + element(O, "Fern Patch", 10, 10) + "," +
           element(O, "Pine Tree", 35, 8);
  }
  std::set<Point> obstacleSides() {
    std::set<Point> sides;
    for (GameObject* o : services.getGameObjectManager()->getObjects(3)) sides.insert(sidePoint(o));
    return sides;
  }
  GameObject* townHall() { return at<GameObject>(B, "Town Hall", 20, 20); }
  // Frames of 0.1 s until done() or the frame limit; false at the limit.
  template <typename Done>
  bool runUntil(Done done, int32_t frames = 5000) {
    for (int32_t i = 0; i < frames; ++i) {
      if (done()) return true;
      villagers().update(0.1f);
    }
    return done();
  }
};

TEST_F(VillagerTest, WanderersComeSevenAtOnceThenOneAfterThreeSecondsThenEveryTenToFifteen) {
  load(hall() + "," + hut(), trees());
  VillagerManager& m = villagers();
  const std::vector<Villager*>& list = m.getVillagers();
  m.update(0.0f);
  ASSERT_EQ(list.size(), 7u);
  // The first seven stand, each at the side of a random obstacle.
  const std::set<Point> sides = obstacleSides();
  for (const Villager* v : list) {
    EXPECT_TRUE(sides.count(positionOf(v)) == 1);
    EXPECT_TRUE(v->getMovement().isPathEmpty());
  }
  m.update(2.99f);
  EXPECT_EQ(list.size(), 7u);
  m.update(0.02f);
  ASSERT_EQ(list.size(), 8u);
  // The eighth starts at the town hall.
  EXPECT_EQ(positionOf(list.back()), sidePoint(townHall()));
  std::set<float> intervals;
  for (size_t count = 9; count <= 15; ++count) {
    const float interval = m.getSpawnInterval();
    EXPECT_GE(interval, 10.0f);
    EXPECT_LT(interval, 15.0f);
    intervals.insert(interval);
    m.update(interval - 0.05f);
    EXPECT_EQ(list.size(), count - 1);
    m.update(0.1f);
    EXPECT_EQ(list.size(), count);
  }
  EXPECT_GT(intervals.size(), 1u);
  // Never more than fifteen.
  m.update(15.01f);
  m.update(15.01f);
  EXPECT_EQ(list.size(), 15u);
}

TEST_F(VillagerTest, WanderersStartAtObstaclesOrTheTownHallAndNowhereWithoutEither) {
  const struct {
    bool obstacles, townHall;
    size_t first, afterThreeSeconds;
  } cases[] = {
      {true, true, 7, 8},
      {false, true, 7, 8},
      // The timer's wanderer starts at the town hall: without one it is not made.
      {true, false, 7, 7},
      {false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.obstacles) + " " + std::to_string(c.townHall));
    newLevel();
    load(c.townHall ? hall() : hut(), c.obstacles ? trees() : "");
    villagers().update(0.0f);
    EXPECT_EQ(villagers().getVillagers().size(), c.first);
    if (c.townHall && !c.obstacles) {
      for (const Villager* v : villagers().getVillagers())
        EXPECT_EQ(positionOf(v), sidePoint(townHall()));
    }
    villagers().update(3.01f);
    EXPECT_EQ(villagers().getVillagers().size(), c.afterThreeSeconds);
  }
}

TEST_F(VillagerTest, AComputerVillagesWanderersAreGoblinsAndBuildersAreBuilders) {
  for (const bool computer : {false, true}) {
    SCOPED_TRACE(computer);
    newLevel();
    if (computer) level->setHomeOwnerAvatar(new LogicNpcAvatar());
    load(hall() + "," + hut(), trees());
    villagers().update(0.0f);
    ASSERT_FALSE(villagers().getVillagers().empty());
    const LogicDataTable* wanderers =
        LogicDataTables::getAnimationByName(String(computer ? "Goblin" : "Villager"));
    ASSERT_NE(wanderers, nullptr);
    for (const Villager* v : villagers().getVillagers())
      EXPECT_EQ(v->getAnimator().getAnimationSet(), wanderers);
    EXPECT_EQ(villagers().getWorkers().front()->getAnimator().getAnimationSet(),
              LogicDataTables::getAnimationByName(String("Worker")));
  }
}

TEST_F(VillagerTest, AWandererVisitsFourPlacesThenVanishesAtTheTownHall) {
  load(hall() + "," + hut() + "," + element(B, "Gold Mine", 26, 14, ",\"lvl\":0"), trees());
  villagers().update(0.0f);
  const Villager* first = villagers().getVillagers().front();
  const Conan* conan = conanOf(first);
  std::vector<int32_t> visits = {conan->getVisitsLeft()};
  std::set<GameObject*> places;
  GameObject* lastTarget = nullptr;
  Point last = positionOf(first);
  auto gone = [&] {
    const std::vector<Villager*>& list = villagers().getVillagers();
    if (std::find(list.begin(), list.end(), first) == list.end()) return true;
    if (conan->getVisitsLeft() != visits.back()) visits.push_back(conan->getVisitsLeft());
    if (conan->getTarget() != nullptr) {
      lastTarget = conan->getTarget();
      places.insert(lastTarget);
    }
    last = positionOf(first);
    return false;
  };
  ASSERT_TRUE(runUntil(gone));
  EXPECT_EQ(visits, (std::vector<int32_t>{5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(lastTarget, townHall());
  // It stood by the town hall (the cell next to the side point inside its footprint).
  EXPECT_LE(distance(last, sidePoint(townHall())), 768);
  for (GameObject* place : places) EXPECT_FALSE(GameObjectManager::isWall(place));
}

TEST_F(VillagerTest, ARemovedTargetLeavesTheWandererToPickAnotherAfterItsPause) {
  load(hall(), trees());
  villagers().update(0.0f);
  const Villager* v = villagers().getVillagers().front();
  Conan* conan = conanOf(v);
  // It picks its first place after its pause, walks there and waits.
  ASSERT_TRUE(runUntil([&] { return conan->getTarget() != nullptr; }));
  GameObject* target = conan->getTarget();
  ASSERT_TRUE(runUntil([&] { return conan->getWaitTime() > 0.5f; }));
  const int32_t visits = conan->getVisitsLeft();
  villagers().objectRemoved(target);
  EXPECT_EQ(conan->getTarget(), nullptr);
  ASSERT_TRUE(runUntil([&] { return conan->getTarget() != nullptr; }, 30));
  EXPECT_NE(conan->getTarget(), target);
  EXPECT_EQ(conan->getVisitsLeft(), visits - 1);
}

TEST_F(VillagerTest, TheFirstFighterSendsEveryoneToTheTownHallForGood) {
  load(hall() + "," + hut(), trees());
  villagers().update(0.0f);
  villagers().update(3.01f);
  ASSERT_EQ(villagers().getVillagers().size(), 8u);
  ASSERT_EQ(villagers().getWorkers().size(), 1u);
  // The first character on the map dismisses them (through the game object manager); the
  // second changes nothing.
  for (int32_t i = 0; i < 2; ++i) {
    LogicGameObject* brawler =
        LogicGameObjectFactory::createGameObject(character("Brawler"), level.get());
    static_cast<LogicCharacter*>(brawler)->setInitialPosition(512, 512);
    level->getGameObjectManager()->addGameObject(brawler);
  }
  ASSERT_TRUE(villagers().isDismissed());
  std::vector<Villager*> everyone = villagers().getVillagers();
  everyone.push_back(villagers().getWorkers().front());
  for (const Villager* v : everyone) {
    const auto* behaviour = static_cast<const TargetBehaviour*>(v->getBehaviour());
    EXPECT_TRUE(behaviour->isDismissed());
    EXPECT_EQ(behaviour->getTarget(), townHall());
  }
  villagers().update(0.1f);
  for (const Villager* v : villagers().getVillagers())
    EXPECT_EQ(v->getMovement().getSpeed(), perTick(2500));
  // No one new comes; everyone vanishes at the town hall.
  ASSERT_TRUE(runUntil(
      [&] { return villagers().getVillagers().empty() && villagers().getWorkers().empty(); }));
  villagers().update(60.0f);
  villagers().dismissAll();
  villagers().update(60.0f);
  EXPECT_TRUE(villagers().getVillagers().empty());
}

TEST_F(VillagerTest, DismissedVillagersOfAVillageWithoutTownHallStopAndVanish) {
  load(hut(), trees());
  villagers().update(0.0f);
  ASSERT_EQ(villagers().getVillagers().size(), 7u);
  villagers().update(2.5f);  // some start walking
  villagers().dismissAll();
  villagers().update(0.1f);
  EXPECT_TRUE(villagers().getVillagers().empty());
  EXPECT_TRUE(villagers().getWorkers().empty());
}

TEST_F(VillagerTest, ABuilderWorksAtAConstructionHopsAlongItAndWalksHomeAfter) {
  // The barracks is loaded under construction (a builder is put there); for the cannon tower's
  // upgrade, loaded as well, no builder is free.
  testing::internal::CaptureStdout();
  load(hall() + "," + hut() + "," + element(B, "Barracks", 8, 30, ",\"lvl\":-1,\"const_t\":3600") +
       "," + element(B, "Cannon Tower", 30, 8, ",\"lvl\":1,\"const_t\":7200"));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("cant find villager worker for upgrade"), std::string::npos);
  ASSERT_EQ(villagers().getWorkers().size(), 1u);
  Villager* builder = villagers().getWorkers().front();
  Worker* worker = workerOf(builder);
  auto* barracks = at<Building>(B, "Barracks", 8, 30);
  auto* tower = at<Building>(B, "Cannon Tower", 30, 8);
  auto* hutObject = at<Building>(B, "Worker Hut", 16, 16);
  ASSERT_TRUE(barracks && tower && hutObject);
  ASSERT_EQ(worker->getTarget(), barracks);
  // Put at a random spot of the barracks' side toward larger x.
  const LogicGameObject* b = barracks->getLogicObject();
  EXPECT_EQ(positionOf(builder).first, b->getX() + 3 * 512 - 256);
  EXPECT_GE(positionOf(builder).second, b->getY());
  EXPECT_LT(positionOf(builder).second, b->getY() + 3 * 512);

  // Handed over: walks at 2000; works (busy), then hops along the side at 1000.
  villagers().update(0.1f);
  EXPECT_EQ(builder->getMovement().getSpeed(), perTick(2000));
  ASSERT_TRUE(runUntil([&] { return worker->getWorkTime() > 0.0f; }));
  EXPECT_EQ(builder->getAnimator().getActionType(), VillagerBehaviour::kActionBusy);
  const int32_t sideX = positionOf(builder).first;
  EXPECT_LE(std::abs(sideX - (b->getX() + 3 * 512 - 256)), 512);
  ASSERT_TRUE(runUntil([&] { return worker->getWorkTime() == 0.0f; }, 40));
  EXPECT_EQ(builder->getMovement().getSpeed(), perTick(1000));
  EXPECT_EQ(worker->getTarget(), barracks);

  // The work is done: home at 1000, then resting there, hidden.
  ASSERT_TRUE(runUntil([&] { return worker->getWorkTime() > 0.0f; }));
  static_cast<LogicBuilding*>(barracks->getLogicObject())->finishConstruction();
  villagers().update(0.1f);
  EXPECT_EQ(worker->getTarget(), hutObject);
  villagers().update(0.1f);
  EXPECT_EQ(builder->getMovement().getSpeed(), perTick(1000));
  ASSERT_TRUE(runUntil([&] { return worker->getRestTime() > 0.0f; }));
  EXPECT_FALSE(builder->getAnimator().isVisible());
  EXPECT_EQ(builder->getAnimator().getActionType(), VillagerBehaviour::kActionIdle);
  // A builder freed later does not walk to the tower by itself.
  EXPECT_EQ(worker->getTarget(), hutObject);

  // Sent to the tower: walks at 2000; the tower removed, it is ordered home at 2000 too.
  villagers().assignWorker(tower);
  villagers().update(0.1f);
  EXPECT_EQ(worker->getTarget(), tower);
  EXPECT_EQ(builder->getMovement().getSpeed(), perTick(2000));
  EXPECT_TRUE(builder->getAnimator().isVisible());
  villagers().update(1.0f);
  villagers().objectRemoved(tower);
  villagers().update(0.1f);
  EXPECT_EQ(worker->getTarget(), hutObject);
  EXPECT_EQ(builder->getMovement().getSpeed(), perTick(2000));

  // Its hut gone, the builder goes with it.
  testing::internal::CaptureStdout();
  villagers().objectRemoved(hutObject);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Builders hut was destoyed!"),
            std::string::npos);
  EXPECT_TRUE(villagers().getWorkers().empty());
}

TEST_F(VillagerTest, AnObjectThatGoesWithoutARemovalIsForgottenByTheVillagers) {
  load(hall() + "," + hut() + "," + element(B, "Barracks", 8, 30, ",\"lvl\":-1,\"const_t\":3600"),
       trees());
  villagers().update(0.0f);
  GameObject* barracks = at<GameObject>(B, "Barracks", 8, 30);
  Worker* worker = workerOf(villagers().getWorkers().front());
  ASSERT_EQ(worker->getTarget(), barracks);
  Conan* conan = conanOf(villagers().getVillagers().front());
  conan->setTarget(barracks);
  // The logic object takes another listener: the client object is deleted.
  barracks->getLogicObject()->setListener(new LogicGameObjectListener());
  EXPECT_EQ(worker->getTarget(), at<GameObject>(B, "Worker Hut", 16, 16));
  EXPECT_EQ(conan->getTarget(), nullptr);
  for (int32_t i = 0; i < 50; ++i) villagers().update(0.1f);
  // The hut going the same way takes its builder with it.
  testing::internal::CaptureStdout();
  at<GameObject>(B, "Worker Hut", 16, 16)->getLogicObject()->setListener(new LogicGameObjectListener());
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(villagers().getWorkers().empty());
  villagers().update(0.1f);
}

TEST_F(VillagerTest, ABuilderTurnsHomeFromFinishedWorkAndStaysAtAnIllegalTarget) {
  load(hall() + "," + hut() + "," + element(B, "Gold Mine", 26, 14, ",\"lvl\":0"), trees(),
       element(D, "Hero Statue", 15, 25));
  GameObject* home = at<GameObject>(B, "Worker Hut", 16, 16);
  const struct {
    GameObject* target;
    bool goesHome;
    int32_t warnings;
  } cases[] = {
      {at<GameObject>(O, "Boulder", 29, 33), true, 0},      // not being cleared
      {at<GameObject>(B, "Gold Mine", 26, 14), true, 0},    // not under construction
      {at<GameObject>(D, "Hero Statue", 15, 25), false, 1},  // no work for a builder
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.target, nullptr);
    Worker* worker = workerOf(villagers().getWorkers().front());
    worker->goHome();
    villagers().update(0.1f);
    worker->setTarget(c.target);
    const int32_t warnings = Debugger::getWarningCount();
    villagers().update(0.1f);
    EXPECT_EQ(worker->getTarget() == home, c.goesHome);
    EXPECT_EQ(Debugger::getWarningCount() - warnings, c.warnings);
  }
}

TEST_F(VillagerTest, VillagersAndIdleTroopsLeaveTheLogicWorldAsItWas) {
  load(hall() + "," + hut() + "," + element(B, "Army Camp", 24, 26, ",\"lvl\":0") + "," +
           element(B, "Barracks", 8, 30, ",\"lvl\":-1,\"const_t\":3600"),
       trees());
  auto* camp = at<Building>(B, "Army Camp", 24, 26);
  ASSERT_NE(camp, nullptr);
  for (int32_t i = 0; i < 5; ++i) camp->unitArrived(character("Brawler"), nullptr);
  camp->unitArrived(character("Sky Wisp"), at<Building>(B, "Barracks", 8, 30)->getLogicObject());
  const std::string before = saveVillage();
  const LogicPathFinder* logicFinder = level->getTileMap()->getPathFinder();
  const int32_t searches = logicFinder->getSearchCount();
  const int32_t hits = logicFinder->getCacheHits();
  for (int32_t i = 0; i < 600; ++i) {
    villagers().update(0.1f);
    services.getGameObjectManager()->update(0.1f);
  }
  EXPECT_GT(villagers().getPathFinder()->getSearchCount() + villagers().getPathFinder()->getCacheHits(),
            0);
  EXPECT_EQ(saveVillage(), before);
  EXPECT_EQ(logicFinder->getSearchCount(), searches);
  EXPECT_EQ(logicFinder->getCacheHits(), hits);
}

}  // namespace
}  // namespace ostrel
