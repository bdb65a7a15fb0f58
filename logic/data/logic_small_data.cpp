/*
 * Implements the reference pass for several small data rows: building classes, locales, shields,
 * resource packs and billing packages. Each class resets its fields in the constructor and again
 * in destruct after the base class, then reads its columns in createReferences after
 * LogicData::createReferences has run. Locales also depend on the localised string table existing
 * before the reference pass. Resource packs resolve their resource by name through
 * LogicDataTables.
 */
#include "logic/data/logic_small_data.h"

#include <cstdint>

#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_string_table.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

// --- Building classes -------------------------------------------------------------------------

LogicBuildingClassData::LogicBuildingClassData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table) {
  // The flags stay false until createReferences reads them.
  clearFields();
}

void LogicBuildingClassData::clearFields() {
  m_canBuy = false;
  m_isWall = false;
  m_isTownHall = false;
  m_isWorker = false;
  m_shopCategoryArmy = false;
  m_shopCategoryResource = false;
  m_shopCategoryDefense = false;
}

void LogicBuildingClassData::destruct() {
  LogicData::destruct();
  clearFields();
}

void LogicBuildingClassData::createReferences() {
  LogicData::createReferences();
  m_canBuy = m_csvRow->getBooleanValue("CanBuy");
  String name = getName();
  // These three flags are exact name comparisons, not columns; a row whose name differs from these
  // strings sets none of them.
  m_isWorker = name.equals("Worker");
  m_isTownHall = name.equals("Town Hall");
  m_isWall = name.equals("Wall");
  m_shopCategoryResource = m_csvRow->getBooleanValue("ShopCategoryResource");
  m_shopCategoryArmy = m_csvRow->getBooleanValue("ShopCategoryArmy");
  m_shopCategoryDefense = m_csvRow->getBooleanValue("ShopCategoryDefense");
}

// --- Locales ----------------------------------------------------------------------------------

LogicLocaleData::LogicLocaleData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_textColumnIndex(-1) {}

void LogicLocaleData::destruct() {
  LogicData::destruct();
  // -1 marks an unresolved column, matching the constructor's value.
  m_textColumnIndex = -1;
}

void LogicLocaleData::createReferences() {
  LogicData::createReferences();
  String name = getName();
  LogicStringTable* texts = LogicStringTable::getInstance();
  // A missing string table or a missing table gives -1, the same as a missing column, so all three
  // cases reach the error below. For example, a locale named after the column at position 3 of
  // texts.csv stores 3.
  m_textColumnIndex =
      texts && texts->getTable() ? texts->getTable()->getColumnIndexByName(name) : -1;
  if (m_textColumnIndex < 0) {
    Debugger::error(String::format("texts.csv no column found for locale %s", name.c_str()));
  }
}

// --- Shields ----------------------------------------------------------------------------------

LogicShieldData::LogicShieldData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_diamonds(0), m_timeH(0) {}

void LogicShieldData::destruct() {
  LogicData::destruct();
  m_diamonds = 0;
  m_timeH = 0;
}

void LogicShieldData::createReferences() {
  LogicData::createReferences();
  m_timeH = m_csvRow->getIntegerValue("TimeH");
  m_diamonds = m_csvRow->getIntegerValue("Diamonds");
}

// --- Resource packs ---------------------------------------------------------------------------

LogicResourcePackData::LogicResourcePackData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_resource(nullptr), m_capacityPercentage(0) {}

void LogicResourcePackData::destruct() {
  LogicData::destruct();
  m_resource = nullptr;
  m_capacityPercentage = 0;
}

void LogicResourcePackData::createReferences() {
  LogicData::createReferences();
  m_resource = LogicDataTables::getResourceByName(m_csvRow->getValue("Resource"), this);
  m_capacityPercentage = m_csvRow->getIntegerValue("CapacityPercentage");
}

// --- Billing packages -------------------------------------------------------------------------

LogicBillingPackagesData::LogicBillingPackagesData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_diamonds(0), m_usd(0), m_enabled(true) {}

void LogicBillingPackagesData::destruct() {
  LogicData::destruct();
  m_diamonds = 0;
  m_usd = 0;
  // A destructed package reverts to enabled, the constructor's default, not to disabled.
  m_enabled = true;
}

void LogicBillingPackagesData::createReferences() {
  LogicData::createReferences();
  // The column is inverted: Disabled true gives isEnabled false, and Disabled false gives true.
  m_enabled = !m_csvRow->getBooleanValue("Disabled");
  m_diamonds = m_csvRow->getIntegerValue("Diamonds");
  m_usd = m_csvRow->getIntegerValue("USD");
}

}  // namespace ostrel
