#include "logic/data/logic_deco_data.h"

#include "common/ostrel/csv_row.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

LogicDecoData::LogicDecoData(CSVRow* row, LogicDataTable* table) : LogicData(row, table) {
  clearFields();
}

void LogicDecoData::clearFields() {
  m_width = 0;
  m_height = 0;
  m_requiredExpLevel = 0;
  m_maxCount = 0;
  m_exportNameBase = String();
  m_swf = String();
  m_exportName = String();
  m_buildResource = nullptr;
  m_buildCost = 0;
  m_placingEffect = nullptr;
  m_pickUpEffect = nullptr;
}

void LogicDecoData::destruct() {
  LogicData::destruct();
  clearFields();
}

void LogicDecoData::createReferences() {
  LogicData::createReferences();
  const CSVRow* row = m_csvRow;
  m_width = row->getIntegerValue("Width");
  m_height = row->getIntegerValue("Height");
  m_exportNameBase = row->getValue("ExportNameBase");
  m_pickUpEffect = LogicDataTables::getEffectByName(row->getValue("PickUpEffect"), this);
  m_placingEffect = LogicDataTables::getEffectByName(row->getValue("PlacingEffect"), this);
  if (!m_pickUpEffect) m_pickUpEffect = LogicDataTables::getEffectByName("Generic Pick Up", this);
  if (!m_placingEffect) {
    m_placingEffect = LogicDataTables::getEffectByName("Generic Placing", this);
  }
  m_exportName = row->getValue("ExportName");
  m_buildResource = LogicDataTables::getResourceByName(row->getValue("BuildResource"), this);
  m_buildCost = row->getIntegerValue("BuildCost");
  m_swf = row->getValue("SWF");
  m_requiredExpLevel = row->getIntegerValue("RequiredExpLevel");
  m_maxCount = row->getIntegerValue("MaxCount");
}

String LogicDecoData::getIconSWF(int32_t) const { return m_swf; }

String LogicDecoData::getIconExportName(int32_t) const { return m_exportName; }

}  // namespace ostrel
