/*
 * Resolves animation rows and groups them into tables. LogicAnimationData maps a row's name to an
 * action code by its position in kActionNames and reads the per-variation export name, direction
 * flag and weight from the row's array columns. LogicAnimationTable creates and owns one
 * LogicDataTable per CSV child node that has a table, deleting them in destruct. reloadTable
 * matches new child nodes to the existing tables by name, reloads matched tables, appends new ones
 * and reports any existing table left without a child.
 */
#include "logic/data/logic_animation_data.h"

#include <iterator>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_table.h"

namespace ostrel {

namespace {

// The array position is the action code: walk is 0 and busy is 5.
const char* const kActionNames[] = {"walk", "idle", "attack", "celebrate", "die", "busy"};

}  // namespace

// --- Animation rows ---------------------------------------------------------------------------

LogicAnimationData::LogicAnimationData(CSVRow* row, LogicDataTable* table) : LogicData(row, table) {
  clearFields();
}

void LogicAnimationData::clearFields() {
  m_actionType = -1;
  m_variationCount = 0;
  m_totalVariationWeight = 0;
  m_actionFrame = 0;
  m_looping = false;
}

void LogicAnimationData::destruct() {
  LogicData::destruct();
  m_hasDirections.release();
  m_variationWeight.release();
  m_exportName.release();
  clearFields();
}

void LogicAnimationData::createReferences() {
  LogicData::createReferences();
  // The length of the ExportName array sets the variation count; the other array columns are read
  // at the same indices.
  m_variationCount = m_csvRow->getArraySize("ExportName");

  String name = getName();
  m_actionType = -1;
  for (int32_t code = 0; code < static_cast<int32_t>(std::size(kActionNames)); ++code) {
    if (name.equals(kActionNames[code])) {
      m_actionType = code;
      break;
    }
  }
  // An unknown name is reported and m_actionType stays -1.
  if (m_actionType < 0) Debugger::error("Illegal type ID:" + name);

  m_looping = m_csvRow->getBooleanValue("Looping");
  m_actionFrame = m_csvRow->getIntegerValue("ActionFrame");

  // The lists are emptied first so that running createReferences again does not append a second
  // set of variations.
  m_totalVariationWeight = 0;
  m_exportName.clear();
  m_hasDirections.clear();
  m_variationWeight.clear();
  for (int32_t v = 0; v < m_variationCount; ++v) {
    m_exportName.add(m_csvRow->getValueAt("ExportName", v));
    m_hasDirections.add(m_csvRow->getBooleanValueAt("HasDirections", v));
    int32_t weight = m_csvRow->getIntegerValueAt("VariationWeight", v);
    m_variationWeight.add(weight);
    m_totalVariationWeight += weight;
  }
  // A single variation needs no weights; two or more with weights 0 and 0, for example, warn.
  if (m_variationCount >= 2 && m_totalVariationWeight <= 0) {
    Debugger::warning("Animation table broken, invalid variation weight(s)");
  }
}

int32_t LogicAnimationData::getVariationLineIndex(int32_t variation) const {
  // The value is discarded; the call is only for the list's range check on variation.
  m_exportName.get(variation);  // range test
  return m_csvRow->getRowOffset() + variation;
}

// --- Animation table --------------------------------------------------------------------------

LogicAnimationTable::LogicAnimationTable(CSVNode* node, int32_t tableIndex)
    : m_tables(10), m_tableIndex(tableIndex) {
  for (int32_t i = 0; i < node->getChildCount(); ++i) {
    CSVNode* child = node->getChild(i);
    if (child->getTable()) addTable(child);
  }
}

void LogicAnimationTable::addTable(CSVNode* child) {
  // The new table is owned by m_tables and deleted in destruct.
  LogicDataTable* table = new LogicDataTable(child->getTable(), m_tableIndex);
  m_tables.add(table);
  table->setTableName(child->getName());
}

LogicAnimationTable::~LogicAnimationTable() { destruct(); }

void LogicAnimationTable::destruct() {
  for (int32_t i = 0; i < m_tables.size(); ++i) {
    LogicDataTable* table = m_tables.get(i);
    if (!table) continue;
    table->destruct();
    delete table;
  }
  m_tables.release();
}

void LogicAnimationTable::reloadTable(CSVNode* node) {
  const int32_t known = m_tables.size();
  // Flags keep two children of the same name from reloading one table twice; each takes the next
  // unflagged table of that name.
  std::vector<bool> reloaded(static_cast<size_t>(known), false);
  for (int32_t i = 0; i < node->getChildCount(); ++i) {
    CSVNode* child = node->getChild(i);
    if (!child->getTable()) continue;
    int32_t found = -1;
    // Only tables that existed before the call are searched, so a table appended in this loop is
    // never matched.
    for (int32_t j = 0; j < known && found < 0; ++j) {
      if (!reloaded[static_cast<size_t>(j)] &&
          m_tables.get(j)->getTableName().equals(child->getName())) {
        found = j;
      }
    }
    if (found >= 0) {
      m_tables.get(found)->reloadTable(child->getTable());
      reloaded[static_cast<size_t>(found)] = true;
      continue;
    }
    addTable(child);
  }
  for (int32_t j = 0; j < known; ++j) {
    if (reloaded[static_cast<size_t>(j)]) continue;
    // Every existing table must be present in the reloaded node; a name that vanished is reported
    // as an error.
    Debugger::error("LogicAnimationTable: " + node->getFileName() + " has no animations for " +
                    m_tables.get(j)->getTableName());
  }
}

void LogicAnimationTable::createReferences() {
  for (int32_t i = 0; i < m_tables.size(); ++i) m_tables.get(i)->createReferences();
}

// The first table of the name wins; null when none has it.
const LogicDataTable* LogicAnimationTable::getTableByName(const String& name) const {
  for (int32_t i = 0; i < m_tables.size(); ++i) {
    LogicDataTable* table = m_tables.get(i);
    if (table->getTableName().equals(name)) return table;
  }
  return nullptr;
}

}  // namespace ostrel
