// The movement system and the movement component: speeds, the sub-tick budget at waypoints,
// planned paths (exact ends, walls on the way), ground units kept out of impassable cells, and
// the attack positions and path costs towards targets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/ostrel/logic_vector2.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_movement_system.h"
#include "logic/component/logic_pseudo_random.h"
#include "logic/gameobject/logic_character.h"
#include "logic/tilemap/logic_path_finder.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/gameobject/character_test_support.h"

namespace ostrel {
namespace {

using test::CharacterTest;

TEST(MovementSystem, SpeedIsOneSubTicksDistance) {
  LogicTileMap map(44, 44);
  struct Case {
    int32_t speed, perSubTick;
  };
  for (const Case& c : {Case{1000, 16}, Case{62, 0}, Case{1024, 16}, Case{768, 12}, Case{0, 0}}) {
    LogicMovementSystem walker(c.speed, nullptr, map.getPathFinder());
    EXPECT_EQ(walker.getSpeed(), c.perSubTick) << c.speed;
  }
  // Speed 62 rounds to 0 per sub-tick: the walker never moves.
  LogicMovementSystem slow(62, nullptr, map.getPathFinder());
  slow.addPathPoint(1000, 0);
  for (int32_t i = 0; i < 100; ++i) slow.update();
  EXPECT_EQ(slow.getPosition().getX(), 0);
  EXPECT_EQ(slow.getPathPointCount(), 1);
}

TEST(MovementSystem, BudgetAtAWaypointCoversOnlyAShorterNextSegment) {
  LogicTileMap map(44, 44);
  struct Case {
    int32_t finalY;  // the segment after the waypoint (10, 0) runs to (10, finalY)
    int32_t expectedY;
    int32_t pointsLeft;
  };
  // Budget 16, the waypoint 10 away. A following segment of 256 does not fit in the 16: the
  // sub-tick ends at the waypoint. One of 12 leaves 16 - 12 = 4, and the walker covers 4 of it
  // (14 units in the sub-tick instead of 16).
  for (const Case& c : {Case{256, 0, 1}, Case{12, 4, 1}}) {
    SCOPED_TRACE(c.finalY);
    LogicMovementSystem walker(1000, nullptr, map.getPathFinder());
    walker.addPathPoint(10, c.finalY);
    walker.addPathPoint(10, 0);
    EXPECT_EQ(walker.getDirection(), 0);
    walker.update();
    EXPECT_EQ(walker.getPosition().getX(), 10);
    EXPECT_EQ(walker.getPosition().getY(), c.expectedY);
    EXPECT_EQ(walker.getDirection(), 90);
    EXPECT_EQ(walker.getPathPointCount(), c.pointsLeft);
  }
  // Part of a long segment: exactly the budget, scaled by the segment's length.
  LogicMovementSystem walker(1000, nullptr, map.getPathFinder());
  walker.addPathPoint(300, 400);
  walker.update();
  EXPECT_EQ(walker.getPosition().getX(), 9);  // 300 * 16 / 500
  EXPECT_EQ(walker.getPosition().getY(), 12);
  EXPECT_EQ(walker.getPathLength(), LogicVector2(9, 12).getDistance(LogicVector2(300, 400)));
}

TEST(MovementSystem, FreeWalkersPlanWithTheirOwnFinderAndIgnorePassability) {
  LogicTileMap map(44, 44);
  LogicMovementSystem walker(2000, nullptr, map.getPathFinder());
  walker.setPosition(1000, 1000);
  EXPECT_TRUE(walker.moveTo(1020, 1010, nullptr, false));  // own cell (3, 3): no path
  EXPECT_TRUE(walker.isPathEmpty());
  EXPECT_TRUE(walker.moveTo(9000, 1000, nullptr, false));
  EXPECT_EQ(walker.getPathPointCount(), 1);
  EXPECT_EQ(walker.getPathPoint(0).getX(), 9000);
  EXPECT_EQ(walker.getWallCount(), 0);
  EXPECT_EQ(walker.getPathLength(), 8000);
}

TEST_F(CharacterTest, BothOwnersAtOnceAreFatal) {
  LogicCharacter* brute = deploy(test::kBruteId, 1000, 1000);
  try {
    LogicMovementSystem walker(100, brute->getMovementComponent(), level->getTileMap()->getPathFinder());
    ADD_FAILURE();
  } catch (const test::FatalError& error) {
    EXPECT_STREQ(error.what(), "LogicMovementSystem: both m_pParent and m_pPathFinder cant be used");
  }
}

TEST_F(CharacterTest, ExactEndsStandTwiceAndTheUnitStopsOnThem) {
  LogicCharacter* brute = deploy(test::kBruteId, 2000, 2000);
  LogicMovementSystem* system = walker(brute);
  EXPECT_EQ(system->getSpeed(), 16);
  const LogicTileMap* map = level->getTileMap();

  EXPECT_TRUE(system->moveTo(2040, 2030, map, true));  // own cell (7, 7)
  EXPECT_TRUE(system->isPathEmpty());

  EXPECT_TRUE(system->moveTo(9000, 3000, map, true));
  ASSERT_EQ(system->getPathPointCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(system->getPathPoint(i).getX(), 9000);
    EXPECT_EQ(system->getPathPoint(i).getY(), 3000);
  }
  EXPECT_EQ(system->getDirection(), 8);  // atan(1000 / 7000)
  EXPECT_TRUE(system->moveTo(9000, 3000, map, false));
  EXPECT_EQ(system->getPathPointCount(), 1);

  std::vector<std::string> log;
  brute->setListener(new test::RecordingObjectListener(&log));
  int32_t subTicks = 0;
  while (!system->isPathEmpty() && subTicks < 1000) {
    manager()->subTick();
    ++subTicks;
  }
  EXPECT_EQ(brute->getX(), 9000);
  EXPECT_EQ(brute->getY(), 3000);
  // 7071 units at 16 a sub-tick, but each step's components truncate to (15, 2).
  EXPECT_EQ(subTicks, 467);
  EXPECT_EQ(log.size(), 467u);
  manager()->subTick();  // standing still: no news
  EXPECT_EQ(log.size(), 467u);
  brute->setListener(nullptr);  // before the log goes
}

TEST_F(CharacterTest, GroundUnitsSlideAlongImpassableCellsFlyersDoNot) {
  place(test::kTownHallId, 10, 10);  // cells 21 to 24 blocked: x 5376 to 6399
  LogicCharacter* brute = deploy(test::kBruteId, 5200, 5900);
  LogicCharacter* dragon = deploy(test::kDragonId, 5200, 5900);
  walker(brute)->addPathPoint(6000, 5950);
  walker(dragon)->addPathPoint(6000, 5950);
  for (int32_t i = 0; i < 200; ++i) manager()->subTick();
  // The brute stays in its cell (20, 23), clamped to its border.
  EXPECT_EQ(brute->getX(), 5375);
  EXPECT_EQ(brute->getY() >> 8, 23);
  EXPECT_FALSE(walker(brute)->isPathEmpty());
  EXPECT_EQ(dragon->getX(), 6000);
  EXPECT_EQ(dragon->getY(), 5950);
  EXPECT_TRUE(walker(dragon)->isPathEmpty());
}

TEST_F(CharacterTest, WallsOnThePathAreCountedAndPricedByTeam) {
  // A wall across the whole map: every route crosses it.
  for (int32_t y = 0; y < 44; ++y) place(test::kWallId, 20, y);
  LogicGameObject* storage = place(test::kGoldStorageId, 26, 20);
  LogicCharacter* brute = deploy(test::kBruteId, 15 * 512, 21 * 512);
  LogicMovementComponent* movement = brute->getMovementComponent();

  int32_t cost = movement->getPathCostTo(storage);
  LogicMovementSystem* system = walker(brute);
  ASSERT_GT(system->getWallCount(), 0);
  ASSERT_NE(system->getWall(), nullptr);
  EXPECT_TRUE(system->getWall()->isWall());
  EXPECT_EQ(cost, system->getPathLength() + system->getWallCount() * 3584);
  EXPECT_TRUE(movement->isMovingToTarget());
  EXPECT_EQ(movement->getRetargetTimer(), 0);

  // A defender will not cross walls at any price.
  brute->getHitpointComponent()->setTeam(1);
  EXPECT_EQ(movement->getPathCostTo(storage), 2147483647);
  // Without walls in the way a defender pays the length.
  LogicCharacter* defender = deploy(test::kBruteId, 30 * 512, 30 * 512);
  defender->getHitpointComponent()->setTeam(1);
  int32_t defenderCost = defender->getMovementComponent()->getPathCostTo(storage);
  EXPECT_EQ(walker(defender)->getWallCount(), 0);
  EXPECT_EQ(defenderCost, walker(defender)->getPathLength());
}

TEST_F(CharacterTest, AttackPositionsAroundBuildings) {
  LogicGameObject* townHall = place(test::kTownHallId, 10, 10);  // mid (5888, 5888)
  // Stop at the first: the first sample of the first segment, (mid + 256, mid + 544).
  LogicCharacter* brute = deploy(test::kBruteId, 2000, 5888);
  LogicMovementComponent* movement = brute->getMovementComponent();
  ASSERT_TRUE(movement->findAttackPosition(townHall, 32, true));
  EXPECT_EQ(movement->getAttackPositionX(), 6144);
  EXPECT_EQ(movement->getAttackPositionY(), 6432);
  // The best of the whole outline lies on the side facing the unit, on a walkable cell.
  ASSERT_TRUE(movement->findAttackPosition(townHall, 32, false));
  EXPECT_LT(movement->getAttackPositionX(), 5888 - 512);
  EXPECT_TRUE(level->getTileMap()->isPassablePathFinderTile(movement->getAttackPositionX() >> 8,
                                                            movement->getAttackPositionY() >> 8));
  // Walking there ends exactly on it; a static target is not planned for again.
  movement->moveToTarget(townHall);
  LogicMovementSystem* system = walker(brute);
  ASSERT_FALSE(system->isPathEmpty());
  EXPECT_EQ(system->getPathPoint(0).getX(), movement->getAttackPositionX());
  EXPECT_EQ(system->getPathPoint(0).getY(), movement->getAttackPositionY());
  EXPECT_EQ(movement->getRetargetTimer(), 0);

  // A flyer gets one waypoint at distance range from the centre, on the line towards it.
  LogicCharacter* dragon = deploy(test::kDragonId, 5888 + 3000, 5888 + 4000);
  LogicMovementComponent* flying = dragon->getMovementComponent();
  ASSERT_TRUE(flying->findAttackPosition(townHall, 500, false));
  EXPECT_EQ(flying->getAttackPositionX(), 5888 + 300);
  EXPECT_EQ(flying->getAttackPositionY(), 5888 + 400);
  flying->moveToTarget(townHall);  // range 32 without a combat component
  ASSERT_EQ(walker(dragon)->getPathPointCount(), 1);
  EXPECT_EQ(walker(dragon)->getPathPoint(0).getX(), 5888 + 19);
  EXPECT_EQ(walker(dragon)->getPathPoint(0).getY(), 5888 + 25);
}

TEST_F(CharacterTest, UnitTargetsArePlannedForAgainByPathLength) {
  LogicCharacter* a = deploy(test::kBruteId, 3000, 3000);
  LogicCharacter* b = deploy(test::kBruteId, 3050, 3020);  // the same cell
  LogicMovementComponent* movement = a->getMovementComponent();
  movement->moveToTarget(b);
  EXPECT_TRUE(walker(a)->isPathEmpty());
  EXPECT_EQ(movement->getRetargetTimer(), 1);  // path length 0: on the next full tick
  EXPECT_TRUE(movement->isMovingToTarget());

  LogicCharacter* far = deploy(test::kBruteId, 3000 + 2048, 3000);
  movement->moveToTarget(far);
  EXPECT_EQ(walker(a)->getPathLength(), 2048);
  EXPECT_EQ(movement->getRetargetTimer(), 1000);  // 250 ms per tile
  // A flyer flies straight at a unit.
  LogicCharacter* dragon = deploy(test::kDragonId, 1000, 1000);
  dragon->getMovementComponent()->moveToTarget(far);
  ASSERT_EQ(walker(dragon)->getPathPointCount(), 1);
  EXPECT_EQ(walker(dragon)->getPathPoint(0).getX(), far->getMidX());
}

TEST_F(CharacterTest, PseudoRandomJitterFollowsTheGlobalId) {
  LogicCharacter* first = deploy(test::kBruteId, 1000, 1000);
  LogicCharacter* second = deploy(test::kBruteId, 1000, 1000);
  ASSERT_EQ(first->getGlobalID(), 501000000);
  ASSERT_EQ(second->getGlobalID(), 501000001);
  EXPECT_EQ(logicPseudoRandom(first->getGlobalID(), 0), -29336);
  EXPECT_EQ(logicPseudoRandom(second->getGlobalID(), 0), -12497);
  // Two units of one kind at one spot choose different places around the same building.
  LogicGameObject* townHall = place(test::kTownHallId, 20, 20);
  first->getMovementComponent()->findAttackPosition(townHall, 32, false);
  second->getMovementComponent()->findAttackPosition(townHall, 32, false);
  EXPECT_NE(std::pair(first->getMovementComponent()->getAttackPositionX(),
                      first->getMovementComponent()->getAttackPositionY()),
            std::pair(second->getMovementComponent()->getAttackPositionX(),
                      second->getMovementComponent()->getAttackPositionY()));
}

TEST_F(CharacterTest, WithoutACombatComponentTicksKeepThePath) {
  LogicCharacter* brute = deploy(test::kBruteId, 2000, 2000);
  walker(brute)->moveTo(6000, 2000, level->getTileMap(), true);
  for (int32_t i = 0; i < 40; ++i) {
    level->subTick();
    if (i % 4 == 3) level->tick();
  }
  EXPECT_FALSE(walker(brute)->isPathEmpty());
  EXPECT_EQ(brute->getX(), 2000 + 40 * 16);
  EXPECT_FALSE(brute->getMovementComponent()->isMovingToTarget());
}

}  // namespace
}  // namespace ostrel
