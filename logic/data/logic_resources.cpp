/*
 * Builds the fixed list of CSV files that make up the game data and routes each loaded file to its
 * consumer. createResourceList returns a heap list of entries in load order, which
 * destroyResourceList later tears down. Callers call load once per index with the parsed node for
 * that entry. Data tables go to LogicDataTables, and the texts file replaces the localised string
 * table. Loading the last index triggers the cross-table reference pass, so every earlier index
 * must already be loaded by then, since that pass reads the other tables and the string table.
 */
#include "logic/data/logic_resources.h"

#include "common/ostrel/csv_node.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_string_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"

namespace ostrel {

LogicArrayList<LogicDataTableResource*>* LogicResources::createResourceList() {
  struct Entry {
    const char* fileName;
    int32_t tableIndex;
    int32_t type;
  };
  // The order here is the load order, and the last entry decides when references are created. The
  // texts entry's table index 0 is not used by load for the string-table kind.
  static const Entry kEntries[] = {
      {"csv/buildings.csv", LogicDataType::kBuilding, LogicDataTableResource::kTypeDataTable},
      {"csv/locales.csv", LogicDataType::kLocale, LogicDataTableResource::kTypeDataTable},
      {"csv/resources.csv", LogicDataType::kResource, LogicDataTableResource::kTypeDataTable},
      {"csv/characters.csv", LogicDataType::kCharacter, LogicDataTableResource::kTypeDataTable},
      {"csv/animations.csv", LogicDataType::kAnimation, LogicDataTableResource::kTypeDataTable},
      {"csv/projectiles.csv", LogicDataType::kProjectile, LogicDataTableResource::kTypeDataTable},
      {"csv/texts.csv", 0, LogicDataTableResource::kTypeStringTable},
      {"csv/building_classes.csv", LogicDataType::kBuildingClass,
       LogicDataTableResource::kTypeDataTable},
      {"csv/obstacles.csv", LogicDataType::kObstacle, LogicDataTableResource::kTypeDataTable},
      {"csv/effects.csv", LogicDataType::kEffect, LogicDataTableResource::kTypeDataTable},
      {"csv/particle_emitters.csv", LogicDataType::kParticleEmitter,
       LogicDataTableResource::kTypeDataTable},
      {"csv/experience_levels.csv", LogicDataType::kExperienceLevel,
       LogicDataTableResource::kTypeDataTable},
      {"csv/traps.csv", LogicDataType::kTrap, LogicDataTableResource::kTypeDataTable},
      {"csv/alliance_badges.csv", LogicDataType::kAllianceBadge,
       LogicDataTableResource::kTypeDataTable},
      {"csv/globals.csv", LogicDataType::kGlobal, LogicDataTableResource::kTypeDataTable},
      {"csv/townhall_levels.csv", LogicDataType::kTownHallLevel,
       LogicDataTableResource::kTypeDataTable},
      {"csv/alliance_portal.csv", LogicDataType::kAlliancePortal,
       LogicDataTableResource::kTypeDataTable},
      {"csv/npcs.csv", LogicDataType::kNpc, LogicDataTableResource::kTypeDataTable},
      {"csv/decos.csv", LogicDataType::kDeco, LogicDataTableResource::kTypeDataTable},
      {"csv/resource_packs.csv", LogicDataType::kResourcePack,
       LogicDataTableResource::kTypeDataTable},
      {"csv/shields.csv", LogicDataType::kShield, LogicDataTableResource::kTypeDataTable},
      {"csv/missions.csv", LogicDataType::kMission, LogicDataTableResource::kTypeDataTable},
      {"csv/billing_packages.csv", LogicDataType::kBillingPackage,
       LogicDataTableResource::kTypeDataTable},
  };
  // kTableCount is only passed to the list's constructor; the entries added are exactly those of
  // kEntries.
  auto* list = new LogicArrayList<LogicDataTableResource*>(LogicDataType::kTableCount);
  for (const Entry& entry : kEntries) {
    list->add(new LogicDataTableResource(entry.fileName, entry.tableIndex, entry.type));
  }
  return list;
}

void LogicResources::destroyResourceList(LogicArrayList<LogicDataTableResource*>* list) {
  // A null list is accepted and ignored, and null entries are skipped, so a partly filled list can
  // still be released.
  if (!list) return;
  for (int32_t i = 0; i < list->size(); ++i) {
    LogicDataTableResource* entry = list->get(i);
    if (!entry) continue;
    // destruct clears the entry's fields before the entry is deleted.
    entry->destruct();
    delete entry;
  }
  delete list;
}

void LogicResources::load(const LogicArrayList<LogicDataTableResource*>* list, int32_t index,
                          CSVNode* node) {
  LogicDataTableResource* entry = list->get(index);
  // A null node means the file was not loaded; the error message names the file.
  if (!node) Debugger::error("LogicResources::load file not loaded: " + entry->getFileName());
  switch (entry->getType()) {
    case LogicDataTableResource::kTypeDataTable:
      LogicDataTables::initDataTable(node, entry->getTableIndex());
      break;
    case LogicDataTableResource::kTypeStringTable:
      // The previous string table is destroyed before the new one is created from this node's
      // table, so loading the texts a second time replaces the table rather than adding another.
      LogicStringTable::destroyInstance();
      LogicStringTable::createInstance(node->getTable());
      break;
    default:
      Debugger::error("LogicResources::Invalid resource type");
  }
  // Only the call for the last index runs the reference pass. With the 23 entries that is index
  // 22, so loading it before the others would run the pass before those tables are initialised.
  if (index == list->size() - 1) LogicDataTables::createReferences();
}

}  // namespace ostrel
