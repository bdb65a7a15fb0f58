// A trap in a battle: the delay between its trigger and its action, the area damage it does
// to the attackers alone (with the effects it plays and the push it gives), the ejection of
// units within its housing budget, and its fade-out and purge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_movement_system.h"
#include "logic/component/logic_trigger_component.h"
#include "logic/data/logic_effect_data.h"
#include "logic/gameobject/logic_trap.h"
#include "tests/logic/component/combat_test_support.h"

namespace ostrel {
namespace {

constexpr int32_t kWalkerId = 4000000;  // ground, housing space 5, 100 hitpoints
constexpr int32_t kFlyerId = 4000001;   // flying, housing space 5
constexpr int32_t kBombId = 12000000;   // 20 damage in 1.5 tiles, acts at once
constexpr int32_t kSpringId = 12000001; // ejects within 1 tile, housing budget 10, frame 3
constexpr int32_t kSlowBombId = 12000002;  // frame 4

// Names the effects a trap plays, in order.
class EffectLog : public LogicGameObjectListener {
 public:
  explicit EffectLog(std::vector<std::string>* log) : log_(log) {}
  void effectTriggered(const LogicEffectData* effect) override {
    log_->push_back(effect ? effect->getName().c_str() : "none");
  }

 private:
  std::vector<std::string>* log_;
};

class TrapTest : public test::CombatTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addBattleData(data);
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,Hitpoints,Speed,IsFlying,Damage,AttackSpeed,"
        "AttackRange,HousingSpace,AirTargets,GroundTargets\n"
        "String,String,String,int,int,boolean,int,int,int,int,boolean,boolean\n"
        "Walker,Elixir,Gold,100,200,false,8,1000,100,5,false,true\n"
        "Flyer,Elixir,Gold,100,300,true,5,1000,100,5,true,true\n";
    data.files["csv/traps.csv"] =
        "Name,Width,Height,TriggerRadius,BuildResource,BuildCost,Damage,DamageRadius,"
        "EjectVictims,EjectHousingLimit,Effect,DamageEffect,ActionFrame\n"
        "String,int,int,int,String,int,int,int,boolean,int,String,String,int\n"
        "Bomb,1,1,150,Gold,400,20,150,false,,Generic Placing,Generic Pick Up,0\n"
        "Spring,1,1,100,Gold,2000,,,true,10,Generic Placing,,3\n"
        "Slow Bomb,1,1,150,Gold,400,20,150,false,,,,4\n";
    data.load();
    resetLevel();
  }
  void resetLevel() {
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateAttack);
  }

  // A trap of that row on the tile, with its effects logged.
  LogicTrap* trap(int32_t dataId, int32_t tileX, int32_t tileY) {
    auto* placed = static_cast<LogicTrap*>(place(dataId, tileX, tileY));
    placed->setListener(new EffectLog(&effects));
    return placed;
  }
  static LogicTriggerComponent* triggerOf(LogicTrap* trap) {
    return static_cast<LogicTriggerComponent*>(trap->getComponent(LogicComponent::kTypeTrigger));
  }
  // Full ticks until the trap has acted (at most limit).
  int32_t ticksUntilActed(LogicTrap* placed, int32_t limit = 10) {
    for (int32_t tick = 1; tick <= limit; ++tick) {
      manager()->tick();
      if (placed->getActionTime() == -1) return tick;
    }
    return -1;
  }
  std::vector<std::string> effects;
};

TEST_F(TrapTest, ActsOnTheFirstTickPastItsActionFrame) {
  // Frames of 1/24 s: 0 acts at 64 ms, 3 (125 ms) at 128 ms, 4 (166 ms) at 192 ms.
  struct Case {
    int32_t trapId;
    int32_t actsOnTick;
  };
  for (const Case& c : {Case{kBombId, 1}, Case{kSpringId, 2}, Case{kSlowBombId, 3}}) {
    SCOPED_TRACE(c.trapId);
    resetLevel();
    LogicTrap* placed = trap(c.trapId, 10, 10);
    // Nothing counts before the trigger fires.
    manager()->tick();
    EXPECT_EQ(placed->getActionTime(), 0);
    LogicCharacter* walker = deploy(kWalkerId, 10 * 512 + 256, 10 * 512 + 256);
    ASSERT_TRUE(triggerOf(placed)->triggeredBy(walker));
    EXPECT_EQ(ticksUntilActed(placed), c.actsOnTick);
    EXPECT_EQ(placed->getFadeTime(), 1);
  }
}

TEST_F(TrapTest, IsTriggeredByAWalkingGroundAttackerOnly) {
  struct Case {
    const char* name;
    int32_t dataId;
    int32_t team;
    bool triggers;
  };
  for (const Case& c : {Case{"ground attacker", kWalkerId, 0, true},
                        Case{"flying attacker", kFlyerId, 0, false},
                        Case{"ground defender", kWalkerId, 1, false}}) {
    SCOPED_TRACE(c.name);
    resetLevel();
    // Something of the other team far away to walk to, so the unit has a path.
    if (c.team == 0) {
      build(test::kGoldStorageId, 30, 30);
    } else {
      deploy(kWalkerId, 35 * 512, 35 * 512);
    }
    LogicTrap* placed = trap(kBombId, 10, 10);
    deploy(c.dataId, placed->getMidX() + 300, placed->getMidY(), c.team);
    for (int32_t i = 0; i < 3; ++i) manager()->tick();
    EXPECT_EQ(triggerOf(placed)->isTriggered(), c.triggers);
  }
}

TEST_F(TrapTest, FadesForSixteenTicksAndIsPurgedOnTheNext) {
  LogicTrap* placed = trap(kBombId, 10, 10);
  EXPECT_FALSE(triggerOf(placed)->triggeredBy(deploy(kWalkerId, 20 * 512, 20 * 512)));
  ASSERT_TRUE(triggerOf(placed)->triggeredBy(deploy(kWalkerId, 10 * 512 + 300, 10 * 512 + 256)));
  ASSERT_EQ(ticksUntilActed(placed), 1);
  for (int32_t tick = 1; tick <= 16; ++tick) {
    manager()->tick();
    EXPECT_EQ(placed->getFadeTime(), tick == 16 ? 1000 : 1 + 64 * tick);
  }
  EXPECT_TRUE(placed->shouldBeRemoved());
  EXPECT_EQ(manager()->getGameObjects(LogicGameObject::kTypeTrap).size(), 1);
  manager()->tick();
  EXPECT_EQ(manager()->getGameObjects(LogicGameObject::kTypeTrap).size(), 0);
}

TEST_F(TrapTest, DamageHurtsGroundAttackersInItsRadiusOnly) {
  LogicTrap* placed = trap(kBombId, 10, 10);
  const int32_t midX = placed->getMidX();
  const int32_t midY = placed->getMidY();
  LogicCharacter* attacker = deploy(kWalkerId, midX + 300, midY);
  LogicCharacter* defender = deploy(kWalkerId, midX - 300, midY, 1);
  LogicCharacter* flyer = deploy(kFlyerId, midX, midY + 300);
  // Inside the square around the circle but outside the circle (1.5 tiles = 768).
  LogicCharacter* corner = deploy(kWalkerId, midX + 600, midY + 600);
  ASSERT_TRUE(triggerOf(placed)->triggeredBy(attacker));
  ASSERT_EQ(ticksUntilActed(placed), 1);

  EXPECT_EQ(hitpointsOf(attacker), 10000 - 2000);
  EXPECT_EQ(hitpointsOf(defender), 10000);
  EXPECT_EQ(hitpointsOf(flyer), 10000);
  EXPECT_EQ(hitpointsOf(corner), 10000);
  // Its effect, then the damage effect.
  EXPECT_EQ(effects, (std::vector<std::string>{"Generic Placing", "Generic Pick Up"}));
  // The attacker is pushed away from the trap along +x; the others are not pushed.
  const LogicMovementSystem* pushed = attacker->getMovementComponent()->getMovementSystem();
  EXPECT_EQ(pushed->getPushBackTime(), LogicMovementSystem::kPushBackTime);
  EXPECT_EQ(defender->getMovementComponent()->getMovementSystem()->getPushBackTime(), 0);
  for (int32_t i = 0; i < 16; ++i) manager()->subTick();
  EXPECT_EQ(attacker->getX(), midX + 300 + 16 * 32);
  EXPECT_EQ(attacker->getY(), midY);
  EXPECT_EQ(pushed->getPushBackTime(), 0);

  // A trap without effects plays only the (missing) damage effect.
  effects.clear();
  LogicTrap* quiet = trap(kSlowBombId, 30, 30);
  ASSERT_TRUE(triggerOf(quiet)->triggeredBy(deploy(kWalkerId, 30 * 512 + 256, 30 * 512 + 256)));
  ASSERT_EQ(ticksUntilActed(quiet), 3);
  EXPECT_EQ(effects, std::vector<std::string>{"none"});
}

TEST_F(TrapTest, EjectsUnitsInItsCircleWhileTheHousingBudgetLasts) {
  // Budget 10, housing space 5 each; radius 512 around the trap's middle.
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> units;  // {data id, dx, dy, alive}
    std::vector<bool> ejected;
  };
  const std::vector<Case> cases = {
      {"three inside: the first two", {{kWalkerId, 0, 0, 1}, {kWalkerId, 100, 0, 1},
                                       {kWalkerId, 0, -100, 1}},
       {true, true, false}},
      {"the square's corner spends budget", {{kWalkerId, 500, 500, 1}, {kWalkerId, 0, 0, 1},
                                             {kWalkerId, 10, 0, 1}},
       {false, true, false}},
      {"outside the square costs nothing", {{kWalkerId, 600, 0, 1}, {kWalkerId, 0, 0, 1},
                                            {kWalkerId, 10, 0, 1}},
       {false, true, true}},
      {"the dead cost nothing", {{kWalkerId, 0, 0, 0}, {kWalkerId, 0, 10, 1},
                                 {kWalkerId, 10, 0, 1}},
       {false, true, true}},
      {"a flyer is not thrown but spends budget", {{kFlyerId, 0, 0, 1}, {kWalkerId, 0, 10, 1},
                                                   {kWalkerId, 10, 0, 1}},
       {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetLevel();
    LogicTrap* placed = trap(kSpringId, 10, 10);
    std::vector<LogicCharacter*> units;
    for (const auto& unit : c.units) {
      units.push_back(deploy(unit[0], placed->getMidX() + unit[1], placed->getMidY() + unit[2]));
      if (unit[3] == 0) units.back()->getHitpointComponent()->causeDamage(10000);
    }
    ASSERT_TRUE(triggerOf(placed)->triggeredBy(units[1]));
    ASSERT_EQ(ticksUntilActed(placed), 2);
    for (size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(units[i]->isEjected(), c.ejected[i]) << i;
      if (c.ejected[i]) {
        EXPECT_FALSE(units[i]->isAlive());
      } else if (c.units[i][3] == 1) {
        EXPECT_EQ(hitpointsOf(units[i]), 10000) << i;
      }
    }
    // An ejecting trap does no area damage and plays only its own effect.
    EXPECT_EQ(effects, std::vector<std::string>{"Generic Placing"});
    effects.clear();
  }
}

}  // namespace
}  // namespace ostrel
