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
#include "fuzz/fuzz_data_set.h"

using namespace ostrel;

namespace {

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
      return fuzz::kGlobals;
    case 15:
      return "Name,AttackCost,Keep\nString,int,int\n1,10,1\n2,20,\n";
    default:
      return "Name,TID\nString,String\n";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    fuzz::throwOnFatalErrors();
    Debugger::setQuiet(true);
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
      nodes.push_back(fuzz::parseCsv(i == chosen ? fuzzed : validText(i), name));
      LogicResources::load(list.get(), i, nodes.back().get());
    }
    for (int32_t t = 0; t < LogicDataType::kTableCount; ++t) {
      const LogicDataTable* table = LogicDataTables::getTable(t);
      if (!table) continue;
      for (int32_t i = 0; i < table->getItemCount(); ++i) {
        const LogicData* row = table->getItemAt(i);
        if (LogicDataTables::getDataById(row->getGlobalID()) != row) __builtin_trap();
        table->getDataByName(row->getName(), nullptr);
      }
    }
  } catch (const fuzz::FatalError&) {
    // Broken mandatory data: the load stops here.
  }
  LogicDataTables::destruct();
  LogicStringTable::destroyInstance();
  return 0;
}
