/*
 * Fills one decoration row from its CSV row. The constructor and destruct both reset the fields
 * through clearFields, so a destructed row keeps no pointers into the tables. createReferences
 * runs the base pass first, then copies the columns and resolves the build resource and both
 * effects by name through LogicDataTables.
 */
#include "logic/data/logic_deco_data.h"

#include "common/ostrel/csv_row.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

LogicDecoData::LogicDecoData(CSVRow* row, LogicDataTable* table) : LogicClipData(row, table) {
  clearFields();
}

void LogicDecoData::clearFields() {
  m_requiredExpLevel = 0;
  m_maxCount = 0;
  m_exportNameBase = String();
  m_buildResource = nullptr;
  m_buildCost = 0;
  m_placingEffect = nullptr;
  m_pickUpEffect = nullptr;
}

void LogicDecoData::destruct() {
  // The base class is torn down before the fields are cleared, matching the reverse of
  // createReferences.
  LogicClipData::destruct();
  clearFields();
}

void LogicDecoData::createReferences() {
  LogicClipData::createReferences();
  const CSVRow* row = m_csvRow;
  m_exportNameBase = row->getValue("ExportNameBase");
  // The named lookup runs first, and the generic effect is looked up only if it yields nothing, so
  // a row's own effect always takes precedence.
  m_pickUpEffect = LogicDataTables::getEffectByName(row->getValue("PickUpEffect"), this);
  m_placingEffect = LogicDataTables::getEffectByName(row->getValue("PlacingEffect"), this);
  if (!m_pickUpEffect) m_pickUpEffect = LogicDataTables::getEffectByName("Generic Pick Up", this);
  if (!m_placingEffect) {
    m_placingEffect = LogicDataTables::getEffectByName("Generic Placing", this);
  }
  m_buildResource = LogicDataTables::getResourceByName(row->getValue("BuildResource"), this);
  // getSellPrice derives from this with integer division, so a cost of 1000 refunds 200 and a cost
  // of 4 refunds 0.
  m_buildCost = row->getIntegerValue("BuildCost");
  m_requiredExpLevel = row->getIntegerValue("RequiredExpLevel");
  m_maxCount = row->getIntegerValue("MaxCount");
}

}  // namespace ostrel
