// Test helpers for the data tables: a small, complete data set made in the test (every file
// of the resource list as CSV text, each replaceable by a case), loaded through the resource
// list into the registry; a scriptable avatar; and the Debugger set up to throw on a fatal
// error and to log warnings to a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/logic_string_table.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "tests/common/ostrel/csv_test_support.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/logic/data/project_data_set.h"

namespace ostrel::test {

// Globals that pass every check of the settings table.
inline std::map<std::string, std::string> validGlobals() {
  return {
      {"ALLIANCE_CREATE_COST", "1000"},
      {"ALLIANCE_CREATE_RESOURCE", ",Gold"},
      {"APP_RATE_XP_LEVEL", "12"},
      {"OBSTACLE_RESPAWN_SECONDS", "3600"},
      {"OBSTACLE_COUNT_MAX", "40"},
      {"ALLIANCE_TROOP_REQUEST_COOLDOWN", "600"},
      {"MAX_TROOP_DONATION_COUNT", "5"},
      {"COME_BACK_NOTIFICATION_DELAY_HOURS_SMALL", "24"},
      {"COME_BACK_NOTIFICATION_DELAY_HOURS_MEDIUM", "48"},
      {"COME_BACK_NOTIFICATION_DELAY_HOURS_LARGE", "96"},
      {"LOW_SHIELD_LIMIT_PERCENTAGE", "30"},
      {"LOW_SHIELD_HOURS", "12"},
      {"MEDIUM_SHIELD_LIMIT_PERCENTAGE", "60"},
      {"MEDIUM_SHIELD_HOURS", "16"},
      {"RESOURCE_STORAGE_LOOT_PERCENTAGE", "20"},
      {"RESOURCE_PRODUCTION_LOOT_PERCENTAGE", "50"},
      {"TOWN_HALL_LOOT_PERCENTAGE", "100"},
      {"WORKER_COST_2ND", "250"},
      {"WORKER_COST_3RD", "500"},
      {"WORKER_COST_4TH", "1000"},
      {"WORKER_COST_5TH", "2000"},
      {"SPEED_UP_DIAMOND_COST_1_MIN", "1"},
      {"SPEED_UP_DIAMOND_COST_1_HOUR", "20"},
      {"SPEED_UP_DIAMOND_COST_24_HOURS", "260"},
      {"SPEED_UP_DIAMOND_COST_1_WEEK", "1000"},
      {"FEEDBACK_EMAIL", ",feedback@test.example"},
      {"RESOURCE_DIAMOND_COST_100", "1"},
      {"RESOURCE_DIAMOND_COST_1000", "10"},
      {"RESOURCE_DIAMOND_COST_10000", "50"},
      {"RESOURCE_DIAMOND_COST_100000", "200"},
      {"RESOURCE_DIAMOND_COST_1000000", "600"},
      {"RESOURCE_DIAMOND_COST_10000000", "3000"},
      {"STARTING_GOLD", "750"},
      {"STARTING_ELIXIR", "750"},
      {"STARTING_DIAMONDS", "250"},
      {"NEWBIE_PROTECTION_LEVEL", "5"},
      {"NEWBIE_SHIELD_HOURS", "72"},
      {"ATTACK_LENGTH_SEC", "180"},
      {"ATTACK_PREPARATION_LENGTH_SEC", "30"},
  };
}

// globals.csv from key -> "number" or ",text" values.
inline std::string globalsCsv(const std::map<std::string, std::string>& values) {
  std::string text = "Name,NumberValue,TextValue\nString,int,String\n";
  for (const auto& [key, value] : values) {
    text += key + "," + (value.rfind(',', 0) == 0 ? value : value + ",") + "\n";
  }
  return text;
}

// The smallest data set that loads without a message: three resources, the EN locale, two
// town-hall levels, valid globals, every other table empty.
inline std::map<std::string, std::string> minimalDataSet() {
  const std::string empty = "Name,TID\nString,String\n";
  std::map<std::string, std::string> files;
  std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                  void (*)(LogicArrayList<LogicDataTableResource*>*)>
      list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
  for (int32_t i = 0; i < list->size(); ++i) files[list->get(i)->getFileName().c_str()] = empty;
  files["csv/animations.csv"] = "";
  files["csv/texts.csv"] = "TID,EN\nString,String\nTID_GOLD,Gold\n";
  files["csv/locales.csv"] = "Name,TID\nString,String\nEN,\n";
  files["csv/resources.csv"] =
      "Name,PremiumCurrency\nString,boolean\nGold,false\nElixir,false\nDiamonds,true\n";
  files["csv/townhall_levels.csv"] = "Name,AttackCost\nString,int\n1,10\n2,20\n";
  files["csv/globals.csv"] = globalsCsv(validGlobals());
  return files;
}

// A data set held as CSV texts by file name, loaded into the registry by load(). The fixture
// owns the parsed files and releases the registry and the string table when it goes.
class DataSet {
 public:
  DataSet() : files(minimalDataSet()) {}
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;
  ~DataSet() { release(); }

  // Parses every file and hands them over in list order (the last runs the reference pass).
  void load() {
    release();
    std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                    void (*)(LogicArrayList<LogicDataTableResource*>*)>
        list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
    LogicDataTables::init();
    for (int32_t i = 0; i < list->size(); ++i) {
      std::string name = list->get(i)->getFileName().c_str();
      nodes.push_back(parseCsv(files.at(name), name.c_str()));
      LogicResources::load(list.get(), i, nodes.back().get());
    }
  }

  void release() {
    LogicDataTables::destruct();
    LogicStringTable::destroyInstance();
    nodes.clear();
  }

  std::map<std::string, std::string> files;
  std::vector<std::unique_ptr<CSVNode>> nodes;
};

// A fixture with a data set, a throwing fatal handler and a warning log.
class DataTest : public WarningLogTest {
 protected:
  void TearDown() override {
    data.release();
    WarningLogTest::TearDown();
  }

  ScopedFatalThrow fatal;
  DataSet data;
};

// A fixture with the project's data set loaded for each test and a warning log.
class ProjectDataTest : public WarningLogTest {
 protected:
  void SetUp() override {
    WarningLogTest::SetUp();
    ASSERT_TRUE(data_.load());
  }
  void TearDown() override {
    data_.unload();
    WarningLogTest::TearDown();
  }

  ProjectDataSet data_;
};

// The fatal error message that loading the data set ends with, "" when it loads.
inline std::string loadError(DataSet& data) {
  try {
    data.load();
  } catch (const FatalError& error) {
    return error.what();
  }
  return "";
}

// The first row of that name in a table, as the row class of the table.
template <typename T>
const T* row(int32_t table, const char* name) {
  return static_cast<const T*>(LogicDataTables::getTable(table)->getDataByName(name, nullptr));
}

// An avatar whose answers the test sets.
class TestAvatar : public LogicAvatar {
 public:
  // With its lists and the default change listener, as a real avatar has them.
  TestAvatar() { init(); }
  int32_t getExpLevel() const override { return expLevel; }
  int32_t getResourceCount(const LogicResourceData*) const override { return resourceCount; }
  int32_t getResourceCap(const LogicResourceData*) const override { return resourceCap; }
  bool isMissionCompleted(const LogicMissionData* mission) const override {
    for (const LogicMissionData* done : completed) {
      if (done == mission) return true;
    }
    return false;
  }
  int32_t getNpcStars(const LogicNpcData* npc) const override {
    auto found = stars.find(npc);
    return found == stars.end() ? 0 : found->second;
  }

  int32_t expLevel = 1;
  int32_t resourceCount = 0;
  int32_t resourceCap = 0;
  std::vector<const LogicMissionData*> completed;
  std::map<const LogicNpcData*, int32_t> stars;
};

}  // namespace ostrel::test
