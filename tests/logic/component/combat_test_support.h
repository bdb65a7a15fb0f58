// A battle data set for the combat tests: the village data set with defences and a projectile,
// and troops covering each way of fighting.
//
// Buildings added to the village's: Cannon (3 x 3 defence, ground only, shoots a Ball),
// Mortar (3 x 3 defence, minimum range 4 tiles, splash of 1 tile through a Shell), Tower
// (3 x 3 defence hitting air and ground directly).
// Troops (speeds in hundredths of a tile per second, ranges in hundredths of a tile):
// Fighter (attack speed 1000, range 1 tile, 8 damage), Giant (speed 2000, 5000 hitpoints),
// Medic (heals 10 a second at attack speed 700), Breaker (prefers walls at 1000 percent),
// Smasher (splash of 2 tiles around itself), Archer (shoots an Arrow), Bat (flying).
#pragma once

#include <cstdint>
#include <memory>

#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_data_tables.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel::test {

inline constexpr int32_t kCannonId = 1000004;
inline constexpr int32_t kMortarId = 1000005;
inline constexpr int32_t kTowerId = 1000006;
inline constexpr int32_t kFighterId = 4000000;
inline constexpr int32_t kCombatGiantId = 4000001;
inline constexpr int32_t kMedicId = 4000002;
inline constexpr int32_t kBreakerId = 4000003;
inline constexpr int32_t kSmasherId = 4000004;
inline constexpr int32_t kCombatArcherId = 4000005;
inline constexpr int32_t kBatId = 4000006;

inline void addBattleData(DataSet& data) {
  addVillageData(data);
  data.files["csv/buildings.csv"] =
      "Name,BuildingClass,Hitpoints,BuildResource,BuildCost,Width,Height,MaxStoredGold,Damage,"
      "AttackSpeed,AttackRange,MinAttackRange,DamageRadius,Projectile,AirTargets,GroundTargets\n"
      "String,String,int,String,int,int,int,int,int,int,int,int,int,String,boolean,boolean\n"
      "Town Hall,Town Hall,1000,Gold,0,3,3,,,,,,,,,\n,,1200,,,,,,,,,,,,,\n"
      "Wall,Wall,100,Gold,50,1,1,,,,,,,,,\n"
      "Worker Hut,Worker,250,Gold,0,2,2,,,,,,,,,\n"
      "Gold Storage,Resource,400,Gold,300,3,3,1000,,,,,,,,\n"
      "Cannon,Defense,400,Gold,250,3,3,,10,800,900,,,Ball,false,true\n"
      "Mortar,Defense,400,Gold,800,3,3,,4,5000,1100,400,100,Shell,false,true\n"
      "Tower,Defense,400,Gold,800,3,3,,10,1000,1000,,,,true,true\n";
  data.files["csv/projectiles.csv"] =
      "Name,Speed,StartOffset\nString,int,int\nBall,1000,50\nShell,500,0\nArrow,1000,0\n";
  data.files["csv/characters.csv"] =
      "Name,TrainingResource,UpgradeResource,Hitpoints,Speed,IsFlying,Damage,AttackSpeed,"
      "AttackRange,DamageRadius,Projectile,PreferedTargetBuilding,PreferedTargetDamageMod,"
      "AirTargets,GroundTargets\n"
      "String,String,String,int,int,boolean,int,int,int,int,String,String,int,boolean,boolean\n"
      "Fighter,Elixir,Gold,45,200,false,8,1000,100,,,,,false,true\n"
      "Giant,Elixir,Gold,5000,150,false,10,2000,100,,,,,false,true\n"
      "Medic,Elixir,Gold,100,200,false,-10,700,300,,,,,true,true\n"
      "Breaker,Elixir,Gold,20,300,false,12,1000,50,,,Wall,10,false,true\n"
      "Smasher,Elixir,Gold,300,200,false,5,1000,100,200,,,,false,true\n"
      "Archer,Elixir,Gold,30,200,false,7,1000,350,,Arrow,,,true,true\n"
      "Bat,Elixir,Gold,100,300,true,5,1000,100,,,,,true,true\n";
}

// The battle data set loaded and a fresh level in the attack state.
class CombatTest : public VillageTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    addBattleData(data);
    data.load();
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateAttack);
  }

  // A troop of that row at (x, y) in map units, of team (0 attackers, 1 defenders).
  LogicCharacter* deploy(int32_t dataId, int32_t x, int32_t y, int32_t team = 0) {
    auto* character = static_cast<LogicCharacter*>(
        LogicGameObjectFactory::createGameObject(LogicDataTables::getDataById(dataId), level.get()));
    character->setUpgradeLevel(0);
    character->getHitpointComponent()->setTeam(team);
    character->setInitialPosition(x, y);
    manager()->addGameObject(character);
    return character;
  }

  // A finished building of that row with its corner on the tile.
  LogicBuilding* build(int32_t dataId, int32_t tileX, int32_t tileY) {
    auto* building = static_cast<LogicBuilding*>(place(dataId, tileX, tileY));
    building->setUpgradeLevel(0);
    return building;
  }

  static LogicCombatComponent* combatOf(LogicGameObject* object) {
    return static_cast<LogicCombatComponent*>(object->getComponent(LogicComponent::kTypeCombat));
  }
  static int32_t hitpointsOf(const LogicGameObject* object) {
    return object->getHitpointComponent()->getHitpoints();
  }
};

}  // namespace ostrel::test
