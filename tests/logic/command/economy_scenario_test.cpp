// The home economy on the project's data set: buying and finishing a building, the village
// JSON of a construction, refunds, a collector's production and collection, obstacle loot,
// buying resources for a refused command, and shields.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_time.h"
#include "tests/logic/command/economy_test_support.h"

namespace ostrel {
namespace {

using test::EconomyTest;

TEST_F(EconomyTest, BuyingTakesAWorkerAndAFastForwardFinishesOnTheNextTick) {
  start(village(), 1000, 1000, 0);
  ASSERT_EQ(level()->getWorkerManager()->getFreeWorkers(), 1);
  // A gold mine: 150 elixir, one minute.
  ASSERT_TRUE(run(new LogicBuyBuildingCommand(row("Gold Mine"), 10, 10)));
  EXPECT_EQ(log, (std::vector<std::string>{"gameObjectBought"}));
  EXPECT_EQ(elixirCount(), 850);
  LogicBuilding* mine = first("Gold Mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->isConstructing());
  EXPECT_FALSE(mine->isUpgrading());
  EXPECT_EQ(level()->getWorkerManager()->getFreeWorkers(), 0);
  // Production waits for the construction.
  EXPECT_EQ(mine->getResourceProductionComponent(), nullptr);

  level()->fastForwardTime(60);
  EXPECT_TRUE(mine->isConstructing());
  toNextTick();
  EXPECT_FALSE(mine->isConstructing());
  EXPECT_EQ(mine->getUpgradeLevel(), 0);
  EXPECT_EQ(level()->getWorkerManager()->getFreeWorkers(), 1);
  EXPECT_EQ(avatar()->getExpPoints(), LogicGameRules::getExperienceFromSeconds(60));
  EXPECT_EQ(avatar()->getExpPoints(), 7);
  ASSERT_NE(mine->getResourceProductionComponent(), nullptr);
  EXPECT_EQ(mine->getResourceProductionComponent()->getResourceCount(), 0);
}

TEST_F(EconomyTest, AFirstConstructionRoundTripsThroughTheVillageJson) {
  const std::string building =
      test::EconomyTest::element(id("Gold Mine"), 10, 10, "\"lvl\":-1,\"const_t\":45");
  start(village("," + building), 1000, 1000, 0);
  LogicBuilding* mine = first("Gold Mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->isConstructing());
  EXPECT_FALSE(mine->isUpgrading());
  EXPECT_EQ(mine->getRemainingConstructionSeconds(), 45);
  EXPECT_EQ(level()->getWorkerManager()->getFreeWorkers(), 0);
  const std::string text = saved();
  EXPECT_NE(text.find("\"lvl\":-1,\"const_t\":45"), std::string::npos) << text;

  // Loaded again: the same timer, worker and level, saved byte for byte the same.
  start(text, 1000, 1000, 0);
  EXPECT_EQ(saved(), text);
  EXPECT_TRUE(first("Gold Mine")->isConstructing());
  EXPECT_EQ(level()->getWorkerManager()->getFreeWorkers(), 0);

  // An upgrade saves its current level with the time left.
  const std::string upgrade =
      test::EconomyTest::element(id("Gold Mine"), 10, 10, "\"lvl\":2,\"const_t\":100");
  start(village("," + upgrade), 1000, 1000, 0);
  EXPECT_TRUE(first("Gold Mine")->isUpgrading());
  EXPECT_EQ(first("Gold Mine")->getUpgradeLevel(), 2);
  EXPECT_NE(saved().find("\"lvl\":2,\"const_t\":100"), std::string::npos) << saved();
}

TEST_F(EconomyTest, CancelAndSellRefund) {
  start(village(), 2000, 1000, 0);
  // A cancelled first construction gives the whole price back and removes the building.
  ASSERT_TRUE(run(new LogicBuyBuildingCommand(row("Gold Mine"), 10, 10)));
  LogicBuilding* mine = first("Gold Mine");
  ASSERT_EQ(elixirCount(), 850);
  ASSERT_TRUE(run(new LogicCancelConstructionCommand(mine->getGlobalID())));
  EXPECT_EQ(elixirCount(), 1000);
  EXPECT_EQ(first("Gold Mine"), nullptr);
  EXPECT_EQ(level()->getWorkerManager()->getFreeWorkers(), 1);

  // A cancelled upgrade gives the next level's price back and keeps the level.
  LogicBuilding* vault = first("Gold Vault");
  const int32_t upgradeCost = row("Gold Vault")->getBuildCost(1, level());
  ASSERT_TRUE(run(new LogicUpgradeBuildingCommand(vault->getGlobalID())));
  EXPECT_TRUE(vault->isUpgrading());
  EXPECT_EQ(elixirCount(), 1000 - upgradeCost);
  // Selling during the upgrade: the next level's full price and a fifth of the current one.
  EXPECT_EQ(vault->getSellPrice(), upgradeCost + row("Gold Vault")->getBuildCost(0, level()) / 5);
  ASSERT_TRUE(run(new LogicCancelConstructionCommand(vault->getGlobalID())));
  EXPECT_FALSE(vault->isConstructing());
  EXPECT_EQ(vault->getUpgradeLevel(), 0);
  EXPECT_EQ(elixirCount(), 1000);

  // Selling an idle building gives a fifth back; its storage leaves the gold cap.
  EXPECT_EQ(avatar()->getResourceCap(gold()), 2500 + 1500);
  ASSERT_TRUE(run(new LogicSellBuildingCommand(vault->getGlobalID())));
  EXPECT_EQ(elixirCount(), 1000 + 300 / 5);
  EXPECT_EQ(first("Gold Vault"), nullptr);
  EXPECT_EQ(avatar()->getResourceCap(gold()), 2500);
}

// 200 gold an hour up to 1,000: full after 18,000 seconds.
TEST_F(EconomyTest, ACollectorProducesAndIsCollectedAsFarAsTheStoragesTakeIt) {
  const std::string building = test::EconomyTest::element(id("Gold Mine"), 10, 10, "\"lvl\":0");
  struct Case {
    int32_t room;
    int32_t collected;
    int32_t left;
  };
  for (const Case& c : {Case{250, 250, 51}, Case{200, 200, 101}, Case{1000, 301, 0}}) {
    SCOPED_TRACE(c.room);
    log.clear();
    start(village("," + building), 4000 - c.room, 1000, 0);
    LogicResourceProductionComponent* mine = first("Gold Mine")->getResourceProductionComponent();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->getFullTime(), 18000);
    EXPECT_EQ(mine->getResourceCount(), 0);
    level()->fastForwardTime(5430);
    ASSERT_EQ(mine->getResourceCount(), 200 + 100 + 1);
    ASSERT_TRUE(run(new LogicCollectResourcesCommand(first("Gold Mine")->getGlobalID())));
    EXPECT_EQ(goldCount(), 4000 - c.room + c.collected);
    EXPECT_EQ(mine->getResourceCount(), c.left);
  }

  // Taking 50 out of 301 sets the timer back to 13,482 seconds before full.
  start(village("," + building), 0, 0, 0);
  LogicResourceProductionComponent* mine = first("Gold Mine")->getResourceProductionComponent();
  level()->fastForwardTime(5430);
  mine->decreaseResourceCount(50);
  EXPECT_EQ(mine->getRemainingSeconds(), 13482);
  EXPECT_EQ(mine->getResourceCount(), 251);

  // With the storages full, nothing moves and the player is told.
  start(village("," + building), 4000, 0, 0);
  mine = first("Gold Mine")->getResourceProductionComponent();
  level()->fastForwardTime(100000);
  EXPECT_EQ(mine->getResourceCount(), 1000);
  ASSERT_TRUE(run(new LogicCollectResourcesCommand(first("Gold Mine")->getGlobalID())));
  EXPECT_EQ(mine->getResourceCount(), 1000);
  EXPECT_EQ(log, (std::vector<std::string>{"resourceStorageFull Gold"}));
}

TEST_F(EconomyTest, ObstaclesGiveTheDiamondsOfTheTableInTurn) {
  const int32_t boulder = LogicDataTables::getObstacleByName("Boulder", nullptr)->getGlobalID();
  std::string obstacles;
  for (int32_t i = 0; i < 4; ++i) {
    obstacles += std::string(i ? "," : "") + "{\"data\":" + std::to_string(boulder) +
                 ",\"x\":" + std::to_string(8 + 4 * i) + ",\"y\":34}";
  }
  start(village("", obstacles), 4000, 1000, 100);
  std::vector<int32_t> found;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t before = avatar()->getDiamonds();
    ASSERT_TRUE(run(new LogicClearObstacleCommand(obstacle(i)->getGlobalID())));
    EXPECT_TRUE(obstacle(i)->isClearingOnGoing());
    // Twenty seconds; the worker comes back when it is done.
    level()->fastForwardTime(20);
    toNextTick();
    EXPECT_TRUE(obstacle(i)->isFadingOut());
    EXPECT_EQ(level()->getWorkerManager()->getFreeWorkers(), 1);
    found.push_back(avatar()->getDiamonds() - before);
  }
  EXPECT_EQ(found, (std::vector<int32_t>{3, 0, 1, 2}));
  EXPECT_EQ(goldCount(), 4000 - 4 * 500);
  EXPECT_EQ(avatar()->getExpPoints(), 4 * LogicGameRules::getExperienceFromSeconds(20));
  // Only the obstacles that gave diamonds are told.
  EXPECT_EQ(log,
            (std::vector<std::string>{"diamondsFound 3", "diamondsFound 1", "diamondsFound 2"}));
  // Faded out after 32 ticks, then purged.
  for (int32_t i = 0; i < 40; ++i) toNextTick();
  EXPECT_EQ(objects()->getGameObjects(LogicGameObject::kTypeObstacle).size(), 0);
}

TEST_F(EconomyTest, BuyingResourcesRetriesTheHeldCommand) {
  start(village(), 100, 1000, 100);
  // A cannon costs 250 gold: refused, and the player is told what is missing.
  auto* buy = new LogicBuyBuildingCommand(row("Cannon Tower"), 10, 10);
  EXPECT_TRUE(buy->execute(level()));
  EXPECT_EQ(log, (std::vector<std::string>{"notEnoughResources Gold 250 500"}));
  EXPECT_EQ(first("Cannon Tower"), nullptr);

  // The client pays the 150 missing with diamonds; the copy of the refused command made
  // through the wire runs inside the purchase.
  ByteStream copy;
  LogicCommandManager::encodeCommand(copy, buy);
  LogicCommand::release(buy);
  copy.resetOffset();
  LogicCommand* held = LogicCommandManager::decodeCommand(copy);
  ASSERT_NE(held, nullptr);
  log.clear();
  const int32_t price = LogicGameRules::getResourceDiamondCost(150);
  ASSERT_GE(price, 1);
  ASSERT_TRUE(run(new LogicBuyResourcesCommand(gold(), 150, held)));
  EXPECT_EQ(avatar()->getDiamonds(), 100 - price);
  EXPECT_EQ(goldCount(), 0);
  EXPECT_NE(first("Cannon Tower"), nullptr);
  // With a held command the purchase is not confirmed separately.
  EXPECT_EQ(log, (std::vector<std::string>{"gameObjectBought"}));

  log.clear();
  ASSERT_TRUE(run(new LogicBuyResourcesCommand(gold(), 100, nullptr)));
  EXPECT_EQ(log, (std::vector<std::string>{"resourceBuyConfirmation"}));
}

TEST_F(EconomyTest, FreeingAWorkerFinishesTheShortestTaskAndRetriesTheHeldCommand) {
  start(village(), 4000, 1000, 100);
  ASSERT_TRUE(run(new LogicBuyBuildingCommand(row("Gold Mine"), 10, 10)));
  auto* second = new LogicBuyBuildingCommand(row("Elixir Pump"), 14, 10);
  EXPECT_TRUE(second->execute(level()));
  EXPECT_EQ(log.back(), "noFreeWorker 500");
  EXPECT_EQ(first("Elixir Pump"), nullptr);
  ASSERT_TRUE(run(new LogicFreeWorkerCommand(second)));
  EXPECT_FALSE(first("Gold Mine")->isConstructing());
  EXPECT_EQ(avatar()->getDiamonds(), 100 - LogicGameRules::getSpeedUpCost(60));
  ASSERT_NE(first("Elixir Pump"), nullptr);
  EXPECT_TRUE(first("Elixir Pump")->isConstructing());
}

TEST_F(EconomyTest, ABoughtShieldExtendsTheRunningOne) {
  // 601 seconds of shield, one sub-tick later: 600 whole seconds are left.
  start(village(), 0, 0, 500, 601);
  game_->update();
  const auto* day = static_cast<const LogicShieldData*>(
      LogicDataTables::getTable(LogicDataType::kShield)->getItemAt(0));
  ASSERT_EQ(day->getTimeH(), 24);
  ASSERT_TRUE(run(new LogicBuyShieldCommand(day)));
  EXPECT_EQ(game_->getRemainingStateSeconds(), 600 + 86400);
  EXPECT_EQ(avatar()->getDiamonds(), 500 - day->getDiamonds());
  EXPECT_EQ(log, (std::vector<std::string>{"shieldBuyConfirmation"}));
}

// The avatar's count is the truth; the storages hold it spread in equal shares, again after
// every change in the home village.
TEST_F(EconomyTest, StoragesHoldTheAvatarsResourcesAfterEveryChange) {
  start(village(), 3000, 1000, 0);
  const int32_t goldIndex = gold()->getInstanceID();
  LogicResourceStorageComponent* hall = first("Town Hall")->getResourceStorageComponent();
  LogicResourceStorageComponent* vault = first("Gold Vault")->getResourceStorageComponent();
  EXPECT_EQ(hall->getResourceCount(goldIndex), 1500);
  EXPECT_EQ(vault->getResourceCount(goldIndex), 1500);
  ASSERT_TRUE(run(new LogicBuyBuildingCommand(row("Cannon Tower"), 10, 10)));
  EXPECT_EQ(goldCount(), 2750);
  EXPECT_EQ(hall->getResourceCount(goldIndex), 1375);
  EXPECT_EQ(vault->getResourceCount(goldIndex), 1375);
  // The elixir lives in the town hall alone.
  EXPECT_EQ(hall->getResourceCount(elixir()->getInstanceID()), 1000);
}

// A held command that is no home command (an attack command here) is not executed; the
// resources are bought all the same.
TEST_F(EconomyTest, BuyingResourcesRunsOnlyAHeldHomeCommand) {
  start(village(), 0, 0, 100);
  ASSERT_TRUE(run(new LogicBuyResourcesCommand(gold(), 100, new LogicEndCombatCommand())));
  EXPECT_EQ(goldCount(), 100);
  EXPECT_FALSE(game_->isBattleOver());
  EXPECT_TRUE(log.empty());
}

// The alliance portal: during an attack, once, on a passable tile, only with troops in the
// castle; it is not saved and leaves with the battle.
TEST_F(EconomyTest, TheAlliancePortalIsPlacedOnceDuringAnAttack) {
  const LogicData* portalRow =
      LogicDataTables::getTable(LogicDataType::kAlliancePortal)->getItemAt(0);
  auto* visitor = makeAvatar(0, 0, 0);
  game_ = std::make_unique<LogicGameMode>();
  ASSERT_TRUE(game_->loadMatchedAttackState(test::makeHome(village().c_str()), makeAvatar(0, 0, 0),
                                            visitor, 0));
  level()->setGameListener(new test::EconomyGameListener(&log));
  // An empty castle: refused.
  EXPECT_FALSE(run(new LogicPlaceAlliancePortalCommand(portalRow, 10 * 512, 10 * 512)));
  const auto* unit = static_cast<const LogicCharacterData*>(
      LogicDataTables::getTable(LogicDataType::kCharacter)->getItemAt(0));
  visitor->setAllianceUnitCount(unit, 2);
  // Inside the town hall's footprint: refused; a row of another table: refused.
  EXPECT_FALSE(run(new LogicPlaceAlliancePortalCommand(portalRow, 21 * 512 + 256, 21 * 512 + 256)));
  EXPECT_FALSE(run(new LogicPlaceAlliancePortalCommand(row("Gold Mine"), 10 * 512, 10 * 512)));
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(run(new LogicPlaceAlliancePortalCommand(portalRow, 10 * 512 + 100, 10 * 512)));
  EXPECT_EQ(log, (std::vector<std::string>{"combatStateChanged"}));
  const auto& portals = objects()->getGameObjects(LogicGameObject::kTypeAlliancePortal);
  ASSERT_EQ(portals.size(), 1);
  EXPECT_EQ(portals.get(0)->getX(), 10 * 512 + 100);
  EXPECT_FALSE(portals.get(0)->shouldBeRemoved());
  // Only one per battle.
  EXPECT_FALSE(run(new LogicPlaceAlliancePortalCommand(portalRow, 12 * 512, 10 * 512)));
  // Not part of the village JSON.
  EXPECT_EQ(saved().find(std::to_string(portalRow->getGlobalID())), std::string::npos);
  // Outside the combat states the manager purges it.
  level()->setState(LogicLevelMode::kStateHome);
  EXPECT_TRUE(portals.get(0)->shouldBeRemoved());
}

// Traps are objects of the village JSON now: placed, saved by position, loaded back; one
// without a position makes the whole village refused instead of ending the process.
TEST_F(EconomyTest, TrapsLoadAndSaveByPosition) {
  const int32_t snare =
      LogicDataTables::getTable(LogicDataType::kTrap)->getItemAt(0)->getGlobalID();
  std::string json = village();
  const std::string withTrap = json;
  std::string text = withTrap;
  text.replace(text.find("\"traps\":[]"), 10,
               "\"traps\":[{\"data\":" + std::to_string(snare) + ",\"x\":12,\"y\":30}]");
  start(text, 0, 0, 0);
  EXPECT_EQ(objects()->getGameObjects(LogicGameObject::kTypeTrap).size(), 1);
  EXPECT_EQ(saved(), text);
  std::string broken = withTrap;
  broken.replace(broken.find("\"traps\":[]"), 10,
                 "\"traps\":[{\"data\":" + std::to_string(snare) + ",\"y\":30}]");
  LogicGameMode refused;
  EXPECT_FALSE(refused.loadHomeState(test::makeHome(broken.c_str()), makeAvatar(0, 0, 0), 0));
  EXPECT_FALSE(takeWarnings().empty());
}

// A worker's hut costs what the globals ask for the next worker, in gold, and is ready at
// once: one more free worker.
TEST_F(EconomyTest, ASecondWorkersHutCostsTheNextWorkersPrice) {
  start(village(), 1000, 0, 0);
  const int32_t price = row("Worker Hut")->getBuildCost(0, level());
  EXPECT_EQ(price, 250);
  ASSERT_TRUE(run(new LogicBuyBuildingCommand(row("Worker Hut"), 10, 10)));
  EXPECT_EQ(goldCount(), 1000 - price);
  EXPECT_EQ(level()->getWorkerManager()->getTotalWorkers(), 2);
  EXPECT_EQ(level()->getWorkerManager()->getFreeWorkers(), 2);
  EXPECT_EQ(row("Worker Hut")->getBuildCost(0, level()), 500);
}

}  // namespace
}  // namespace ostrel
