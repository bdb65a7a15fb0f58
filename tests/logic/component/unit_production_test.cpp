// The barracks' training queue: slots, capacity and unlock rules, the tutorial's limit, the
// head timer, housing finished units, waiting for room, fast forward, speed-up and the JSON.
#include <gtest/gtest.h>

#include "logic/level/logic_mission_manager.h"
#include "tests/logic/component/army_test_support.h"

namespace ostrel {
namespace {

class UnitProductionTest : public test::BarracksTest {
 protected:
  void queue(const LogicCharacterData* unit, int32_t count) {
    for (int32_t i = 0; i < count; ++i) ASSERT_NE(production->addUnit(unit), -1);
  }
};

TEST_F(UnitProductionTest, OneSlotPerKindAndTheHeadTrains) {
  EXPECT_EQ(production->addUnit(archer), 0);
  EXPECT_EQ(production->addUnit(giant), 1);
  EXPECT_EQ(production->addUnit(archer), 0);
  ASSERT_EQ(production->getSlotCount(), 2);
  EXPECT_EQ(production->getSlotCharacter(0), archer);
  EXPECT_EQ(production->getSlotUnitCount(0), 2);
  EXPECT_EQ(production->getSlotUnitCount(1), 1);
  EXPECT_EQ(production->getRemainingSeconds(), 20);
  EXPECT_EQ(production->getCurrentlyTrainedUnit(), archer);
  // 20 + 20 for the archers, 60 for the giant.
  EXPECT_EQ(production->getTotalRemainingSeconds(), 100);

  // Cancelling one of two archers keeps the running timer; the last one starts the giant
  // from its full time. A kind that is not queued changes nothing.
  seconds(5);
  production->removeUnit(archer);
  EXPECT_EQ(production->getRemainingSeconds(), 15);
  production->removeUnit(dragon);
  EXPECT_EQ(production->getSlotCount(), 2);
  production->removeUnit(archer);
  EXPECT_EQ(production->getCurrentlyTrainedUnit(), giant);
  EXPECT_EQ(production->getRemainingSeconds(), 60);
}

TEST_F(UnitProductionTest, TroopLevelsFromTheServerAreHeldWithinTheData) {
  // The avatar block is untrusted: a level the troop does not have reads its nearest level
  // instead of failing the row's bounds check.
  owner->setUnitUpgradeLevel(archer, -5);
  queue(archer, 1);
  EXPECT_EQ(production->getRemainingSeconds(), 20);
  production->removeUnit(archer);
  // A level past the troop's last (the decoder does not clamp it) reads the last level.
  struct FarAvatar : LogicClientAvatar {
    int32_t getUnitUpgradeLevel(const LogicCharacterData*) const override { return 9; }
  };
  level->setHomeOwnerAvatar(new FarAvatar());
  queue(archer, 1);
  EXPECT_EQ(production->getRemainingSeconds(), 10);
  EXPECT_EQ(production->getTotalRemainingSeconds(), 10);
}

TEST_F(UnitProductionTest, CapacityAndUnlockRules) {
  struct Case {
    int32_t barracksLevel;
    const char* unit;
    bool trainable;
  };
  // BarrackLevel 3 needs barracks level 2 (levels count from 0); BarrackLevel 0 never trains.
  const Case cases[] = {{0, "Archer", true}, {1, "Giant", false}, {2, "Giant", true},
                        {2, "Dragon", false}};
  for (const Case& c : cases) {
    barracks->setUpgradeLevel(c.barracksLevel);
    EXPECT_EQ(production->canAddUnit(LogicDataTables::getCharacterByName(c.unit, nullptr)),
              c.trainable)
        << c.unit << " at level " << c.barracksLevel;
  }
  // Each queued unit counts 1 toward the capacity of 30, whatever its housing space.
  queue(giant, 30);
  EXPECT_EQ(production->getTotalCount(), 30);
  EXPECT_EQ(production->addUnit(archer), -1);
}

TEST_F(UnitProductionTest, TutorialLimitWhileAMissionIsOpen) {
  owner->setUnitCount(giant, 3);  // 15 housing space
  queue(archer, 5);
  // 15 + 5 = 20 > 19: only while a mission is open.
  EXPECT_TRUE(production->canAddUnit(archer));
  level->getMissionManager()->refresh();
  ASSERT_TRUE(level->hasOpenMission());
  EXPECT_FALSE(production->canAddUnit(archer));
  production->removeUnit(archer);
  // 15 + 4 = 19: one more may be queued.
  EXPECT_TRUE(production->canAddUnit(archer));
  EXPECT_EQ(production->getQueuedAndOwnedUnitCount(), 19);
}

TEST_F(UnitProductionTest, FinishedUnitsMoveIntoTheArmyCamp) {
  std::vector<std::string> events;
  barracks->setListener(new test::ArmyObjectListener(&events));
  camp->getParent()->setListener(new test::ArmyObjectListener(&events));
  queue(archer, 2);
  // The timer ends at sub-tick 1200; the first full tick after it (1203) houses the unit.
  seconds(20);
  EXPECT_EQ(camp->getUnitCountByData(archer), 0);
  fullTicks(1);
  EXPECT_EQ(camp->getUnitCountByData(archer), 1);
  EXPECT_EQ(owner->getUnitCount(archer), 1);
  EXPECT_EQ(production->getRemainingSeconds(), 20);
  seconds(20);
  EXPECT_EQ(owner->getUnitCount(archer), 2);
  EXPECT_EQ(production->getSlotCount(), 0);
  EXPECT_EQ(production->getRemainingSeconds(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"unitArrived", "unblocked", "unitArrived",
                                              "unblocked"}));
}

TEST_F(UnitProductionTest, FullCampsMakeTrainingWait2000Ms) {
  owner->setUnitCount(giant, 4);
  level->getComponentManager()->divideAvatarUnitsToStorages();
  ASSERT_EQ(camp->getUsedCapacity(), 20);
  queue(archer, 1);
  seconds(20);
  fullTicks(1);
  EXPECT_EQ(production->getSlotCount(), 1);
  EXPECT_TRUE(production->isWaitingForSpace());

  // Room appears; the retry comes on the 32nd full tick after the failed attempt.
  camp->removeUnits(giant, 1);
  fullTicks(31);
  EXPECT_EQ(camp->getUnitCountByData(archer), 0);
  fullTicks(1);
  EXPECT_EQ(camp->getUnitCountByData(archer), 1);
  EXPECT_FALSE(production->isWaitingForSpace());
  EXPECT_EQ(production->getSlotCount(), 0);
}

TEST_F(UnitProductionTest, FastForwardHousesBothUnits) {
  queue(archer, 2);
  seconds(15);
  ASSERT_EQ(production->getRemainingSeconds(), 5);
  // 5 seconds finish the first, 20 the second; 5 are left over.
  production->fastForwardTime(30);
  EXPECT_EQ(camp->getUnitCountByData(archer), 2);
  EXPECT_EQ(production->getSlotCount(), 0);
  EXPECT_EQ(production->getRemainingSeconds(), 0);

  // Without room the finished head waits with its timer at 0.
  owner->setUnitCount(archer, 20);
  level->getComponentManager()->divideAvatarUnitsToStorages();
  queue(giant, 1);
  production->fastForwardTime(100);
  EXPECT_EQ(production->getSlotCount(), 1);
  EXPECT_EQ(production->getRemainingSeconds(), 0);
}

TEST_F(UnitProductionTest, SpeedUpAndTheDryRun) {
  queue(giant, 3);
  queue(archer, 6);
  // 3 giants (15) and 6 archers (6) do not fit into 20; the dry run reserves nothing lasting.
  EXPECT_FALSE(production->canStoreAllUnits());
  EXPECT_EQ(camp->getReservedSpace(), 0);
  production->removeUnit(archer);
  EXPECT_TRUE(production->canStoreAllUnits());
  production->speedUp();
  EXPECT_EQ(production->getSlotCount(), 0);
  EXPECT_EQ(camp->getUsedCapacity(), 20);
  EXPECT_EQ(owner->getUnitCount(giant), 3);

  // A speed-up the camps cannot finish leaves the rest queued with a warning.
  queue(archer, 1);
  takeWarnings();
  production->speedUp();
  EXPECT_EQ(production->getSlotCount(), 1);
  EXPECT_EQ(takeWarnings().size(), 1u);
}

TEST_F(UnitProductionTest, VillageJson) {
  queue(archer, 3);
  queue(giant, 2);
  seconds(8);
  LogicJSONObject json;
  production->save(&json);
  EXPECT_EQ(test::jsonText(&json),
            "{\"unit_prod\":{\"t\":12,\"slots\":[{\"id\":4000000,\"cnt\":3},"
            "{\"id\":4000001,\"cnt\":2}]}}");

  LogicUnitProductionComponent* copy = build(test::kBarracksId, 20, 20)->getUnitProductionComponent();
  copy->load(&json);
  EXPECT_EQ(copy->getRemainingSeconds(), 12);
  EXPECT_EQ(copy->getTotalCount(), 5);

  // Untrusted JSON: bad slots are skipped; without "t" the head starts from its full time;
  // without "unit_prod" a warning.
  std::unique_ptr<LogicJSONObject> odd(LogicJSONParser::parseObject(String(
      "{\"unit_prod\":{\"slots\":[{\"id\":4000001,\"cnt\":0},{\"id\":1000000,\"cnt\":1},3,"
      "{\"id\":4000001,\"cnt\":2}]}}")));
  LogicUnitProductionComponent* third = build(test::kBarracksId, 25, 25)->getUnitProductionComponent();
  third->load(odd.get());
  EXPECT_EQ(third->getSlotCount(), 1);
  EXPECT_EQ(third->getRemainingSeconds(), 60);
  LogicJSONObject empty;
  takeWarnings();
  third->load(&empty);
  EXPECT_EQ(takeWarnings().size(), 1u);

  LogicJSONObject idle;
  build(test::kBarracksId, 30, 30)->getUnitProductionComponent()->save(&idle);
  EXPECT_EQ(test::jsonText(&idle), "{\"unit_prod\":{}}");
}

}  // namespace
}  // namespace ostrel
