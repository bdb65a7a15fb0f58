// The laboratory's research and the alliance castle's request cooldown.
#include <gtest/gtest.h>

#include "logic/level/logic_game_rules.h"
#include "tests/logic/component/army_test_support.h"

namespace ostrel {
namespace {

using test::ArmyTest;

class UnitUpgradeTest : public ArmyTest {
 protected:
  void SetUp() override {
    ArmyTest::SetUp();
    laboratory = build(test::kLaboratoryId, 10, 10);
    upgrade = laboratory->getUnitUpgradeComponent();
    owner = setOwner(100);
  }

  LogicBuilding* laboratory = nullptr;
  LogicUnitUpgradeComponent* upgrade = nullptr;
  LogicClientAvatar* owner = nullptr;
};

TEST_F(UnitUpgradeTest, WhatMayBeResearched) {
  // The archer: level 0 of 3, barracks level 1 (no barracks needed beyond level 0), laboratory
  // level 1 for level 0.
  EXPECT_TRUE(upgrade->canStartUpgrading(archer));
  owner->setUnitUpgradeLevel(archer, 1);
  // Level 1 needs laboratory level 2 (index 1).
  EXPECT_FALSE(upgrade->canStartUpgrading(archer));
  laboratory->setUpgradeLevel(1);
  EXPECT_TRUE(upgrade->canStartUpgrading(archer));
  // The last level cannot be researched further.
  owner->setUnitUpgradeLevel(archer, 2);
  EXPECT_FALSE(upgrade->canStartUpgrading(archer));

  // The giant needs a finished barracks at level index 2; one under upgrade does not count.
  EXPECT_FALSE(upgrade->canStartUpgrading(giant));
  std::unique_ptr<LogicJSONObject> upgrading(LogicJSONParser::parseObject(
      String("{\"lvl\":2,\"const_t\":100,\"x\":20,\"y\":20,\"unit_prod\":{}}")));
  build(test::kBarracksId, 20, 20)->load(upgrading.get());
  EXPECT_FALSE(upgrade->canStartUpgrading(giant));
  build(test::kBarracksId, 25, 25, 2);
  EXPECT_TRUE(upgrade->canStartUpgrading(giant));
}

TEST_F(UnitUpgradeTest, ResearchRunsOutAndRaisesTheLevel) {
  upgrade->startUpgrading(archer);
  EXPECT_EQ(upgrade->getCurrentlyUpgradedUnit(), archer);
  EXPECT_EQ(upgrade->getRemainingSeconds(), 3600);
  // A second start while one runs does nothing.
  upgrade->startUpgrading(giant);
  EXPECT_EQ(upgrade->getCurrentlyUpgradedUnit(), archer);

  // Fast forward past the end: the next tick finishes it, one level only.
  upgrade->fastForwardTime(10000);
  EXPECT_EQ(upgrade->getRemainingSeconds(), 0);
  takeLog();
  fullTicks(1);
  EXPECT_EQ(owner->getUnitUpgradeLevel(archer), 1);
  EXPECT_EQ(upgrade->getCurrentlyUpgradedUnit(), nullptr);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"unitUpgradeCompleted 1"});

  // Without a unit, finishing warns and stays idle.
  takeWarnings();
  upgrade->finishUpgrading();
  EXPECT_EQ(takeWarnings().size(), 1u);
}

TEST_F(UnitUpgradeTest, CancelRefundsAndSpeedUpPaysDiamonds) {
  upgrade->startUpgrading(archer);
  const int32_t before = owner->getResourceCount(elixir);
  upgrade->cancelUpgrade();
  EXPECT_EQ(owner->getResourceCount(elixir), before + 500);
  EXPECT_EQ(upgrade->getCurrentlyUpgradedUnit(), nullptr);
  EXPECT_FALSE(upgrade->speedUp());

  upgrade->startUpgrading(archer);
  const int32_t cost = LogicGameRules::getSpeedUpCost(3600);
  owner->setDiamonds(cost - 1);
  takeLog();
  EXPECT_FALSE(upgrade->speedUp());
  EXPECT_EQ(takeLog(), std::vector<std::string>{"notEnoughDiamonds"});
  owner->setDiamonds(cost);
  EXPECT_TRUE(upgrade->speedUp());
  EXPECT_EQ(owner->getDiamonds(), 0);
  EXPECT_EQ(owner->getUnitUpgradeLevel(archer), 1);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"diamondsSpent 4 1 " + std::to_string(cost),
                                                 "unitUpgradeCompleted 1"}));
}

TEST_F(UnitUpgradeTest, JsonAndTheClampOfLoadedResearch) {
  std::unique_ptr<LogicJSONObject> saved(
      LogicJSONParser::parseObject(String("{\"unit_upg\":{\"t\":7200,\"id\":4000000}}")));
  upgrade->load(saved.get());
  EXPECT_EQ(upgrade->getRemainingSeconds(), 7200);
  // The data now says one hour: loading finishes with at most that.
  upgrade->loadingFinished();
  EXPECT_EQ(upgrade->getRemainingSeconds(), 3600);
  LogicJSONObject json;
  upgrade->save(&json);
  EXPECT_EQ(test::jsonText(&json), "{\"unit_upg\":{\"t\":3600,\"id\":4000000}}");

  // "t" without "id", or an id of no character: idle, nothing saved.
  for (const char* text : {"{\"unit_upg\":{\"t\":5}}", "{\"unit_upg\":{\"t\":5,\"id\":1000000}}"}) {
    std::unique_ptr<LogicJSONObject> odd(LogicJSONParser::parseObject(String(text)));
    upgrade->load(odd.get());
    EXPECT_EQ(upgrade->getCurrentlyUpgradedUnit(), nullptr) << text;
    LogicJSONObject none;
    upgrade->save(&none);
    EXPECT_EQ(test::jsonText(&none), "{}");
  }
}

TEST_F(ArmyTest, RequestCooldownOfTheCastle) {
  LogicBunkerComponent* bunker = build(test::kCastleId, 10, 10)->getBunkerComponent();
  setOwner();
  EXPECT_EQ(bunker->getUnitRequestCooldownSeconds(), 0);
  LogicJSONObject none;
  bunker->save(&none);
  EXPECT_EQ(test::jsonText(&none), "{}");

  bunker->startUnitRequestCooldown();
  EXPECT_EQ(bunker->getUnitRequestCooldownSeconds(), 600);
  seconds(100);
  EXPECT_EQ(bunker->getUnitRequestCooldownSeconds(), 500);
  bunker->fastForwardTime(200);
  EXPECT_EQ(bunker->getUnitRequestCooldownSeconds(), 300);
  LogicJSONObject json;
  bunker->save(&json);
  EXPECT_EQ(test::jsonText(&json), "{\"unit_req_time\":300}");

  LogicBunkerComponent* copy = build(test::kCastleId, 20, 20)->getBunkerComponent();
  copy->load(&json);
  EXPECT_EQ(copy->getUnitRequestCooldownSeconds(), 300);
  copy->load(&none);
  EXPECT_EQ(copy->getUnitRequestCooldownSeconds(), 0);
  seconds(300);
  EXPECT_EQ(bunker->getUnitRequestCooldownSeconds(), 0);
}

}  // namespace
}  // namespace ostrel
