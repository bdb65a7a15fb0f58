// The economy's components and objects on the project's data set: hitpoints (damage steps,
// regeneration, fast-forward, saved state), a trap's trigger and action clock, a collector's
// arithmetic and saved timer, a storage's maxima, and the diamond bookkeeping of speed-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_math.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/component/logic_trigger_component.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_trap.h"
#include "logic/level/logic_game_rules.h"
#include "tests/logic/command/economy_test_support.h"

namespace ostrel {
namespace {

using test::EconomyTest;

class ObjectLog : public LogicGameObjectListener {
 public:
  explicit ObjectLog(std::vector<std::string>* log) : log_(log) {}
  void stateChanged() override { log_->push_back("state"); }
  void damaged() override { log_->push_back("damaged"); }
  void triggered() override { log_->push_back("triggered"); }
  void xpGained(int32_t amount) override { log_->push_back("xp " + std::to_string(amount)); }
  void effectTriggered(const LogicEffectData* effect) override {
    log_->push_back(std::string("effect ") + (effect ? effect->getName().c_str() : "none"));
  }

 private:
  std::vector<std::string>* log_;
};

class SpendLog : public LogicAvatarChangeListener {
 public:
  explicit SpendLog(std::vector<std::string>* log) : log_(log) {}
  void diamondsSpent(int32_t kind, int32_t, int32_t value, int32_t diamonds) override {
    log_->push_back("spent " + std::to_string(kind) + " " + std::to_string(value) + " " +
                    std::to_string(diamonds));
  }

 private:
  std::vector<std::string>* log_;
};

// A stone wall at level 0: 300 hitpoints, 30,000 hundredths.
TEST_F(EconomyTest, DamageCountsWholeHitpointsAndStopsAtZero) {
  start(village(",{\"data\":" + std::to_string(id("Stone Wall")) + ",\"lvl\":0,\"x\":10,\"y\":10}"),
        0, 0, 0);
  LogicBuilding* wall = first("Stone Wall");
  std::vector<std::string> events;
  wall->setListener(new ObjectLog(&events));
  LogicHitpointComponent* hp = wall->getHitpointComponent();
  ASSERT_EQ(hp->getMaxHitpoints(), 30000);
  // Seven eighths is 26,250: exactly there is not below it.
  hp->causeDamage(3750);
  EXPECT_EQ(hp->getHitpoints(), 26250);
  EXPECT_TRUE(events.empty());
  hp->causeDamage(1);
  EXPECT_EQ(events, (std::vector<std::string>{"damaged"}));
  // Healing is clamped at the maximum and tells nothing.
  events.clear();
  hp->causeDamage(-100000);
  EXPECT_TRUE(hp->isFullHitpoints());
  EXPECT_TRUE(events.empty());
  // The death, once; the dead are not healed.
  hp->causeDamage(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(hp->getHitpoints(), 0);
  hp->causeDamage(-500);
  EXPECT_EQ(hp->getHitpoints(), 0);
  // The wall's destroy effect comes from its row, its destruction experience (none), then
  // the die effect (none).
  EXPECT_EQ(events, (std::vector<std::string>{"damaged", "state", "effect Wall Crumble", "xp 0",
                                              "effect none"}));
  // A death in the own home is no battle's: the battle status only warns.
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{"updateBattleStatus in non combat state."});
}

TEST_F(EconomyTest, RegenerationAndFastForwardOfHitpoints) {
  start(village(), 0, 0, 0);
  LogicBuilding* hall = first("Town Hall");
  std::vector<std::string> events;
  hall->setListener(new ObjectLog(&events));
  LogicHitpointComponent* hp = hall->getHitpointComponent();
  // 100 hitpoints over 60 seconds: 6 ms per hundredth, 10 hundredths a tick, 4 ms kept.
  hp->setMaxHitpoints(100);
  hp->setRegenerationTime(60);
  hp->setRegenerating(true);
  hp->causeDamage(10000 - 1999);
  events.clear();
  hp->tick();
  EXPECT_EQ(hp->getHitpoints(), 2009);
  EXPECT_EQ(events, (std::vector<std::string>{"state"}));  // climbed over one fifth
  hp->tick();                                              // 68 ms: 11 hundredths, 2 kept
  EXPECT_EQ(hp->getHitpoints(), 2020);

  // A regeneration time of 0 gains 64 hundredths a tick.
  hp->setRegenerationTime(0);
  hp->tick();
  EXPECT_EQ(hp->getHitpoints(), 2020 + 66 / 1);

  struct Case {
    int32_t maxHitpoints;
    int32_t regenerationTime;
    int32_t start;
    int32_t seconds;
    int32_t expected;
  };
  for (const Case& c : {
           Case{100, 60, 5000, 30, 10000},  // half the time heals half: full
           Case{100, 60, 5000, 6, 6000},
           // 64 bits: 3,000,000 hundredths times 86,400 seconds passes 2^31.
           Case{30000, 172800, 0, 86400, 1500000},
           Case{100, 0, 100, 5, 10000},    // no regeneration time: full at once
           Case{100, -10, 100, 5, 10000},  // nor below 0
           Case{100, 60, 100, -30, 100},   // a negative absence gains nothing
       }) {
    SCOPED_TRACE(c.regenerationTime);
    hp->setMaxHitpoints(c.maxHitpoints);
    hp->setHitpoints(c.maxHitpoints);
    hp->causeDamage(c.maxHitpoints * 100 - c.start);
    hp->setRegenerationTime(c.regenerationTime);
    hp->setRegenerating(true);
    hp->fastForwardTime(c.seconds);
    EXPECT_EQ(hp->getHitpoints(), c.expected);
  }
  // Not regenerating: nothing.
  hp->setRegenerating(false);
  hp->causeDamage(5000);
  const int32_t damaged = hp->getHitpoints();
  hp->fastForwardTime(100000);
  EXPECT_EQ(hp->getHitpoints(), damaged);
  // The two cases that start at 0 hitpoints killed the town hall: outside a battle that only
  // warns.
  EXPECT_EQ(takeWarnings(), std::vector<std::string>(2, "updateBattleStatus in non combat state."));
}

TEST_F(EconomyTest, HitpointsAreSavedOnlyWhileDamagedAndNotLoadedForAnAttack) {
  start(village(), 0, 0, 0);
  LogicHitpointComponent* hp = first("Town Hall")->getHitpointComponent();
  LogicJSONObject undamaged;
  hp->save(&undamaged);
  EXPECT_EQ(test::jsonText(&undamaged), "{}");
  hp->causeDamage(100);
  hp->setRegenerating(true);
  LogicJSONObject damaged;
  hp->save(&damaged);
  EXPECT_EQ(test::jsonText(&damaged),
            "{\"hp\":" + std::to_string(hp->getMaxHitpoints() - 100) + ",\"reg\":true}");
  // Loading clamps to the maximum; in the attack state the saved value is ignored.
  LogicJSONObject over;
  over.put("hp", new LogicJSONNumber(hp->getMaxHitpoints() + 500));
  hp->load(&over);
  EXPECT_TRUE(hp->isFullHitpoints());
  EXPECT_FALSE(hp->isRegenerating());
  LogicJSONObject low;
  low.put("hp", new LogicJSONNumber(7));
  level()->setState(LogicLevelMode::kStateAttack);
  hp->load(&low);
  EXPECT_TRUE(hp->isFullHitpoints());
  level()->setState(LogicLevelMode::kStateHome);
  hp->load(&low);
  EXPECT_EQ(hp->getHitpoints(), 7);
}

// The spring snare: radius 80 hundredths of a tile (409 map units), action after 6 frames
// (250 ms): on the fourth tick after the trigger (256 > 250), then a fade of sixteen ticks.
TEST_F(EconomyTest, ATrapTriggersOnceActsAfterItsDelayAndFades) {
  start(village(), 0, 0, 0);
  const auto* snare = LogicDataTables::getTable(LogicDataType::kTrap)->getItemAt(0);
  auto* trap = static_cast<LogicTrap*>(LogicGameObjectFactory::createGameObject(snare, level()));
  trap->setInitialPosition(10 * 512, 10 * 512);
  objects()->addGameObject(trap);
  std::vector<std::string> events;
  trap->setListener(new ObjectLog(&events));
  auto* trigger =
      static_cast<LogicTriggerComponent*>(trap->getComponent(LogicComponent::kTypeTrigger));
  ASSERT_NE(trigger, nullptr);
  ASSERT_EQ(trigger->getTriggerRadius(), 409);

  // A defender (a building, team 1) at the very middle does not trigger it; an attacker
  // 400 units away does, and the listener hears only the first.
  LogicBuilding* hut = first("Worker Hut");
  hut->setInitialPosition(trap->getMidX(), trap->getMidY());
  EXPECT_FALSE(trigger->triggeredBy(hut));
  hut->getHitpointComponent()->setTeam(0);
  hut->setInitialPosition(trap->getMidX() + 410, trap->getMidY());
  EXPECT_FALSE(trigger->triggeredBy(hut));
  hut->setInitialPosition(trap->getMidX() + 240, trap->getMidY() - 320);
  EXPECT_TRUE(trigger->triggeredBy(hut));
  EXPECT_TRUE(trigger->triggeredBy(hut));
  EXPECT_EQ(events, (std::vector<std::string>{"triggered"}));

  for (int32_t tick = 1; tick <= 3; ++tick) trap->tick();
  EXPECT_EQ(trap->getActionTime(), 192);
  trap->tick();
  EXPECT_EQ(trap->getActionTime(), -1);
  EXPECT_EQ(events.back(), "effect Spring Launch");
  for (int32_t tick = 0; tick < 15; ++tick) trap->tick();
  EXPECT_FALSE(trap->shouldBeRemoved());
  trap->tick();
  EXPECT_TRUE(trap->shouldBeRemoved());
}

TEST_F(EconomyTest, ProductionArithmeticAndItsSavedTimer) {
  const std::string mine = element(id("Gold Mine"), 10, 10, "\"lvl\":0");
  start(village("," + mine), 0, 0, 0);
  LogicResourceProductionComponent* production =
      first("Gold Mine")->getResourceProductionComponent();
  // 7 an hour: 59 seconds give nothing.
  production->setProduction(7, 1000);
  level()->fastForwardTime(59);
  EXPECT_EQ(production->getResourceCount(), 0);
  // Saved as the seconds left; more than the full time loads as the full time, none as empty.
  production->setProduction(200, 1000);
  level()->fastForwardTime(1000);
  LogicJSONObject saved;
  production->save(&saved);
  EXPECT_EQ(test::jsonText(&saved), "{\"res_time\":17000}");
  LogicJSONObject tooLong;
  tooLong.put("res_time", new LogicJSONNumber(50000));
  production->load(&tooLong);
  EXPECT_EQ(production->getRemainingSeconds(), 18000);
  production->load(&saved);
  EXPECT_EQ(production->getRemainingSeconds(), 17000);
  LogicJSONObject none;
  production->load(&none);
  EXPECT_EQ(production->getResourceCount(), 0);
  // Fast-forwarding past the full time makes it full, not more.
  level()->fastForwardTime(20000);
  EXPECT_EQ(production->getResourceCount(), 1000);
  // Taking more than there is empties it.
  production->decreaseResourceCount(5000);
  EXPECT_EQ(production->getResourceCount(), 0);
}

TEST_F(EconomyTest, StorageMaximaFollowTheLevelAndHealthWithoutOverflow) {
  start(village(), 0, 0, 0);
  LogicBuilding* vault = first("Gold Vault");
  LogicResourceStorageComponent* storage = vault->getResourceStorageComponent();
  const int32_t goldIndex = gold()->getInstanceID();
  EXPECT_EQ(storage->getMaxResourceCount(goldIndex), 1500);
  storage->setResourceCount(goldIndex, -5);
  EXPECT_EQ(storage->getResourceCount(goldIndex), 0);
  storage->setResourceCount(goldIndex, 99999);
  EXPECT_EQ(storage->getResourceCount(goldIndex), 1500);

  // Half health: half the maximum, computed in 64 bits (20,000,000 × 20,000 passes 2^31).
  LogicArrayList<int32_t> large;
  large.add(20000000);
  large.add(0);
  large.add(0);
  storage->setMaxResources(large);
  EXPECT_EQ(avatar()->getResourceCap(gold()), 2500 + 20000000);
  LogicHitpointComponent* hp = vault->getHitpointComponent();
  hp->causeDamage(hp->getMaxHitpoints() / 2);
  EXPECT_EQ(storage->getMaxResourceCountByHitpoints(goldIndex), 10000000);
  // A building without hitpoints (a locked one) keeps its plain maximum: no division by 0.
  hp->setMaxHitpoints(0);
  EXPECT_EQ(storage->getMaxResourceCountByHitpoints(goldIndex), 20000000);
}

TEST_F(EconomyTest, SpeedUpsReportTheLevelBeingCompleted) {
  const std::string building = element(id("Gold Mine"), 10, 10, "\"lvl\":2,\"const_t\":600") + "," +
                               element(id("Elixir Pump"), 14, 10, "\"lvl\":-1,\"const_t\":600");
  start(village("," + building), 0, 0, 1000);
  std::vector<std::string> spent;
  avatar()->setChangeListener(new SpendLog(&spent));
  std::vector<std::string> gained;
  first("Gold Mine")->setListener(new ObjectLog(&gained));
  first("Elixir Pump")->setListener(new ObjectLog(&gained));
  const int32_t cost = LogicGameRules::getSpeedUpCost(600);
  ASSERT_TRUE(run(new LogicSpeedUpConstructionCommand(first("Gold Mine")->getGlobalID())));
  ASSERT_TRUE(run(new LogicSpeedUpConstructionCommand(first("Elixir Pump")->getGlobalID())));
  gained.erase(std::remove_if(gained.begin(), gained.end(),
                              [](const std::string& e) { return e.rfind("xp ", 0) != 0; }),
               gained.end());
  const std::string c = std::to_string(cost);
  EXPECT_EQ(spent, (std::vector<std::string>{"spent 0 4 " + c, "spent 0 1 " + c}));
  EXPECT_EQ(first("Gold Mine")->getUpgradeLevel(), 3);
  EXPECT_EQ(avatar()->getDiamonds(), 1000 - 2 * cost);
  // Experience: the square roots of the completed levels' build times.
  EXPECT_EQ(gained, (std::vector<std::string>{
                        "xp " + std::to_string(LogicGameRules::getExperienceFromSeconds(
                                    row("Gold Mine")->getBuildTime(3))),
                        "xp " + std::to_string(LogicGameRules::getExperienceFromSeconds(
                                    row("Elixir Pump")->getBuildTime(0)))}));
  // No task left: freeing a worker fails.
  EXPECT_FALSE(level()->getWorkerManager()->finishShortestTask());
}

// A village may claim an upgrade past the last level (a loaded "lvl" with "const_t"): the
// level's lookups stay in range, cancelling keeps the building, finishing warns and stays.
TEST_F(EconomyTest, AnUpgradePastTheLastLevelStaysInRange) {
  const int32_t last = row("Stone Wall")->getUpgradeLevelCount() - 1;
  const std::string walls =
      "," +
      element(id("Stone Wall"), 10, 10, "\"lvl\":" + std::to_string(last) + ",\"const_t\":60") +
      "," +
      element(id("Stone Wall"), 12, 10, "\"lvl\":" + std::to_string(last) + ",\"const_t\":60");
  start(village(walls), 0, 0, 0);
  const auto& list = objects()->getGameObjects(LogicGameObject::kTypeBuilding);
  auto* cancelled = static_cast<LogicBuilding*>(list.get(list.size() - 2));
  auto* finished = static_cast<LogicBuilding*>(list.get(list.size() - 1));
  ASSERT_TRUE(cancelled->isUpgrading());
  EXPECT_EQ(cancelled->getTotalConstructionSeconds(), row("Stone Wall")->getBuildTime(last));
  EXPECT_EQ(cancelled->getSellPrice(), row("Stone Wall")->getBuildCost(last, level()));
  ASSERT_TRUE(run(new LogicCancelConstructionCommand(cancelled->getGlobalID())));
  EXPECT_EQ(goldCount(), LogicMath::min(row("Stone Wall")->getBuildCost(last, level()),
                                        avatar()->getResourceCap(gold())));
  EXPECT_FALSE(cancelled->isConstructing());
  EXPECT_EQ(cancelled->getUpgradeLevel(), last);
  level()->fastForwardTime(60);
  toNextTick();
  EXPECT_FALSE(finished->isConstructing());
  EXPECT_EQ(finished->getUpgradeLevel(), last);
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{
                                "LogicBuilding - Trying to upgrade to level that doesn't exist! - "
                                "Stone Wall"});
}

// An attacker damaging storages and collectors takes loot in proportion to the whole
// hitpoints lost, up to the share the loot percentages allow (storages 20 %, the town hall
// 15 %, collectors 50 % in the project's data set); the last hit takes what is left.
TEST_F(EconomyTest, DamageInAnAttackHandsOverLoot) {
  const std::string mine = element(id("Gold Mine"), 10, 10, "\"lvl\":0,\"res_time\":0");
  auto* visitor = makeAvatar(0, 0, 0);
  visitor->setResourceCap(gold(), 100000);
  game_ = std::make_unique<LogicGameMode>();
  ASSERT_TRUE(game_->loadMatchedAttackState(test::makeHome(village("," + mine).c_str()),
                                            makeAvatar(3000, 0, 0), visitor, 0));
  LogicBuilding* vault = first("Gold Vault");
  const int32_t goldIndex = gold()->getInstanceID();
  LogicResourceStorageComponent* storage = vault->getResourceStorageComponent();
  ASSERT_EQ(storage->getResourceCount(goldIndex), 1500);
  EXPECT_EQ(storage->getStealableResourceCount(goldIndex), 300);
  EXPECT_EQ(first("Town Hall")->getResourceStorageComponent()->getStealableResourceCount(goldIndex),
            225);

  // A quarter of the vault's 400 hitpoints: a quarter of its 300.
  vault->getHitpointComponent()->causeDamage(10000);
  EXPECT_EQ(storage->getResourceCount(goldIndex), 1425);
  EXPECT_EQ(goldCount(), 3000 - 75);
  EXPECT_EQ(visitor->getResourceCount(gold()), 75);
  // The rest of it: all that is still stealable.
  vault->getHitpointComponent()->causeDamage(30000);
  EXPECT_EQ(storage->getResourceCount(goldIndex), 1200);
  EXPECT_EQ(visitor->getResourceCount(gold()), 300);

  // The full collector (1,000) gives half, and the owner's count does not change.
  LogicBuilding* collector = first("Gold Mine");
  LogicResourceProductionComponent* production = collector->getResourceProductionComponent();
  ASSERT_EQ(production->getResourceCount(), 1000);
  EXPECT_EQ(production->getStealableResourceCount(), 500);
  collector->getHitpointComponent()->causeDamage(
      collector->getHitpointComponent()->getMaxHitpoints());
  EXPECT_EQ(production->getResourceCount(), 500);
  EXPECT_EQ(visitor->getResourceCount(gold()), 800);
  EXPECT_EQ(goldCount(), 3000 - 300);
  EXPECT_EQ(level()->getBattleLog()->getLootCount(gold()), 800);
}

}  // namespace
}  // namespace ostrel
