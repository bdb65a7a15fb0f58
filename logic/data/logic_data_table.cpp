/*
 * Builds and owns the row objects of one CSV table. The constructor makes one row per CSV row
 * through createItem, which maps the table index to a row class, and then indexes the names.
 * createReferences later lets the rows read their columns, and reloadTable swaps in a new CSV
 * table without making new rows. Name lookups use m_nameIndex, keyed by the exact bytes of each
 * name. Id lookups use the instance id as the position in m_items.
 */
#include "logic/data/logic_data_table.h"

#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/debugger.h"
#include "logic/data/global_id.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_projectile_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_trap_data.h"

namespace ostrel {

LogicDataTable::LogicDataTable(CSVTable* table, int32_t tableIndex)
    : m_tableIndex(tableIndex), m_csvTable(table), m_referencesCreated(false) {
  try {
    // A file without a table (an empty or broken file) gives a table without rows.
    int32_t count = table ? table->getRowCount() : 0;
    m_items.ensureCapacity(count);
    // createItem runs before add, so while each row's constructor runs, the item count is that
    // row's own index, which it uses to build its global id.
    for (int32_t i = 0; i < count; ++i) m_items.add(createItem(table->getRowAt(i)));
    indexNames();
  } catch (...) {
    // A fatal handler that throws (tests) must not leave the rows made so far behind.
    releaseItems();
    throw;
  }
}

LogicDataTable::~LogicDataTable() { releaseItems(); }

void LogicDataTable::releaseItems() {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    LogicData* item = m_items.get(i);
    // A null entry is skipped instead of being destructed.
    if (!item) continue;
    item->destruct();
    delete item;
  }
  m_items.release();
  m_nameIndex.clear();
}

void LogicDataTable::indexNames() {
  // Rebuilt from scratch, so names from an earlier CSV table do not linger.
  m_nameIndex.clear();
  m_nameIndex.reserve(static_cast<size_t>(m_items.size()));
  for (int32_t i = 0; i < m_items.size(); ++i) {
    String name = m_items.get(i)->getName();
    // The key uses the byte length, not a terminator, so names must match byte for byte. emplace
    // leaves an existing key alone, so with duplicate names the lowest index is kept. For example,
    // rows 3 and 7 both named "Wall" map to 3.
    m_nameIndex.emplace(std::string(name.c_str(), static_cast<size_t>(name.getByteLength())), i);
  }
}

void LogicDataTable::destruct() {
  releaseItems();
  m_tableIndex = -1;
  m_csvTable = nullptr;
  m_referencesCreated = false;
  m_tableName = String();
}

LogicData* LogicDataTable::createItem(CSVRow* row) {
  // The table index alone decides the row class, so every row of a table shares one class, which
  // the registry's static_casts rely on.
  switch (m_tableIndex) {
    case LogicDataType::kBuilding:
      return new LogicBuildingData(row, this);
    case LogicDataType::kLocale:
      return new LogicLocaleData(row, this);
    case LogicDataType::kResource:
      return new LogicResourceData(row, this);
    case LogicDataType::kCharacter:
      return new LogicCharacterData(row, this);
    case LogicDataType::kAnimation:
      return new LogicAnimationData(row, this);
    case LogicDataType::kProjectile:
      return new LogicProjectileData(row, this);
    case LogicDataType::kBuildingClass:
      return new LogicBuildingClassData(row, this);
    case LogicDataType::kObstacle:
      return new LogicObstacleData(row, this);
    case LogicDataType::kEffect:
      return new LogicEffectData(row, this);
    case LogicDataType::kParticleEmitter:
      return new LogicParticleEmitterData(row, this);
    case LogicDataType::kExperienceLevel:
      return new LogicExperienceLevelData(row, this);
    case LogicDataType::kTrap:
      return new LogicTrapData(row, this);
    case LogicDataType::kAllianceBadge:
      return new LogicAllianceBadgeData(row, this);
    case LogicDataType::kGlobal:
      return new LogicGlobalData(row, this);
    case LogicDataType::kTownHallLevel:
      return new LogicTownHallLevelData(row, this);
    case LogicDataType::kAlliancePortal:
      return new LogicAlliancePortalData(row, this);
    case LogicDataType::kNpc:
      return new LogicNpcData(row, this);
    case LogicDataType::kDeco:
      return new LogicDecoData(row, this);
    case LogicDataType::kResourcePack:
      return new LogicResourcePackData(row, this);
    case LogicDataType::kShield:
      return new LogicShieldData(row, this);
    case LogicDataType::kMission:
      return new LogicMissionData(row, this);
    case LogicDataType::kBillingPackage:
      return new LogicBillingPackagesData(row, this);
    default:
      Debugger::error("Invalid data table id: " + String::valueOf(m_tableIndex));
  }
}

void LogicDataTable::reloadTable(CSVTable* table) {
  // The table is stored before the rows are re-pointed, so getCSVTable answers the new file even
  // if a row index is then out of range.
  m_csvTable = table;
  // A reloaded file with fewer rows is the list's fatal range error, not a row left pointing
  // into the old file.
  for (int32_t i = 0; i < m_items.size(); ++i) m_items.get(i)->setCSVRow(table->getRowAt(i));
  // Names are re-indexed because the new CSV rows may carry different first columns.
  indexNames();
}

void LogicDataTable::createReferences() {
  // m_referencesCreated is set only after a pass, so the first call runs the pass for every table.
  if (m_tableIndex == LogicDataType::kEffect || m_tableIndex == LogicDataType::kParticleEmitter ||
      !m_referencesCreated) {
    for (int32_t i = 0; i < m_items.size(); ++i) m_items.get(i)->createReferences();
  }
  m_referencesCreated = true;
}

const LogicData* LogicDataTable::getItemById(int32_t globalId) const {
  // Only the instance part of the id is used here; LogicDataTables::getDataById has already chosen
  // this table from the class part.
  int32_t instanceId = GlobalID::getInstanceID(globalId);
  if (instanceId < 0 || instanceId >= m_items.size()) {
    Debugger::warning("LogicDataTable::getItemById() - Instance id out of bounds!");
    return nullptr;
  }
  return m_items.get(instanceId);
}

const LogicData* LogicDataTable::getDataByName(const String& name,
                                               const LogicData* referencing) const {
  // The index is rebuilt whenever the rows get new CSV rows, so it answers for every row: a
  // name it does not hold is no row's name.
  auto indexed =
      m_nameIndex.find(std::string_view(name.c_str(), static_cast<size_t>(name.getByteLength())));
  if (indexed != m_nameIndex.end()) return m_items.get(indexed->second);
  // An empty column means the row refers to nothing, so it gives null without a warning, and so
  // does a lookup made without a referencing row.
  if (referencing && !name.isEmpty()) {
    Debugger::warning(String::format("CSV row (%s) has an invalid reference (%s)",
                                     referencing->getName().c_str(), name.c_str()));
  }
  return nullptr;
}

}  // namespace ostrel
