// Troop rows and their animation tables; trap, decoration, obstacle and projectile rows.
#include <gtest/gtest.h>

#include <string>

#include "common/ostrel/csv_row.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_projectile_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_trap_data.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

using test::loadError;
using test::row;

// Header and type rows shared by the character tests; each data row below gives all fifteen
// fields, with empty ones standing for unset values.
const char kCharacters[] =
    "Name,TrainingResource,UpgradeResource,Hitpoints,UpgradeTimeH,LaboratoryLevel,BarrackLevel,"
    "PreferedTargetBuilding,PreferedTargetDamageMod,Speed,AttackRange,Damage,AttackSpeed,"
    "Projectile,BigPicture\n"
    "String,String,String,int,int,int,int,String,int,int,int,int,int,String,String\n";

// Fixture whose files hold the rows that troop, trap, decoration and projectile rows point at, so
// those references resolve without warnings.
class UnitDataTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // Wall is the building class that Breaker names as its preferred target.
    data.files["csv/building_classes.csv"] = "Name,CanBuy\nString,boolean\nWall,true\n";
    // Ball leaves ParticleEmitter empty and Arrow leaves IsBallistic empty; ProjectileRows appends
    // a third row to this file.
    data.files["csv/projectiles.csv"] =
        "Name,Speed,ParticleEmitter,IsBallistic\nString,int,String,boolean\n"
        "Ball,100,,true\nArrow,250,Smoke,\n";
    data.files["csv/particle_emitters.csv"] = "Name,ParticleCount\nString,int\nSmoke,3\n";
    // The two generic effects are what decorations fall back to when their own effect column is
    // empty or unresolved; Boom is the effect that rows name directly.
    data.files["csv/effects.csv"] =
        "Name,ExportName\nString,String\nGeneric Pick Up,a\nGeneric Placing,b\nBoom,c\n";
  }
};

TEST_F(UnitDataTest, CharacterColumns) {
  // A row with an empty Name continues the row above as its next upgrade level, so Brute has two
  // levels. The two balloon goblin rows differ only in case.
  data.files["csv/characters.csv"] = std::string(kCharacters) +
                                     "Brute,Elixir,Gold,40,,,1,,,200,40,8,1000,,brute_1\n"
                                     ",,,50,24,3,,,,,,,,Ball,\n"
                                     "Breaker,Elixir,Elixir,10,,,,Wall,250,,,,,,\n"
                                     "Balloon Goblin,Elixir,Elixir,10,,,,,,,,,,,\n"
                                     "balloon goblin,Elixir,Elixir,10,,,,,,,,,,,\n";
  data.files["csv/animations.csv"] = "Brute\n,Name,ExportName\n,String,String\n,walk,brute_walk\n";
  data.load();
  // Every reference in these rows resolves, so the load produces no warnings.
  EXPECT_TRUE(takeWarnings().empty());
  auto* brute = LogicDataTables::getCharacterByName("Brute", nullptr);
  ASSERT_EQ(brute->getUpgradeLevelCount(), 2);
  EXPECT_EQ(brute->getHitpoints(1), 50);
  EXPECT_EQ(brute->getUpgradeTime(0), 0);
  // UpgradeTimeH is in hours: 24 at level 1 reads as 24 * 3600 = 86400, and the empty level 0
  // reads as 0.
  EXPECT_EQ(brute->getUpgradeTime(1), 86400);
  EXPECT_EQ(brute->getRequiredLaboratoryLevel(0), -1);  // empty before the column's value
  // The file's LaboratoryLevel of 3 reads one lower, as 2.
  EXPECT_EQ(brute->getRequiredLaboratoryLevel(1), 2);
  // BarrackLevel 1 reads as 0, so barrack level 0 unlocks the troop and -1 does not. Breaker's
  // empty value becomes -1, which no barrack level reaches, not even 10.
  EXPECT_EQ(brute->getRequiredBarrackLevel(), 0);
  EXPECT_TRUE(brute->isUnlockedForBarrackLevel(0));
  EXPECT_FALSE(brute->isUnlockedForBarrackLevel(-1));
  // Speed 200 reads as 1024 and AttackRange 40 as 204, both matching value * 512 / 100 rounded
  // down (40 * 512 / 100 = 204.8). Damage 8 reads in hundredths as 800.
  EXPECT_EQ(brute->getSpeed(), 1024);
  EXPECT_EQ(brute->getAttackRange(0), 204);
  EXPECT_EQ(brute->getDamagePerAttack(0), 800);
  // Brute's level 0 leaves Projectile empty, so only level 1 has the Ball.
  EXPECT_EQ(brute->getProjectile(0), nullptr);
  EXPECT_EQ(brute->getProjectile(1), LogicDataTables::getProjectileByName("Ball", nullptr));
  EXPECT_EQ(brute->getBigPicture(1), String("brute_1"));
  // An empty PreferedTargetDamageMod reads as 100; Breaker's 250 is kept as given.
  EXPECT_EQ(brute->getPreferedTargetDamageMod(), 100);
  EXPECT_EQ(brute->getTrainingResource(), LogicDataTables::getElixirData());
  EXPECT_EQ(brute->getUpgradeResource(), LogicDataTables::getGoldData());
  // The animations sub-table is found by the troop's own name. Breaker has no sub-table and gets
  // null without a load error.
  ASSERT_NE(brute->getAnimations(), nullptr);
  EXPECT_EQ(brute->getAnimations()->getTableName(), String("Brute"));

  auto* breaker = LogicDataTables::getCharacterByName("Breaker", nullptr);
  EXPECT_EQ(breaker->getRequiredBarrackLevel(), -1);
  EXPECT_FALSE(breaker->isUnlockedForBarrackLevel(10));
  EXPECT_EQ(breaker->getPreferedTargetBuilding(),
            LogicDataTables::getBuildingClassByName("Wall", nullptr));
  EXPECT_EQ(breaker->getPreferedTargetDamageMod(), 250);
  EXPECT_EQ(breaker->getAnimations(), nullptr);
  // The name match is case-sensitive, so the lower-case row is not recognised.
  EXPECT_TRUE(LogicDataTables::getCharacterByName("Balloon Goblin", nullptr)->isBalloonGoblin());
  EXPECT_FALSE(LogicDataTables::getCharacterByName("balloon goblin", nullptr)->isBalloonGoblin());
}

TEST_F(UnitDataTest, CharacterNeedsItsResources) {
  data.files["csv/characters.csv"] = std::string(kCharacters) + "Brute,,Gold,1,,,,,,,,,,,\n";
  // Each case loads a single row and checks the text of the fatal error.
  EXPECT_EQ(loadError(data), "TrainingResource is not defined for Brute");
  // Ore is no resource row, so the reference first warns and then the unresolved UpgradeResource
  // fails the load.
  data.files["csv/characters.csv"] = std::string(kCharacters) + "Brute,Elixir,Ore,1,,,,,,,,,,,\n";
  EXPECT_EQ(loadError(data), "UpgradeResource is not defined for Brute");
  EXPECT_EQ(takeWarnings().back(), "CSV row (Brute) has an invalid reference (Ore)");
}

TEST_F(UnitDataTest, AnimationRows) {
  // Each line naming a figure starts a sub-table with its own column and type rows. Lines with an
  // empty Name add a variation to the action above, giving attack three variations, idle two and
  // walk one. The second Brute sub-table is kept as a separate table.
  data.files["csv/animations.csv"] =
      "Brute\n"
      ",Name,ExportName,HasDirections,VariationWeight,Looping,ActionFrame\n"
      ",String,String,boolean,int,boolean,int\n"
      ",attack,a1,true,1,true,7\n"
      ",,a2,,0,,\n"
      ",,a3,,3,,\n"
      ",idle,i1,,,,\n"
      ",,i2,,,,\n"
      ",walk,w1,,,,\n"
      "Brute\n"
      ",Name,ExportName\n"
      ",String,String\n"
      ",die,d1\n";
  data.load();
  const LogicDataTable* table = LogicDataTables::getAnimationByName("Brute");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(LogicDataTables::getAnimationTable()->getTableCount(), 2);
  EXPECT_EQ(table, LogicDataTables::getAnimationTable()->getTableAt(0));  // the first of a name
  auto* attack = static_cast<const LogicAnimationData*>(table->getItemAt(0));
  EXPECT_EQ(attack->getActionType(), LogicAnimationData::kActionAttack);
  EXPECT_EQ(attack->getVariationCount(), 3);
  // The weights 1, 0 and 3 add up to 4.
  EXPECT_EQ(attack->getTotalVariationWeight(), 4);
  EXPECT_TRUE(attack->isLooping());
  // Looping and ActionFrame come from the action's first line.
  EXPECT_EQ(attack->getActionFrame(), 7);
  EXPECT_TRUE(attack->hasDirections(0));
  EXPECT_FALSE(attack->hasDirections(1));  // not clamped to the first line
  EXPECT_EQ(attack->getExportName(2), String("a3"));
  // Each variation's line index counts from the action's first CSV row, so a2 is one past it.
  EXPECT_EQ(attack->getVariationLineIndex(1), attack->getCSVRow()->getRowOffset() + 1);
  EXPECT_EQ(static_cast<const LogicAnimationData*>(table->getItemAt(1))->getActionType(),
            LogicAnimationData::kActionIdle);
  // Animation rows carry a global ID that getDataById does not resolve to them.
  EXPECT_EQ(table->getItemAt(0)->getGlobalID(), 5000000);
  EXPECT_EQ(LogicDataTables::getDataById(5000000), nullptr);
  // Two variations without weights: one warning, and the row still loads.
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Animation table broken, invalid variation weight(s)");
  // Asking for a variation past the last one is fatal rather than clamped.
  EXPECT_THROW(attack->getExportName(3), test::FatalError);

  // Action names are matched with their case, so Walk does not match the walk action.
  data.files["csv/animations.csv"] = "Brute\n,Name,ExportName\n,String,String\n,Walk,w\n";
  EXPECT_EQ(loadError(data), "Illegal type ID:Walk");
}

// The Pit row sits one past the trigger radius that loads without a warning.
TEST_F(UnitDataTest, TrapRows) {
  const std::string columns =
      "Name,BuildResource,BuildCost,TriggerRadius,Damage,ActionFrame,PickUpEffect,Effect\n"
      "String,String,int,int,int,int,String,String\n";
  data.files["csv/traps.csv"] = columns +
                                "Snare,Gold,1500,150,40,12,,Boom\n"
                                "Pit,Gold,4,151,,1,Boom,\n";
  data.files["csv/townhall_levels.csv"] =
      "Name,AttackCost,Snare\nString,int,int\n1,10,\n2,20,\n3,30,2\n";
  data.load();
  auto* snare = row<LogicTrapData>(LogicDataType::kTrap, "Snare");
  auto* pit = row<LogicTrapData>(LogicDataType::kTrap, "Pit");
  // A radius of 150 reads as 768 and 151 as 773, matching radius * 512 / 100 rounded down.
  EXPECT_EQ(snare->getTriggerRadius(), 768);
  EXPECT_EQ(pit->getTriggerRadius(), 773);
  // Damage is held in hundredths: 40 becomes 4000, and an empty value becomes 0.
  EXPECT_EQ(snare->getDamage(), 4000);
  EXPECT_EQ(pit->getDamage(), 0);
  // ActionFrame 12 reads as 500 and 1 as 41, matching frame * 1000 / 24 rounded down.
  EXPECT_EQ(snare->getActionFrame(), 500);
  EXPECT_EQ(pit->getActionFrame(), 41);
  // The sell price is a fifth of BuildCost, rounded down: 1500 gives 300 and 4 gives 0.
  EXPECT_EQ(snare->getSellPrice(), 300);
  EXPECT_EQ(pit->getSellPrice(), 0);
  // The townhall file has a column per trap. Snare's first value in its column is on the third row
  // and is read as index 2. Pit has no column and gets 1000.
  EXPECT_EQ(snare->getRequiredTownHallLevel(), 2);
  EXPECT_EQ(pit->getRequiredTownHallLevel(), 1000);
  EXPECT_EQ(snare->getPickUpEffect(), nullptr);  // traps get no generic effects
  EXPECT_EQ(snare->getEffect(), LogicDataTables::getEffectByName("Boom", nullptr));
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Trap TriggerRadius too big Pit");

  // An empty BuildResource is fatal for a trap, unlike for a decoration.
  data.files["csv/traps.csv"] = columns + "Pit,,4,1,,1,,\n";
  EXPECT_EQ(loadError(data), "build resource is not defined for trap: Pit");
}

TEST_F(UnitDataTest, DecorationRows) {
  // Flag leaves PickUpEffect empty. Post misspells PickUpEffect and leaves BuildResource and
  // PlacingEffect empty.
  data.files["csv/decos.csv"] =
      "Name,BuildResource,BuildCost,PickUpEffect,PlacingEffect,MaxCount,RequiredExpLevel\n"
      "String,String,int,String,String,int,int\n"
      "Flag,Gold,9,,Boom,3,2\n"
      "Post,,10,Bom,,1,1\n";
  data.load();
  auto* flag = row<LogicDecoData>(LogicDataType::kDeco, "Flag");
  auto* post = row<LogicDecoData>(LogicDataType::kDeco, "Post");
  // A BuildCost of 9 sells for 9 / 5 = 1.
  EXPECT_EQ(flag->getSellPrice(), 1);
  // An empty or unresolved effect falls back to the generic effect of the same kind.
  EXPECT_EQ(flag->getPickUpEffect(), LogicDataTables::getEffectByName("Generic Pick Up", nullptr));
  EXPECT_EQ(flag->getPlacingEffect(), LogicDataTables::getEffectByName("Boom", nullptr));
  EXPECT_EQ(flag->getMaxCount(), 3);
  EXPECT_EQ(flag->getRequiredExpLevel(), 2);
  // A decoration may have no build resource; the load neither fails nor warns.
  EXPECT_EQ(post->getBuildResource(), nullptr);
  EXPECT_EQ(post->getPickUpEffect(), LogicDataTables::getEffectByName("Generic Pick Up", nullptr));
  EXPECT_EQ(post->getPlacingEffect(), LogicDataTables::getEffectByName("Generic Placing", nullptr));
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);  // the misspelt effect, not the empty resource
  EXPECT_EQ(warnings[0], "CSV row (Post) has an invalid reference (Bom)");
}

TEST_F(UnitDataTest, ObstacleRows) {
  const std::string columns =
      "Name,SWF,ExportName,IconSWF,IconExportName,ClearResource,ClearCost,Passable,LootResource,"
      "LootCount,RespawnWeight\n"
      "String,String,String,String,String,String,int,boolean,String,int,int\n";
  // Tree gives a loot count with no loot resource; Rock names Diamonds with a count of 0.
  data.files["csv/obstacles.csv"] =
      columns +
      "Tree,sc/o.sc,tree,sc/icons.sc,icon_tree,Elixir,100,true,,5,10\n"
      "Rock,sc/o.sc,rock,,,Gold,500,false,Diamonds,0,3\n";
  data.load();
  auto* tree = row<LogicObstacleData>(LogicDataType::kObstacle, "Tree");
  auto* rock = row<LogicObstacleData>(LogicDataType::kObstacle, "Rock");
  // Without a loot resource, both the loot count and the respawn weight read as 0, whatever the
  // file gives.
  EXPECT_EQ(tree->getLootResource(), nullptr);
  EXPECT_EQ(tree->getLootCount(), 0);
  EXPECT_EQ(tree->getRespawnWeight(), 0);
  EXPECT_TRUE(tree->isPassable());
  EXPECT_TRUE(tree->isPassableCopy());
  // The icon getters return the object's own SWF and ExportName, not the values in the Icon
  // columns.
  EXPECT_EQ(tree->getIconSWF(0), String("sc/o.sc"));
  EXPECT_EQ(tree->getIconExportName(0), String("tree"));
  EXPECT_EQ(rock->getLootResource(), LogicDataTables::getDiamondsData());
  EXPECT_EQ(rock->getLootCount(), 0);
  EXPECT_EQ(rock->getRespawnWeight(), 3);
  // isPassableCopy follows Passable for both rows.
  EXPECT_FALSE(rock->isPassableCopy());

  // An unknown ClearResource is fatal.
  data.files["csv/obstacles.csv"] = columns + "Rock,,,,,Stone,1,,,,\n";
  EXPECT_EQ(loadError(data), "Clear resource is not defined for obstacle: Rock");
}

TEST_F(UnitDataTest, ProjectileRows) {
  // Dart names an emitter that has no row and leaves IsBallistic empty.
  data.files["csv/projectiles.csv"] += "Dart,7,Nope,\n";
  data.load();
  auto* ball = LogicDataTables::getProjectileByName("Ball", nullptr);
  auto* arrow = LogicDataTables::getProjectileByName("Arrow", nullptr);
  auto* dart = LogicDataTables::getProjectileByName("Dart", nullptr);
  // Speeds of 100, 250 and 7 read as 512, 1280 and 35, matching speed * 512 / 100 rounded down.
  EXPECT_EQ(ball->getSpeed(), 512);
  EXPECT_EQ(arrow->getSpeed(), 1280);
  EXPECT_EQ(dart->getSpeed(), 35);
  EXPECT_TRUE(ball->isBallistic());
  // An empty emitter gives null without a warning; the unknown one gives null with a warning.
  EXPECT_EQ(ball->getParticleEmitter(), nullptr);
  EXPECT_EQ(arrow->getParticleEmitter(),
            LogicDataTables::getParticleEmitterByName("Smoke", nullptr));
  EXPECT_EQ(dart->getParticleEmitter(), nullptr);
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "CSV row (Dart) has an invalid reference (Nope)");
}

}  // namespace
}  // namespace ostrel
