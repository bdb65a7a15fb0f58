// Army camps: capacity with reserved space, removal, the hitpoint ratio, the village JSON; the
// component manager's division of the home owner's units over the camps.
#include <gtest/gtest.h>

#include "logic/avatar/logic_npc_avatar.h"
#include "logic/component/logic_hitpoint_component.h"
#include "tests/logic/component/army_test_support.h"

namespace ostrel {
namespace {

using test::ArmyTest;

class UnitStorageTest : public ArmyTest {
 protected:
  LogicUnitStorageComponent* camp(int32_t tileX, int32_t upgradeLevel = 0) {
    return build(test::kArmyCampId, tileX, 5, upgradeLevel)->getUnitStorageComponent();
  }
  static void add(LogicUnitStorageComponent* storage, const LogicCharacterData* unit, int32_t n) {
    for (int32_t i = 0; i < n; ++i) storage->addUnit(unit);
  }
};

TEST_F(UnitStorageTest, BuildingsCreateTheirTroopComponents) {
  LogicBuilding* armyCamp = build(test::kArmyCampId, 5, 5, 1);
  LogicBuilding* barracks = build(test::kBarracksId, 10, 5);
  LogicBuilding* laboratory = build(test::kLaboratoryId, 15, 5);
  LogicBuilding* castle = build(test::kCastleId, 20, 5, 1);
  ASSERT_NE(armyCamp->getUnitStorageComponent(), nullptr);
  EXPECT_EQ(armyCamp->getUnitStorageComponent()->getMaxCapacity(), 30);
  EXPECT_NE(barracks->getUnitProductionComponent(), nullptr);
  EXPECT_NE(laboratory->getUnitUpgradeComponent(), nullptr);
  // The castle's storage is its bunker, of its own kind: trained troops never go there.
  EXPECT_EQ(castle->getUnitStorageComponent(), nullptr);
  ASSERT_NE(castle->getBunkerComponent(), nullptr);
  EXPECT_EQ(castle->getBunkerComponent()->getMaxCapacity(), 15);
  EXPECT_EQ(level->getGameObjectManager()->getAllianceCastle(), castle);
}

TEST_F(UnitStorageTest, CapacityCountsReservedSpace) {
  LogicUnitStorageComponent* storage = camp(5);
  add(storage, giant, 2);
  storage->reserveSpace(giant);
  EXPECT_EQ(storage->getUsedCapacity(), 10);
  // 5 reserved + 10 used + 5 = 20 fits; the archer's 1 more does not.
  EXPECT_TRUE(storage->canAddUnit(giant));
  storage->reserveSpace(archer);
  EXPECT_FALSE(storage->canAddUnit(giant));
  EXPECT_TRUE(storage->canAddUnit(archer));
  level->getComponentManager()->resetReservedUnitSpace();
  EXPECT_EQ(storage->getReservedSpace(), 0);

  // A full storage warns and stores nothing.
  add(storage, giant, 2);
  EXPECT_EQ(storage->getUsedCapacity(), 20);
  EXPECT_TRUE(level->getComponentManager()->isAllUnitStorageFull());
  takeWarnings();
  storage->addUnit(archer);
  EXPECT_EQ(storage->getUnitCountByData(archer), 0);
  EXPECT_EQ(takeWarnings().size(), 1u);
}

TEST_F(UnitStorageTest, ComputerVillageStoragesTakeAnyNumber) {
  LogicUnitStorageComponent* storage = camp(5);
  storage->setMaxUnitCount(0);
  level->setHomeOwnerAvatar(new LogicNpcAvatar());
  EXPECT_TRUE(storage->canAddUnit(dragon));
  add(storage, dragon, 3);
  EXPECT_EQ(storage->getUsedCapacity(), 60);
}

TEST_F(UnitStorageTest, RemoveUnitsAndTheHitpointRatio) {
  LogicUnitStorageComponent* storage = camp(5);
  add(storage, giant, 4);
  storage->removeUnits(giant, 3);
  EXPECT_EQ(storage->getUnitCountByData(giant), 1);
  storage->removeUnits(giant, 3);
  EXPECT_EQ(storage->getUnitTypeCount(), 0);
  EXPECT_TRUE(storage->isEmpty());

  // Capacity 20 with [archer x 3, giant x 2] (13 used) at half health: the archers go, one
  // by one, the owner's count with them; the giants stay.
  LogicClientAvatar* owner = setOwner();
  owner->setUnitCount(archer, 3);
  owner->setUnitCount(giant, 2);
  level->getComponentManager()->divideAvatarUnitsToStorages();
  ASSERT_EQ(storage->getUsedCapacity(), 13);
  storage->removeUnitsToCapacityRatio(5, 10);
  EXPECT_EQ(storage->getUsedCapacity(), 10);
  EXPECT_EQ(storage->getUnitTypeIndex(archer), -1);
  EXPECT_EQ(owner->getUnitCount(archer), 0);
  EXPECT_EQ(owner->getUnitCount(giant), 2);
  // No hitpoints to scale by: nothing is lost (no division by zero).
  storage->removeUnitsToCapacityRatio(0, 0);
  EXPECT_EQ(storage->getUsedCapacity(), 10);
}

// The building's side: damage takes troops in proportion to the whole hitpoints left, and a
// camp released before its sale takes its troops out of the owner's counts.
TEST_F(UnitStorageTest, DamageAndReleaseTakeTheCampsTroops) {
  LogicUnitStorageComponent* damaged = camp(5);
  LogicClientAvatar* owner = setOwner();
  owner->setUnitCount(archer, 3);
  owner->setUnitCount(giant, 2);
  level->getComponentManager()->divideAvatarUnitsToStorages();
  ASSERT_EQ(damaged->getUsedCapacity(), 13);
  auto* building = static_cast<LogicBuilding*>(damaged->getParent());
  // 250 hitpoints (25,000 hundredths); half of them lost: 125 of 250 whole hitpoints left.
  building->getHitpointComponent()->causeDamage(12500);
  EXPECT_EQ(damaged->getUsedCapacity(), 10);
  EXPECT_EQ(owner->getUnitCount(archer), 0);
  EXPECT_EQ(owner->getUnitCount(giant), 2);
  // A loss of less than one whole hitpoint takes nothing.
  building->getHitpointComponent()->causeDamage(50);
  EXPECT_EQ(damaged->getUsedCapacity(), 10);

  building->releaseStorage();
  EXPECT_EQ(owner->getUnitCount(giant), 0);
}

TEST_F(UnitStorageTest, VillageJson) {
  LogicUnitStorageComponent* storage = camp(5);
  add(storage, archer, 5);
  add(storage, giant, 2);
  LogicJSONObject json;
  storage->save(&json);
  EXPECT_EQ(test::jsonText(&json), "{\"units\":[[4000000,5],[4000001,2]]}");

  LogicUnitStorageComponent* copy = camp(10);
  copy->load(&json);
  EXPECT_EQ(copy->getUnitCountByData(archer), 5);
  EXPECT_EQ(copy->getUnitCountByData(giant), 2);

  // A slot of count 0 is loaded (isEmpty ignores it) and skipped by the saver. Entries of the
  // wrong shape or naming no character are skipped with a warning (the JSON is untrusted).
  std::unique_ptr<LogicJSONObject> odd(LogicJSONParser::parseObject(
      String("{\"units\":[[4000000,0],[4000001],7,[1000000,3],[\"x\",1],[4000001,1]]}")));
  LogicUnitStorageComponent* third = camp(15);
  takeWarnings();
  third->load(odd.get());
  EXPECT_FALSE(takeWarnings().empty());
  EXPECT_EQ(third->getUnitTypeCount(), 2);
  EXPECT_FALSE(third->isEmpty());
  EXPECT_EQ(third->getUnitCountByData(giant), 1);
  LogicJSONObject saved;
  third->save(&saved);
  EXPECT_EQ(test::jsonText(&saved), "{\"units\":[[4000001,1]]}");
}

TEST_F(UnitStorageTest, LoweredCapacityBelowTheUnitsWarns) {
  // Units loaded from a village JSON are not checked against the capacity; a smaller level
  // afterwards must not end the game.
  LogicUnitStorageComponent* storage = camp(5, 1);
  add(storage, archer, 25);
  takeWarnings();
  storage->setMaxUnitCount(20);
  EXPECT_EQ(takeWarnings().size(), 1u);
  EXPECT_EQ(storage->getMaxCapacity(), 20);
  EXPECT_EQ(storage->getUnitCountByData(archer), 25);
}

TEST_F(UnitStorageTest, DivideAvatarUnitsAddsAndRemovesFromTheFirstCamps) {
  LogicUnitStorageComponent* first = camp(5);
  LogicUnitStorageComponent* second = camp(10);
  LogicClientAvatar* owner = setOwner();
  owner->setUnitCount(giant, 5);
  owner->setUnitCount(archer, 3);
  level->getComponentManager()->divideAvatarUnitsToStorages();
  // Four giants fill the first camp; the fifth and the archers go into the second.
  EXPECT_EQ(first->getUnitCountByData(giant), 4);
  EXPECT_EQ(second->getUnitCountByData(giant), 1);
  EXPECT_EQ(second->getUnitCountByData(archer), 3);

  owner->setUnitCount(giant, 2);
  level->getComponentManager()->divideAvatarUnitsToStorages();
  EXPECT_EQ(first->getUnitCountByData(giant), 1);
  EXPECT_EQ(second->getUnitCountByData(giant), 1);

  // More than fits anywhere is dropped, and a count from the server of two billion does not
  // add them one by one.
  owner->setUnitCount(archer, 2000000000);
  level->getComponentManager()->divideAvatarUnitsToStorages();
  EXPECT_EQ(first->getUsedCapacity(), 20);
  EXPECT_EQ(second->getUsedCapacity(), 20);
  EXPECT_TRUE(level->getComponentManager()->isAllUnitStorageFull());
}

TEST_F(UnitStorageTest, SettingTheOwnerFillsCampsAndCastle) {
  LogicUnitStorageComponent* storage = camp(5);
  LogicBunkerComponent* bunker = build(test::kCastleId, 20, 5)->getBunkerComponent();
  auto* owner = new LogicClientAvatar();
  owner->setUnitCount(archer, 4);
  owner->setAllianceCastleLevel(0);
  owner->setAllianceUnitCount(giant, 1);
  owner->setAllianceUnitCount(archer, 1000000);
  level->setHomeOwnerAvatar(owner);
  EXPECT_EQ(storage->getUnitCountByData(archer), 4);
  EXPECT_EQ(bunker->getUnitCountByData(giant), 1);
  // The castle holds 10: the rest of the archers are dropped.
  EXPECT_EQ(bunker->getUnitCountByData(archer), 5);
}

TEST_F(UnitStorageTest, MaxBarrackLevelIgnoresBarracksUnderUpgrade) {
  EXPECT_EQ(level->getComponentManager()->getMaxBarrackLevel(), 0);
  ASSERT_TRUE(level->loadFromJSON(std::unique_ptr<LogicJSONObject>(LogicJSONParser::parseObject(String(
      "{\"buildings\":[{\"data\":1000005,\"lvl\":1,\"x\":5,\"y\":5},"
      "{\"data\":1000005,\"lvl\":2,\"const_t\":100,\"x\":10,\"y\":5}]}"))).get()));
  EXPECT_EQ(level->getComponentManager()->getMaxBarrackLevel(), 1);
}

}  // namespace
}  // namespace ostrel
