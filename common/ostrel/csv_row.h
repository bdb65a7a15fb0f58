// CSVRow: one logical row of a CSVTable.
//
// A row starts at its first line (the row offset), which carries the row's name in the first
// column, and takes the lines below it up to the next row's first line. The getters with an
// index i read line (row offset + i) of the table without clamping, so an index past the
// row's own lines reads the lines of the rows below it, and a line outside the table is a
// fatal Debugger error. The clamped getters first limit the index to the column's array size
// - 1 for this row. Unknown column names read as the empty text, 0 or false.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

class CSVTable;

class CSVRow {
 public:
  // Row `rowIndex` of `table`, starting at line `rowOffset` (CSVTable::createRow makes rows).
  CSVRow(CSVTable* table, int32_t rowOffset, int32_t rowIndex);
  CSVRow(const CSVRow&) = delete;
  CSVRow& operator=(const CSVRow&) = delete;

  CSVTable* getTable() const { return m_table; }
  // Index of the row's first line among the table's lines.
  int32_t getRowOffset() const { return m_rowOffset; }
  // Position of the row among the table's rows.
  int32_t getRowIndex() const { return m_rowIndex; }

  // The text of column 0 on the row's first line.
  String getName() const;
  // The text of that column on the row's first line (empty for a negative index).
  String getValueAt(int32_t columnIndex) const;

  String getValue(const String& name) const { return getValue(name, 0); }
  String getValue(const String& name, int32_t index) const;
  int32_t getIntegerValue(const String& name) const { return getIntegerValue(name, 0); }
  int32_t getIntegerValue(const String& name, int32_t index) const;
  bool getBooleanValue(const String& name) const { return getBooleanValue(name, 0); }
  bool getBooleanValue(const String& name, int32_t index) const;

  // The same getters under the names the data tables use for per-level reads.
  String getValueAt(const String& name, int32_t index) const { return getValue(name, index); }
  int32_t getIntegerValueAt(const String& name, int32_t index) const {
    return getIntegerValue(name, index);
  }
  bool getBooleanValueAt(const String& name, int32_t index) const {
    return getBooleanValue(name, index);
  }

  // Read at min(index, array size - 1) when the column's array size for this row is at least
  // 1, else at index: levels past a column's last value repeat that value.
  String getClampedValue(const String& name, int32_t index) const;
  int32_t getClampedIntegerValue(const String& name, int32_t index) const;

  // The number of this row's lines up to and including the column's last non-empty value;
  // 0 when they are all empty or the column does not exist.
  int32_t getArraySize(const String& name) const;
  // The largest array size of this row over all columns.
  int32_t getBiggestArraySize() const;

 private:
  // The index limited to the column's array size - 1 (unchanged when that size is below 1).
  int32_t clampIndex(int32_t columnIndex, int32_t index) const;

  CSVTable* m_table;
  int32_t m_rowOffset;
  int32_t m_rowIndex;
};

}  // namespace ostrel
