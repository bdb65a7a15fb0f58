// The village data set with troops: Brute (ground, two levels, 200 hundredths of a tile per
// second = 1024 map units per second), Dragon (flying) and Bomber (one attack per life).
#pragma once

#include <cstdint>

#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_movement_system.h"
#include "logic/data/logic_data_tables.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel::test {

inline constexpr int32_t kBruteId = 4000000;
inline constexpr int32_t kDragonId = 4000001;
inline constexpr int32_t kBomberId = 4000002;

class CharacterTest : public VillageTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    addVillageData(data);
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,Hitpoints,Speed,IsFlying,AttackCount,AttackSpeed\n"
        "String,String,String,int,int,boolean,int,int\n"
        "Brute,Elixir,Gold,40,200,false,,1000\n,,,55,,,,\n"
        "Dragon,Elixir,Gold,300,150,true,,1000\n"
        "Bomber,Elixir,Gold,20,300,false,1,1000\n";
    data.load();
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateAttack);
  }

  // A new character of that row and level at (x, y) in map units, added to the level.
  LogicCharacter* deploy(int32_t dataId, int32_t x, int32_t y, int32_t upgradeLevel = 0) {
    auto* character = static_cast<LogicCharacter*>(
        LogicGameObjectFactory::createGameObject(LogicDataTables::getDataById(dataId), level.get()));
    character->setUpgradeLevel(upgradeLevel);
    character->setInitialPosition(x, y);
    manager()->addGameObject(character);
    return character;
  }

  static LogicMovementSystem* walker(LogicCharacter* character) {
    return character->getMovementComponent()->getMovementSystem();
  }
};

}  // namespace ostrel::test
