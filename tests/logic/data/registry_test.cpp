// The table registry: global ids, lookups by id and by name, the two-pass load through the
// resource list, a second reference pass, and a fresh load after destruct.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "common/ostrel/engine_context.h"
#include "common/ostrel/logic_string_table.h"
#include "logic/data/global_id.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_resources.h"
#include "logic/data/logic_small_data.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

using test::DataTest;
using test::FatalError;
using test::loadError;

// The asserts show the packing: a million per class id, so class 3 and instance 2 give 3000002,
// and splitting a negative id keeps the sign on both parts (-3000002 gives -3 and -2).
TEST(GlobalIdTest, Arithmetic) {
  EXPECT_EQ(GlobalID::createGlobalID(3, 2), 3000002);
  EXPECT_EQ(GlobalID::getClassID(3000002), 3);
  EXPECT_EQ(GlobalID::getInstanceID(3000002), 2);
  EXPECT_EQ(GlobalID::getClassID(-3000002), -3);
  EXPECT_EQ(GlobalID::getInstanceID(-3000002), -2);
}

// The network thread decodes rows while the game thread reads them, so nothing reached after
// the load may change a row: every lookup answers const rows and tables, the rows' references
// to other rows are const, and the loader's reference pass cannot be run on what they answer.
template <typename T>
constexpr bool kPointsToConst = std::is_pointer_v<T>&& std::is_const_v<std::remove_pointer_t<T>>;
// A type satisfies the concept only when createReferences() can be called through a pointer to
// that exact type, const included, so a const row type fails it.
template <typename T>
concept RunsReferencePass = requires(T* object) {
  object->createReferences();
};

// These checks are evaluated at compile time: decltype never runs the calls, so arguments such as
// 0 or String() are never used. If a lookup is ever changed to answer a non-const pointer, this
// file stops building.
static_assert(kPointsToConst<decltype(LogicDataTables::getDataById(0))>);
static_assert(kPointsToConst<decltype(LogicDataTables::getDataByIdInTable(0, 0))>);
static_assert(kPointsToConst<decltype(LogicDataTables::getTable(0))>);
static_assert(kPointsToConst<decltype(LogicDataTables::getBuildingByName(String(), nullptr))>);
static_assert(kPointsToConst<decltype(LogicDataTables::getNpcByName(String(), nullptr))>);
static_assert(kPointsToConst<decltype(LogicDataTables::getAnimationByName(String()))>);
static_assert(kPointsToConst<decltype(LogicDataTables::getAnimationTable())>);
static_assert(kPointsToConst<decltype(LogicDataTables::getExperienceLevel(1))>);
static_assert(kPointsToConst<decltype(LogicDataTables::getTownHallLevel(0))>);
static_assert(kPointsToConst<decltype(LogicDataTables::getGlobals())>);
static_assert(kPointsToConst<decltype(LogicDataTables::getTownHallData())>);
static_assert(kPointsToConst<decltype(LogicDataTables::getGoldData())>);
// declval of a const table reference picks the const overloads of the table's own lookups, which
// are the ones a reader of the registry reaches.
static_assert(kPointsToConst<decltype(std::declval<const LogicDataTable&>().getItemAt(0))>);
static_assert(kPointsToConst<decltype(std::declval<const LogicDataTable&>().getItemById(0))>);
static_assert(kPointsToConst<
              decltype(std::declval<const LogicDataTable&>().getDataByName(String(), nullptr))>);
static_assert(
    kPointsToConst<decltype(std::declval<const LogicBuildingData&>().getBuildingClass())>);
static_assert(kPointsToConst<decltype(std::declval<const LogicCharacterData&>().getAnimations())>);
// This checks the declared type of the cached member itself, not the result of a call.
static_assert(kPointsToConst<decltype(LogicDataTables::WellKnownEffects::xpGainEffect)>);
// The concept sees the pass where it may run (the loader's own rows and tables) ...
static_assert(RunsReferencePass<LogicData> && RunsReferencePass<LogicDataTable>);
// ... and not on anything a lookup answers.
static_assert(!RunsReferencePass<std::remove_pointer_t<decltype(LogicDataTables::getDataById(0))>>);
// std::remove_pointer_t keeps the const, so the concept is asked about the const row and table
// types that the lookups answer.
static_assert(!RunsReferencePass<std::remove_pointer_t<decltype(LogicDataTables::getTable(0))>>);

class RegistryTest : public DataTest {};

// Traces ids through the default resource table: Gold, Elixir and Diamonds sit at positions 0 to
// 2, so Diamonds is class 3, instance 2, id 3000002.
TEST_F(RegistryTest, LookupsById) {
  data.load();
  // Drops the load's own warnings, so the cases below see only what their lookups add.
  takeWarnings();
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  ASSERT_EQ(resources->getItemCount(), 3);
  const LogicData* diamonds = resources->getItemAt(2);
  EXPECT_EQ(diamonds->getGlobalID(), 3000002);
  EXPECT_EQ(resources->getItemAt(0)->getGlobalID(), 3000000);
  EXPECT_EQ(diamonds->getDataType(), LogicDataType::kResource);
  EXPECT_EQ(diamonds->getInstanceID(), 2);

  // Only an instance past the end of an existing table warns; unknown or negative classes and
  // tables not reached by id answer null silently. 2000000 splits into class 2, instance 0, the
  // first locale row, EN.
  struct Case {
    int32_t id;
    const LogicData* expected;
    bool warns;
  } cases[] = {
      {0, nullptr, false},
      {5000000, nullptr, false},   // animations are not reached by id
      {23000000, nullptr, false},  // no such table
      {-3000000, nullptr, false},
      {3000002, diamonds, false},
      {3000003, nullptr, true},  // one past the last resource
      {2000000, LogicDataTables::getLocaleByName("EN", nullptr), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(LogicDataTables::getDataById(c.id), c.expected);
    // Collected after each single lookup, so a warning is matched to the id that caused it.
    auto warnings = takeWarnings();
    if (c.warns) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], "LogicDataTable::getItemById() - Instance id out of bounds!");
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
  // The id's class must match the given table: the same id asked of the building table answers
  // null.
  EXPECT_EQ(LogicDataTables::getDataByIdInTable(3000002, LogicDataType::kResource), diamonds);
  EXPECT_EQ(LogicDataTables::getDataByIdInTable(3000002, LogicDataType::kBuilding), nullptr);
}

TEST_F(RegistryTest, LookupsByName) {
  // The last row repeats Gold, which tests how a duplicate name is resolved.
  data.files["csv/resources.csv"] =
      "Name,PremiumCurrency\nString,boolean\nGold,false\nElixir,false\nDiamonds,true\nGold,false\n";
  data.load();
  takeWarnings();
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  const LogicData* gold = resources->getItemAt(0);
  // Two rows of one name: the first wins; names are case-sensitive.
  EXPECT_EQ(LogicDataTables::getResourceByName("Gold", nullptr), gold);
  // The cached gold row is the same first row that the name lookup finds.
  EXPECT_EQ(LogicDataTables::getGoldData(), gold);
  EXPECT_EQ(LogicDataTables::getResourceByName("gold", nullptr), nullptr);
  EXPECT_TRUE(takeWarnings().empty());

  // A miss warns only when a row asks for a non-empty name.
  EXPECT_EQ(LogicDataTables::getResourceByName("", gold), nullptr);
  EXPECT_TRUE(takeWarnings().empty());
  // The same miss is made twice: the two warnings show that misses are not merged, and the message
  // names the asking row (Gold) and the missing name.
  EXPECT_EQ(LogicDataTables::getResourceByName("Mithril", gold), nullptr);
  EXPECT_EQ(LogicDataTables::getResourceByName("Mithril", gold), nullptr);
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "CSV row (Gold) has an invalid reference (Mithril)");
}

TEST_F(RegistryTest, ResourceListOrder) {
  // The custom deleter hands the list back to destroyResourceList when the test ends.
  std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                  void (*)(LogicArrayList<LogicDataTableResource*>*)>
      list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
  const char* expected[] = {
      "csv/buildings.csv",       "csv/locales.csv",           "csv/resources.csv",
      "csv/characters.csv",      "csv/animations.csv",        "csv/projectiles.csv",
      "csv/texts.csv",           "csv/building_classes.csv",  "csv/obstacles.csv",
      "csv/effects.csv",         "csv/particle_emitters.csv", "csv/experience_levels.csv",
      "csv/traps.csv",           "csv/alliance_badges.csv",   "csv/globals.csv",
      "csv/townhall_levels.csv", "csv/alliance_portal.csv",   "csv/npcs.csv",
      "csv/decos.csv",           "csv/resource_packs.csv",    "csv/shields.csv",
      "csv/missions.csv",        "csv/billing_packages.csv"};
  // 23 entries, one per CSV file, in this fixed order.
  ASSERT_EQ(list->size(), 23);
  for (int32_t i = 0; i < 23; ++i) {
    LogicDataTableResource* entry = list->get(i);
    EXPECT_EQ(std::string(entry->getFileName().c_str()), expected[i]);
    // Only texts (position 6) has type 3, and it takes no table slot: entries before it keep their
    // position as table index, texts gets 0, and later ones shift down by one, e.g.
    // building_classes at 7 is table 6 and billing_packages at 22 is table 21.
    EXPECT_EQ(entry->getType(), i == 6 ? 3 : 0);
    EXPECT_EQ(entry->getTableIndex(), i < 6 ? i : i == 6 ? 0 : i - 1);
  }
}

// Handing over the files creates the tables; only the last one starts the reference pass.
TEST_F(RegistryTest, ColumnsAreReadOnlyAfterTheLastFile) {
  // A building class named Town Hall and one building, Keep, that refers to it by name.
  data.files["csv/building_classes.csv"] = "Name,CanBuy\nString,boolean\nTown Hall,true\n";
  data.files["csv/buildings.csv"] =
      "Name,BuildingClass,Hitpoints\nString,String,int\nKeep,Town Hall,100\n";
  std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                  void (*)(LogicArrayList<LogicDataTableResource*>*)>
      list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
  LogicDataTables::init();
  // Hands over every file but the last; each parsed node is kept in data.nodes because the rows
  // read from it.
  for (int32_t i = 0; i < 22; ++i) {
    std::string name = list->get(i)->getFileName().c_str();
    data.nodes.push_back(test::parseCsv(data.files.at(name), name.c_str()));
    LogicResources::load(list.get(), i, data.nodes.back().get());
  }
  auto* keep = LogicDataTables::getBuildingByName("Keep", nullptr);
  ASSERT_NE(keep, nullptr);
  // Before the last file no reference is resolved: Keep's class is still null and the town hall is
  // not yet cached.
  EXPECT_EQ(keep->getBuildingClass(), nullptr);
  EXPECT_EQ(LogicDataTables::getTownHallData(), nullptr);

  data.nodes.push_back(test::parseCsv(data.files.at("csv/billing_packages.csv")));
  // Handing over the last entry runs the reference pass, which resolves the class name and fills
  // the town hall cache, here with Keep.
  LogicResources::load(list.get(), 22, data.nodes.back().get());
  ASSERT_NE(keep->getBuildingClass(), nullptr);
  EXPECT_EQ(keep->getHitpoints(0), 100);
  EXPECT_EQ(LogicDataTables::getTownHallData(), keep);

  // The texts entry replaces the string table instead of adding one, without a warning.
  takeWarnings();
  data.nodes.push_back(test::parseCsv("TID,EN\nString,String\nTID_X,x\n"));
  // Position 6 is the texts entry, handed over again after the full load.
  LogicResources::load(list.get(), 6, data.nodes.back().get());
  EXPECT_NE(LogicStringTable::getInstance(), nullptr);
  // One id, matching the single row of the new file, so the old table was not kept beside it.
  EXPECT_EQ(LogicStringTable::getInstance()->getIdCount(), 1);
  EXPECT_TRUE(takeWarnings().empty());
}

// A second reference pass re-reads only effects and particle emitters; lists do not grow.
TEST_F(RegistryTest, SecondPassRereadsOnlyEffectsAndEmitters) {
  // A row with an empty name continues the row above, so Dust gets two export names and the effect
  // xp gain two export names, sounds and emitters.
  data.files["csv/particle_emitters.csv"] =
      "Name,ParticleExportName\nString,String\nDust,dust_a\n,dust_b\n";
  data.files["csv/effects.csv"] =
      "Name,ExportName,Sound,ParticleEmitter\nString,String,String,String\n"
      "xp gain,clip_a,snd_a,Dust\n,clip_b,snd_b,Dust\n";
  data.files["csv/characters.csv"] =
      "Name,TrainingResource,UpgradeResource\nString,String,String\nBrute,Elixir,Elixir\n";
  data.files["csv/npcs.csv"] = "Name,UnitType,UnitCount\nString,String,int\nCamp,Brute,3\n";
  data.load();
  const LogicEffectData* effect = LogicDataTables::getEffectByName("xp gain", nullptr);
  ASSERT_NE(effect, nullptr);
  // Names compare without letter case.
  EXPECT_EQ(LogicDataTables::getWellKnownEffects().xpGainEffect, effect);
  EXPECT_EQ(effect->getExportNameCount(), 2);
  EXPECT_EQ(effect->getParticleEmitterCount(), 2);

  // A second pass over the already loaded tables; each count below must stay as the first pass
  // left it.
  LogicDataTables::createReferences();
  EXPECT_EQ(effect->getExportNameCount(), 2);
  EXPECT_EQ(effect->getSoundCount(), 2);
  EXPECT_EQ(effect->getParticleEmitterCount(), 2);
  // Camp's one unit entry (Brute) is not doubled by the second pass.
  EXPECT_EQ(LogicDataTables::getNpcByName("Camp", nullptr)->getUnitCount(), 1);
}

// After destruct the well-known effects point nowhere, and a new load gives
// fresh rows with ids from position 0.
TEST_F(RegistryTest, DestructThenInitLoadsAfresh) {
  // The reference outlives the loads, so the cached effect fields can be read across release and
  // reload.
  const LogicDataTables::WellKnownEffects& effects = LogicDataTables::getWellKnownEffects();
  data.files["csv/effects.csv"] = "Name,ExportName\nString,String\nSell Item,a\nMoving,b\n";
  data.load();
  ASSERT_NE(effects.sellItemEffect, nullptr);
  ASSERT_NE(effects.movingEffect, nullptr);
  // release() destructs the tables, which also clears the cached effects and resource rows checked
  // below.
  data.release();
  EXPECT_EQ(effects.sellItemEffect, nullptr);
  EXPECT_EQ(effects.movingEffect, nullptr);
  EXPECT_FALSE(LogicDataTables::isInitialized());
  EXPECT_EQ(LogicDataTables::getGoldData(), nullptr);

  // The content update: an effects file without "Moving".
  data.files["csv/effects.csv"] = "Name,ExportName\nString,String\nSell Item,a\n";
  data.load();
  // With no Moving row the field stays null instead of keeping the freed row of the first load.
  EXPECT_EQ(effects.movingEffect, nullptr);
  ASSERT_NE(effects.sellItemEffect, nullptr);
  // 9000000 is class 9, instance 0: Sell Item is again the first row, and Gold is again 3000000.
  EXPECT_EQ(effects.sellItemEffect->getGlobalID(), 9000000);
  EXPECT_EQ(LogicDataTables::getGoldData()->getGlobalID(), 3000000);
}

TEST_F(RegistryTest, MissingCachedResourceStaysNull) {
  data.files["csv/resources.csv"] =
      "Name,PremiumCurrency\nString,boolean\nGold,false\nElixir,false\n";
  data.load();
  EXPECT_NE(LogicDataTables::getElixirData(), nullptr);
  // A cached resource whose row is missing is left null, and the load still succeeds.
  EXPECT_EQ(LogicDataTables::getDiamondsData(), nullptr);
}

// Each case must raise a FatalError; a case that returns normally is reported by ADD_FAILURE, and
// a thrown one is checked by its message.
TEST_F(RegistryTest, FatalErrors) {
  data.load();
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"invalid table id", [&] { LogicDataTable table(data.nodes[2]->getTable(), 22); },
       "Invalid data table id: 22"},
      {"town-hall level below", [] { LogicDataTables::getTownHallLevel(-1); },
       "LogicDataTables::getTownHallLevel parameter out of bounds"},
      {"town-hall level past the end", [] { LogicDataTables::getTownHallLevel(2); },
       "LogicDataTables::getTownHallLevel parameter out of bounds"},
      {"experience level 0", [] { LogicDataTables::getExperienceLevel(0); },
       "LogicArrayList.get out of bounds -1/0"},
      {"table index", [] { LogicDataTables::getTable(22); },
       "LogicArrayList.get out of bounds 22/22"},
      {"resource type",
       [&] {
         // Type 1 is neither of the two types the resource list uses (0 and 3), so load() rejects
         // it.
         LogicArrayList<LogicDataTableResource*> list;
         LogicDataTableResource entry("csv/x.csv", 0, 1);
         list.add(&entry);
         LogicResources::load(&list, 0, data.nodes[0].get());
       },
       "LogicResources::Invalid resource type"},
      {"file not loaded",
       [&] {
         std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                         void (*)(LogicArrayList<LogicDataTableResource*>*)>
             list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
         // A null node at position 3 makes the error name that entry's file, characters.csv.
         LogicResources::load(list.get(), 3, nullptr);
       },
       "LogicResources::load file not loaded: csv/characters.csv"},
      {"resource list index",
       [&] {
         LogicArrayList<LogicDataTableResource*> list;
         // An empty list has no position 0, so the bounds check of the list itself fails first.
         LogicResources::load(&list, 0, data.nodes[0].get());
       },
       "LogicArrayList.get out of bounds 0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.run();
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  // After all the fatal cases the loaded tables still answer: town hall level index 1 costs 20 to
  // attack.
  EXPECT_EQ(LogicDataTables::getTownHallLevel(1)->getAttackCost(), 20);
}

// Each locale row needs a column of its own name in texts.csv; the default texts file lacks FI.
TEST_F(RegistryTest, LocaleNeedsATextsColumn) {
  data.files["csv/locales.csv"] = "Name,TID\nString,String\nEN,\nFI,\n";
  // loadError answers the fatal message of a load, or an empty string when it succeeds.
  EXPECT_EQ(loadError(data), "texts.csv no column found for locale FI");
  data.files["csv/texts.csv"] = "TID,EN,FI\nString,String,String\nTID_A,a,b\n";
  EXPECT_EQ(loadError(data), "");
  // TID is column 0 and EN column 1, so FI is found at column 2.
  EXPECT_EQ(LogicDataTables::getLocaleByName("FI", nullptr)->getTextColumnIndex(), 2);
}

// Each engine context has its own registry: a context's tables are not the outer one's, and
// they are released with the context (before the string table, while the CSV nodes live).
TEST_F(RegistryTest, EachEngineContextHasItsOwnRegistry) {
  data.load();
  const LogicResourceData* gold = LogicDataTables::getGoldData();
  ASSERT_NE(gold, nullptr);
  test::DataSet inner;  // its CSV nodes outlive the context
  {
    EngineContext context;
    // Adds a registry of its own to the context; once its services are created, the lookups below
    // answer from it.
    LogicDataTables::addTo(context);
    context.createServices();
    EXPECT_TRUE(LogicDataTables::isInitialized());
    // The context's registry is initialized but empty until its own load.
    EXPECT_EQ(LogicDataTables::getGoldData(), nullptr);
    inner.load();
    ASSERT_NE(LogicDataTables::getGoldData(), nullptr);
    // The inner load fills only the context's tables, giving a different Gold row.
    EXPECT_NE(LogicDataTables::getGoldData(), gold);
    EXPECT_NE(LogicStringTable::getInstance(), nullptr);
  }
  // Once the context is gone, lookups answer from the outer registry again, its rows untouched.
  EXPECT_EQ(LogicDataTables::getGoldData(), gold);
  EXPECT_EQ(LogicDataTables::getResourceByName("Gold", nullptr), gold);
  EXPECT_TRUE(takeWarnings().empty());
}

}  // namespace
}  // namespace ostrel
