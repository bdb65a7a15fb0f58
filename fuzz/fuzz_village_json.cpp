// Loads arbitrary text as a village JSON into a fresh level in the home state, against a
// small valid data set loaded once (buildings 1000000 town hall, 1000001 wall, 1000002 worker
// hut, 1000003 gold storage, 1000004 army camp, 1000005 barracks, 1000006 laboratory, 1000007
// alliance castle; characters 4000000 archer, 4000001 giant (trains in no time); obstacles
// 8000000 tree, 8000001 rock, 8000002 tombstone; decorations 18000000 flag, 18000001 statue;
// resources 3000000 ...).
//
// A village is either refused whole (no object is left on the level) or loaded; a loaded
// village saves to a text that loads into a second level and saves to the same text again,
// and survives the end of loading, a fast-forward and a few ticks. A fatal Debugger error
// (thrown by the handler installed here), a crash, a sanitizer report, a leak or a broken
// round trip is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "fuzz/fuzz_data_set.h"

using namespace ostrel;

namespace {

std::string fileText(const std::string& name) {
  if (name == "csv/building_classes.csv") {
    return "Name,CanBuy\nString,boolean\nTown Hall,false\nWall,true\nWorker,true\nResource,true\n";
  }
  if (name == "csv/buildings.csv") {
    return "Name,BuildingClass,Hitpoints,BuildResource,BuildCost,Width,Height,MaxStoredGold,HousingSpace,UnitProduction,UpgradesUnits,Bunker,ProducesResource,ResourcePerHour,ResourceMax,RegenTime\n"
           "String,String,int,String,int,int,int,int,int,int,boolean,boolean,String,int,int,int\n"
           "Town Hall,Town Hall,1000,Gold,0,3,3,,,,,,,,,\n"
           ",,1200,,,,,,,,,,,,,\n"
           "Wall,Wall,100,Gold,50,1,1,,,,,,,,,\n"
           "Worker Hut,Worker,250,Gold,0,2,2,,,,,,,,,\n"
           "Gold Storage,Resource,400,Gold,300,3,3,1000,,,,,,,,\n"
           "Army Camp,Resource,250,Gold,250,3,3,,20,,,,,,,\n"
           ",,270,,,,,,30,,,,,,,\n"
           "Barracks,Resource,250,Gold,200,3,3,,,20,,,,,,\n"
           ",,290,,,,,,,25,,,,,,\n"
           "Laboratory,Resource,500,Gold,2500,3,3,,,,true,,,,,\n"
           "Alliance Castle,Resource,1000,Gold,1000,3,3,,10,,,true,,,,\n"
           "Gold Mine,Resource,400,Elixir,150,3,3,,,,,,Gold,200,1000,60\n";
  }
  if (name == "csv/traps.csv") {
    return "Name,Width,Height,TriggerRadius,BuildResource,BuildCost,ActionFrame\n"
           "String,int,int,int,String,int,int\nSnare,1,1,80,Gold,400,6\n";
  }
  if (name == "csv/obstacles.csv") {
    return "Name,ClearResource,ClearCost,Width,Height,Passable,LootResource,LootCount,"
           "RespawnWeight\nString,String,int,int,int,boolean,String,int,int\n"
           "Tree,Elixir,100,2,2,false,Gold,10,5\nRock,Gold,200,3,3,false,Gold,20,1\n"
           "TombStone,Gold,0,1,1,true,,0,0\n";
  }
  if (name == "csv/decos.csv") {
    return "Name,BuildResource,BuildCost,Width,Height,MaxCount,RequiredExpLevel\n"
           "String,String,int,int,int,int,int\nFlag,Gold,100,1,1,2,1\nStatue,Gold,1000,2,2,1,3\n";
  }
  if (name == "csv/townhall_levels.csv") {
    return "Name,AttackCost,Town Hall,Wall,Worker Hut,Gold Storage,Army Camp,Barracks,"
           "Laboratory,Alliance Castle,Gold Mine,Snare\n"
           "String,int,int,int,int,int,int,int,int,int,int,int\n"
           "1,10,1,3,1,1,2,2,1,1,1,1\n2,20,1,5,2,2,3,3,1,1,2,2\n";
  }
  if (name == "csv/characters.csv") {
    return "Name,TrainingTime,TrainingCost,TrainingResource,UpgradeTimeH,UpgradeCost,"
           "UpgradeResource,LaboratoryLevel,BarrackLevel,HousingSpace\n"
           "String,int,int,String,int,int,String,int,int,int\n"
           "Archer,20,25,Elixir,1,500,Elixir,1,1,1\n,15,40,,2,1500,,2,,\n"
           "Giant,0,250,Elixir,4,5000,Elixir,2,1,5\n";
  }
  if (name == "csv/locales.csv") return "Name,TID\nString,String\nEN,\n";
  if (name == "csv/resources.csv") {
    return "Name,PremiumCurrency\nString,boolean\nGold,false\nElixir,false\nDiamonds,true\n";
  }
  if (name == "csv/animations.csv") return "";
  if (name == "csv/texts.csv") return "TID,EN\nString,String\nTID_A,a\n";
  if (name == "csv/effects.csv") {
    return "Name,ExportName\nString,String\nGeneric Pick Up,a\nGeneric Placing,b\n";
  }
  if (name == "csv/experience_levels.csv") return "Name,ExpPoints\nString,int\n1,30\n2,50\n";
  if (name == "csv/globals.csv") return fuzz::kGlobals;
  return "Name,TID\nString,String\n";
}

int32_t objectCount(const LogicLevel& level) {
  int32_t count = 0;
  for (int32_t type = 0; type < LogicGameObject::kTypeCount; ++type) {
    count += level.getGameObjectManager()->getGameObjects(type).size();
  }
  return count;
}

// Loads text into a fresh home level; null when it is not an object or is refused.
std::unique_ptr<LogicLevel> loadLevel(const String& text) {
  std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(text));
  if (!root) return nullptr;
  auto level = std::make_unique<LogicLevel>();
  level->setState(LogicLevelMode::kStateHome);
  if (!level->loadFromJSON(root.get())) {
    if (objectCount(*level) != 0) __builtin_trap();  // refused, but half-built
    return nullptr;
  }
  return level;
}

std::string saveLevel(const LogicLevel& level) {
  LogicJSONObject root;
  level.saveToJSON(&root);
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(&root, 1024));
  return text->c_str();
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
  if (size > 1 << 20) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<LogicLevel> level = loadLevel(String(input.c_str()));
  if (!level) return 0;

  const std::string saved = saveLevel(*level);
  std::unique_ptr<LogicLevel> again = loadLevel(String(saved.c_str()));
  if (!again || saveLevel(*again) != saved) __builtin_trap();

  level->loadingFinished();
  level->fastForwardTime(7300);
  for (int i = 0; i < 8; ++i) level->tick();
  saveLevel(*level);
  return 0;
}
