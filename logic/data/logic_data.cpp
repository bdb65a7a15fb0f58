/*
 * Implements the base row that every data table creates. The constructor derives the row's global
 * id from its owning table, createReferences fills the four text columns shared by every row, and
 * the remaining accessors read the CSV row, the id or the table. The icon getters ignore the
 * upgrade level.
 */
#include "logic/data/logic_data.h"

#include "common/ostrel/csv_row.h"
#include "logic/data/global_id.h"
#include "logic/data/logic_data_table.h"

namespace ostrel {

LogicData::LogicData(CSVRow* row, LogicDataTable* table)
    : m_csvRow(row),
      m_table(table),
      m_globalId(GlobalID::createGlobalID(table->getTableIndex() + 1, table->getItemCount())) {}

LogicData::~LogicData() = default;

void LogicData::destruct() {
  m_iconSWF = String();
  m_iconExportName = String();
  m_tid = String();
  m_infoTid = String();
  // With the table gone, getDataType answers -1 from here on.
  m_csvRow = nullptr;
  m_table = nullptr;
  m_globalId = 0;
}

void LogicData::createReferences() {
  m_iconSWF = m_csvRow->getValue("IconSWF");
  m_iconExportName = m_csvRow->getValue("IconExportName");
  m_tid = m_csvRow->getValue("TID");
  m_infoTid = m_csvRow->getValue("InfoTID");
}

String LogicData::getIconSWF(int32_t) const { return m_iconSWF; }

String LogicData::getIconExportName(int32_t) const { return m_iconExportName; }

String LogicData::getName() const { return m_csvRow->getName(); }

int32_t LogicData::getInstanceID() const { return GlobalID::getInstanceID(m_globalId); }

int32_t LogicData::getDataType() const { return m_table ? m_table->getTableIndex() : -1; }

}  // namespace ostrel
