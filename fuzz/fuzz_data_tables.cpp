// Loads a data set in which one file is arbitrary bytes: the first byte picks the file of the
// resource list, the rest is its text (up to the first NUL, lines split at "\n"); the other
// files are a small valid set. The load runs through the resource list into the registry, and
// every row is then read through its table and by id.
//
// Broken mandatory data ends the load with a fatal Debugger error (the fuzzer's handler throws
// and the registry is released); a crash, a sanitizer report or a leak is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_resources.h"

using namespace ostrel;

namespace {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const char kGlobals[] =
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

// The text of a valid file, by its position in the resource list.
std::string validText(int32_t position) {
  switch (position) {
    case 0:
      return "Name,BuildingClass,Hitpoints\nString,String,int\nKeep,Town Hall,100\n,,200\n";
    case 1:
      return "Name,TID\nString,String\nEN,\n";
    case 2:
      return "Name,PremiumCurrency\nString,boolean\nGold,false\nElixir,false\nDiamonds,true\n";
    case 4:
      return "Brute\n,Name,ExportName\n,String,String\n,walk,w\n";
    case 6:
      return "TID,EN\nString,String\nTID_A,a\n";
    case 7:
      return "Name,CanBuy\nString,boolean\nTown Hall,false\n";
    case 9:
      return "Name,ExportName\nString,String\nGeneric Pick Up,a\nGeneric Placing,b\n";
    case 14:
      return kGlobals;
    case 15:
      return "Name,AttackCost,Keep\nString,int,int\n1,10,1\n2,20,\n";
    default:
      return "Name,TID\nString,String\n";
  }
}

std::unique_ptr<CSVNode> parse(const std::string& text, const String& fileName) {
  String whole(text.c_str());
  std::unique_ptr<LogicArrayList<String>> lines(LogicStringUtil::split(whole, String("\n")));
  return std::make_unique<CSVNode>(lines.get(), fileName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    Debugger::setFatalHandler([](const char* message) { throw FatalError(message); });
    Debugger::setLogDirectory("/tmp");
    return true;
  }();
  (void)once;
  if (size < 1) return 0;

  std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                  void (*)(LogicArrayList<LogicDataTableResource*>*)>
      list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
  int32_t chosen = data[0] % list->size();
  std::string fuzzed(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::unique_ptr<CSVNode>> nodes;
  LogicDataTables::init();
  try {
    for (int32_t i = 0; i < list->size(); ++i) {
      String name = list->get(i)->getFileName();
      nodes.push_back(parse(i == chosen ? fuzzed : validText(i), name));
      LogicResources::load(list.get(), i, nodes.back().get());
    }
    for (int32_t t = 0; t < LogicDataType::kTableCount; ++t) {
      LogicDataTable* table = LogicDataTables::getTable(t);
      if (!table) continue;
      for (int32_t i = 0; i < table->getItemCount(); ++i) {
        LogicData* row = table->getItemAt(i);
        if (LogicDataTables::getDataById(row->getGlobalID()) != row) __builtin_trap();
        table->getDataByName(row->getName(), nullptr);
      }
    }
  } catch (const FatalError&) {
    // Broken mandatory data: the load stops here.
  }
  LogicDataTables::destruct();
  LogicStringTable::destroyInstance();
  return 0;
}
