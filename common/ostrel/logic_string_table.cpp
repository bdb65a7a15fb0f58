/*
 * Holds one string table per engine context in a context slot; createInstance replaces any earlier
 * one, and getString looks the id up in an ordered map before unescaping.
 */
#include "common/ostrel/logic_string_table.h"

#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"

namespace ostrel {

namespace {

// The current engine context's string table.
ContextSlot<LogicStringTable, EngineService::kStringTable> g_instance;

}  // namespace

void LogicStringTable::createInstance(CSVTable* table) {
  if (g_instance) {
    Debugger::warning("LogicStringTable instance already created!");
    // Destroying first keeps only one instance alive, so the replaced one is not leaked.
    destroyInstance();
  }
  g_instance = new LogicStringTable(table);
}

LogicStringTable* LogicStringTable::getInstance() { return g_instance; }

void LogicStringTable::destroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

LogicStringTable::LogicStringTable(CSVTable* table) : m_table(table) {
  if (!table) return;
  for (int32_t i = 0; i < table->getRowCount(); ++i) {
    CSVRow* row = table->getRowAt(i);
    String id = row->getValueAt(0);
    // emplace leaves an existing entry untouched, so the first row of a repeated id wins.
    if (!m_rows.emplace(id, row).second) Debugger::warning("duplicate TID in " + id);
  }
}

String LogicStringTable::getString(const String& textId, int32_t column) const {
  auto found = m_rows.find(textId);
  if (found == m_rows.end()) {
    Debugger::warning("Can't find TID: " + textId);
    return textId;
  }
  String text = found->second->getValueAt(column);
  // Short texts: kept inline, and local because a String's read cursor is not shared safely.
  const String backslashN("\\n");
  const String backslashQ("\\q");
  // Each replacement runs only when its pattern occurs, \n before \q; for example the text a\nb
  // comes back as a, a line break, then b.
  if (text.contains(backslashN)) text = text.replace(backslashN, "\n");
  if (text.contains(backslashQ)) text = text.replace(backslashQ, "\"");
  return text;
}

}  // namespace ostrel
