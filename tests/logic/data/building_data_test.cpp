// Building rows: per-level columns and their inheritance, unit conversions, derived rules
// (required town-hall level, build cost, storage, damage per attack) and the fatal checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_projectile_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/level/logic_level.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

using test::FatalError;
using test::loadError;

// Building classes the rows can name. The lowercase "town hall" row is a class of its own, so a
// building in it is not taken for the town hall.
const char kClasses[] =
    "Name,CanBuy\nString,boolean\nTown Hall,false\nWorker,true\nResource,true\nDefense,true\n"
    "town hall,true\n";
// Effects the rows can name. "Generic Pick Up" and "Generic Placing" are what a building gets when
// its PickUpEffect is empty or invalid, or, for placing, always, since there is no placing column.
// Hut names "Boom".
const char kEffects[] =
    "Name,ExportName\nString,String\nGeneric Pick Up,a\nGeneric Placing,b\nBoom,c\nDust,d\n";
// Name row and type row of buildings.csv, with 32 columns. Every test row needs 31 commas so each
// value lands in its column. A line with an empty Name continues the building above it as its next
// level.
const char kColumns[] =
    "Name,BuildingClass,Hitpoints,BuildCost,BuildResource,Width,Height,BuildingW,BuildingH,"
    "TownHallLevel,BuildTimeD,BuildTimeH,BuildTimeM,BuildTimeS,AttackRange,DamageRadius,"
    "MinAttackRange,Damage,AttackSpeed,ExportName,ExportNameNpc,ExportNameBase,ExportNameBaseNpc,"
    "MaxStoredGold,MaxStoredElixir,MaxStoredDiamonds,HousingSpace,PickUpEffect,Projectile,"
    "ProducesResource,DefenderCharacter,DefenderZ\n"
    "String,String,int,int,String,int,int,int,int,int,int,int,int,int,int,int,int,int,int,"
    "String,String,String,String,int,int,int,int,String,String,String,String,int\n";

// Fixture that supplies the tables the building rows refer to: classes, effects, the projectile
// Ball and the character Guard. Each test adds buildings.csv through setBuildings and then loads.
class BuildingDataTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    data.files["csv/building_classes.csv"] = kClasses;
    data.files["csv/effects.csv"] = kEffects;
    data.files["csv/projectiles.csv"] = "Name,Speed\nString,int\nBall,100\n";
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource\nString,String,String\nGuard,Elixir,Elixir\n";
  }
  // Prepends the shared header so a test writes only its rows.
  void setBuildings(const std::string& rows) { data.files["csv/buildings.csv"] = kColumns + rows; }
  const LogicBuildingData* building(const char* name) {
    return LogicDataTables::getBuildingByName(name, nullptr);
  }
};

TEST_F(BuildingDataTest, PerLevelColumns) {
  setBuildings(
      // Tower: three levels from Hitpoints; one BuildCost for all of them.
      "Tower,Resource,100,500,Gold,3,3,,,1,1,2,3,4,150,1,-1,20,1500,t1,,base,,,,,,,Ball,,Guard,"
      "200\n"
      ",,200,,,,,,,5,,,,,,,,,,t2,t2_npc,,,,,,,,,,,\n"
      ",,300,,,,,,,,,,,,,,,,,t3,,,,,,,,,,,,\n"
      // Hut: one line; BuildingW given, BuildingH empty.
      "Hut,Worker,50,0,Diamonds,2,3,1,,,,,,,,,,,,hut,,base,base_npc,,,,,Boom,,,,\n");
  data.load();
  // Every name in the rows resolves, so loading produces no warning.
  EXPECT_TRUE(takeWarnings().empty());
  const LogicBuildingData* tower = building("Tower");
  // The three lines of the row give three Hitpoints values and so three levels. BuildCost,
  // BuildResource and Projectile hold one value each, which every level repeats.
  ASSERT_EQ(tower->getUpgradeLevelCount(), 3);
  for (int32_t level = 0; level < 3; ++level) {
    EXPECT_EQ(tower->getHitpoints(level), 100 * (level + 1));
    EXPECT_EQ(tower->getBuildCost(level, nullptr), 500);
    EXPECT_EQ(tower->getBuildResource(level), LogicDataTables::getGoldData());
    EXPECT_EQ(tower->getProjectile(level), LogicDataTables::getProjectileByName("Ball", nullptr));
  }
  EXPECT_EQ(tower->getBuildTime(0), 93784);  // 1 d 2 h 3 min 4 s
  EXPECT_EQ(tower->getBuildTime(2), 93784);  // levels past a column's last value repeat it
  // The expected 768, 5, -5 and 1024 match the raw 150, 1, -1 and 200 scaled by 512/100 and
  // truncated toward zero.
  EXPECT_EQ(tower->getAttackRange(0), 768);
  EXPECT_EQ(tower->getDamageRadius(0), 5);
  EXPECT_EQ(tower->getMinAttackRange(), -5);
  // 3000 is what the first level's Damage 20 and AttackSpeed 1500 give.
  EXPECT_EQ(tower->getDamagePerAttack(0), 3000);
  EXPECT_EQ(tower->getDefenderZ(), 1024);
  EXPECT_EQ(tower->getDefenderCharacter(), LogicDataTables::getCharacterByName("Guard", nullptr));
  // BuildingW and BuildingH are empty here, so the footprint falls back to Width and Height.
  EXPECT_EQ(tower->getBuildingWidth(), 3);
  EXPECT_EQ(tower->getBuildingHeight(), 3);
  // Town-hall levels: 1 and empty give 0, 5 gives 4.
  EXPECT_EQ(tower->getRequiredTownHallLevel(1), 4);
  // Level 2's TownHallLevel cell is empty, so it repeats level 1's 5 and gives 4 rather than 0.
  EXPECT_EQ(tower->getRequiredTownHallLevel(2), 4);
  // An empty NPC clip falls back to the normal clip of the level; past the column's last
  // value the NPC clip repeats.
  EXPECT_EQ(tower->getExportName(0, true), String("t1"));
  EXPECT_EQ(tower->getExportName(1, true), String("t2_npc"));
  EXPECT_EQ(tower->getExportName(2, true), String("t2_npc"));
  EXPECT_EQ(tower->getExportName(2, false), String("t3"));
  EXPECT_EQ(tower->getIconExportName(1), String("t2"));
  EXPECT_EQ(tower->getExportNameBase(true), String("base"));
  // PickUpEffect is empty, so the generic effect is used.
  EXPECT_EQ(tower->getPickUpEffect(), LogicDataTables::getEffectByName("Generic Pick Up", nullptr));
  EXPECT_EQ(tower->getPlacingEffect(),
            LogicDataTables::getEffectByName("Generic Placing", nullptr));
  // No MaxStored column has a value for Tower.
  EXPECT_FALSE(tower->isStorage());

  const LogicBuildingData* hut = building("Hut");
  EXPECT_TRUE(hut->isWorkerBuilding());
  // BuildingW 1 replaces Width 2, while the empty BuildingH falls back to Height 3. The two fall
  // back independently.
  EXPECT_EQ(hut->getBuildingWidth(), 1);
  EXPECT_EQ(hut->getBuildingHeight(), 3);
  // Hut sets ExportNameBaseNpc, unlike Tower, whose NPC base fell back to "base".
  EXPECT_EQ(hut->getExportNameBase(true), String("base_npc"));
  EXPECT_EQ(hut->getPickUpEffect(), LogicDataTables::getEffectByName("Boom", nullptr));
  // An empty Projectile gives nullptr without a warning.
  EXPECT_EQ(hut->getProjectile(0), nullptr);
  EXPECT_EQ(hut->getRequiredTownHallLevel(0), 0);
}

TEST_F(BuildingDataTest, WorkerBuildingCostsTheNextWorker) {
  // The 999 in BuildCost is ignored: a Worker-class building is priced by how many workers the
  // level already has.
  setBuildings("Hut,Worker,50,999,Diamonds,2,2,,,,,,,,,,,,,hut,,,,,,,,,,,,\n");
  data.load();
  LogicLevel level;
  struct Case {
    int32_t workers;
    int32_t cost;
  } cases[] = {{0, 250}, {1, 250}, {2, 500}, {3, 1000}, {4, 2000}, {7, 2000}};
  for (const Case& c : cases) {
    // One level is reused; each case only changes the worker total before asking for the price.
    level.getWorkerManager()->setTotalWorkers(c.workers);
    EXPECT_EQ(building("Hut")->getBuildCost(0, &level), c.cost) << c.workers;
    EXPECT_EQ(building("Hut")->getBuildCost(5, &level), c.cost) << "the level is not used";
  }
}

TEST_F(BuildingDataTest, RequiredTownHallLevelAndStorage) {
  setBuildings(
      "Vault,Resource,10,1,Gold,3,3,,,4,,,,,,,,,,v,,,,,,5,,,,,,\n"
      "Shed,Resource,10,1,Gold,3,3,,,3,,,,,,,,,,s,,,,,0,,,,,,,\n"
      ",,,,,,,,,,,,,,,,,,,,,,,,9,,,,,,,\n"
      "Cellar,Resource,10,1,Gold,3,3,,,,,,,,,,,,,c,,,,,,,,,,,,\n");
  // Vault is first allowed at the third town-hall level, whatever its own column says; Shed
  // at no level, so its own column decides; Cellar nowhere and without a column.
  data.files["csv/townhall_levels.csv"] =
      "Name,AttackCost,Vault\nString,int,int\n1,10,\n2,20,\n3,30,1\n";
  data.load();
  // Vault's own column holds 4, which would give 3. The town-hall table first allows Vault at
  // index 2, and that wins.
  EXPECT_EQ(building("Vault")->getRequiredTownHallLevel(0), 2);
  // Shed has no town-hall column, so its own TownHallLevel 3 becomes index 2.
  EXPECT_EQ(building("Shed")->getRequiredTownHallLevel(0), 2);
  // Cellar has neither source, so it gets 0.
  EXPECT_EQ(building("Cellar")->getRequiredTownHallLevel(0), 0);
  // Storage is judged by the first level: Vault stores the last resource there, Shed only
  // from its second level on.
  EXPECT_TRUE(building("Vault")->isStorage());
  EXPECT_FALSE(building("Shed")->isStorage());
  // Shed's second line sets MaxStoredElixir, resource 1, to 9, while its first level holds 0.
  EXPECT_EQ(building("Shed")->getMaxStored(1).get(1), 9);
  // MaxStoredDiamonds is resource 2.
  EXPECT_EQ(building("Vault")->getMaxStored(0).get(2), 5);
}

TEST_F(BuildingDataTest, LevelAccessorsCheckTheLevel) {
  // Vault has a single level, so any index other than 0 is out of range.
  setBuildings("Vault,Resource,10,1,Gold,3,3,,,4,,,,,,,,,,v,,,,,,5,,,,,,\n");
  data.load();
  const LogicBuildingData* vault = building("Vault");
  struct Case {
    const char* name;
    std::function<void()> read;
  } cases[] = {
      {"max stored", [&] { vault->getMaxStored(1); }},
      {"max stored below", [&] { vault->getMaxStored(-1); }},
      {"hitpoints", [&] { vault->getHitpoints(1); }},
      {"icon", [&] { vault->getIconExportName(3); }},
      {"required town-hall level", [&] { vault->getRequiredTownHallLevel(1); }},
  };
  // Each read must throw; reaching ADD_FAILURE means the accessor returned a value for a bad
  // level.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read();
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& error) {
      // rfind at position 0 checks that the message starts with the prefix, whatever follows it.
      EXPECT_EQ(std::string(error.what()).rfind("LogicArrayList.get out of bounds", 0), 0u);
    }
  }
}

TEST_F(BuildingDataTest, FatalChecks) {
  struct Case {
    const char* rows;
    std::string message;
  } cases[] = {
      {"Lost,,10,1,Gold,1,1,,,,,,,,,,,,,x,,,,,,,,,,,,\n", "Building class is not defined for Lost"},
      {"Lost,Nowhere,10,1,Gold,1,1,,,,,,,,,,,,,x,,,,,,,,,,,,\n",
       "Building class is not defined for Lost"},
      {"Camp,Resource,10,1,Gold,1,1,,,,,,,,,,,,,x,,,,,,,5,,,,,\n"
       ",,,,,,,,,,,,,,,,,,,,,,,,,,4,,,,,\n",
       "Building Camp unit storage space decreases by upgrade level!"},
      // The resources read their premium flag after the buildings read their columns; the
      // check still catches it.
      {"Mine,Resource,10,1,Gold,1,1,,,,,,,,,,,,,x,,,,,,,,,,Diamonds,,\n",
       "Buildings can't produce premium currency!"},
      {"Mine,Resource,10,1,Gold,1,1,,,,,,,,,,,,,x,,,,,,,,,,Gold,,\n", ""},
  };
  // Each case replaces buildings.csv and loads again in the same fixture. An empty expected
  // message means the load must finish without a fatal error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    setBuildings(c.rows);
    EXPECT_EQ(loadError(data), c.message);
  }
}

TEST_F(BuildingDataTest, TownHallByClassNameAndBadReferencesWarn) {
  setBuildings(
      "Keep,Town Hall,10,1,Gold,4,4,,,,,,,,,,,,,k,,,,,,,,Nope,Arrow,,,\n"
      "Fake,town hall,10,1,Gold,4,4,,,,,,,,,,,,,f,,,,,,,,,,,,\n");
  data.load();
  // Only the exact class name "Town Hall" marks a town hall; Fake belongs to the lowercase class.
  EXPECT_EQ(LogicDataTables::getTownHallData(), building("Keep"));
  EXPECT_TRUE(building("Keep")->isTownHall());
  EXPECT_FALSE(building("Fake")->isTownHall());
  auto warnings = takeWarnings();
  // Keep names an unknown effect and an unknown projectile. The warnings come in column order, and
  // the effect falls back to the generic one.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "CSV row (Keep) has an invalid reference (Nope)");
  EXPECT_EQ(warnings[1], "CSV row (Keep) has an invalid reference (Arrow)");
  EXPECT_EQ(building("Keep")->getPickUpEffect(),
            LogicDataTables::getEffectByName("Generic Pick Up", nullptr));
}

// Counts per row of another table: empty or 0 repeats the previous level.
TEST_F(BuildingDataTest, LevelRowsInheritCounts) {
  // Shed appears in no town-hall column, so its count stays 0 at every level.
  setBuildings(
      "Vault,Resource,10,1,Gold,3,3,,,,,,,,,,,,,v,,,,,,5,,,,,,\n"
      "Shed,Resource,10,1,Gold,3,3,,,,,,,,,,,,,s,,,,,,,,,,,,\n");
  data.files["csv/traps.csv"] = "Name,BuildResource\nString,String\nSnare,Gold\n";
  data.files["csv/decos.csv"] = "Name,TID\nString,String\nFlag,\nStatue,\n";
  // Vault's counts 2, empty, 0, 5 become 2, 2, 2, 5. Snare's leading empty cell becomes 0, and its
  // 1 then repeats.
  data.files["csv/townhall_levels.csv"] =
      "Name,AttackCost,Vault,Snare\nString,int,int,int\n1,10,2,\n2,20,,1\n3,30,0,\n4,40,5,\n";
  // Flag's 2, empty, 5 become 2, 2, 5. Statue has no column and gets 0.
  data.files["csv/experience_levels.csv"] =
      "Name,ExpPoints,Flag\nString,int,int\n1,30,2\n2,50,\n3,70,5\n";
  data.load();
  const int32_t vault[] = {2, 2, 2, 5};
  const int32_t snare[] = {0, 1, 1, 1};
  ASSERT_EQ(LogicDataTables::getTownHallLevelCount(), 4);
  for (int32_t t = 0; t < 4; ++t) {
    const LogicTownHallLevelData* level = LogicDataTables::getTownHallLevel(t);
    EXPECT_EQ(level->getUnlockedBuildingCount(building("Vault")), vault[t]) << t;
    EXPECT_EQ(level->getUnlockedBuildingCount(building("Shed")), 0) << t;
    EXPECT_EQ(level->getAttackCost(), 10 * (t + 1));
  }
  auto* trap = static_cast<const LogicTrapData*>(LogicDataTables::getTable(11)->getItemAt(0));
  for (int32_t t = 0; t < 4; ++t) {
    EXPECT_EQ(LogicDataTables::getTownHallLevel(t)->getUnlockedTrapCount(trap), snare[t]);
  }
  const int32_t flag[] = {2, 2, 5};
  EXPECT_EQ(LogicExperienceLevelData::getLevelCount(), 3);
  // Experience levels are looked up from 1, while town-hall levels are looked up from 0.
  for (int32_t level = 1; level <= 3; ++level) {
    EXPECT_EQ(LogicDataTables::getExperienceLevel(level)->getDecoCount(0), flag[level - 1]);
    EXPECT_EQ(LogicDataTables::getExperienceLevel(level)->getDecoCount(1), 0);
  }
  EXPECT_EQ(LogicDataTables::getExperienceLevel(2)->getExpPoints(), 50);
  // Only two decorations exist, so instance 2 is out of range and fatal.
  EXPECT_THROW(LogicDataTables::getExperienceLevel(1)->getDecoCount(2), FatalError);
}

}  // namespace
}  // namespace ostrel
