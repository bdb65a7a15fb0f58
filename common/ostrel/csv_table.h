// CSVTable: one typed, column-oriented table of a CSV file.
//
// The table has named columns (CSVColumn), each holding one value per line of the table, and
// logical rows (CSVRow): a row starts at the line whose first table column is not empty and
// runs up to the next row's first line (or to the end of the table). The lines of a row are
// the entries of its arrays: line i of a row is array index i in every column.
//
// Built by CSVNode while it parses a file; read by game code through CSVRow. A column index
// past the last column and a line outside the table are fatal Debugger errors (the list's
// "LogicArrayList.get out of bounds"); unknown column names read as empty, 0 or false.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class CSVColumn;
class CSVNode;
class CSVRow;

class CSVTable {
 public:
  // An empty table owned by `node`. The expected line count (taken as 0 when negative) sizes
  // the value lists of the columns created later.
  CSVTable(CSVNode* node, int32_t expectedLineCount);
  CSVTable(const CSVTable&) = delete;
  CSVTable& operator=(const CSVTable&) = delete;
  // Deletes the columns and the rows.
  ~CSVTable();

  CSVNode* getNode() const { return m_node; }
  int32_t getExpectedLineCount() const { return m_expectedLineCount; }

  // The number of column names.
  int32_t getColumnCount() const { return m_columnNames.size(); }
  String getColumnName(int32_t columnIndex) const { return m_columnNames.get(columnIndex); }
  // The number of lines: the value count of column 0, 0 without columns.
  int32_t getColumnRowCount() const;
  int32_t getRowCount() const { return m_rows.size(); }
  CSVRow* getRowAt(int32_t index) const { return m_rows.get(index); }
  CSVColumn* getColumnAt(int32_t columnIndex) const { return m_columns.get(columnIndex); }
  // Index of the first column whose name is exactly `name`, -1 when there is none.
  int32_t getColumnIndexByName(const String& name) const;

  // The text at that column and line; an empty text for a negative column index.
  String getValueAt(int32_t columnIndex, int32_t line) const;
  // By column name: the empty text, 0 or false for an unknown column.
  String getValue(const String& name, int32_t line) const;
  int32_t getIntegerValue(const String& name, int32_t line) const;
  bool getBooleanValue(const String& name, int32_t line) const;

  // The number of entries of `row` in that column: its lines up to and including the last
  // non-empty one. 0 for a negative column index.
  int32_t getArraySizeAt(const CSVRow* row, int32_t columnIndex) const;
  // The first line after the row: the next row's first line, or the line count for the last.
  int32_t getRowEndLine(const CSVRow* row) const;

  // --- Building ---------------------------------------------------------------------------

  void addColumn(const String& name);
  // A new column of that type (0 string, 1 int, 2 boolean), appended to the columns. Any
  // other type is the fatal Debugger error "Invalid CSVColumn type".
  void createColumn(int32_t type);
  // A new row starting at the current line count, appended to the rows. A row at line 0 when
  // the table already has more than one row is not made (null): the node's file is refused
  // with the warning "Invalid pRow offset in <file>".
  CSVRow* createRow();
  // Adds the cell text to the column: an empty text adds the column's empty marker; an int
  // column adds the text's leading decimal integer; a boolean column adds true for "true" and
  // false for "false" in any letter case, and false with the warning
  // "CSVTable::addAndConvertValue invalid value: <text>" for anything else; a string column
  // adds the text.
  void addAndConvertValue(const String& text, int32_t columnIndex);
  // The same for the `byteCount` bytes at `bytes`.
  void addAndConvertValue(const char* bytes, int32_t byteCount, int32_t columnIndex);

 private:
  LogicArrayList<String> m_columnNames;
  LogicArrayList<CSVColumn*> m_columns;
  LogicArrayList<CSVRow*> m_rows;
  CSVNode* m_node;
  int32_t m_expectedLineCount;
};

}  // namespace ostrel
