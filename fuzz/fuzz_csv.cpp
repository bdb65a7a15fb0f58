// Loads arbitrary bytes as a CSV file, the way the CSV loader does (text up to the first NUL,
// lines split at "\r\n" when the text has one, else at "\n"), then walks every getter of every
// node, table, row and column over the result, and indexes the root table as a string table.
//
// A file may not cause any fatal error: a broken one is refused (an empty node that says it
// failed). A fatal error, a crash or an out-of-bounds read is a fault. Every getter is called
// with lines inside the table, so none of them may be fatal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/ostrel/csv_column.h"
#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/string.h"

using namespace ostrel;

namespace {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_csv: %s\n", what);
    std::abort();
  }
}

// Bounds the by-name walks (each does a linear column lookup) on very wide, long tables.
constexpr int64_t kMaxNamedReads = 20000;

void WalkTable(const CSVTable* table) {
  int32_t columns = table->getColumnCount();
  int32_t lines = table->getColumnRowCount();
  int32_t rows = table->getRowCount();
  Check(columns >= 2, "a table has at least two columns");
  Check(lines >= 0 && rows >= 0 && rows <= lines, "row and line counts");
  Check(table->getExpectedLineCount() >= 0, "negative expected line count");
  for (int32_t c = 0; c < columns; ++c) {
    String name = table->getColumnName(c);
    Check(!name.isEmpty(), "empty column name");
    int32_t found = table->getColumnIndexByName(name);
    Check(found >= 0 && found <= c, "column lookup by name");
  }
  if (lines == 0 && rows == 0) return;  // possibly no types row: no column values at all
  bool named = static_cast<int64_t>(columns) * lines <= kMaxNamedReads;

  for (int32_t c = 0; c < columns; ++c) {
    const CSVColumn* column = table->getColumnAt(c);
    Check(column->getSize() == lines, "every column holds one value per line");
    Check(
        column->getType() >= CSVColumn::kTypeString && column->getType() <= CSVColumn::kTypeBoolean,
        "column type");
    String name = table->getColumnName(c);
    for (int32_t line = 0; line < lines; ++line) {
      String value = table->getValueAt(c, line);
      if (column->getType() != CSVColumn::kTypeString)
        Check(value.isEmpty(), "typed column as text");
      (void)column->getIntegerValue(line);
      (void)column->getBooleanValue(line);
      if (named) {
        (void)table->getValue(name, line);
        (void)table->getIntegerValue(name, line);
        (void)table->getBooleanValue(name, line);
      }
    }
  }

  int32_t previousEnd = 0;
  for (int32_t r = 0; r < rows; ++r) {
    const CSVRow* row = table->getRowAt(r);
    int32_t offset = row->getRowOffset();
    int32_t end = table->getRowEndLine(row);
    Check(row->getRowIndex() == r, "row index");
    Check(offset >= previousEnd && offset < end && end <= lines, "row lines");
    previousEnd = end;
    Check(!row->getName().isEmpty() || table->getColumnAt(0)->getType() != CSVColumn::kTypeString,
          "a row starts at a non-empty first cell");
    int32_t biggest = row->getBiggestArraySize();
    Check(biggest >= 0 && biggest <= end - offset, "biggest array size");
    for (int32_t c = 0; c < columns; ++c) (void)row->getValueAt(c);
    if (!named) continue;
    int32_t biggestSeen = 0;
    for (int32_t c = 0; c < columns; ++c) {
      String name = table->getColumnName(c);
      int32_t size = row->getArraySize(name);
      Check(size >= 0 && size <= end - offset, "array size");
      if (size > biggestSeen) biggestSeen = size;
      for (int32_t i = 0; i < end - offset; ++i) {
        (void)row->getValue(name, i);
        (void)row->getIntegerValue(name, i);
        (void)row->getBooleanValue(name, i);
        (void)row->getClampedValue(name, i);
        (void)row->getClampedIntegerValue(name, i);
      }
    }
    Check(biggestSeen <= biggest, "biggest array size covers every column");
  }
}

void WalkNode(const CSVNode* node) {
  (void)node->getName();
  if (const CSVTable* table = node->getTable()) {
    Check(node->getChildCount() == 0, "a node with a table has no children");
    WalkTable(table);
  }
  for (int32_t i = 0; i < node->getChildCount(); ++i) {
    const CSVNode* child = node->getChild(i);
    Check(child->getParent() == node && child->getRoot() == node->getRoot(), "tree links");
    WalkNode(child);
  }
}

void IndexTexts(CSVTable* table) {
  if (!table || table->getRowCount() == 0) return;
  LogicStringTable::createInstance(table);
  LogicStringTable* texts = LogicStringTable::getInstance();
  int32_t columns = table->getColumnCount();
  int32_t rows = table->getRowCount();
  for (int32_t r = 0; r < rows && r < 64; ++r) {
    String id = table->getRowAt(r)->getName();
    for (int32_t c = 0; c < columns && c < 16; ++c) (void)texts->getString(id, c);
  }
  LogicStringTable::destroyInstance();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Malformed tables warn by design: keep the fuzzer's output readable.
  Debugger::setQuiet(true);
  Debugger::setFatalHandler([](const char* message) { throw FatalError(message); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  String text(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  std::string_view bytes(text.c_str(), static_cast<size_t>(text.getByteLength()));
  String separator(bytes.find("\r\n") != std::string_view::npos ? "\r\n" : "\n");
  std::unique_ptr<LogicArrayList<String>> lines(LogicStringUtil::split(text, separator));
  try {
    CSVNode node(lines.get(), String("fuzz.csv"));
    Check(node.getState() == CSVNode::kStateFinished, "parsing ends finished");
    if (node.hasFailed()) {
      Check(node.getTable() == nullptr && node.getChildCount() == 0, "a refused file is empty");
    }
    WalkNode(&node);
    IndexTexts(node.getTable());
  } catch (const FatalError& e) {
    std::fprintf(stderr, "fuzz_csv: unexpected fatal error: %s\n", e.what());
    std::abort();
  }
  return 0;
}
