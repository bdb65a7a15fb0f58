// Decodes arbitrary bytes as a command list, as the protocol layer decodes the commands the
// server sends: int count, then each command as int type id and body. Commands name data rows,
// so a small data set is loaded once (characters 4000000 archer, 4000001 giant; alliance badge
// 13000000), as the protocol layer decodes with the data tables loaded.
//
// A decode either fails (false, the stream's read error, nothing left behind) or gives a list
// whose encoding decodes to the same encoding again. A fatal Debugger error (thrown by the
// handler installed here), a crash, a sanitizer report, a leak or a broken round trip is a
// fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "fuzz/fuzz_data_set.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_tables.h"

using namespace ostrel;

namespace {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A stream over a copy of the bytes (the stream owns its buffer).
ByteStream* streamOf(const uint8_t* data, size_t size) {
  auto* stream = new ByteStream();
  auto* buffer = new uint8_t[size > 0 ? size : 1];
  if (size > 0) std::memcpy(buffer, data, size);
  stream->setByteArray(buffer, static_cast<int32_t>(size));
  return stream;
}

std::string fileText(const std::string& name) {
  if (name == "csv/locales.csv") return "Name,TID\nString,String\nEN,\n";
  if (name == "csv/resources.csv") {
    return "Name,PremiumCurrency\nString,boolean\nGold,false\nElixir,false\nDiamonds,true\n";
  }
  if (name == "csv/animations.csv") return "";
  if (name == "csv/texts.csv") return "TID,EN\nString,String\nTID_A,a\n";
  if (name == "csv/townhall_levels.csv") return "Name,AttackCost\nString,int\n1,10\n2,20\n";
  if (name == "csv/characters.csv") {
    return "Name,TrainingTime,TrainingCost,TrainingResource,UpgradeResource,BarrackLevel,"
           "HousingSpace\nString,int,int,String,String,int,int\n"
           "Archer,20,25,Elixir,Elixir,1,1\nGiant,60,250,Elixir,Elixir,3,5\n";
  }
  if (name == "csv/alliance_badges.csv") {
    return "Name,IconSWF,IconExportName\nString,String,String\nOak,sc/b.sc,badge_oak\n";
  }
  if (name == "csv/globals.csv") return fuzz::kGlobals;
  return "Name,TID\nString,String\n";
}

std::vector<uint8_t> encodingOf(const LogicArrayList<LogicCommand*>& list) {
  ByteStream stream;
  LogicCommandManager::encodeCommandList(stream, list);
  return std::vector<uint8_t>(stream.getByteArray(), stream.getByteArray() + stream.getOffset());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    Debugger::setFatalHandler([](const char* message) { throw FatalError(message); });
    Debugger::setQuiet(true);
    fuzz::loadDataSet(fileText);
    return true;
  }();
  (void)once;
  if (size > (1u << 20)) return 0;
  ByteStream* stream = streamOf(data, size);
  LogicArrayList<LogicCommand*> list;
  const bool ok = LogicCommandManager::decodeCommandList(*stream, &list);
  if (ok != !stream->hasReadError()) __builtin_trap();
  if (!ok && list.size() != 0) __builtin_trap();
  if (ok) {
    std::vector<uint8_t> first = encodingOf(list);
    ByteStream* again = streamOf(first.data(), first.size());
    LogicArrayList<LogicCommand*> copy;
    if (!LogicCommandManager::decodeCommandList(*again, &copy)) __builtin_trap();
    if (encodingOf(copy) != first) __builtin_trap();
    LogicCommandManager::releaseAll(&copy);
    delete again;
  }
  LogicCommandManager::releaseAll(&list);
  delete stream;
  return 0;
}
