// What the fuzz targets over the data tables share: a fatal Debugger error thrown as an
// exception (so a target can tell a refused input from a crash), the settings table of the small
// test data sets, CSV text parsed into a node, and a data set loaded for the process's life.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"

namespace ostrel::fuzz {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Makes every fatal Debugger error throw FatalError.
inline void throwOnFatalErrors() {
  Debugger::setFatalHandler([](const char* message) { throw FatalError(message); });
}

// csv/globals.csv of the test data sets.
inline constexpr char kGlobals[] =
    "Name,NumberValue,TextValue\nString,int,String\n"
    "ALLIANCE_CREATE_COST,1000,\nALLIANCE_CREATE_RESOURCE,,Gold\nAPP_RATE_XP_LEVEL,12,\n"
    "OBSTACLE_RESPAWN_SECONDS,3600,\nOBSTACLE_COUNT_MAX,40,\n"
    "ALLIANCE_TROOP_REQUEST_COOLDOWN,600,\nMAX_TROOP_DONATION_COUNT,5,\n"
    "COME_BACK_NOTIFICATION_DELAY_HOURS_SMALL,24,\nCOME_BACK_NOTIFICATION_DELAY_HOURS_MEDIUM,48,\n"
    "COME_BACK_NOTIFICATION_DELAY_HOURS_LARGE,96,\nLOW_SHIELD_LIMIT_PERCENTAGE,30,\n"
    "LOW_SHIELD_HOURS,12,\nMEDIUM_SHIELD_LIMIT_PERCENTAGE,60,\nMEDIUM_SHIELD_HOURS,16,\n"
    "RESOURCE_STORAGE_LOOT_PERCENTAGE,20,\nRESOURCE_PRODUCTION_LOOT_PERCENTAGE,50,\n"
    "TOWN_HALL_LOOT_PERCENTAGE,10,\nWORKER_COST_2ND,250,\nWORKER_COST_3RD,500,\n"
    "WORKER_COST_4TH,1000,\nWORKER_COST_5TH,2000,\nSPEED_UP_DIAMOND_COST_1_MIN,1,\n"
    "SPEED_UP_DIAMOND_COST_1_HOUR,20,\nSPEED_UP_DIAMOND_COST_24_HOURS,260,\n"
    "SPEED_UP_DIAMOND_COST_1_WEEK,1000,\nFEEDBACK_EMAIL,,a@b.example\n"
    "RESOURCE_DIAMOND_COST_100,1,\nRESOURCE_DIAMOND_COST_1000,10,\n"
    "RESOURCE_DIAMOND_COST_10000,50,\nRESOURCE_DIAMOND_COST_100000,200,\n"
    "RESOURCE_DIAMOND_COST_1000000,600,\nRESOURCE_DIAMOND_COST_10000000,3000,\n"
    "STARTING_GOLD,750,\nSTARTING_ELIXIR,750,\nSTARTING_DIAMONDS,250,\n"
    "NEWBIE_PROTECTION_LEVEL,5,\nNEWBIE_SHIELD_HOURS,72,\nATTACK_LENGTH_SEC,180,\n"
    "ATTACK_PREPARATION_LENGTH_SEC,30,\n";

// The project's data set (the CSV files under contentDir), loaded for the process's life so
// that the rows messages name resolve; without it the tables stay empty.
inline void loadProjectDataSet(const std::string& contentDir) {
  static LogicDataFiles files;
  LogicArrayList<LogicDataTableResource*>* list = LogicResources::createResourceList();
  if (files.readAll(contentDir, *list)) {
    LogicDataTables::init();
    files.loadAll(*list);
  }
  LogicResources::destroyResourceList(list);
}

// CSV text, lines split at "\n", as the node of the named file.
inline std::unique_ptr<CSVNode> parseCsv(const std::string& text, const String& fileName) {
  std::unique_ptr<LogicArrayList<String>> lines(
      LogicStringUtil::split(String(text.c_str()), String("\n")));
  return std::make_unique<CSVNode>(lines.get(), fileName);
}

// Loads the data set whose files fileText answers by name, for the process's life (the CSV
// nodes must outlive the tables).
template <typename FileText>
void loadDataSet(FileText fileText) {
  static std::vector<std::unique_ptr<CSVNode>> nodes;
  std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                  void (*)(LogicArrayList<LogicDataTableResource*>*)>
      list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
  LogicDataTables::init();
  for (int32_t i = 0; i < list->size(); ++i) {
    String name = list->get(i)->getFileName();
    nodes.push_back(parseCsv(fileText(std::string(name.c_str())), name));
    LogicResources::load(list.get(), i, nodes.back().get());
  }
}

}  // namespace ostrel::fuzz
