// Projectiles: speed per sub-tick, the start offset, following a target, arrival within one
// step, a target removed in flight, preferred-target damage and shots at a point.
#include <gtest/gtest.h>

#include <cstdint>

#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_small_data.h"
#include "logic/gameobject/logic_projectile.h"
#include "tests/logic/component/combat_test_support.h"

namespace ostrel {
namespace {

using test::CombatTest;

// The fixture builds projectiles from the projectile table and drives them by hand with subTick.
// Positions, hits and hitpoints are checked through the CombatTest helpers.
class ProjectileTest : public CombatTest {
 protected:
  // A projectile of that row, not yet added to the level.
  LogicProjectile* shot(const char* name) {
    const LogicData* row = LogicDataTables::getTable(LogicDataType::kProjectile)->getDataByName(String(name), nullptr);
    // The factory returns a base game object. The cast relies on a projectile row producing a
    // LogicProjectile.
    auto* projectile = static_cast<LogicProjectile*>(LogicGameObjectFactory::createGameObject(row, level.get()));
    return projectile;
  }
  // Aims, places and arms the shot before adding it to the level's manager. Tests still step it
  // themselves with subTick.
  LogicProjectile* fire(const char* name, LogicGameObject* target, int32_t x, int32_t y, int32_t damage) {
    LogicProjectile* projectile = shot(name);
    projectile->setTarget(target);
    projectile->setInitialPosition(x, y);
    projectile->setDamage(damage);
    manager()->addGameObject(projectile);
    return projectile;
  }
};

TEST_F(ProjectileTest, SpeedStartOffsetAndAFollowedTarget) {
  LogicCharacter* giant = deploy(test::kCombatGiantId, 10000, 10000, 1);
  // Speed 1000 hundredths of a tile a second: 5,120 units, 81 a sub-tick.
  LogicProjectile* arrow = fire("Arrow", giant, 9000, 10000, 1000);
  EXPECT_EQ(arrow->getSpeed(), 81);
  EXPECT_EQ(arrow->getX(), 9000);  // start offset 0: at the shooter's middle
  EXPECT_EQ(arrow->getType(), LogicGameObject::kTypeProjectile);
  LogicProjectile* ball = fire("Ball", giant, 9000, 10000, 1000);
  // The giant lies straight along +x, so only X shifts: 9000 + 256, half of a 512-unit tile.
  EXPECT_EQ(ball->getX(), 9256);  // half a tile towards the target
  EXPECT_EQ(ball->getY(), 10000);

  arrow->subTick();
  // One sub-tick moves 81 units: 9000 + 81.
  EXPECT_EQ(arrow->getX(), 9081);
  giant->setInitialPosition(10000, 11000);  // the target moves: the shot follows
  arrow->subTick();
  // The next sub-tick reads the moved giant's position into the target point.
  EXPECT_EQ(arrow->getTargetY(), 11000);
  EXPECT_GT(arrow->getY(), 10000);
  int32_t steps = 0;
  // The cap of 100 steps keeps a shot that never arrives from looping forever.
  while (!arrow->isHit() && steps < 100) {
    arrow->subTick();
    ++steps;
  }
  EXPECT_TRUE(arrow->isHit());
  EXPECT_TRUE(arrow->shouldBeRemoved());
  // The giant starts at 500,000 and loses the damage of 1000 exactly once.
  EXPECT_EQ(hitpointsOf(giant), 500000 - 1000);
  // The manager purges it at its next full tick.
  manager()->tick();
  // The one projectile left is the ball, which was added but never stepped. The hit arrow is gone.
  EXPECT_EQ(manager()->getGameObjects(LogicGameObject::kTypeProjectile).size(), 1);
}

TEST_F(ProjectileTest, ATargetExactlyOneStepAwayIsHitWithoutMoving) {
  LogicCharacter* giant = deploy(test::kCombatGiantId, 10000, 10000, 1);
  // The distance equals one step of 81, so the first sub-tick counts as the hit and the shot stays
  // at 9919.
  LogicProjectile* arrow = fire("Arrow", giant, 10000 - 81, 10000, 500);
  arrow->subTick();
  EXPECT_TRUE(arrow->isHit());
  EXPECT_EQ(arrow->getX(), 10000 - 81);
  EXPECT_EQ(hitpointsOf(giant), 500000 - 500);
  arrow->subTick();  // done: nothing more
  // An unchanged count shows that a hit shot deals no further damage.
  EXPECT_EQ(hitpointsOf(giant), 500000 - 500);
}

TEST_F(ProjectileTest, ATargetRemovedInFlightLeavesTheShotWithoutEffect) {
  LogicCharacter* giant = deploy(test::kCombatGiantId, 10000, 10000, 1);
  LogicCharacter* bystander = deploy(test::kCombatGiantId, 10000, 10000, 1);
  LogicProjectile* arrow = fire("Arrow", giant, 9000, 10000, 1000);
  arrow->subTick();
  // Clearing references leaves the arrow without a target; it keeps flying to the last target
  // point.
  manager()->removeGameObjectReferences(giant);
  EXPECT_EQ(arrow->getTarget(), nullptr);
  giant->setInitialPosition(12000, 12000);
  int32_t steps = 0;
  while (!arrow->isHit() && steps < 100) {
    arrow->subTick();
    ++steps;
  }
  EXPECT_EQ(steps, 12);  // to the old point (10000, 10000)
  // The sub-tick before the loop and 11 loop steps bring x to 9972. The 12th step finds 28 units
  // left, under one step, and hits in place.
  EXPECT_EQ(arrow->getX(), 9000 + 81 * 12);
  // A shot whose target was removed damages nobody, not even the bystander standing at the arrival
  // point.
  EXPECT_EQ(hitpointsOf(giant), 500000);
  EXPECT_EQ(hitpointsOf(bystander), 500000);
}

TEST_F(ProjectileTest, PreferredTargetDamageIsAPercentage) {
  const LogicBuildingClassData* defense =
      LogicDataTables::getBuildingClassByName(String("Defense"), nullptr);
  struct Case {
    int32_t percent, damage;
  };
  for (const Case& c : {Case{250, 2500}, Case{33, 330}, Case{100, 1000}}) {
    LogicBuilding* cannon = build(test::kCannonId, 20, 20);
    LogicBuilding* storage = build(test::kGoldStorageId, 30, 30);
    for (LogicBuilding* target : {cannon, storage}) {
      LogicProjectile* arrow = shot("Arrow");
      arrow->setTarget(target);
      arrow->setInitialPosition(target->getMidX(), target->getMidY());
      arrow->setDamage(1000);
      // The percentage scales damage against Defense-class buildings only: 1000 × 250 / 100 = 2500
      // and 1000 × 33 / 100 = 330. The storage takes the plain 1000.
      arrow->setPreferredTarget(defense, c.percent);
      // The shot is hit directly without flying and was never added to the manager, so the test
      // destructs and deletes it itself.
      arrow->hit();
      arrow->destruct();
      delete arrow;
    }
    EXPECT_EQ(hitpointsOf(cannon), 40000 - c.damage) << c.percent;
    EXPECT_EQ(hitpointsOf(storage), 40000 - 1000) << c.percent;
  }
}

TEST_F(ProjectileTest, AShotAtAPointSplashesTheOtherTeamOnly) {
  LogicCharacter* enemy = deploy(test::kCombatGiantId, 10000, 10000, 1);
  LogicCharacter* enemyFar = deploy(test::kCombatGiantId, 10600, 10000, 1);
  LogicCharacter* own = deploy(test::kCombatGiantId, 10100, 10000, 0);
  LogicCharacter* flying = deploy(test::kBatId, 10000, 10100, 1);
  LogicProjectile* shell = shot("Shell");
  shell->setTargetPosition(10000, 10000, 0, false);
  shell->setInitialPosition(9000, 10000);
  shell->setDamage(700);
  // Within 512 units only the other team's ground unit at distance 0 is hit. The far enemy at 600
  // is out of reach, team 0 is skipped, and the bat at 100 keeps its 10,000.
  shell->setSplashRadius(512);
  manager()->addGameObject(shell);
  for (int32_t i = 0; i < 100 && !shell->isHit(); ++i) shell->subTick();
  ASSERT_TRUE(shell->isHit());
  EXPECT_EQ(hitpointsOf(enemy), 500000 - 700);
  EXPECT_EQ(hitpointsOf(enemyFar), 500000);
  EXPECT_EQ(hitpointsOf(own), 500000);
  EXPECT_EQ(hitpointsOf(flying), 10000);
}

TEST_F(ProjectileTest, DefenceShootsAProjectileThatFollowsItsTarget) {
  LogicBuilding* cannon = build(test::kCannonId, 20, 20);
  LogicCharacter* giant =
      deploy(test::kCombatGiantId, cannon->getMidX() + 3000, cannon->getMidY(), 0);
  LogicCombatComponent* combat = combatOf(cannon);
  ASSERT_NE(combat, nullptr);
  // Ticking stops at the first hit, so a later second shot cannot change the count.
  for (int32_t i = 0; i < 13 && combat->getHitCount() == 0; ++i) combat->tick();
  EXPECT_EQ(combat->getHitCount(), 1);  // 800 ms: the 13th tick
  const auto& shots = manager()->getGameObjects(LogicGameObject::kTypeProjectile);
  ASSERT_EQ(shots.size(), 1);
  // The manager's only projectile is the cannon's shot; its target and damage of 800 come from the
  // cannon.
  auto* ball = static_cast<LogicProjectile*>(shots.get(0));
  EXPECT_EQ(ball->getTarget(), giant);
  EXPECT_EQ(ball->getDamage(), 800);
  for (int32_t i = 0; i < 100 && !ball->isHit(); ++i) ball->subTick();
  EXPECT_EQ(hitpointsOf(giant), 500000 - 800);
}

}  // namespace
}  // namespace ostrel
