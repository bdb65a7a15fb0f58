// Decodes arbitrary bytes as one of the simulation's records that arrive from the server: the
// first byte picks a client avatar (0), a home record (1) or a computer village's avatar (2),
// the rest is the body. The records decode against a small valid data set loaded once.
//
// A decode either fails (the stream's read error) or gives a record whose encoding decodes to
// the same encoding again; then its checksum and a few queries run. A fatal Debugger error
// (thrown by the handler installed here), a crash, a sanitizer report, a leak or a broken
// round trip is a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/csv_node.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_resources.h"
#include "logic/home/logic_client_home.h"
#include "fuzz/fuzz_data_set.h"

using namespace ostrel;

namespace {

// The data set's files by name; every other file of the list is an empty table. Row ids:
// gold 3000000, elixir 3000001, diamonds 3000002, archer 4000000, giant 4000001, badge
// 13000000, Ford 17000000, Hollow 17000001, missions 21000000 and 21000001.
std::string fileText(const std::string& name) {
  if (name == "csv/buildings.csv") {
    return "Name,BuildingClass,BuildResource,HousingSpace,Bunker\n"
           "String,String,String,int,boolean\nCastle,Army,Gold,10,true\n,,,20,\n";
  }
  if (name == "csv/building_classes.csv") return "Name,CanBuy\nString,boolean\nArmy,true\n";
  if (name == "csv/locales.csv") return "Name,TID\nString,String\nEN,\n";
  if (name == "csv/resources.csv") {
    return "Name,PremiumCurrency\nString,boolean\nGold,false\nElixir,false\nDiamonds,true\n";
  }
  if (name == "csv/characters.csv") {
    return "Name,TrainingResource,UpgradeResource,HousingSpace\nString,String,String,int\n"
           "Archer,Elixir,Elixir,1\n,,,\n,,,\nGiant,Elixir,Elixir,5\n,,,\n";
  }
  if (name == "csv/animations.csv") return "";
  if (name == "csv/texts.csv") return "TID,EN\nString,String\nTID_A,a\n";
  if (name == "csv/effects.csv") {
    return "Name,ExportName\nString,String\nGeneric Pick Up,a\nGeneric Placing,b\n";
  }
  if (name == "csv/experience_levels.csv") return "Name,ExpPoints\nString,int\n1,30\n2,50\n";
  if (name == "csv/alliance_badges.csv") {
    return "Name,IconSWF,IconExportName\nString,String,String\nOak,sc/b.sc,oak\n";
  }
  if (name == "csv/globals.csv") return fuzz::kGlobals;
  if (name == "csv/townhall_levels.csv") return "Name,AttackCost\nString,int\n1,10\n2,20\n";
  if (name == "csv/npcs.csv") {
    return "Name,MapInstanceName,ExpLevel,Gold,Elixir,UnitType,UnitCount\n"
           "String,String,int,int,int,String,int\n"
           "Ford,spot_1,4,500,300,Archer,20\n,,,,,Giant,4\nHollow,spot_2,2,,,,\n";
  }
  if (name == "csv/missions.csv") {
    return "Name,ChangeName\nString,boolean\nPickName,true\nRename,true\n";
  }
  return "Name,TID\nString,String\n";
}

ByteStream* streamOf(const uint8_t* data, size_t size) {
  auto* stream = new ByteStream();
  auto* buffer = new uint8_t[size > 0 ? size : 1];
  if (size > 0) std::memcpy(buffer, data, size);
  stream->setByteArray(buffer, static_cast<int32_t>(size));
  return stream;
}

std::vector<uint8_t> encodingOf(LogicBase& record) {
  ByteStream stream;
  record.encode(stream);
  return std::vector<uint8_t>(stream.getByteArray(), stream.getByteArray() + stream.getOffset());
}

// Decodes the bytes into a fresh record of kind T; null when the decode failed.
template <typename T>
std::unique_ptr<T> decodeRecord(const uint8_t* data, size_t size) {
  std::unique_ptr<ByteStream> stream(streamOf(data, size));
  auto record = std::make_unique<T>();
  record->decode(*stream);
  if (stream->hasReadError()) {
    record->destruct();
    return nullptr;
  }
  return record;
}

// A decoded record's encoding decodes to a record with the same encoding.
template <typename T>
void checkRoundTrip(T& record) {
  std::vector<uint8_t> first = encodingOf(record);
  std::unique_ptr<T> again = decodeRecord<T>(first.data(), first.size());
  if (!again) __builtin_trap();
  if (encodingOf(*again) != first) __builtin_trap();
  again->destruct();
}

void exerciseAvatar(LogicAvatar& avatar) {
  ChecksumHelper checksum(nullptr);
  avatar.writeChecksum(checksum);
  avatar.getUnitsTotalHousingSpace();
  avatar.getUnusedResourceCap(LogicDataTables::getGoldData());
  avatar.xpGained(40);
  avatar.commodityCountChangeHelper(0, LogicDataTables::getElixirData(), 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    fuzz::throwOnFatalErrors();
    Debugger::setQuiet(true);
    fuzz::loadDataSet(fileText);
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  switch (data[0] % 3) {
    case 0:
      if (auto avatar = decodeRecord<LogicClientAvatar>(body, length)) {
        checkRoundTrip(*avatar);
        exerciseAvatar(*avatar);
        avatar->destruct();
      }
      break;
    case 1:
      if (auto home = decodeRecord<LogicClientHome>(body, length)) {
        checkRoundTrip(*home);
        home->destruct();
      }
      break;
    default:
      if (auto avatar = decodeRecord<LogicNpcAvatar>(body, length)) {
        checkRoundTrip(*avatar);
        exerciseAvatar(*avatar);
        avatar->destruct();
      }
      break;
  }
  return 0;
}
