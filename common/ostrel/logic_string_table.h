// LogicStringTable: the process-wide index of the localised texts.
//
// Built over the CSVTable of the texts file, whose column 0 holds the text ids (such as
// TID_SHIELD_NONE) and whose other columns hold the texts, one column per language. The table
// stays its owner's; the index only points into it.
//
// Texts may write a line break as the two characters \n and a double quote as \q; getString
// turns them into the real characters.
#pragma once

#include <cstdint>
#include <map>

#include "common/ostrel/string.h"

namespace ostrel {

class CSVRow;
class CSVTable;

class LogicStringTable {
 public:
  // Builds the instance over table. When one exists already: the warning "LogicStringTable
  // instance already created!" and the old one is destroyed first.
  static void createInstance(CSVTable* table);
  // The current engine context's instance, null when none was built. Owned by the context:
  // valid until destroyInstance or the end of the context.
  static LogicStringTable* getInstance();
  // Frees the instance (not the table); nothing when there is none.
  static void destroyInstance();

  LogicStringTable(const LogicStringTable&) = delete;
  LogicStringTable& operator=(const LogicStringTable&) = delete;

  CSVTable* getTable() const { return m_table; }
  // The number of distinct text ids.
  int32_t getIdCount() const { return static_cast<int32_t>(m_rows.size()); }

  // The text of that id in that column, with \n made a line break and \q a double quote. An
  // unknown id gives the warning "Can't find TID: <id>" and the id itself. A negative column
  // gives the empty text; a column past the last is a fatal Debugger error.
  String getString(const String& textId, int32_t column) const;

 private:
  // Indexes the rows by the text in column 0; a repeated id gives the warning
  // "duplicate TID in <id>" and keeps its first row.
  explicit LogicStringTable(CSVTable* table);

  std::map<String, CSVRow*> m_rows;
  CSVTable* m_table;
};

}  // namespace ostrel
