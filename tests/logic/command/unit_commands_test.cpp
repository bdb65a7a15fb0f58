// The unit commands executed on a level: training with partial payment, the refused and the
// forged counts, cancelling (only queued units refunded), finishing the queue for diamonds,
// the laboratory's research and the castle's troop request.
#include <gtest/gtest.h>

#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/level/logic_game_rules.h"
#include "tests/logic/component/army_test_support.h"

namespace ostrel {
namespace {

using test::ArmyTest;

// Adds a level-0 laboratory beside the barracks fixture's barracks and camp.
class UnitCommandsTest : public test::BarracksTest {
 protected:
  void SetUp() override {
    BarracksTest::SetUp();
    laboratory = build(test::kLaboratoryId, 20, 10);
  }
  // Takes ownership of commands created with new so that each one is freed after execution,
  // whatever it returns.
  bool run(LogicCommand* command) {
    std::unique_ptr<LogicCommand> owned(command);
    return command->execute(level.get());
  }
  int32_t elixirCount() const { return owner->getResourceCount(elixir); }

  LogicBuilding* laboratory = nullptr;
};

TEST_F(UnitCommandsTest, TrainPaysPerUnitAndStopsAtTheFirstShortage) {
  // 3 × 250 = 750 leaves 10, and the fourth giant needs 250. Training stops there and still
  // succeeds, with no shortage event.
  owner->setResourceCount(elixir, 760);  // three giants at 250
  EXPECT_TRUE(run(new LogicTrainUnitCommand(barracks->getGlobalID(), giant, 5)));
  EXPECT_EQ(production->getTotalCount(), 3);
  EXPECT_EQ(elixirCount(), 10);
  EXPECT_TRUE(takeLog().empty());
  // Not even the first: the player hears it once.
  EXPECT_FALSE(run(new LogicTrainUnitCommand(barracks->getGlobalID(), giant, 1)));
  EXPECT_EQ(takeLog(), std::vector<std::string>{"notEnoughResources 250"});
}

TEST_F(UnitCommandsTest, TrainRefusals) {
  const int32_t id = barracks->getGlobalID();
  // Each case fails alone: count 0, null unit, an unknown object id, a character id instead of an
  // object id, the dragon (never trainable), and a count above 100. None queues anything or spends
  // elixir.
  const struct {
    const char* name;
    int32_t gameObjectId;
    const LogicCharacterData* unit;
    int32_t count;
  } cases[] = {
      {"count 0", id, archer, 0},
      {"no unit", id, nullptr, 1},
      {"no object", 500000099, archer, 1},
      {"not a building", archer->getGlobalID(), archer, 1},
      {"not unlocked", id, dragon, 1},
      {"over 100", id, archer, 101},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(run(new LogicTrainUnitCommand(c.gameObjectId, c.unit, c.count))) << c.name;
  }
  EXPECT_EQ(production->getTotalCount(), 0);
  EXPECT_EQ(elixirCount(), 10000);
  takeWarnings();
  // 100 is accepted (the barracks takes 30).
  EXPECT_TRUE(run(new LogicTrainUnitCommand(id, archer, 100)));
  EXPECT_EQ(production->getTotalCount(), 30);
}

TEST_F(UnitCommandsTest, ForgedCountsFailTheDecode) {
  for (int32_t type : {LogicTrainUnitCommand::kType, LogicCancelUnitProductionCommand::kType}) {
    // 100 is the highest count that decodes. 101 and INT_MAX return null and flag a read error,
    // for both train and cancel.
    for (int32_t count : {100, 101, 2147483647}) {
      ByteStream stream;
      stream.writeInt(type);
      stream.writeInt(barracks->getGlobalID());
      stream.writeInt(archer->getGlobalID());
      stream.writeInt(count);
      stream.writeInt(5);
      stream.resetOffset();
      std::unique_ptr<LogicCommand> command(LogicCommandManager::decodeCommand(stream));
      EXPECT_EQ(command != nullptr, count == 100) << type << " " << count;
      EXPECT_EQ(stream.hasReadError(), count != 100);
    }
  }
  takeWarnings();
}

TEST_F(UnitCommandsTest, CancelRefundsOnlyQueuedUnits) {
  // One archer costs 25, leaving 9975.
  ASSERT_TRUE(run(new LogicTrainUnitCommand(barracks->getGlobalID(), archer, 1)));
  // Two archers cancelled, one queued: only the queued one is refunded.
  EXPECT_TRUE(run(new LogicCancelUnitProductionCommand(barracks->getGlobalID(), archer, 2)));
  // Cancelling two with only one queued refunds 25, back to 10000.
  EXPECT_EQ(elixirCount(), 10000);
  EXPECT_EQ(production->getTotalCount(), 0);
  // A kind never queued refunds nothing.
  EXPECT_TRUE(run(new LogicCancelUnitProductionCommand(barracks->getGlobalID(), giant, 3)));
  EXPECT_EQ(elixirCount(), 10000);
  // The refund stops at the cap.
  ASSERT_TRUE(run(new LogicTrainUnitCommand(barracks->getGlobalID(), giant, 1)));
  const int32_t afterTraining = elixirCount();
  ASSERT_LT(afterTraining, 10000);
  owner->setResourceCap(elixir, afterTraining + 1);
  EXPECT_TRUE(run(new LogicCancelUnitProductionCommand(barracks->getGlobalID(), giant, 1)));
  EXPECT_EQ(elixirCount(), afterTraining + 1);
  // A count of 0 is refused, and so is the camp, which has no production.
  EXPECT_FALSE(run(new LogicCancelUnitProductionCommand(barracks->getGlobalID(), archer, 0)));
  EXPECT_FALSE(run(new LogicCancelUnitProductionCommand(camp->getParent()->getGlobalID(), archer, 1)));
}

TEST_F(UnitCommandsTest, SpeedUpTraining) {
  const int32_t id = barracks->getGlobalID();
  // An empty queue costs nothing and succeeds.
  EXPECT_TRUE(run(new LogicSpeedUpTrainingCommand(id)));
  // An empty queue still reports a spend: value 0, price 0.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"diamondsSpent 2 0 0", "unitSpeedUpSucceeded"}));

  ASSERT_TRUE(run(new LogicTrainUnitCommand(id, giant, 5)));  // 25 space in a camp of 20
  // Price of the full queue's time: 5 giants × 60 s = 300 s.
  const int32_t cost = LogicGameRules::getSpeedUpCost(300);
  EXPECT_TRUE(run(new LogicSpeedUpTrainingCommand(id)));
  // The 25 queued spaces cannot fit the 20-space camp. The command still returns true, but it
  // spends nothing and only shows the housing message.
  EXPECT_EQ(takeLog(), std::vector<std::string>{"showMessage TID_NOT_ENOUGH_HOUSING_SPACE"});
  EXPECT_EQ(owner->getDiamonds(), 1000);
  owner->setDiamonds(cost - 1);
  // One diamond short, the shortage is reported instead of the housing message and the command
  // fails.
  EXPECT_FALSE(run(new LogicSpeedUpTrainingCommand(id)));
  EXPECT_EQ(takeLog(), std::vector<std::string>{"notEnoughDiamonds"});

  // Four giants (20 spaces) now fit the camp, and the queue time drops to 240 s. The price paid is
  // for 240 s, not 300 s, and all four reach the owner.
  ASSERT_TRUE(run(new LogicCancelUnitProductionCommand(id, giant, 1)));
  owner->setDiamonds(cost);
  EXPECT_TRUE(run(new LogicSpeedUpTrainingCommand(id)));
  const int32_t paid = LogicGameRules::getSpeedUpCost(240);
  EXPECT_EQ(owner->getDiamonds(), cost - paid);
  EXPECT_EQ(owner->getUnitCount(giant), 4);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"diamondsSpent 2 4 " + std::to_string(paid),
                                                 "unitSpeedUpSucceeded"}));
}

TEST_F(UnitCommandsTest, LaboratoryCommands) {
  const int32_t id = laboratory->getGlobalID();
  // Not allowed by the laboratory: refused before the price is checked.
  owner->setResourceCount(elixir, 0);
  // The giant's research needs laboratory level 2. The refusal comes before the price check, so no
  // shortage is logged even with 0 elixir.
  EXPECT_FALSE(run(new LogicUpgradeUnitCommand(id, giant)));
  EXPECT_TRUE(takeLog().empty());
  EXPECT_FALSE(run(new LogicUpgradeUnitCommand(id, archer)));
  // The archer passes that check and fails only on the 500 price.
  EXPECT_EQ(takeLog(), std::vector<std::string>{"notEnoughResources 500"});

  owner->setResourceCount(elixir, 600);
  // 600 - 500 = 100. The event reports the target level 1.
  EXPECT_TRUE(run(new LogicUpgradeUnitCommand(id, archer)));
  EXPECT_EQ(elixirCount(), 100);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"unitUpgradeStarted 1"});
  // Cancelling refunds the full 500. A second cancel, or a speed-up, with nothing under research
  // fails.
  EXPECT_TRUE(run(new LogicCancelUpgradeUnitCommand(id)));
  EXPECT_EQ(elixirCount(), 600);
  EXPECT_FALSE(run(new LogicCancelUpgradeUnitCommand(id)));
  EXPECT_FALSE(run(new LogicSpeedUpUpgradeUnitCommand(id)));

  EXPECT_TRUE(run(new LogicUpgradeUnitCommand(id, archer)));
  takeLog();
  // Speeding up finishes the research at once.
  EXPECT_TRUE(run(new LogicSpeedUpUpgradeUnitCommand(id)));
  EXPECT_EQ(owner->getUnitUpgradeLevel(archer), 1);
  // Commands naming a building without a laboratory are refused.
  EXPECT_FALSE(run(new LogicSpeedUpUpgradeUnitCommand(barracks->getGlobalID())));
  EXPECT_FALSE(run(new LogicUpgradeUnitCommand(barracks->getGlobalID(), archer)));
}

TEST_F(ArmyTest, TroopRequestWaitsForTheCooldown) {
  // No owner and no castle yet, so the request fails.
  EXPECT_FALSE(LogicRequestAllianceUnitsCommand().execute(level.get()));
  build(test::kCastleId, 10, 10, 1);
  auto* owner = setOwner();
  owner->setAllianceCastleLevel(1);
  owner->setAllianceUnitCount(giant, 1);
  level->getComponentManager()->addAvatarAllianceUnitsToCastle();
  takeLog();
  EXPECT_TRUE(LogicRequestAllianceUnitsCommand().execute(level.get()));
  // Castle level 1, 5 spaces used by the one giant, 15 in total.
  EXPECT_EQ(takeLog(), std::vector<std::string>{"allianceUnitsRequested 1 5 15"});
  // A second request right away is refused.
  EXPECT_FALSE(LogicRequestAllianceUnitsCommand().execute(level.get()));
  // At 15 full ticks per second, 599 s is still inside the wait. One more second, 600 s in total,
  // lets the request through.
  seconds(599);
  EXPECT_FALSE(LogicRequestAllianceUnitsCommand().execute(level.get()));
  seconds(1);
  EXPECT_TRUE(LogicRequestAllianceUnitsCommand().execute(level.get()));
}

}  // namespace
}  // namespace ostrel
