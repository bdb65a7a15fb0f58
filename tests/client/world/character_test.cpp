// Characters of the project's data set placed into a level: the client unit pops in, sits near
// its logic position by a small random offset, flies when a trap ejects it, picks its
// animation from what the logic unit does, and is never selected.
#include "client/world/character.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "client/world/character_animator.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/easing.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_movement_system.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/level_world_support.h"

namespace ostrel {
namespace {

class CharacterTest : public test::LevelWorldTest<WorldServices> {
 protected:
  CharacterTest() : LevelWorldTest(LogicLevelMode::kStateAttack) {}

  // A unit of that kind placed at logic (x, y) of the given team; its client object.
  Character* place(const char* name, int32_t x, int32_t y, int32_t team = 0) {
    auto* row = static_cast<const LogicCharacterData*>(
        LogicDataTables::getTable(LogicDataType::kCharacter)->getDataByName(String(name), nullptr));
    EXPECT_NE(row, nullptr) << name;
    auto* unit =
        static_cast<LogicCharacter*>(LogicGameObjectFactory::createGameObject(row, level.get()));
    unit->getHitpointComponent()->setTeam(team);
    unit->setInitialPosition(x, y);
    level->getGameObjectManager()->addGameObject(unit);
    return dynamic_cast<Character*>(unit->getListener());
  }
};

TEST_F(CharacterTest, AnAttackerPopsInInHalfASecondADefenderDoesNot) {
  Character* attacker = place("Brawler", 5120, 5120, 0);
  Character* defender = place("Brawler", 6144, 5120, 1);
  ASSERT_TRUE(attacker && defender);
  EXPECT_EQ(attacker->getIsoObject()->getSprite(), nullptr);
  EXPECT_FALSE(attacker->getIsoObject()->isInteractive());
  // With dt = 0.1: progress 0.2, 0.4, ... 1.0, the last at exactly scale 1.0.
  for (int32_t frame = 1; frame <= 5; ++frame) {
    attacker->update(0.1f);
    defender->update(0.1f);
    EXPECT_NEAR(attacker->getPopInProgress(), 0.2f * static_cast<float>(frame), 1e-5f);
    EXPECT_EQ(defender->getAnimator()->getScaleY(), 1.0f);
    if (frame == 1) {
      EXPECT_GT(attacker->getAnimator()->getScaleY(), 1.0f);
    }
  }
  EXPECT_EQ(attacker->getPopInProgress(), 1.0f);
  EXPECT_FLOAT_EQ(attacker->getAnimator()->getScaleY(), 1.0f);
}

TEST_F(CharacterTest, UnitsSitNearTheirLogicPositionByTheirOffsets) {
  for (int32_t i = 0; i < 8; ++i) {
    Character* unit = place("Slinger", 5120, 5120);
    ASSERT_NE(unit, nullptr);
    EXPECT_GE(unit->getOffsetX(), -102);
    EXPECT_LE(unit->getOffsetX(), 101);
    EXPECT_GE(unit->getOffsetY(), -102);
    EXPECT_LE(unit->getOffsetY(), 101);
    unit->update(0.0f);
    EXPECT_FLOAT_EQ(unit->getAnimator()->getTileX(),
                    static_cast<float>(5120 + unit->getOffsetX()) / 512.0f);
    EXPECT_FLOAT_EQ(unit->getAnimator()->getTileY(),
                    static_cast<float>(5120 + unit->getOffsetY()) / 512.0f);
    // A unit that does not walk stands idle; a unit is never selected.
    EXPECT_EQ(unit->getAnimator()->getActionType(), 1);
    unit->setSelected(true);
    EXPECT_FALSE(unit->isSelected());
  }
}

TEST_F(CharacterTest, AnEjectedUnitFliesForTwoSecondsThenVanishes) {
  Character* unit = place("Brawler", 5120, 5120);
  ASSERT_NE(unit, nullptr);
  unit->getLogicCharacter()->eject();
  for (int32_t frame = 0; frame < 10; ++frame) unit->update(0.1f);
  // At T = 1.0: 15 tiles high, at about twice the Expo scale, idle.
  CharacterAnimator* animator = unit->getAnimator();
  EXPECT_NEAR(animator->getTileZ(), 15.0f, 1e-3f);
  const float expected = tween::Expo::instance().easeIn(1.0f, 1.0f, 1.0f, 2.0f);
  EXPECT_NEAR(std::hypot(animator->getScaleX(), animator->getMatrix().b), expected, 1e-3f);
  const float base = static_cast<float>(5120 + unit->getOffsetX()) / 512.0f;
  EXPECT_GE(animator->getTileX() - base, 5.0f - 1e-3f);  // 8 tiles a second, drift within 3
  EXPECT_LE(animator->getTileX() - base, 11.0f + 1e-3f);
  EXPECT_EQ(animator->getActionType(), 1);
  EXPECT_TRUE(animator->isVisible());
  for (int32_t frame = 0; frame < 11; ++frame) unit->update(0.1f);
  EXPECT_FALSE(animator->isVisible());
}

TEST_F(CharacterTest, ADeadUnitShowsItsDeath) {
  Character* unit = place("Brawler", 5120, 5120);
  ASSERT_NE(unit, nullptr);
  unit->getLogicCharacter()->getHitpointComponent()->setHitpoints(0);
  unit->update(0.1f);
  EXPECT_EQ(unit->getAnimator()->getActionType(), 4);
}

TEST_F(CharacterTest, APushedUnitShowsTheDieClipFromItsMiddleUntilThePushEnds) {
  Character* unit = place("Brawler", 5120, 5120);
  ASSERT_NE(unit, nullptr);
  LogicMovementSystem* system = unit->getLogicCharacter()->getMovementComponent()->getMovementSystem();
  unit->update(0.1f);
  EXPECT_EQ(unit->getAnimator()->getActionType(), 1);
  system->pushBack(512, 0, 1);
  unit->update(0.0f);
  EXPECT_EQ(unit->getAnimator()->getActionType(), 4);
  EXPECT_EQ(unit->getAnimator()->getTime(), 0.5f);
  // Alive and no longer pushed: back to what the rules say (idle, it has no path).
  for (int32_t i = 0; i < 16; ++i) system->update();
  unit->update(0.0f);
  EXPECT_EQ(unit->getAnimator()->getActionType(), 1);
}

}  // namespace
}  // namespace ostrel
