// Area damage that pushes units back: the direction away from the blast centre (-x for a unit
// on the centre), a push of one tile over 256 ms whatever the damage (0 included, a heal
// never), ground units kept out of impassable cells while pushed, and a pushed attacker that
// walks back to its target.
#include <gtest/gtest.h>

#include <cstdint>

#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_movement_system.h"
#include "logic/gameobject/logic_character.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/component/combat_test_support.h"

namespace ostrel {
namespace {

class AreaDamagePushTest : public test::CombatTest {
 protected:
  void resetLevel() {
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateAttack);
  }
  // Full ticks as the game mode runs them: four sub-ticks, the full tick after the fourth.
  void run(int32_t ticks) {
    for (int32_t t = 0; t < ticks; ++t) {
      for (int32_t s = 0; s < 4; ++s) manager()->subTick();
      manager()->tick();
    }
  }
  static const LogicMovementSystem* walkerOf(const LogicCharacter* character) {
    return character->getMovementComponent()->getMovementSystem();
  }
};

TEST_F(AreaDamagePushTest, PushesOneTileAwayFromTheCentreWhateverTheDamage) {
  constexpr int32_t kX = 10000;
  constexpr int32_t kY = 10000;
  struct Case {
    const char* name;
    int32_t offsetX, offsetY;  // the unit's place relative to the blast
    int32_t team;              // of the unit; the blast is team 1's
    int32_t damage;
    bool pushFlag;
    int32_t movedX, movedY;    // after the push
    int32_t hitpointsLost;
  };
  const Case cases[] = {
      // (-1, 0) scaled to 512: 32 units a sub-tick for 16 sub-ticks.
      {"on the centre", 0, 0, 0, 1000, true, -512, 0, 1000},
      // (300, 400) scaled to 512 is (307, 409): 19 and 25 a sub-tick.
      {"off the centre", 300, 400, 0, 1000, true, 304, 400, 1000},
      {"damage 0 pushes the own team too", -200, 0, 1, 0, true, -512, 0, 0},
      {"a heal does not push", 0, 200, 1, -1000, true, 0, 0, 0},
      {"no push flag", 200, 0, 0, 1000, false, 0, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetLevel();
    LogicCharacter* giant = deploy(test::kCombatGiantId, kX + c.offsetX, kY + c.offsetY, c.team);
    if (c.damage < 0) giant->getHitpointComponent()->causeDamage(5000);
    const int32_t before = hitpointsOf(giant);
    level->areaDamage(kX, kY, 1024, c.damage, nullptr, 0, 1, false, c.pushFlag);
    EXPECT_EQ(before - hitpointsOf(giant), c.damage < 0 ? c.damage : c.hitpointsLost);
    const bool pushed = c.movedX != 0 || c.movedY != 0;
    EXPECT_EQ(walkerOf(giant)->getPushBackTime(), pushed ? LogicMovementSystem::kPushBackTime : 0);
    for (int32_t i = 0; i < 8; ++i) manager()->subTick();
    EXPECT_EQ(walkerOf(giant)->getPushBackTime(), pushed ? 128 : 0);
    EXPECT_EQ(giant->getX(), kX + c.offsetX + c.movedX / 2);
    for (int32_t i = 0; i < 8; ++i) manager()->subTick();
    EXPECT_EQ(walkerOf(giant)->getPushBackTime(), 0);
    EXPECT_EQ(giant->getX(), kX + c.offsetX + c.movedX);
    EXPECT_EQ(giant->getY(), kY + c.offsetY + c.movedY);
  }
}

TEST_F(AreaDamagePushTest, AGroundUnitIsNotPushedIntoABuilding) {
  build(test::kGoldStorageId, 20, 20);
  const LogicTileMap* map = level->getTileMap();
  // The first passable cell east of the storage's solid part, on its middle row.
  const int32_t cellY = (20 * 512 + 768) >> 8;
  int32_t cellX = (20 * 512) >> 8;
  while (!map->isPassablePathFinderTile(cellX, cellY)) ++cellX;
  while (map->isPassablePathFinderTile(cellX, cellY)) ++cellX;
  while (!map->isPassablePathFinderTile(cellX, cellY)) ++cellX;
  ASSERT_LT(cellX, 88);
  const int32_t startX = cellX * 256 + 40;
  const int32_t y = cellY * 256 + 128;
  LogicCharacter* giant = deploy(test::kCombatGiantId, startX, y);
  level->areaDamage(startX + 10, y, 1024, 0, nullptr, 0, 1, false, true);
  for (int32_t i = 0; i < 16; ++i) manager()->subTick();
  // Clamped to the border of its own cell.
  EXPECT_EQ(giant->getX(), cellX * 256);
  EXPECT_EQ(giant->getY(), y);
}

TEST_F(AreaDamagePushTest, APushedAttackerWalksBackToItsTarget) {
  LogicBuilding* storage = build(test::kGoldStorageId, 20, 20);
  LogicCharacter* giant = deploy(test::kCombatGiantId, 9000, 20 * 512 + 700);
  LogicCombatComponent* combat = combatOf(giant);
  int32_t ticks = 0;
  while (!combat->isAttacking() && ticks < 100) {
    run(1);
    ++ticks;
  }
  ASSERT_TRUE(combat->isAttacking());
  ASSERT_EQ(combat->getTarget(), storage);
  // A blast between the giant and the storage throws it a tile back, out of its range.
  level->areaDamage(giant->getX() + 50, giant->getY(), 1024, 0, nullptr, 0, 1, false, true);
  run(4);
  EXPECT_FALSE(combat->isInRange(storage));
  // The swing it had begun still lands; then it plans again from where it landed and walks
  // back into range.
  ticks = 0;
  while (!(combat->isAttacking() && combat->isInRange(storage)) && ticks < 100) {
    run(1);
    ++ticks;
  }
  EXPECT_TRUE(combat->isInRange(storage));
  EXPECT_TRUE(combat->isAttacking());
}

}  // namespace
}  // namespace ostrel
