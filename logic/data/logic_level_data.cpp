/*
 * Builds the rows of the experience-level and town-hall-level tables. Each createReferences clears
 * its count lists and then fills one count per row of the decoration, building or trap table,
 * taking the cell headed with that row's name. A 0 cell falls back to the previous row's count.
 * The previous row's lists must therefore already be filled, so rows are referenced in table
 * order. Experience points and attack cost are plain columns read last.
 */
#include "logic/data/logic_level_data.h"

#include "common/ostrel/csv_row.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_trap_data.h"

namespace ostrel {

namespace {

// Appends to `counts` one value per row of `other`: this row's cell in the column named after
// that row, or, when the cell is 0 or empty, the previous level's value.
void readCountsPerRow(const LogicData* self, const LogicArrayList<int32_t>* previous,
                      const LogicDataTable* other, LogicArrayList<int32_t>& counts) {
  // A missing table adds nothing, leaving `counts` empty.
  if (!other) return;
  int32_t count = other->getItemCount();
  for (int32_t i = 0; i < count; ++i) {
    // Entry i belongs to the other table's item i, so the lists are later indexed by that item's
    // instance id.
    int32_t value = self->getCSVRow()->getIntegerValue(other->getItemAt(i)->getName());
    // Example: a 0 cell after a level whose count was 3 stores 3. On the first row, which has no
    // previous row, a 0 stays 0.
    if (value == 0 && previous) value = previous->get(i);
    counts.add(value);
  }
}

// The row before this one in its own table, null for the first.
template <typename T>
const T* previousRow(const LogicData* self) {
  // The instance id serves as the row's index in its own table.
  int32_t index = self->getInstanceID();
  return index > 0 ? static_cast<const T*>(self->getTable()->getItemAt(index - 1)) : nullptr;
}

}  // namespace

// --- Experience levels ------------------------------------------------------------------------

LogicExperienceLevelData::LogicExperienceLevelData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_expPoints(0) {}

void LogicExperienceLevelData::destruct() {
  LogicData::destruct();
  m_decoCounts.release();
  m_expPoints = 0;
}

void LogicExperienceLevelData::createReferences() {
  LogicData::createReferences();
  // Clearing first keeps a repeated reference pass from appending a second set of counts after the
  // first.
  m_decoCounts.clear();
  const LogicExperienceLevelData* previous = previousRow<LogicExperienceLevelData>(this);
  readCountsPerRow(this, previous ? &previous->m_decoCounts : nullptr,
                   LogicDataTables::getTable(LogicDataType::kDeco), m_decoCounts);
  m_expPoints = m_csvRow->getIntegerValue("ExpPoints");
}

int32_t LogicExperienceLevelData::getLevelCount() {
  return LogicDataTables::getTable(LogicDataType::kExperienceLevel)->getItemCount();
}

// --- Town-hall levels -------------------------------------------------------------------------

LogicTownHallLevelData::LogicTownHallLevelData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_attackCost(0) {}

void LogicTownHallLevelData::destruct() {
  LogicData::destruct();
  m_buildingCounts.release();
  m_trapCounts.release();
  m_attackCost = 0;
}

void LogicTownHallLevelData::createReferences() {
  LogicData::createReferences();
  m_buildingCounts.clear();
  m_trapCounts.clear();
  const LogicTownHallLevelData* previous = previousRow<LogicTownHallLevelData>(this);
  readCountsPerRow(this, previous ? &previous->m_buildingCounts : nullptr,
                   LogicDataTables::getTable(LogicDataType::kBuilding), m_buildingCounts);
  readCountsPerRow(this, previous ? &previous->m_trapCounts : nullptr,
                   LogicDataTables::getTable(LogicDataType::kTrap), m_trapCounts);
  m_attackCost = m_csvRow->getIntegerValue("AttackCost");
}

// The building's instance id indexes m_buildingCounts, which holds one entry per building row in
// table order.
int32_t LogicTownHallLevelData::getUnlockedBuildingCount(const LogicBuildingData* building) const {
  return m_buildingCounts.get(building->getInstanceID());
}

int32_t LogicTownHallLevelData::getUnlockedTrapCount(const LogicTrapData* trap) const {
  return m_trapCounts.get(trap->getInstanceID());
}

}  // namespace ostrel
