/*
 * Reads the cells of one logical row by adding the row's first line to an array index and
 * forwarding the read to the owning CSVTable. Clamped reads and array sizes ask the table for the
 * row's extent through getArraySizeAt, which ends the row at the next row's first line. The row
 * holds no values itself, only its table, its first line and its position.
 */
#include "common/ostrel/csv_row.h"

#include "common/ostrel/csv_column.h"
#include "common/ostrel/csv_table.h"

namespace ostrel {

CSVRow::CSVRow(CSVTable* table, int32_t rowOffset, int32_t rowIndex)
    : m_table(table), m_rowOffset(rowOffset), m_rowIndex(rowIndex) {}

// Column 0 is read as text, so a non-string first column gives the empty text.
String CSVRow::getName() const { return m_table->getValueAt(0, m_rowOffset); }

String CSVRow::getValueAt(int32_t columnIndex) const {
  return m_table->getValueAt(columnIndex, m_rowOffset);
}

String CSVRow::getValue(const String& name, int32_t index) const {
  return m_table->getValue(name, m_rowOffset + index);
}

int32_t CSVRow::getIntegerValue(const String& name, int32_t index) const {
  return m_table->getIntegerValue(name, m_rowOffset + index);
}

bool CSVRow::getBooleanValue(const String& name, int32_t index) const {
  return m_table->getBooleanValue(name, m_rowOffset + index);
}

int32_t CSVRow::clampIndex(int32_t columnIndex, int32_t index) const {
  int32_t size = m_table->getArraySizeAt(this, columnIndex);
  // Size 3 and index 5 give 2, so the read happens at the row offset + 2. With size 0, the index
  // is kept and the read may reach into lines below the row.
  return size >= 1 && index > size - 1 ? size - 1 : index;
}

String CSVRow::getClampedValue(const String& name, int32_t index) const {
  int32_t columnIndex = m_table->getColumnIndexByName(name);
  if (columnIndex < 0) return String();
  return m_table->getValueAt(columnIndex, m_rowOffset + clampIndex(columnIndex, index));
}

int32_t CSVRow::getClampedIntegerValue(const String& name, int32_t index) const {
  int32_t columnIndex = m_table->getColumnIndexByName(name);
  if (columnIndex < 0) return 0;
  // Reads the int column directly, so an empty cell reads as 0 and a string column gives 0.
  return m_table->getColumnAt(columnIndex)
      ->getIntegerValue(m_rowOffset + clampIndex(columnIndex, index));
}

int32_t CSVRow::getArraySize(const String& name) const {
  int32_t columnIndex = m_table->getColumnIndexByName(name);
  if (columnIndex < 0) return 0;
  return m_table->getArraySizeAt(this, columnIndex);
}

int32_t CSVRow::getBiggestArraySize() const {
  int32_t biggest = 0;
  int32_t columns = m_table->getColumnCount();
  for (int32_t i = 0; i < columns; ++i) {
    // Each column is measured separately, and empty tails do not count. A row whose longest column
    // holds 4 entries gives 4.
    int32_t size = m_table->getArraySizeAt(this, i);
    if (size > biggest) biggest = size;
  }
  return biggest;
}

}  // namespace ostrel
