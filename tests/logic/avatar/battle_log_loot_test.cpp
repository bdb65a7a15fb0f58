// The battle log's available and remaining loot on the project's data set: what the living,
// enabled storages and collectors offer per resource when the attack is loaded or a defence
// starts, and what is left of it as the attacker loots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_data_slot.h"
#include "tests/logic/command/economy_test_support.h"

namespace ostrel {
namespace {

using test::EconomyTest;

// Owner's 3,000 gold: 1,500 in the vault (20 % stealable: 300) and 1,500 in the town hall
// (15 %: 225); 2,000 elixir in the town hall (300). A full gold mine offers half its 1,000; an
// elixir pump under construction offers nothing.
class BattleLogLootTest : public EconomyTest {
 protected:
  void attack() {
    const std::string extra =
        "," + element(id("Gold Mine"), 10, 10, "\"lvl\":0,\"res_time\":0") + "," +
        element(id("Elixir Pump"), 14, 10, "\"lvl\":-1,\"const_t\":600");
    auto* visitor = makeAvatar(0, 0, 0);
    visitor->setResourceCap(gold(), 100000);
    game_ = std::make_unique<LogicGameMode>();
    ASSERT_TRUE(game_->loadMatchedAttackState(test::makeHome(village(extra).c_str()),
                                              makeAvatar(3000, 2000, 0), visitor, 0));
  }
  LogicBattleLog* log() const { return level()->getBattleLog(); }
};

TEST_F(BattleLogLootTest, AvailableLootSumsStoragesAndEnabledCollectorsAndLootingLowersWhatRemains) {
  attack();
  // The pump's producer is disabled until it is built.
  ASSERT_NE(first("Elixir Pump"), nullptr);
  ASSERT_EQ(first("Elixir Pump")->getResourceProductionComponent(), nullptr);
  // One slot per resources row, in table order.
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  ASSERT_EQ(log()->getAvailableLoot().size(), static_cast<size_t>(resources->getItemCount()));
  for (int32_t i = 0; i < resources->getItemCount(); ++i) {
    EXPECT_EQ(ownedAt(log()->getAvailableLoot(), i)->getData(), resources->getItemAt(i));
  }
  EXPECT_EQ(log()->getRemainingLoot(gold()), 300 + 225 + 500);
  EXPECT_EQ(log()->getRemainingLoot(elixir()), 300);
  // A producer switched off (as an upgrade does) offers nothing when counted again.
  LogicBuilding* mine = first("Gold Mine");
  LogicResourceProductionComponent* production = mine->getResourceProductionComponent();
  production->setEnabled(false);
  log()->calculateAvailableLoot(level());
  EXPECT_EQ(log()->getRemainingLoot(gold()), 300 + 225);
  production->setEnabled(true);
  log()->calculateAvailableLoot(level());
  EXPECT_EQ(log()->getRemainingLoot(gold()), 1025);

  // Looting lowers what remains; the available amounts stay as counted.
  LogicBuilding* vault = first("Gold Vault");
  vault->getHitpointComponent()->causeDamage(10000);  // a quarter: 75
  EXPECT_EQ(log()->getRemainingLoot(gold()), 1025 - 75);
  mine->getHitpointComponent()->causeDamage(mine->getHitpointComponent()->getMaxHitpoints());
  ASSERT_FALSE(mine->isAlive());
  EXPECT_EQ(log()->getLootCount(gold()), 575);
  EXPECT_EQ(log()->getRemainingLoot(gold()), 1025 - 575);
  EXPECT_EQ(log()->getRemainingLoot(elixir()), 300);

  // Counted again, the fallen mine offers nothing and the vault what it has left (225):
  // 450 available against 575 looted leaves 0, not a negative amount.
  log()->calculateAvailableLoot(level());
  EXPECT_EQ(ownedAt(log()->getAvailableLoot(), gold()->getInstanceID())->getCount(), 225 + 225);
  EXPECT_EQ(log()->getRemainingLoot(gold()), 0);
  EXPECT_EQ(log()->getRemainingLoot(elixir()), 300);
}

TEST_F(BattleLogLootTest, RemainingLootOfARowWithoutAnAvailableSlotIsNone) {
  // A log never counted, no row, and a row of another table: 0, not a bounds error.
  LogicBattleLog fresh;
  EXPECT_EQ(fresh.getRemainingLoot(gold()), 0);
  attack();
  EXPECT_EQ(log()->getRemainingLoot(nullptr), 0);
  EXPECT_EQ(log()->getRemainingLoot(row("Town Hall")), 0);
  fresh.destruct();
}

TEST_F(BattleLogLootTest, ADefenceCountsTheHomesLootInItsNewLog) {
  start(village("," + element(id("Gold Mine"), 10, 10, "\"lvl\":0,\"res_time\":0")), 3000, 2000,
        0);
  log()->increaseLootCount(gold(), 999);
  const auto* npc = static_cast<const LogicNpcData*>(
      LogicDataTables::getTable(LogicDataType::kNpc)->getItemAt(0));
  game_->startDefendState(LogicNpcAvatar::create(npc));
  // A new log: nothing looted yet, everything the home offers available.
  EXPECT_EQ(log()->getLootCount(gold()), 0);
  EXPECT_EQ(log()->getRemainingLoot(gold()), 300 + 225 + 500);
  EXPECT_EQ(log()->getRemainingLoot(elixir()), 300);
}

}  // namespace
}  // namespace ostrel
