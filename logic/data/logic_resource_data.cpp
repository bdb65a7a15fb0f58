/*
 * Reads a resource row's display strings, text colour components, premium-currency flag and
 * optional collect and steal effects from its CSV row during createReferences. clearFields gives
 * empty strings, zeros and null effects both at construction and in destruct, so a destructed row
 * looks like one that was never referenced.
 */
#include "logic/data/logic_resource_data.h"

#include "common/ostrel/csv_row.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

LogicResourceData::LogicResourceData(CSVRow* row, LogicDataTable* table) : LogicData(row, table) {
  clearFields();
}

void LogicResourceData::clearFields() {
  m_swf = String();
  m_resourceIconExportName = String();
  m_hudInstanceName = String();
  m_capFullTid = String();
  m_premiumCurrency = false;
  m_collectEffect = nullptr;
  m_stealEffect = nullptr;
  m_textRed = 0;
  m_textGreen = 0;
  m_textBlue = 0;
}

void LogicResourceData::destruct() {
  LogicData::destruct();
  clearFields();
}

void LogicResourceData::createReferences() {
  LogicData::createReferences();
  m_capFullTid = m_csvRow->getValue("CapFullTID");
  m_swf = m_csvRow->getValue("SWF");
  m_resourceIconExportName = m_csvRow->getValue("ResourceIconExportName");
  m_hudInstanceName = m_csvRow->getValue("HudInstanceName");
  // The three colour components are stored as read; no range is enforced here.
  m_textRed = m_csvRow->getIntegerValue("TextRed");
  m_textGreen = m_csvRow->getIntegerValue("TextGreen");
  m_textBlue = m_csvRow->getIntegerValue("TextBlue");
  String collect = m_csvRow->getValue("CollectEffect");
  // An empty effect column yields null without calling getEffectByName; the same holds for
  // StealEffect below.
  m_collectEffect = collect.isEmpty() ? nullptr : LogicDataTables::getEffectByName(collect, this);
  String steal = m_csvRow->getValue("StealEffect");
  m_stealEffect = steal.isEmpty() ? nullptr : LogicDataTables::getEffectByName(steal, this);
  m_premiumCurrency = m_csvRow->getBooleanValue("PremiumCurrency");
}

}  // namespace ostrel
