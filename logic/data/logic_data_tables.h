// LogicDataTables: the registry of the 22 data tables.
//
// Loading: init, then initDataTable for every CSV file in the order of the resource list, then
// createReferences once every table exists (LogicResources does this). Rows are then found by
// global id, by name within a table, or through the cached rows. destruct releases everything;
// every pointer to a row held elsewhere is invalid after it. Main thread only.
//
// The registry belongs to the current engine context (common/ostrel/engine_context.h): each
// context has its own tables, made at the first use or by createServices after addTo, and
// released with the context (before the string table and the resource manager whose CSV nodes
// the rows point into). Row pointers answered here are owned by the registry and live until
// destruct or the end of the context. So are the well-known effects (getWellKnownEffects): the
// registry's state keeps them, so no pointer to a row outlives the tables or their context.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class CSVNode;
class EngineContext;
class LogicAlliancePortalData;
class LogicAnimationTable;
class LogicBillingPackagesData;
class LogicBuildingClassData;
class LogicBuildingData;
class LogicCharacterData;
class LogicData;
class LogicDataTable;
class LogicEffectData;
class LogicExperienceLevelData;
class LogicGlobals;
class LogicLocaleData;
class LogicMissionData;
class LogicNpcData;
class LogicObstacleData;
class LogicParticleEmitterData;
class LogicProjectileData;
class LogicResourceData;
class LogicTownHallLevelData;

class LogicDataTables {
 public:
  LogicDataTables() = delete;

  // The effects the code knows by row name, null until an effects row of that name has been
  // read. Each reference pass of the effects table points them at its rows; a row that is
  // destructed clears those that point to it.
  struct WellKnownEffects {
    const LogicEffectData* xpGainEffect = nullptr;            // "XP Gain"
    const LogicEffectData* movingEffect = nullptr;            // "Moving"
    const LogicEffectData* illegalPositionEffect = nullptr;   // "Illegal Position"
    const LogicEffectData* sellItemEffect = nullptr;          // "Sell Item"
    const LogicEffectData* trainingFinishedEffect = nullptr;  // "TrainingFinished"
    const LogicEffectData* noRoomForTroopEffect = nullptr;    // "NoRoomForTroop"
    const LogicEffectData* allianceEffect = nullptr;          // "Alliance"
    const LogicEffectData* buildingReadyEffect = nullptr;     // "Building Ready"
    const LogicEffectData* startBuildingEffect = nullptr;     // "Start Building"
  };

  // Registers init as the maker of the context's data tables (EngineContext::createServices).
  static void addTo(EngineContext& context);

  // Makes the 22 empty table slots (releasing the tables of an earlier init).
  static void init();
  // Releases every table, the animation table and the cached rows; init may follow.
  static void destruct();
  // Makes the table of one loaded CSV file (the animation table for index 4); a table that
  // exists already, the animation table included, is re-pointed at the new file's rows
  // instead, so every row keeps the rows it refers to (a reload frees no row).
  static void initDataTable(CSVNode* node, int32_t tableIndex);
  // The reference pass of every table, then the checks that need every table's columns, then
  // the cached rows.
  static void createReferences();
  static bool isInitialized() { return state().tables != nullptr; }

  // The table at index (the list's fatal range error outside 0..21); null for an empty slot.
  static const LogicDataTable* getTable(int32_t index);
  // Null before init, for id 0, an unknown class id, an empty slot (always for the
  // animations), and, with a warning, an instance id outside the table.
  static const LogicData* getDataById(int32_t globalId);
  // The row of getDataById only when it belongs to that table.
  static const LogicData* getDataByIdInTable(int32_t globalId, int32_t tableIndex);

  // Lookups by name; rows resolving their own columns pass themselves as `referencing` (a
  // non-empty name that matches nothing then warns), other callers pass null.
  static const LogicBuildingData* getBuildingByName(const String& name,
                                                    const LogicData* referencing);
  static const LogicLocaleData* getLocaleByName(const String& name, const LogicData* referencing);
  static const LogicResourceData* getResourceByName(const String& name,
                                                    const LogicData* referencing);
  static const LogicCharacterData* getCharacterByName(const String& name,
                                                      const LogicData* referencing);
  static const LogicProjectileData* getProjectileByName(const String& name,
                                                        const LogicData* referencing);
  static const LogicBuildingClassData* getBuildingClassByName(const String& name,
                                                              const LogicData* referencing);
  static const LogicObstacleData* getObstacleByName(const String& name,
                                                    const LogicData* referencing);
  static const LogicEffectData* getEffectByName(const String& name, const LogicData* referencing);
  static const LogicParticleEmitterData* getParticleEmitterByName(const String& name,
                                                                  const LogicData* referencing);
  static const LogicAlliancePortalData* getAlliancePortalByName(const String& name,
                                                                const LogicData* referencing);
  static const LogicNpcData* getNpcByName(const String& name, const LogicData* referencing);
  static const LogicMissionData* getMissionByName(const String& name, const LogicData* referencing);
  static const LogicBillingPackagesData* getBillingPackageByName(const String& name,
                                                                 const LogicData* referencing);
  // The animation sub-table of that name, null when there is none.
  static const LogicDataTable* getAnimationByName(const String& name);
  static const LogicAnimationTable* getAnimationTable() { return state().animationTable; }

  // Row level - 1 of the experience levels (the list's fatal range error outside).
  static const LogicExperienceLevelData* getExperienceLevel(int32_t level);
  static int32_t getTownHallLevelCount();
  // The fatal error "LogicDataTables::getTownHallLevel parameter out of bounds" outside the
  // table.
  static const LogicTownHallLevelData* getTownHallLevel(int32_t index);
  static const LogicGlobals* getGlobals();

  static const LogicBuildingData* getBunkerData() { return state().bunkerData; }
  static const LogicBuildingData* getTownHallData() { return state().townHallData; }
  static const LogicResourceData* getGoldData() { return state().goldData; }
  static const LogicResourceData* getElixirData() { return state().elixirData; }
  static const LogicResourceData* getDiamondsData() { return state().diamondsData; }
  static const WellKnownEffects& getWellKnownEffects() { return state().effects; }

 private:
  // The effects rows point and clear the well-known effects.
  friend class LogicEffectData;
  static WellKnownEffects& wellKnownEffects() { return state().effects; }

  static const LogicData* getByName(int32_t tableIndex, const String& name,
                                    const LogicData* referencing);
  static void releaseAnimationTable();
  // Checks that read column values of rows in several tables, run once every table has read
  // its columns.
  static void checkAcrossTables();

  // The registry's state: one per engine context (made at its first use, emptied by destruct,
  // deleted with its context), so the logic keeps no mutable statics of its own.
  struct State {
    LogicArrayList<LogicDataTable*>* tables = nullptr;
    LogicAnimationTable* animationTable = nullptr;
    const LogicBuildingData* bunkerData = nullptr;
    const LogicBuildingData* townHallData = nullptr;
    const LogicResourceData* goldData = nullptr;
    const LogicResourceData* elixirData = nullptr;
    const LogicResourceData* diamondsData = nullptr;
    WellKnownEffects effects;
  };
  struct DestroyState {
    void operator()(State* state) const;
  };
  // The current engine context's state.
  static State& state();
};

}  // namespace ostrel
