/*
 * Fills an obstacle row's fields from its CSV columns in the reference pass, after the base clip
 * data has read its own columns. The constructor and destruct both go through clearFields, so a
 * row starts and ends with zero counts, false flags and null references. createReferences resolves
 * effect and resource names through LogicDataTables and reports a missing clearing resource as an
 * error. When no loot resource is named, it zeroes the loot and the respawn weight.
 */
#include "logic/data/logic_obstacle_data.h"

#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

LogicObstacleData::LogicObstacleData(CSVRow* row, LogicDataTable* table)
    : LogicClipData(row, table) {
  // Leaves every field at a known value until createReferences runs.
  clearFields();
}

void LogicObstacleData::clearFields() {
  m_exportNameBase = String();
  m_clearTimeSeconds = 0;
  m_lootResource = nullptr;
  m_lootCount = 0;
  m_passable = false;
  m_passableCopy = false;
  m_clearResource = nullptr;
  m_clearCost = 0;
  m_clearEffect = nullptr;
  m_pickUpEffect = nullptr;
  m_respawnWeight = 0;
}

void LogicObstacleData::destruct() {
  LogicClipData::destruct();
  clearFields();
}

void LogicObstacleData::createReferences() {
  LogicClipData::createReferences();
  m_passable = m_csvRow->getBooleanValue("Passable");
  // Both flags hold the same column value, and nothing in this file changes either one afterwards.
  m_passableCopy = m_passable;
  m_clearTimeSeconds = m_csvRow->getIntegerValue("ClearTimeSeconds");
  m_clearEffect = LogicDataTables::getEffectByName(m_csvRow->getValue("ClearEffect"), this);
  m_clearCost = m_csvRow->getIntegerValue("ClearCost");
  m_respawnWeight = m_csvRow->getIntegerValue("RespawnWeight");
  m_clearResource = LogicDataTables::getResourceByName(m_csvRow->getValue("ClearResource"), this);
  m_pickUpEffect = LogicDataTables::getEffectByName(m_csvRow->getValue("PickUpEffect"), this);
  if (!m_clearResource) {
    Debugger::error("Clear resource is not defined for obstacle: " + getName());
  }
  m_exportNameBase = m_csvRow->getValue("ExportNameBase");
  String loot = m_csvRow->getValue("LootResource");
  // An empty LootResource column means no loot: the count is forced to 0, and the respawn weight
  // read above is overwritten with 0. The respawn weight must therefore be read before this
  // branch.
  if (!loot.isEmpty()) {
    m_lootResource = LogicDataTables::getResourceByName(loot, this);
    m_lootCount = m_csvRow->getIntegerValue("LootCount");
  } else {
    m_lootResource = nullptr;
    m_lootCount = 0;
    m_respawnWeight = 0;
  }
}

}  // namespace ostrel
