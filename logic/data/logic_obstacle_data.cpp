#include "logic/data/logic_obstacle_data.h"

#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

LogicObstacleData::LogicObstacleData(CSVRow* row, LogicDataTable* table) : LogicData(row, table) {
  clearFields();
}

void LogicObstacleData::clearFields() {
  m_swf = String();
  m_exportName = String();
  m_exportNameBase = String();
  m_width = 0;
  m_height = 0;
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
  LogicData::destruct();
  clearFields();
}

void LogicObstacleData::createReferences() {
  LogicData::createReferences();
  m_passable = m_csvRow->getBooleanValue("Passable");
  m_passableCopy = m_passable;
  m_width = m_csvRow->getIntegerValue("Width");
  m_height = m_csvRow->getIntegerValue("Height");
  m_swf = m_csvRow->getValue("SWF");
  m_exportName = m_csvRow->getValue("ExportName");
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
  if (!loot.isEmpty()) {
    m_lootResource = LogicDataTables::getResourceByName(loot, this);
    m_lootCount = m_csvRow->getIntegerValue("LootCount");
  } else {
    m_lootResource = nullptr;
    m_lootCount = 0;
    m_respawnWeight = 0;
  }
}

String LogicObstacleData::getIconSWF(int32_t) const { return m_swf; }

String LogicObstacleData::getIconExportName(int32_t) const { return m_exportName; }

}  // namespace ostrel
