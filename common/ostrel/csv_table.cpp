/*
 * Builds and reads one typed table of a CSV file. Names and columns are matched by index in the
 * order addColumn and createColumn are called. Each data line appends one value to every column. A
 * row is just a recorded starting line, so createRow must run before that line's values are added:
 * it takes the current line count, column 0's size, as the row's offset. Reads by name resolve a
 * column index first and return a zero value when the name is unknown.
 */
#include "common/ostrel/csv_table.h"

#include "common/ostrel/csv_column.h"
#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_string_util.h"

namespace ostrel {

CSVTable::CSVTable(CSVNode* node, int32_t expectedLineCount)
    : m_rows(2), m_node(node), m_expectedLineCount(expectedLineCount < 0 ? 0 : expectedLineCount) {}

CSVTable::~CSVTable() {
  for (int32_t i = 0; i < m_columns.size(); ++i) delete m_columns.get(i);
  for (int32_t i = 0; i < m_rows.size(); ++i) delete m_rows.get(i);
}

int32_t CSVTable::getColumnRowCount() const {
  // All columns get one value per data line, so column 0's size is the table's line count.
  return m_columns.size() > 0 ? m_columns.get(0)->getSize() : 0;
}

int32_t CSVTable::getColumnIndexByName(const String& name) const {
  for (int32_t i = 0; i < m_columnNames.size(); ++i) {
    if (m_columnNames.get(i).equals(name)) return i;
  }
  return -1;
}

String CSVTable::getValueAt(int32_t columnIndex, int32_t line) const {
  // A negative index, such as an unknown name, never touches the column list.
  if (columnIndex < 0) return String();
  return m_columns.get(columnIndex)->getStringValue(line);
}

String CSVTable::getValue(const String& name, int32_t line) const {
  int32_t columnIndex = getColumnIndexByName(name);
  if (columnIndex < 0) return String();
  return getValueAt(columnIndex, line);
}

int32_t CSVTable::getIntegerValue(const String& name, int32_t line) const {
  int32_t columnIndex = getColumnIndexByName(name);
  if (columnIndex < 0) return 0;
  return m_columns.get(columnIndex)->getIntegerValue(line);
}

bool CSVTable::getBooleanValue(const String& name, int32_t line) const {
  int32_t columnIndex = getColumnIndexByName(name);
  if (columnIndex < 0) return false;
  return m_columns.get(columnIndex)->getBooleanValue(line);
}

int32_t CSVTable::getRowEndLine(const CSVRow* row) const {
  int32_t next = row->getRowIndex() + 1;
  if (next < m_rows.size()) return m_rows.get(next)->getRowOffset();
  // The last row runs to the end of the table.
  return getColumnRowCount();
}

int32_t CSVTable::getArraySizeAt(const CSVRow* row, int32_t columnIndex) const {
  if (columnIndex < 0) return 0;
  const CSVColumn* column = m_columns.get(columnIndex);
  int32_t next = row->getRowIndex() + 1;
  // For the last row, this column's own size ends the row rather than column 0's size.
  int32_t end = next < m_rows.size() ? m_rows.get(next)->getRowOffset() : column->getSize();
  return column->getArraySize(row->getRowOffset(), end);
}

// This only records the name; createColumn adds the storage, at the same index, when the types row
// is read.
void CSVTable::addColumn(const String& name) { m_columnNames.add(name); }

void CSVTable::createColumn(int32_t type) {
  if (type < CSVColumn::kTypeString || type > CSVColumn::kTypeBoolean) {
    Debugger::error("Invalid CSVColumn type");
  }
  // Each column reserves room for the expected line count.
  CSVColumn* column = new CSVColumn(type, m_expectedLineCount);
  m_columns.add(column);
}

CSVRow* CSVTable::createRow() {
  int32_t offset = getColumnRowCount();
  // With two or more rows already made, a line count of 0 means no values were stored since the
  // table began, so the new row would not start at a new line.
  if (m_rows.size() > 1 && offset == 0) {
    // The rows could not be told apart: the file is refused rather than the process ended.
    const String reason("Invalid pRow offset in " +
                        (m_node != nullptr ? m_node->getRoot()->getFileName() : String("?")));
    if (m_node != nullptr)
      m_node->refuse(reason);
    else
      Debugger::warning(reason);
    // The caller gets null and no row is added.
    return nullptr;
  }
  // The row's index is the row count before it is added, so indices run 0, 1, 2.
  CSVRow* row = new CSVRow(this, offset, m_rows.size());
  m_rows.add(row);
  return row;
}

void CSVTable::addAndConvertValue(const String& text, int32_t columnIndex) {
  addAndConvertValue(text.c_str(), text.getByteLength(), columnIndex);
}

void CSVTable::addAndConvertValue(const char* bytes, int32_t byteCount, int32_t columnIndex) {
  CSVColumn* column = m_columns.get(columnIndex);
  // Zero or negative lengths store the column's empty marker.
  if (byteCount <= 0) {
    column->addEmptyValue();
    return;
  }
  switch (column->getType()) {
    case CSVColumn::kTypeInteger:
      // A cell that parses to 2147483647 stores the empty marker and later reads as 0.
      column->addIntegerValue(LogicStringUtil::parseDecimal(bytes, byteCount));
      break;
    case CSVColumn::kTypeBoolean:
      if (LogicStringUtil::equalsLowerCaseWord(bytes, byteCount, "true")) {
        column->addBooleanValue(true);
      } else if (LogicStringUtil::equalsLowerCaseWord(bytes, byteCount, "false")) {
        column->addBooleanValue(false);
      } else {
        Debugger::warning("CSVTable::addAndConvertValue invalid value: " +
                          String(bytes, byteCount));
        // The stored false is not the empty marker, so the cell counts toward the row's array
        // size.
        column->addBooleanValue(false);
      }
      break;
    default:
      // Only string columns reach this branch, since createColumn makes no other kind.
      column->addStringValue(String(bytes, byteCount));
      break;
  }
}

}  // namespace ostrel
