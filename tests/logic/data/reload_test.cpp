// The data set handed over a second time over the tables that exist, as a restart of the game
// does (every file again, from the files it holds or from files read afresh): every table,
// animation sub-table and row stays the same object, re-pointed at the new file's rows, so no
// row refers to a freed one (a troop's animations above all) and none reads a freed file.
// Under AddressSanitizer the walk over every reference is the check of the freed memory; the
// identities fail without it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_projectile_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_resources.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/data/project_data_set.h"

namespace ostrel {
namespace {

// Every table and row object of the registry, the animation sub-tables by name, and what each
// troop refers to.
struct Snapshot {
  std::map<int32_t, const LogicDataTable*> tables;
  std::map<int32_t, std::vector<const LogicData*>> rows;
  std::map<std::string, const LogicDataTable*> animationSets;
  std::map<std::string, std::vector<const LogicData*>> animationRows;
  std::map<std::string, const LogicDataTable*> troopAnimations;

  static Snapshot take() {
    Snapshot shot;
    for (int32_t i = 0; i < LogicDataType::kTableCount; ++i) {
      const LogicDataTable* table = LogicDataTables::getTable(i);
      if (table == nullptr) continue;
      shot.tables[i] = table;
      for (int32_t j = 0; j < table->getItemCount(); ++j) shot.rows[i].push_back(table->getItemAt(j));
    }
    const LogicAnimationTable* animations = LogicDataTables::getAnimationTable();
    for (int32_t i = 0; animations != nullptr && i < animations->getTableCount(); ++i) {
      const LogicDataTable* set = animations->getTableAt(i);
      shot.animationSets[set->getTableName().c_str()] = set;
      for (int32_t j = 0; j < set->getItemCount(); ++j)
        shot.animationRows[set->getTableName().c_str()].push_back(set->getItemAt(j));
    }
    const LogicDataTable* troops = LogicDataTables::getTable(LogicDataType::kCharacter);
    for (int32_t i = 0; i < troops->getItemCount(); ++i) {
      auto* troop = static_cast<const LogicCharacterData*>(troops->getItemAt(i));
      shot.troopAnimations[troop->getName().c_str()] = troop->getAnimations();
    }
    return shot;
  }
};

// The CSV table of a position of the resource list as the given node holds it; the animations'
// sub-tables by name.
std::map<std::string, CSVTable*> animationTablesOf(CSVNode* node) {
  std::map<std::string, CSVTable*> tables;
  for (int32_t i = 0; i < node->getChildCount(); ++i) {
    CSVNode* child = node->getChild(i);
    if (child->getTable() != nullptr && !tables.count(child->getName().c_str()))
      tables[child->getName().c_str()] = child->getTable();
  }
  return tables;
}

class DataReloadTest : public test::ProjectDataTest {
 protected:
  // Every row reads its CSV row from the files the data set holds now, row i of its table at
  // position i, and the table itself is the one of that file.
  void expectRowsOnTheCurrentFiles() {
    std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                    void (*)(LogicArrayList<LogicDataTableResource*>*)>
        list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
    for (int32_t position = 0; position < list->size(); ++position) {
      const LogicDataTableResource* entry = list->get(position);
      if (entry->getType() != LogicDataTableResource::kTypeDataTable) continue;
      CSVNode* node = data_.getNode(position);
      if (entry->getTableIndex() == LogicDataType::kAnimation) {
        const std::map<std::string, CSVTable*> files = animationTablesOf(node);
        const LogicAnimationTable* animations = LogicDataTables::getAnimationTable();
        for (int32_t i = 0; i < animations->getTableCount(); ++i) {
          const LogicDataTable* set = animations->getTableAt(i);
          SCOPED_TRACE(set->getTableName().c_str());
          ASSERT_TRUE(files.count(set->getTableName().c_str()));
          expectRowsOn(set, files.at(set->getTableName().c_str()));
        }
        continue;
      }
      const LogicDataTable* table = LogicDataTables::getTable(entry->getTableIndex());
      SCOPED_TRACE(entry->getFileName().c_str());
      expectRowsOn(table, node->getTable());
    }
  }

  static void expectRowsOn(const LogicDataTable* table, CSVTable* file) {
    EXPECT_EQ(table->getCSVTable(), file);
    for (int32_t j = 0; j < table->getItemCount(); ++j) {
      EXPECT_EQ(table->getItemAt(j)->getCSVRow(), file->getRowAt(j)) << j;
      EXPECT_EQ(table->getItemAt(j)->getName(), file->getRowAt(j)->getName()) << j;
    }
  }

  // Every troop's references, read through: its animations (the registry's sub-table of its
  // name, every action and variation of it), projectiles, effects and resources.
  static void readEveryTroopReference() {
    const LogicDataTable* troops = LogicDataTables::getTable(LogicDataType::kCharacter);
    for (int32_t i = 0; i < troops->getItemCount(); ++i) {
      auto* troop = static_cast<const LogicCharacterData*>(troops->getItemAt(i));
      SCOPED_TRACE(troop->getName().c_str());
      // Read through first: a set freed under the troop is reported here by the sanitizer.
      const LogicDataTable* animations = troop->getAnimations();
      ASSERT_NE(animations, nullptr);
      EXPECT_EQ(animations->getTableName(), troop->getName());
      int32_t variations = 0;
      for (int32_t j = 0; j < animations->getItemCount(); ++j) {
        auto* action = static_cast<const LogicAnimationData*>(animations->getItemAt(j));
        EXPECT_GE(action->getActionType(), 0);
        EXPECT_EQ(action->getTable(), animations);
        for (int32_t v = 0; v < action->getVariationCount(); ++v) {
          EXPECT_FALSE(action->getExportName(v).isEmpty());
          EXPECT_GE(action->getVariationLineIndex(v), 0);
          ++variations;
        }
      }
      EXPECT_GT(variations, 0);
      EXPECT_EQ(animations, LogicDataTables::getAnimationByName(troop->getName()));
      for (int32_t level = 0; level < troop->getUpgradeLevelCount(); ++level) {
        for (const LogicData* reference :
             {static_cast<const LogicData*>(troop->getProjectile(level)),
              static_cast<const LogicData*>(troop->getDeployEffect(level)),
              static_cast<const LogicData*>(troop->getHitEffect(level)),
              static_cast<const LogicData*>(troop->getAttackEffect(level)),
              static_cast<const LogicData*>(troop->getDieEffect(level))}) {
          if (reference == nullptr) continue;
          EXPECT_EQ(LogicDataTables::getDataById(reference->getGlobalID()), reference);
          EXPECT_FALSE(reference->getName().isEmpty());
        }
      }
      EXPECT_EQ(troop->getTrainingResource(),
                LogicDataTables::getDataById(troop->getTrainingResource()->getGlobalID()));
      EXPECT_FALSE(troop->getUpgradeResource()->getName().isEmpty());
    }
  }

  static void expectSameObjects(const Snapshot& before, const Snapshot& after) {
    EXPECT_EQ(after.tables, before.tables);
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.animationSets, before.animationSets);
    EXPECT_EQ(after.animationRows, before.animationRows);
    EXPECT_EQ(after.troopAnimations, before.troopAnimations);
  }
};

TEST_F(DataReloadTest, EveryFileHandedOverAgainKeepsEveryTableAndRow) {
  for (bool freshFiles : {false, true}) {
    SCOPED_TRACE(freshFiles ? "files read afresh, the first ones freed" : "the same files");
    const Snapshot before = Snapshot::take();
    const int32_t warnings = Debugger::getWarningCount();
    ASSERT_TRUE(data_.reload(freshFiles));
    EXPECT_EQ(Debugger::getWarningCount(), warnings) << ::testing::PrintToString(takeWarnings());
    expectSameObjects(before, Snapshot::take());
    expectRowsOnTheCurrentFiles();
    readEveryTroopReference();
  }
  // The village's own figures are found by name as before.
  for (const char* figure : {"Villager", "Goblin", "Worker"}) {
    EXPECT_NE(LogicDataTables::getAnimationByName(figure), nullptr) << figure;
  }
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

class AnimationReloadTest : public test::DataTest {};

// A figure new to a reloaded animations file gets its sub-table in the next reference pass; a
// figure missing from it is a fatal error (its rows would keep pointing into the old file).
TEST_F(AnimationReloadTest, ANewFigureIsAddedAndAMissingOneIsFatal) {
  const std::string columns =
      ",Name,ExportName,HasDirections,VariationWeight,Looping,ActionFrame\n"
      ",String,String,boolean,int,boolean,int\n";
  data.files["csv/animations.csv"] = "Brute\n" + columns + ",walk,w,true,1,true,0\n";
  data.load();
  const LogicDataTable* brute = LogicDataTables::getAnimationByName("Brute");
  ASSERT_NE(brute, nullptr);

  std::unique_ptr<CSVNode> more = test::parseCsv(
      "Brute\n" + columns + ",walk,w2,true,1,true,0\nImp\n" + columns + ",idle,i,false,1,true,0\n",
      "csv/animations.csv");
  LogicDataTables::initDataTable(more.get(), LogicDataType::kAnimation);
  LogicDataTables::createReferences();
  EXPECT_EQ(LogicDataTables::getAnimationByName("Brute"), brute);
  EXPECT_EQ(static_cast<const LogicAnimationData*>(brute->getItemAt(0))->getCSVRow(),
            more->getChild(0)->getTable()->getRowAt(0));
  const LogicDataTable* imp = LogicDataTables::getAnimationByName("Imp");
  ASSERT_NE(imp, nullptr);
  EXPECT_EQ(static_cast<const LogicAnimationData*>(imp->getItemAt(0))->getActionType(),
            LogicAnimationData::kActionIdle);

  std::unique_ptr<CSVNode> fewer =
      test::parseCsv("Imp\n" + columns + ",idle,i,false,1,true,0\n", "csv/animations.csv");
  try {
    LogicDataTables::initDataTable(fewer.get(), LogicDataType::kAnimation);
    ADD_FAILURE() << "no fatal error";
  } catch (const test::FatalError& error) {
    EXPECT_STREQ(error.what(), "LogicAnimationTable: csv/animations.csv has no animations for Brute");
  }
  data.nodes.push_back(std::move(more));
  data.nodes.push_back(std::move(fewer));
}

}  // namespace
}  // namespace ostrel
