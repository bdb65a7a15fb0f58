/*
 * Implements the registry kept per engine context. state() creates the State in the context slot
 * the first time it is used. init fills the table list with kTableCount empty slots, and
 * initDataTable fills or re-points one slot for each loaded file. createReferences runs every
 * table's pass, caches the town hall, bunker and the three resource rows, and then runs the checks
 * that span tables. Lookups by id split a global id into its class and instance parts, and lookups
 * by name go to the table at a data type index. destruct frees the tables and clears every cached
 * pointer, and DestroyState does the same before deleting the State.
 */
#include "logic/data/logic_data_tables.h"

#include "common/ostrel/csv_node.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "logic/data/global_id.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_projectile_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"

namespace ostrel {

void LogicDataTables::DestroyState::operator()(State* state) const {
  // The tables and rows are freed through destruct before the State that points to them is
  // deleted.
  destruct();
  delete state;
}

LogicDataTables::State& LogicDataTables::state() {
  ContextSlot<State, EngineService::kDataTables, DestroyState> slot;
  // The slot holds null until a State is assigned to it, so the first call makes the State and
  // every later call in the same context gets that same object.
  State* s = slot;
  if (s == nullptr) {
    s = new State();
    slot = s;
  }
  return *s;
}

void LogicDataTables::addTo(EngineContext& context) {
  // The maker calls init when the context creates its services, so the empty slots exist before
  // any file is handed over.
  context.addMaker(EngineService::kDataTables, [](EngineContext&) { init(); });
}

void LogicDataTables::init() {
  // A second init starts afresh instead of losing the tables made before.
  if (state().tables != nullptr) destruct();
  state().tables = new LogicArrayList<LogicDataTable*>(LogicDataType::kTableCount);
  // Filling the list with nulls gives every index an element, so initDataTable can set any slot
  // and getTable reports a slot that was never loaded as null.
  for (int32_t i = 0; i < LogicDataType::kTableCount; ++i) state().tables->add(nullptr);
}

void LogicDataTables::destruct() {
  State& s = state();
  if (s.tables) {
    for (int32_t i = 0; i < s.tables->size(); ++i) {
      LogicDataTable* table = s.tables->get(i);
      // The animation index and any file that was never loaded leave null slots, which are
      // skipped.
      if (!table) continue;
      table->destruct();
      delete table;
    }
    delete s.tables;
    s.tables = nullptr;
  }
  // The animation table lives outside the list, so it is released separately.
  releaseAnimationTable();
  // These point into the rows just deleted, so they are cleared rather than left dangling.
  s.bunkerData = nullptr;
  s.townHallData = nullptr;
  s.goldData = nullptr;
  s.elixirData = nullptr;
  s.diamondsData = nullptr;
  s.effects = WellKnownEffects();
}

void LogicDataTables::releaseAnimationTable() {
  // Returns early when there is no animation table, so destruct can run twice.
  if (!state().animationTable) return;
  state().animationTable->destruct();
  delete state().animationTable;
  state().animationTable = nullptr;
}

void LogicDataTables::initDataTable(CSVNode* node, int32_t tableIndex) {
  if (tableIndex == LogicDataType::kAnimation) {
    // The troops' rows point at their animation sub-tables (read once, in the first reference
    // pass): a second animations file (a restart hands every file over again) re-points the
    // table that exists, so they never point into a freed one.
    if (state().animationTable) {
      // Unlike the other tables, the animation table is handed the whole node rather than
      // node->getTable().
      state().animationTable->reloadTable(node);
    } else {
      state().animationTable = new LogicAnimationTable(node, tableIndex);
    }
    return;
  }
  LogicDataTable* existing = state().tables->get(tableIndex);
  if (existing) {
    existing->reloadTable(node->getTable());
    return;
  }
  // The globals index gets the LogicGlobals subclass, which getGlobals casts back to. Every other
  // index gets the generic table, whose createItem picks the row class.
  LogicDataTable* table = tableIndex == LogicDataType::kGlobal
                              ? new LogicGlobals(node->getTable(), tableIndex)
                              : new LogicDataTable(node->getTable(), tableIndex);
  state().tables->set(tableIndex, table);
}

void LogicDataTables::createReferences() {
  // Tables run their passes in index order, and the animation table runs last.
  for (int32_t i = 0; i < state().tables->size(); ++i) {
    LogicDataTable* table = state().tables->get(i);
    if (table) table->createReferences();
  }
  if (state().animationTable) state().animationTable->createReferences();

  // Cleared before the scan, so a data set without such a building leaves null instead of a row
  // from an earlier pass.
  state().townHallData = nullptr;
  state().bunkerData = nullptr;
  if (LogicDataTable* buildings = state().tables->get(LogicDataType::kBuilding)) {
    for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
      auto* building = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
      // The scan keeps overwriting, so when several buildings qualify, the one with the highest
      // index is cached.
      if (building->getBuildingClass() && building->getBuildingClass()->isTownHall()) {
        state().townHallData = building;
      }
      if (building->isBunker()) state().bunkerData = building;
    }
  }
  // A null referencing row means a missing resource row gives null without a warning.
  state().goldData = getResourceByName("Gold", nullptr);
  state().elixirData = getResourceByName("Elixir", nullptr);
  state().diamondsData = getResourceByName("Diamonds", nullptr);

  checkAcrossTables();
}

void LogicDataTables::checkAcrossTables() {
  // The buildings read their columns before the resources do, so whether a produced resource
  // is the premium currency can only be known here.
  if (LogicDataTable* buildings = state().tables->get(LogicDataType::kBuilding)) {
    for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
      // This runs only after every table's pass, so each building sees the resource columns that
      // were read after its own.
      static_cast<const LogicBuildingData*>(buildings->getItemAt(i))->checkProducedResource();
    }
  }
  if (LogicDataTable* npcs = state().tables->get(LogicDataType::kNpc)) {
    LogicNpcData::warnDependencyCycles(npcs);
  }
}

const LogicDataTable* LogicDataTables::getTable(int32_t index) {
  return state().tables->get(index);
}

const LogicData* LogicDataTables::getDataById(int32_t globalId) {
  // A reference decoded before any data set is loaded (a record read off the wire early)
  // names no row.
  if (globalId == 0 || !isInitialized()) return nullptr;
  int32_t classId = GlobalID::getClassID(globalId);
  // Class ids are table index + 1, so the valid range is 1 to kTableCount. For example, class 1
  // selects slot 0.
  if (classId < 1 || classId > LogicDataType::kTableCount) return nullptr;
  LogicDataTable* table = state().tables->get(classId - 1);
  if (!table) return nullptr;
  return table->getItemById(globalId);
}

const LogicData* LogicDataTables::getDataByIdInTable(int32_t globalId, int32_t tableIndex) {
  const LogicData* data = getDataById(globalId);
  // An id whose row sits in another table gives null rather than a row of the wrong class.
  return data && data->getDataType() == tableIndex ? data : nullptr;
}

const LogicData* LogicDataTables::getByName(int32_t tableIndex, const String& name,
                                            const LogicData* referencing) {
  LogicDataTable* table = state().tables->get(tableIndex);
  // A table that was never loaded gives null and no warning, even when referencing is given.
  return table ? table->getDataByName(name, referencing) : nullptr;
}

const LogicBuildingData* LogicDataTables::getBuildingByName(const String& name,
                                                            const LogicData* referencing) {
  return static_cast<const LogicBuildingData*>(
      getByName(LogicDataType::kBuilding, name, referencing));
}

const LogicLocaleData* LogicDataTables::getLocaleByName(const String& name,
                                                        const LogicData* referencing) {
  return static_cast<const LogicLocaleData*>(getByName(LogicDataType::kLocale, name, referencing));
}

const LogicResourceData* LogicDataTables::getResourceByName(const String& name,
                                                            const LogicData* referencing) {
  return static_cast<const LogicResourceData*>(
      getByName(LogicDataType::kResource, name, referencing));
}

const LogicCharacterData* LogicDataTables::getCharacterByName(const String& name,
                                                              const LogicData* referencing) {
  return static_cast<const LogicCharacterData*>(
      getByName(LogicDataType::kCharacter, name, referencing));
}

const LogicProjectileData* LogicDataTables::getProjectileByName(const String& name,
                                                                const LogicData* referencing) {
  return static_cast<const LogicProjectileData*>(
      getByName(LogicDataType::kProjectile, name, referencing));
}

const LogicBuildingClassData* LogicDataTables::getBuildingClassByName(
    const String& name, const LogicData* referencing) {
  return static_cast<const LogicBuildingClassData*>(
      getByName(LogicDataType::kBuildingClass, name, referencing));
}

const LogicObstacleData* LogicDataTables::getObstacleByName(const String& name,
                                                            const LogicData* referencing) {
  return static_cast<const LogicObstacleData*>(
      getByName(LogicDataType::kObstacle, name, referencing));
}

const LogicEffectData* LogicDataTables::getEffectByName(const String& name,
                                                        const LogicData* referencing) {
  return static_cast<const LogicEffectData*>(getByName(LogicDataType::kEffect, name, referencing));
}

const LogicParticleEmitterData* LogicDataTables::getParticleEmitterByName(
    const String& name, const LogicData* referencing) {
  return static_cast<const LogicParticleEmitterData*>(
      getByName(LogicDataType::kParticleEmitter, name, referencing));
}

const LogicAlliancePortalData* LogicDataTables::getAlliancePortalByName(
    const String& name, const LogicData* referencing) {
  return static_cast<const LogicAlliancePortalData*>(
      getByName(LogicDataType::kAlliancePortal, name, referencing));
}

const LogicNpcData* LogicDataTables::getNpcByName(const String& name,
                                                  const LogicData* referencing) {
  return static_cast<const LogicNpcData*>(getByName(LogicDataType::kNpc, name, referencing));
}

const LogicMissionData* LogicDataTables::getMissionByName(const String& name,
                                                          const LogicData* referencing) {
  return static_cast<const LogicMissionData*>(
      getByName(LogicDataType::kMission, name, referencing));
}

const LogicBillingPackagesData* LogicDataTables::getBillingPackageByName(
    const String& name, const LogicData* referencing) {
  return static_cast<const LogicBillingPackagesData*>(
      getByName(LogicDataType::kBillingPackage, name, referencing));
}

const LogicDataTable* LogicDataTables::getAnimationByName(const String& name) {
  return state().animationTable ? state().animationTable->getTableByName(name) : nullptr;
}

const LogicExperienceLevelData* LogicDataTables::getExperienceLevel(int32_t level) {
  // Levels start at 1: level 1 reads row 0.
  return static_cast<const LogicExperienceLevelData*>(
      state().tables->get(LogicDataType::kExperienceLevel)->getItemAt(level - 1));
}

int32_t LogicDataTables::getTownHallLevelCount() {
  return state().tables->get(LogicDataType::kTownHallLevel)->getItemCount();
}

const LogicTownHallLevelData* LogicDataTables::getTownHallLevel(int32_t index) {
  LogicDataTable* table = state().tables->get(LogicDataType::kTownHallLevel);
  if (index < 0 || index >= table->getItemCount()) {
    Debugger::error("LogicDataTables::getTownHallLevel parameter out of bounds");
  }
  return static_cast<const LogicTownHallLevelData*>(table->getItemAt(index));
}

const LogicGlobals* LogicDataTables::getGlobals() {
  // Null when the globals file has not been loaded, because its slot is still empty.
  return static_cast<const LogicGlobals*>(state().tables->get(LogicDataType::kGlobal));
}

}  // namespace ostrel
