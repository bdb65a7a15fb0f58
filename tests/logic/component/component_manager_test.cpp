// The component manager: the closest component, and the division of the home owner's
// resources over the storages.
#include <gtest/gtest.h>

#include "logic/component/logic_component_filter.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel {
namespace {

using test::VillageTest;

class StorageTest : public VillageTest {
 protected:
  // A gold storage at the tile whose gold capacity is max.
  LogicResourceStorageComponent* storage(int32_t tileX, int32_t max) {
    LogicGameObject* building = place(test::kGoldStorageId, tileX, 10);
    auto* component = static_cast<LogicResourceStorageComponent*>(
        building->getComponent(LogicComponent::kTypeResourceStorage));
    LogicArrayList<int32_t> caps;
    caps.add(max);
    component->setMaxArray(caps);
    return component;
  }
  void divide(int32_t gold) {
    auto* avatar = new test::TestAvatar();
    avatar->resourceCount = gold;
    level->setHomeOwnerAvatar(avatar);
    level->getComponentManager()->divideAvatarResourcesToStorages();
  }
  static int32_t gold(const LogicResourceStorageComponent* s) {
    return s->getCount(LogicDataTables::getGoldData()->getInstanceID());
  }
};

TEST_F(StorageTest, EqualSharesRaisedToWholeNumbers) {
  LogicResourceStorageComponent* small = storage(5, 2);
  LogicResourceStorageComponent* first = storage(10, 100);
  LogicResourceStorageComponent* second = storage(15, 100);
  divide(10);
  // Shares of 4: the small one takes 2, the others 4 each; all 10 are stored.
  EXPECT_EQ(gold(small), 2);
  EXPECT_EQ(gold(first), 4);
  EXPECT_EQ(gold(second), 4);
}

TEST_F(StorageTest, OverflowIsDroppedAndDamagedStoragesFillLast) {
  LogicResourceStorageComponent* a = storage(5, 100);
  LogicResourceStorageComponent* b = storage(10, 100);
  divide(500);
  EXPECT_EQ(gold(a), 100);
  EXPECT_EQ(gold(b), 100);

  // A storage at half health takes up to half first; the rest only once the healthy one is
  // full.
  auto* hitpoints = static_cast<LogicHitpointComponent*>(a->getParent()->getHitpointComponent());
  // setHitpoints takes whole hitpoints; the component holds hundredths.
  hitpoints->setHitpoints(hitpoints->getMaxHitpoints() / 200);
  level->getComponentManager()->divideAvatarResourcesToStorages();
  EXPECT_EQ(gold(a), 100);
  EXPECT_EQ(gold(b), 100);
  static_cast<test::TestAvatar*>(level->getHomeOwnerAvatar())->resourceCount = 120;
  level->getComponentManager()->divideAvatarResourcesToStorages();
  EXPECT_EQ(gold(a), 50);
  EXPECT_EQ(gold(b), 70);
  static_cast<test::TestAvatar*>(level->getHomeOwnerAvatar())->resourceCount = 170;
  level->getComponentManager()->divideAvatarResourcesToStorages();
  EXPECT_EQ(gold(a), 70);
  EXPECT_EQ(gold(b), 100);
}

TEST_F(StorageTest, ClosestComponentMeasuresFromThePosition) {
  LogicGameObject* near = place(test::kWallId, 10, 10);
  LogicGameObject* far = place(test::kTownHallId, 20, 10);
  LogicGameObject* twin = place(test::kWallId, 30, 10);
  LogicComponentFilter hitpoints(LogicComponent::kTypeHitpoint);
  const LogicComponentManager* components = level->getComponentManager();
  // From (20, 10) the town hall's corner is nearest, though its centre is further than ...
  EXPECT_EQ(components->getClosestComponent(20 * 512, 10 * 512, hitpoints)->getParent(), far);
  // ... and on a tie the one registered first wins.
  EXPECT_EQ(manager()->getClosestGameObject(20 * 512, 20 * 512, hitpoints), far);
  EXPECT_EQ(components->getClosestComponent(20 * 512, 10 * 512 + 10 * 512, hitpoints)->getParent(),
            far);
  LogicComponentFilter noTownHall(LogicComponent::kTypeHitpoint);
  noTownHall.addIgnoreObject(far);
  EXPECT_EQ(manager()->getClosestGameObject(20 * 512, 10 * 512, noTownHall), near);
  // A disabled component does not pass.
  near->enableComponent(LogicComponent::kTypeHitpoint, false);
  EXPECT_EQ(manager()->getClosestGameObject(20 * 512, 10 * 512, noTownHall), twin);
  LogicComponentFilter storages(LogicComponent::kTypeResourceStorage);
  EXPECT_EQ(manager()->getClosestGameObject(0, 0, storages), nullptr);
  EXPECT_FALSE(storages.isPassing(near));
}

}  // namespace
}  // namespace ostrel
