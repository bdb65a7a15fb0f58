#include "common/ostrel/csv_node.h"

#include <cstring>

#include "common/ostrel/csv_column.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_string_util.h"

namespace ostrel {

namespace {

// Index of the first `c` in text[from, len), or -1. Cells are short: a plain loop beats a
// library call here.
int32_t findByte(const char* text, int32_t from, int32_t len, char c) {
  for (int32_t i = from; i < len; ++i) {
    if (text[i] == c) return i;
  }
  return -1;
}

// Index of the first `",` pair in text[from, len), or -1.
int32_t findQuoteComma(const char* text, int32_t from, int32_t len) {
  for (int32_t at = findByte(text, from, len, '"'); at >= 0 && at + 1 < len;
       at = findByte(text, at + 1, len, '"')) {
    if (text[at + 1] == ',') return at;
  }
  return -1;
}

}  // namespace

CSVNode::CSVNode()
    : m_table(nullptr), m_root(this), m_parent(nullptr), m_nameColumn(-1), m_state(kStateNames) {}

CSVNode::CSVNode(const LogicArrayList<String>* lines, const String& fileName) : CSVNode() {
  m_fileName = fileName;
  if (!lines) return;
  try {
    load(*lines, 0, 0);
    if (hasFailed()) destruct();  // a refused file leaves nothing half-built
  } catch (...) {
    // A fatal handler that throws (tests, fuzzing) must not leave the partial tree behind.
    destruct();
    throw;
  }
}

CSVNode::CSVNode(CSVNode* parent, const String& name)
    : m_table(nullptr),
      m_root(parent->m_root),
      m_name(name),
      m_parent(parent),
      m_nameColumn(-1),
      m_state(kStateNames) {}

CSVNode::~CSVNode() { destruct(); }

void CSVNode::destruct() {
  delete m_table;
  m_table = nullptr;
  for (int32_t i = 0; i < m_children.size(); ++i) delete m_children.get(i);
  m_children.clear();
}

void CSVNode::refuse(const String& reason) {
  if (!m_root->m_failure.isEmpty()) return;
  m_root->m_failure = reason;
  Debugger::warning(reason);
}

void CSVNode::setTable(CSVTable* table) {
  if (m_table) {
    Debugger::error("CSV node already has a table, file:" + m_root->m_fileName + ", node " +
                    m_name);
  }
  m_table = table;
}

int32_t CSVNode::load(const LogicArrayList<String>& lines, int32_t firstLine, int32_t depth) {
  std::vector<Cell> cells;
  int32_t firstColumn = -1;
  int32_t lastColumn = -1;
  int32_t count = lines.size();
  for (int32_t i = firstLine; i < count && !hasFailed();) {
    m_root->m_lineNumber = i + 1;
    // The line's name: a name that a deeper node handed back (its line is this one), or the
    // parsed line's first non-empty cell.
    String name;
    Cell nameCell{0, 0};
    if (!m_root->m_pendingText.isEmpty()) {
      name = m_root->m_pendingText;
      m_root->m_pendingText = String();
    } else {
      const String& line = lines.get(i);
      nameCell = parseLine(line, firstColumn, lastColumn, count - i, cells);
      if (firstColumn < 0 && m_table) {
        firstColumn = m_root->m_nameColumn;
        lastColumn = firstColumn + m_table->getColumnCount() - 1;
      }
      if (nameCell.length > 0 && (m_root->m_nameColumn < depth || !m_table)) {
        name = String(line.c_str() + nameCell.begin, nameCell.length);
      }
    }
    if (name.isEmpty() && nameCell.length == 0) {
      ++i;
      continue;
    }
    if (m_root->m_nameColumn < depth) {
      m_root->m_pendingText = name;
      return i;
    }
    if (m_table) {
      ++i;
      continue;
    }
    // A single name: a child node whose lines follow, indented past the name.
    CSVNode* child = new CSVNode(this, name);
    m_children.add(child);  // owned before it loads: an error inside it leaves nothing behind
    i = child->load(lines, i + 1, m_root->m_nameColumn + 1);
  }
  m_root->m_pendingText = String();
  m_state = kStateFinished;
  m_root->m_nameColumn = -1;
  return INT32_MAX;
}

CSVNode::Cell CSVNode::parseLine(const String& line, int32_t firstColumn, int32_t lastColumn,
                                 int32_t remainingLines, std::vector<Cell>& cells) {
  const char* text = line.c_str();
  int32_t len = line.getByteLength();
  if (len > 0 && text[len - 1] == '\r') --len;

  // Cells at commas. A cell that starts at the line's next double quote is quoted and runs to
  // the next `",` pair; without one it is the rest of the line less its last character (the
  // closing quote) and ends the line. The next quote is looked for again only after a quoted
  // cell, so a quote inside an unquoted cell turns quoting off for the rest of the line.
  cells.clear();
  int32_t quote = findByte(text, 0, len, '"');
  int32_t pos = 0;
  while (pos < len) {
    if (pos == quote) {
      int32_t close = findQuoteComma(text, pos + 1, len);
      if (close < 0) {
        int32_t rest = len - 1 - (pos + 1);
        cells.push_back({pos + 1, rest > 0 ? rest : 0});
        break;
      }
      cells.push_back({pos + 1, close - (pos + 1)});
      pos = close + 2;
      quote = findByte(text, pos, len, '"');
    } else {
      int32_t comma = findByte(text, pos, len, ',');
      if (comma < 0) {
        cells.push_back({pos, len - pos});
        break;
      }
      cells.push_back({pos, comma - pos});
      pos = comma + 1;
    }
  }

  int32_t cellCount = static_cast<int32_t>(cells.size());
  int32_t nameIndex = 0;
  while (nameIndex < cellCount && cells[nameIndex].length == 0) ++nameIndex;
  if (nameIndex == cellCount) {
    m_root->m_nameColumn = -1;
  } else {
    m_root->m_nameColumn = nameIndex;
  }

  if (!m_table) {
    // A names row: the name directly followed by another non-empty cell. The columns are the
    // contiguous non-empty cells from the name on.
    if (nameIndex + 1 < cellCount && cells[nameIndex + 1].length > 0) {
      // The lines after the names and types rows. The root's table gets every one of them (each
      // data line adds a value to every column), so they size its columns up front; a sub-table
      // gets only its share, so its guess is bounded and its lists grow from there.
      constexpr int32_t kMaxSubTableLines = 256;
      int32_t expected = remainingLines - 2;
      if (m_root != this && expected > kMaxSubTableLines) expected = kMaxSubTableLines;
      setTable(new CSVTable(this, expected));
      int32_t k = nameIndex;
      for (; k < cellCount && cells[k].length > 0; ++k) {
        m_table->addColumn(String(text + cells[k].begin, cells[k].length));
      }
      for (int32_t hidden = k; hidden < cellCount; ++hidden) {
        if (cells[hidden].length == 0) continue;
        Debugger::warning(String::format("CSV %s line %d: column %d has no name; the columns "
                                         "after it are ignored",
                                         m_root->m_fileName.c_str(), m_root->m_lineNumber, k + 1));
        break;
      }
      m_state = kStateTypes;
    }
  } else if (m_state == kStateTypes) {
    if (parseTypes(text, cells, firstColumn, lastColumn)) m_state = kStateData;
  } else if (m_state == kStateData) {
    parseData(text, cells, firstColumn, lastColumn);
  }

  if (nameIndex == cellCount) return Cell{0, 0};
  return cells[nameIndex];
}

bool CSVNode::parseTypes(const char* text, const std::vector<Cell>& cells, int32_t firstColumn,
                         int32_t lastColumn) {
  int32_t cellCount = static_cast<int32_t>(cells.size());
  bool blank = true;
  for (int32_t column = firstColumn; column <= lastColumn && column < cellCount; ++column) {
    if (cells[column].length > 0) blank = false;
  }
  if (blank) return false;
  for (int32_t column = firstColumn; column <= lastColumn; ++column) {
    Cell cell = column < cellCount ? cells[column] : Cell{0, 0};
    const char* type = text + cell.begin;
    if (LogicStringUtil::equalsLowerCaseWord(type, cell.length, "string")) {
      m_table->createColumn(CSVColumn::kTypeString);
    } else if (LogicStringUtil::equalsLowerCaseWord(type, cell.length, "int")) {
      m_table->createColumn(CSVColumn::kTypeInteger);
    } else if (LogicStringUtil::equalsLowerCaseWord(type, cell.length, "boolean")) {
      m_table->createColumn(CSVColumn::kTypeBoolean);
    } else {
      refuse("Invalid column type " + String(type, cell.length) + " in " + m_root->m_fileName);
      return true;
    }
  }
  return true;
}

void CSVNode::parseData(const char* text, const std::vector<Cell>& cells, int32_t firstColumn,
                        int32_t lastColumn) {
  int32_t cellCount = static_cast<int32_t>(cells.size());
  if (firstColumn < cellCount && cells[firstColumn].length > 0) m_table->createRow();
  for (int32_t column = firstColumn; column <= lastColumn; ++column) {
    if (column < cellCount) {
      const Cell cell = cells[column];
      bool outOfRange = false;
      if (cell.length > 0 &&
          m_table->getColumnAt(column - firstColumn)->getType() == CSVColumn::kTypeInteger) {
        LogicStringUtil::parseDecimal(text + cell.begin, cell.length, &outOfRange);
      }
      if (outOfRange) {
        Debugger::warning(String::format("CSV %s line %d: integer %s is outside 32 bits",
                                         m_root->m_fileName.c_str(), m_root->m_lineNumber,
                                         String(text + cell.begin, cell.length).c_str()));
      }
      m_table->addAndConvertValue(text + cell.begin, cell.length, column - firstColumn);
    } else {
      m_table->addAndConvertValue(text, 0, column - firstColumn);  // a missing cell is empty
    }
  }
}

}  // namespace ostrel
