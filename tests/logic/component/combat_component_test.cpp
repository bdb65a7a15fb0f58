// The combat component and its target list: attack timing with carried progress and
// cool-down, healers, splash around the attacker, minimum range, preferred and wall targets,
// ranges to footprints, retarget delays, the alert, defences and their turrets, and a troop
// that walks to a building and destroys it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/ostrel/logic_math.h"
#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_target_list.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_projectile.h"
#include "tests/logic/component/combat_test_support.h"

namespace ostrel {
namespace {

using test::CombatTest;
using test::FatalError;

// The ticks (1-based) in which the component's hit count grew, over count full ticks.
std::vector<int32_t> hitTicks(LogicCombatComponent* combat, int32_t count) {
  std::vector<int32_t> ticks;
  for (int32_t t = 1; t <= count; ++t) {
    int32_t before = combat->getHitCount();
    combat->tick();
    if (combat->getHitCount() != before) ticks.push_back(t);
  }
  return ticks;
}

TEST_F(CombatTest, FirstHitOnTheSixteenthTickThenSixteenAndFifteen) {
  LogicCharacter* fighter = deploy(test::kFighterId, 10000, 10000);
  LogicCharacter* giant = deploy(test::kCombatGiantId, 10200, 10000, 1);
  LogicCombatComponent* combat = combatOf(fighter);
  ASSERT_NE(combat, nullptr);
  EXPECT_EQ(combat->getHitDelay(), 1000);
  EXPECT_EQ(combat->getRestTime(), 0);
  int32_t full = hitpointsOf(giant);

  // Progress 1,024 at the 16th tick leaves 24; 1,048 leaves 48; then 1,008.
  EXPECT_EQ(hitTicks(combat, 47), (std::vector<int32_t>{16, 32, 47}));
  EXPECT_EQ(combat->getTarget(), giant);
  EXPECT_EQ(combat->getAttackTime(), 8);
  // Damage 8 a second at one attack a second: 800 hundredths a hit.
  EXPECT_EQ(full - hitpointsOf(giant), 3 * 800);
}

TEST_F(CombatTest, CoolDownHoldsTheProgressUntilItRunsOut) {
  LogicCharacter* attacker = deploy(test::kCombatGiantId, 10000, 10000);
  deploy(test::kCombatGiantId, 10200, 10000, 1);
  LogicCombatComponent* combat = combatOf(attacker);
  EXPECT_EQ(combat->getHitDelay(), 1500);
  EXPECT_EQ(combat->getRestTime(), 500);

  EXPECT_EQ(hitTicks(combat, 24), (std::vector<int32_t>{24}));  // 1,536: 36 carried
  EXPECT_EQ(combat->getCooldownTimer(), 500);
  for (int32_t t = 1; t <= 7; ++t) {
    combat->tick();
    EXPECT_TRUE(combat->isAttacking());
    EXPECT_EQ(combat->getAttackTime(), 36) << t;
  }
  combat->tick();  // the cool-down reaches 0 in the eighth tick: progress again
  EXPECT_EQ(combat->getCooldownTimer(), 0);
  EXPECT_EQ(combat->getAttackTime(), 100);
}

TEST_F(CombatTest, HealerHealsOnlyTheWoundedLivingOthersOfItsTeam) {
  LogicCharacter* medic = deploy(test::kMedicId, 10000, 10000);
  LogicCharacter* dead = deploy(test::kFighterId, 10100, 10000);
  LogicCharacter* full = deploy(test::kFighterId, 10200, 10000);
  LogicCharacter* wounded = deploy(test::kFighterId, 10700, 10000);
  LogicCharacter* enemy = deploy(test::kCombatGiantId, 10050, 10050, 1);
  dead->getHitpointComponent()->setHitpoints(0);
  wounded->getHitpointComponent()->setHitpoints(20);
  medic->getHitpointComponent()->setHitpoints(50);  // wounded itself
  enemy->getHitpointComponent()->setHitpoints(10);

  LogicCombatComponent* combat = combatOf(medic);
  EXPECT_EQ(combat->getDamage(), -700);
  EXPECT_EQ(combat->getHitDelay(), 200);
  EXPECT_EQ(combat->getRestTime(), 500);

  // 256 of progress at the fourth tick: 7 hitpoints back.
  EXPECT_EQ(hitTicks(combat, 4), (std::vector<int32_t>{4}));
  EXPECT_EQ(hitpointsOf(wounded), 2700);
  // A heal is a hit by a troop on a team-0 troop: it raises the alert, which drops the
  // medic's own target; the next search finds the same patient.
  EXPECT_EQ(combat->getAlertTimer(), 10000);
  EXPECT_EQ(combat->getTarget(), nullptr);
  combat->tick();
  EXPECT_EQ(combat->getTarget(), wounded);
  EXPECT_EQ(hitpointsOf(enemy), 1000);
  EXPECT_EQ(hitpointsOf(dead), 0);
  EXPECT_EQ(hitpointsOf(full), 4500);
  EXPECT_EQ(hitpointsOf(medic), 5000);

  // Healed to full, the target is dropped at once and nobody else qualifies.
  wounded->getHitpointComponent()->setHitpoints(45);
  combat->tick();
  EXPECT_EQ(combat->getTarget(), nullptr);
  EXPECT_FALSE(combat->isAttacking());
}

TEST_F(CombatTest, SplashAroundTheAttackerHitsTheTargetsFlyingStateOfOtherTeams) {
  LogicCharacter* smasher = deploy(test::kSmasherId, 10000, 10000);
  LogicCharacter* target = deploy(test::kCombatGiantId, 10300, 10000, 1);
  LogicCharacter* inside = deploy(test::kCombatGiantId, 10000, 10900, 1);
  LogicCharacter* outside = deploy(test::kCombatGiantId, 11100, 10000, 1);
  LogicCharacter* flying = deploy(test::kBatId, 10000, 9700, 1);
  LogicCharacter* friendly = deploy(test::kFighterId, 9800, 10000);
  LogicCombatComponent* combat = combatOf(smasher);
  EXPECT_EQ(combat->getDamageRadius(), 1024);

  EXPECT_EQ(hitTicks(combat, 16), (std::vector<int32_t>{16}));
  EXPECT_EQ(combat->getTarget(), target);
  EXPECT_EQ(hitpointsOf(target), 500000 - 500);
  EXPECT_EQ(hitpointsOf(inside), 500000 - 500);
  EXPECT_EQ(hitpointsOf(outside), 500000);
  EXPECT_EQ(hitpointsOf(flying), 10000);
  EXPECT_EQ(hitpointsOf(friendly), 4500);
}

TEST_F(CombatTest, MortarNeverFiresInsideItsMinimumRangeAndItsShellSplashes) {
  LogicBuilding* mortar = build(test::kMortarId, 20, 20);
  LogicCombatComponent* combat = combatOf(mortar);
  ASSERT_NE(combat, nullptr);
  EXPECT_EQ(combat->getMinAttackRange(), 2048);
  const int32_t cx = mortar->getMidX();
  const int32_t cy = mortar->getMidY();

  LogicCharacter* close = deploy(test::kFighterId, cx + 1000, cy);
  EXPECT_TRUE(hitTicks(combat, 40).empty());
  EXPECT_EQ(combat->getTarget(), nullptr);

  LogicCharacter* far = deploy(test::kFighterId, cx - 3000, cy);
  LogicCharacter* nextToFar = deploy(test::kFighterId, cx - 3000, cy + 300);
  // The search repeats every eighth tick; the shot needs 1,500 ms of progress after it.
  EXPECT_EQ(hitTicks(combat, 32).size(), 1u);
  EXPECT_EQ(combat->getTarget(), far);
  const LogicArrayList<LogicGameObject*>& shots =
      manager()->getGameObjects(LogicGameObject::kTypeProjectile);
  ASSERT_EQ(shots.size(), 1);
  auto* shell = static_cast<LogicProjectile*>(shots.get(0));
  EXPECT_EQ(shell->getTarget(), nullptr);  // a shot at a point
  EXPECT_EQ(shell->getTargetX(), cx - 3000);
  EXPECT_EQ(shell->getTeam(), 1);
  for (int32_t i = 0; i < 200 && !shell->isHit(); ++i) shell->subTick();
  ASSERT_TRUE(shell->isHit());
  // 4 damage a second at 5 seconds an attack, within 512 of the point.
  EXPECT_EQ(hitpointsOf(far), 4500 - 2000);
  EXPECT_EQ(hitpointsOf(nextToFar), 4500 - 2000);
  EXPECT_EQ(hitpointsOf(close), 4500);
}

TEST_F(CombatTest, WallsAreTargetsOnlyForWallPreferringTroops) {
  build(test::kGoldStorageId, 12, 10);
  LogicBuilding* wall = build(test::kWallId, 30, 30);
  LogicCharacter* breaker = deploy(test::kBreakerId, 10 * 512 + 256, 10 * 512 + 256);
  LogicCharacter* fighter = deploy(test::kFighterId, 10 * 512 + 256, 10 * 512 + 256);
  EXPECT_EQ(combatOf(breaker)->getPreferredTargetPercent(), 1000);

  combatOf(breaker)->tick();
  combatOf(fighter)->tick();
  // The preferred wall twenty tiles away wins over the storage next to the troop.
  EXPECT_EQ(combatOf(breaker)->getTarget(), wall);
  EXPECT_NE(combatOf(fighter)->getTarget(), nullptr);
  EXPECT_FALSE(combatOf(fighter)->getTarget()->isWall());

  // Next to the wall: 1,200 hundredths at 1,000 percent fell its 10,000 in one hit.
  LogicCharacter* nextToWall = deploy(test::kBreakerId, 30 * 512 - 100, 30 * 512 + 256);
  EXPECT_EQ(hitTicks(combatOf(nextToWall), 16), (std::vector<int32_t>{16}));
  EXPECT_EQ(hitpointsOf(wall), 0);
}

TEST_F(CombatTest, RangeToABuildingIsMeasuredToItsSolidPart) {
  LogicBuilding* storage = build(test::kGoldStorageId, 20, 20);
  // Solid part from 20 * 512 + 256 = 10,496; range 512, strictly below.
  struct Case {
    int32_t x;
    bool inRange;
  };
  for (const Case& c : {Case{9984, false}, Case{9985, true}, Case{10700, true}}) {
    LogicCharacter* fighter = deploy(test::kFighterId, c.x, 20 * 512 + 700);
    EXPECT_EQ(combatOf(fighter)->isInRange(storage), c.inRange) << c.x;
  }
  // Against a troop: centre to centre with half a tile added, at most.
  LogicCharacter* a = deploy(test::kFighterId, 1000, 1000);
  LogicCharacter* b = deploy(test::kFighterId, 1000 + 768, 1000, 1);
  LogicCharacter* c = deploy(test::kFighterId, 1000, 1000 + 769, 1);
  EXPECT_TRUE(combatOf(a)->isInRange(b));
  EXPECT_FALSE(combatOf(a)->isInRange(c));
}

TEST_F(CombatTest, PseudoRandomRetargetDelaysFollowTheGlobalId) {
  struct Case {
    int32_t random, forced, lost;
  };
  const Case cases[] = {{-29336, 536, 736}, {-12497, 497, 697}};
  LogicCharacter* fighters[] = {deploy(test::kFighterId, 5000, 5000),
                                deploy(test::kFighterId, 9000, 5000)};
  for (int32_t i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    LogicCharacter* fighter = fighters[i];
    EXPECT_EQ(fighter->getGlobalID(), 501000000 + i);
    LogicCombatComponent* combat = combatOf(fighter);
    EXPECT_EQ(combat->getPseudoRandom(0), c.random);

    combat->forceNewTarget();
    combat->tick();  // the delay is set, then the tick's 64 ms count down
    EXPECT_EQ(combat->getRetargetTimer(), c.forced - 64) << i;

    LogicCharacter* enemy = deploy(test::kFighterId, 5000 + i * 4000 + 300, 5000, 1);
    combat->setTarget(enemy);
    ASSERT_EQ(combat->getTarget(), enemy);
    enemy->getHitpointComponent()->setHitpoints(0);
    combat->tick();
    EXPECT_EQ(combat->getTarget(), nullptr);
    EXPECT_EQ(combat->getRetargetTimer(), c.lost - 64) << i;
    // Leave no enemy for the next case.
    enemy->getHitpointComponent()->setTeam(0);
  }
}

TEST_F(CombatTest, AnInvalidTargetFromTheWalkerDelaysTheNextSearch) {
  LogicCharacter* fighter = deploy(test::kFighterId, 5000, 5000);
  LogicCharacter* friendly = deploy(test::kFighterId, 5300, 5000);
  combatOf(fighter)->setTarget(friendly);
  EXPECT_EQ(combatOf(fighter)->getTarget(), nullptr);
  EXPECT_EQ(combatOf(fighter)->getRetargetTimer(), 2500);
}

TEST_F(CombatTest, ADefendersHitAlertsTheAttackersAroundItsVictimOnce) {
  LogicCharacter* victim = deploy(test::kCombatGiantId, 10000, 10000);
  LogicCharacter* near = deploy(test::kCombatGiantId, 11000, 10000);
  LogicCharacter* far = deploy(test::kCombatGiantId, 13000, 10000);
  LogicCharacter* defender = deploy(test::kFighterId, 10100, 10000, 1);
  for (LogicCharacter* troop : {victim, near, far}) combatOf(troop)->setTarget(defender);

  EXPECT_EQ(hitTicks(combatOf(defender), 16), (std::vector<int32_t>{16}));
  for (LogicCharacter* troop : {victim, near}) {
    EXPECT_EQ(combatOf(troop)->getAlertTimer(), 10000);
    EXPECT_EQ(combatOf(troop)->getTarget(), nullptr);
    EXPECT_EQ(combatOf(troop)->getRetargetTimer(), 0);
  }
  EXPECT_EQ(combatOf(far)->getAlertTimer(), 0);
  EXPECT_EQ(combatOf(far)->getTarget(), defender);

  // Alerted troops prefer enemy troops; a second hit while alerted changes nothing.
  EXPECT_TRUE(combatOf(victim)->isPreferred(defender));
  combatOf(victim)->setTarget(defender);
  EXPECT_EQ(hitTicks(combatOf(defender), 16), (std::vector<int32_t>{16}));
  EXPECT_EQ(combatOf(victim)->getTarget(), defender);

  // A defender hit by an attacker raises no alert.
  EXPECT_EQ(hitTicks(combatOf(victim), 24).size(), 1u);
  EXPECT_EQ(combatOf(defender)->getAlertTimer(), 0);
}

TEST_F(CombatTest, DefenceDropsATargetLeavingItsRangeAndSearchesAtOnce) {
  LogicBuilding* tower = build(test::kTowerId, 20, 20);
  const int32_t cx = tower->getMidX();
  const int32_t cy = tower->getMidY();
  LogicCharacter* first = deploy(test::kFighterId, cx + 2000, cy);
  LogicCombatComponent* combat = combatOf(tower);
  combat->tick();
  EXPECT_EQ(combat->getTarget(), first);

  LogicCharacter* second = deploy(test::kBatId, cx, cy - 4000);
  first->setInitialPosition(cx + 7000, cy);
  for (int32_t i = 0; i < 8; ++i) combat->tick();  // the search interval runs out
  EXPECT_EQ(combat->getTarget(), second);  // flying: the tower hits air too
}

TEST_F(CombatTest, TurretTurnsEightDegreesASubTickAndSnapsOnOvershoot) {
  LogicBuilding* tower = build(test::kTowerId, 20, 20);
  // A target at 20 degrees from the tower's centre.
  const int32_t dx = 2819;
  const int32_t dy = 1026;
  ASSERT_EQ(LogicMath::getAngle(dx, dy), 20);
  deploy(test::kFighterId, tower->getMidX() + dx, tower->getMidY() + dy);
  combatOf(tower)->tick();
  ASSERT_NE(combatOf(tower)->getTarget(), nullptr);
  EXPECT_EQ(tower->getAngleToTarget(), 20);
  std::vector<int32_t> directions;
  for (int32_t i = 0; i < 4; ++i) {
    tower->subTick();
    directions.push_back(tower->getDirection());
  }
  EXPECT_EQ(directions, (std::vector<int32_t>{8, 16, 20, 20}));
}

TEST_F(CombatTest, ATroopWalksToABuildingAndDestroysIt) {
  LogicBuilding* storage = build(test::kGoldStorageId, 20, 20);
  LogicCharacter* fighter = deploy(test::kFighterId, 10 * 512, 21 * 512);
  int32_t ticks = 0;
  while (hitpointsOf(storage) > 0 && ticks < 2000) {
    for (int32_t s = 0; s < 4; ++s) level->subTick();
    level->tick();
    ++ticks;
  }
  EXPECT_EQ(hitpointsOf(storage), 0);
  // 40,000 hundredths at 800 a hit: 50 hits.
  EXPECT_EQ(combatOf(fighter)->getHitCount(), 50);
  EXPECT_TRUE(combatOf(fighter)->isInRange(storage));
}

TEST_F(CombatTest, ConstructionChecksTheHitpointsAndTheAttackSpeed) {
  LogicBuilding* storage = build(test::kGoldStorageId, 20, 20);
  LogicGameObject* flag = place(test::kFlagId, 5, 5);
  struct Case {
    LogicGameObject* object;
    int32_t speed;
    int32_t damage;
    const char* message;
  };
  const Case cases[] = {
      {flag, 1000, 10,
       "LogicCombatComponent::constructor - Enemy filter works only if Hitpoint component is "
       "initialized!"},
      {storage, 50, 10, "Gold Storage has too fast attack speed!"},
      {storage, 63, -10, "Gold Storage has too fast attack speed!"},
  };
  for (const Case& c : cases) {
    try {
      LogicCombatComponent component(c.object, c.speed, 100, c.damage, false);
      ADD_FAILURE() << c.message;
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // 64 ms is fast enough.
  LogicCombatComponent component(storage, 64, 100, 10, false);
  EXPECT_EQ(component.getHitDelay(), 64);
}

TEST_F(CombatTest, TargetListKeepsTheClosestThreeEarlierFirstOnTies) {
  LogicGameObject* a = deploy(test::kFighterId, 1000, 1000);
  LogicGameObject* b = deploy(test::kFighterId, 2000, 1000);
  LogicGameObject* c = deploy(test::kFighterId, 3000, 1000);
  LogicGameObject* d = deploy(test::kFighterId, 4000, 1000);
  LogicTargetList list(3);
  list.addCandidate(a, 5);
  list.addCandidate(b, 2);
  list.addCandidate(c, 5);
  list.addCandidate(d, 1);
  EXPECT_EQ(list.getTarget(0), d);
  EXPECT_EQ(list.getTarget(1), b);
  EXPECT_EQ(list.getTarget(2), a);
  EXPECT_EQ(list.getDistance(2), 5);
  EXPECT_EQ(list.getBestTarget(nullptr), d);
  list.clear();
  EXPECT_EQ(list.getBestTarget(nullptr), nullptr);
  EXPECT_EQ(list.getDistance(0), LogicTargetList::kEmptyDistance);

  for (int32_t count : {0, 4}) {
    EXPECT_THROW(LogicTargetList bad(count), FatalError) << count;
  }
}

}  // namespace
}  // namespace ostrel
