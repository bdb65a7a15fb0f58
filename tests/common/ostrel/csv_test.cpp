/*
 * Google Test cases that pin down how the ostrel CSV reader turns text into a tree of CSVNode
 * objects, each holding either one CSVTable or named child nodes, and how CSVRow getters read
 * cells back by column name, index and array position. Each test builds a node with parseCsv, or a
 * CSVNode over a list of lines, then checks column, row and line counts and the values read. The
 * fixture captures stdout and sends debug.log to a scratch directory so tests can count warning
 * lines. It also makes fatal errors throw FatalError, which MisuseIsFatal catches to compare the
 * exact message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/csv_column.h"
#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/string.h"
#include "tests/common/ostrel/csv_test_support.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

using test::countOccurrences;
using test::FatalError;
using test::parseCsv;
using test::ScopedFatalThrow;
using test::ScopedLogDirectory;

// Warnings print stack traces to stdout and write debug.log into a scratch directory; a fatal
// error throws FatalError, so an unexpected one fails the test instead of ending the program.
class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override { ::testing::internal::CaptureStdout(); }
  // Ends the capture started in SetUp and drops the text; a capture left open would make the next
  // test's CaptureStdout fail, since Google Test allows one stdout capture at a time.
  void TearDown() override { ::testing::internal::GetCapturedStdout(); }

  // Fixture members live from before SetUp to after TearDown, so every log write made while a test
  // runs lands where logDir_.readLog() can see it.
  ScopedLogDirectory logDir_;
  ScopedFatalThrow fatal_;
};

// The second data line has an empty name, so it continues Barbarian instead of starting a row: 3
// data lines give 2 rows, Barbarian at line offset 0 with Hitpoints {45, 54}, Archer at offset 2.
const char kUnits[] =
    "Name,TID,Hitpoints\n"
    "String,String,int\n"
    "Barbarian,TID_A,45\n"
    ",,54\n"
    "Archer,TID_B,20";

TEST_F(CsvTest, FiveLineTableHasRowsSpanningLines) {
  auto node = parseCsv(kUnits);
  CSVTable* table = node->getTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(node->getChildCount(), 0);
  EXPECT_EQ(table->getColumnCount(), 3);
  EXPECT_EQ(table->getRowCount(), 2);
  // getColumnRowCount counts data lines, not rows: 3 lines here against getRowCount's 2.
  EXPECT_EQ(table->getColumnRowCount(), 3);
  EXPECT_EQ(table->getColumnIndexByName("Hitpoints"), 2);
  EXPECT_EQ(table->getColumnIndexByName("hitpoints"), -1);
  EXPECT_EQ(table->getValueAt(1, 2), String("TID_B"));
  EXPECT_EQ(table->getValueAt(-1, 0), String(""));
  EXPECT_EQ(table->getIntegerValue("Hitpoints", 1), 54);

  CSVRow* barbarian = table->getRowAt(0);
  CSVRow* archer = table->getRowAt(1);
  EXPECT_EQ(barbarian->getRowOffset(), 0);
  EXPECT_EQ(archer->getRowOffset(), 2);
  EXPECT_EQ(barbarian->getName(), String("Barbarian"));
  EXPECT_EQ(archer->getName(), String("Archer"));
  EXPECT_EQ(barbarian->getValueAt(1), String("TID_A"));
  EXPECT_EQ(barbarian->getValueAt(-1), String(""));

  // Array size runs up to the last non-empty cell within the row's own lines: Hitpoints has 45 and
  // 54, so 2, while Name has "Barbarian" then "", so 1.
  EXPECT_EQ(barbarian->getArraySize("Hitpoints"), 2);
  EXPECT_EQ(barbarian->getArraySize("Name"), 1);
  EXPECT_EQ(archer->getArraySize("Hitpoints"), 1);
  EXPECT_EQ(barbarian->getBiggestArraySize(), 2);
  EXPECT_EQ(archer->getBiggestArraySize(), 1);

  EXPECT_EQ(barbarian->getIntegerValue("Hitpoints"), 45);
  EXPECT_EQ(barbarian->getIntegerValue("Hitpoints", 1), 54);
  EXPECT_EQ(barbarian->getIntegerValueAt("Hitpoints", 1), 54);
  EXPECT_EQ(barbarian->getValue("Name", 1), String(""));
  EXPECT_EQ(barbarian->getValueAt("TID", 0), String("TID_A"));
  // Unclamped reads past the row's own lines see the rows below.
  EXPECT_EQ(barbarian->getIntegerValue("Hitpoints", 2), 20);
  // Clamped reads past the array return its last value: index 5 is beyond size 2, so 54 comes
  // back.
  EXPECT_EQ(barbarian->getClampedIntegerValue("Hitpoints", 5), 54);
  EXPECT_EQ(barbarian->getClampedValue("TID", 3), String("TID_A"));

  // Unknown columns read as empty, 0 or false, with no message.
  EXPECT_EQ(barbarian->getValue("Nope"), String(""));
  EXPECT_EQ(barbarian->getIntegerValue("Nope", 1), 0);
  EXPECT_FALSE(barbarian->getBooleanValue("Nope"));
  EXPECT_EQ(barbarian->getArraySize("Nope"), 0);
  EXPECT_EQ(barbarian->getClampedValue("Nope", 1), String(""));
  EXPECT_EQ(barbarian->getClampedIntegerValue("Nope", 1), 0);
  // An empty log proves that unknown-column reads write no warning.
  EXPECT_EQ(logDir_.readLog(), "");
}

// Each getter reads only its own column type; a string read of the int column Hitpoints, or an int
// read of the string column Name, yields the empty value for the getter's type.
TEST_F(CsvTest, GettersOfAnotherTypeReadTheirEmptyValue) {
  auto node = parseCsv(kUnits);
  CSVRow* row = node->getTable()->getRowAt(0);
  EXPECT_EQ(row->getValue("Hitpoints"), String(""));
  EXPECT_EQ(row->getValueAt(2), String(""));
  EXPECT_EQ(row->getIntegerValue("Name"), 0);
  EXPECT_FALSE(row->getBooleanValue("Hitpoints"));
  EXPECT_EQ(row->getClampedIntegerValue("TID", 4), 0);
}

// Integer cells read like atoi, with leading spaces and a sign allowed and parsing stopping at the
// first non-digit. Values out of range saturate, and the largest int doubles as the empty marker.
TEST_F(CsvTest, IntegerCellsConvertLikeTheCLibrary) {
  struct Case {
    const char* cell;
    int32_t value;
    int32_t arraySize;
  };
  const Case cases[] = {
      {"45", 45, 1},
      {"-7", -7, 1},
      {"  12", 12, 1},
      {"+3", 3, 1},
      {"007", 7, 1},
      {"12abc", 12, 1},
      {"abc", 0, 1},
      {"", 0, 0},
      {"-2147483648", INT32_MIN, 1},
      {"-99999999999", INT32_MIN, 1},
      // The largest int is the empty marker: it reads as 0 and does not count.
      {"2147483647", 0, 0},
      {"99999999999", 0, 0},
  };
  // Type names are matched without regard to case: INT here, and String, Int and Boolean
  // elsewhere, are accepted.
  std::string text = "Name,Value\nstring,INT\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    // One row per case, named r0, r1 and so on, so row i holds case i.
    text += "r" + std::to_string(i) + "," + cases[i].cell + "\n";
  }
  auto node = parseCsv(text);
  CSVTable* table = node->getTable();
  // ASSERT rather than EXPECT, because getRowAt past the row count is fatal.
  ASSERT_EQ(table->getRowCount(), static_cast<int32_t>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].cell);
    CSVRow* row = table->getRowAt(static_cast<int32_t>(i));
    EXPECT_EQ(row->getIntegerValue("Value"), cases[i].value);
    EXPECT_EQ(row->getArraySize("Value"), cases[i].arraySize);
  }
}

TEST_F(CsvTest, BooleanCellsAcceptTrueAndFalseInAnyCaseAndWarnOtherwise) {
  struct Case {
    const char* cell;
    bool value;
    int32_t arraySize;
    bool warns;
  };
  // Only an exact true or false in any case is accepted, so "true " with a trailing space warns.
  // An invalid cell reads false but still counts toward the array size; an empty cell counts
  // nothing and writes no warning.
  const Case cases[] = {
      {"true", true, 1, false},  {"TRUE", true, 1, false}, {"False", false, 1, false},
      {"yes", false, 1, true},   {"1", false, 1, true},    {"", false, 0, false},
      {"true ", false, 1, true},
  };
  std::string text = "Name,Flag\nstring,Boolean\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    text += "r" + std::to_string(i) + "," + cases[i].cell + "\n";
  }
  auto node = parseCsv(text);
  CSVTable* table = node->getTable();
  // Warnings are written while parsing, so the log is read once before the loop.
  std::string log = logDir_.readLog();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].cell);
    CSVRow* row = table->getRowAt(static_cast<int32_t>(i));
    EXPECT_EQ(row->getBooleanValue("Flag"), cases[i].value);
    EXPECT_EQ(row->getArraySize("Flag"), cases[i].arraySize);
    std::string line = std::string("[warning] CSVTable::addAndConvertValue invalid value: ") +
                       cases[i].cell + "\n";
    // Each invalid cell gives exactly one warning naming the raw cell text.
    EXPECT_EQ(countOccurrences(log, line), cases[i].warns ? 1 : 0);
  }
}

TEST_F(CsvTest, QuotedCellsHoldCommasAndEndAtQuoteComma) {
  struct Case {
    const char* line;
    std::vector<const char*> cells;  // columns A to D
  };
  // Doubled quotes inside a quoted cell are kept as written, not unescaped. A quoted cell ends
  // only at a quote followed by a comma, and cells missing at line end read as empty.
  const Case cases[] = {
      {"\"a,b\",x,y,z", {"a,b", "x", "y", "z"}},
      {"k,\"say \"\"hi\"\"\",y,z", {"k", "say \"\"hi\"\"", "y", "z"}},
      {"k,\"\",y,z", {"k", "", "y", "z"}},
      {"\"k\",x,\"y,z\"", {"k", "x", "y,z", ""}},
      // Unterminated: the rest of the line less its last character.
      {"k,x,\"tail", {"k", "x", "tai", ""}},
      {"k,x,\"", {"k", "x", "", ""}},
      // A quote inside an unquoted cell turns quoting off for the rest of the line.
      {"k,a\"b,\"c,d\"", {"k", "a\"b", "\"c", "d\""}},
      {"k,\"a\",", {"k", "a", "", ""}},
      {"k,x,y,z,ignored", {"k", "x", "y", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case gets a fresh node with four string columns and a single data line.
    auto node = parseCsv(std::string("A,B,C,D\nstring,string,string,string\n") + c.line);
    CSVTable* table = node->getTable();
    ASSERT_EQ(table->getRowCount(), 1);
    CSVRow* row = table->getRowAt(0);
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row->getValue(names[i]), String(c.cells[i])) << names[i];
  }
}

TEST_F(CsvTest, ContinuationLinesMakeArraysAndClampedReadsRepeatTheLastValue) {
  auto node = parseCsv(
      "Name,Level,Cost,Flag,Unused\n"
      "string,int,int,boolean,int\n"
      "Hut,1,100,true,\n"
      ",2,,,\n"
      ",3,300,,\n"
      ",,,,\n"
      "Tower,1,,false,\n"
      ",,50,,");
  CSVTable* table = node->getTable();
  ASSERT_EQ(table->getRowCount(), 2);
  EXPECT_EQ(table->getColumnRowCount(), 6);
  CSVRow* hut = table->getRowAt(0);
  CSVRow* tower = table->getRowAt(1);
  EXPECT_EQ(tower->getRowOffset(), 4);

  struct Case {
    CSVRow* row;
    const char* column;
    int32_t arraySize;
  };
  // Empty cells before a later value count toward the size: Hut's Cost is 100, "" and 300, giving
  // size 3, and Tower's Cost is "" and 50, giving size 2.
  const Case sizes[] = {
      {hut, "Name", 1},   {hut, "Level", 3},   {hut, "Cost", 3},   {hut, "Flag", 1},
      {hut, "Unused", 0}, {tower, "Level", 1}, {tower, "Cost", 2}, {tower, "Flag", 1},
  };
  for (const Case& c : sizes) {
    EXPECT_EQ(c.row->getArraySize(c.column), c.arraySize)
        << c.row->getName().c_str() << " " << c.column;
  }
  EXPECT_EQ(hut->getBiggestArraySize(), 3);
  EXPECT_EQ(tower->getBiggestArraySize(), 2);

  // An empty cell before the last value reads as empty; past it the last value repeats.
  EXPECT_EQ(hut->getClampedIntegerValue("Cost", 1), 0);
  // Cost has size 3, so any index from 2 upward clamps to index 2, which holds 300.
  EXPECT_EQ(hut->getClampedIntegerValue("Cost", 7), 300);
  EXPECT_EQ(hut->getClampedIntegerValue("Level", 2), 3);
  EXPECT_EQ(hut->getClampedValue("Name", 5), String("Hut"));
  // Tower's first Cost cell is empty and lies before the last value, so it reads 0 rather than 50.
  EXPECT_EQ(tower->getClampedIntegerValue("Cost", 0), 0);
  EXPECT_EQ(tower->getClampedIntegerValue("Cost", 9), 50);
  EXPECT_EQ(tower->getClampedIntegerValue("Level", 3), 1);
  EXPECT_FALSE(tower->getBooleanValueAt("Flag", 0));
  EXPECT_TRUE(hut->getBooleanValue("Flag"));
  // A column empty on every line of the row is not clamped.
  EXPECT_EQ(hut->getClampedIntegerValue("Unused", 1), 0);
}

TEST_F(CsvTest, SingleNamesIndentedLinesMakeNamedSubTables) {
  // A line whose only cell is a name, with nothing before it, starts a child node. Lines indented
  // by one leading comma are that child's table, and a second level of indent under Nested makes
  // the grandchild Inner.
  auto node = parseCsv(
      "Villager\n"
      ",Name,Weight\n"
      ",string,int\n"
      ",walk,3\n"
      ",,4\n"
      ",idle,1\n"
      "Goblin\n"
      ",Name,Weight\n"
      ",String,Int\n"
      ",attack,2\n"
      "Nested\n"
      ",Inner\n"
      ",,A,B\n"
      ",,string,boolean\n"
      ",,x,true\n",
      "animations.csv");
  // The root holds only children, so it has no table of its own.
  EXPECT_EQ(node->getTable(), nullptr);
  EXPECT_EQ(node->getState(), CSVNode::kStateFinished);
  ASSERT_EQ(node->getChildCount(), 3);
  CSVNode* villager = node->getChild(0);
  CSVNode* goblin = node->getChild(1);
  CSVNode* nested = node->getChild(2);
  EXPECT_EQ(villager->getName(), String("Villager"));
  EXPECT_EQ(goblin->getName(), String("Goblin"));
  EXPECT_EQ(nested->getName(), String("Nested"));
  EXPECT_EQ(villager->getParent(), node.get());
  EXPECT_EQ(villager->getRoot(), node.get());

  CSVTable* walkTable = villager->getTable();
  ASSERT_NE(walkTable, nullptr);
  EXPECT_EQ(walkTable->getColumnCount(), 2);
  ASSERT_EQ(walkTable->getRowCount(), 2);
  CSVRow* walk = walkTable->getRowAt(0);
  CSVRow* idle = walkTable->getRowAt(1);
  EXPECT_EQ(walk->getName(), String("walk"));
  EXPECT_EQ(walk->getArraySize("Weight"), 2);
  EXPECT_EQ(walk->getIntegerValue("Weight", 1), 4);
  EXPECT_EQ(idle->getName(), String("idle"));
  EXPECT_EQ(idle->getArraySize("Weight"), 1);
  // The line naming the next sub-table is read into this one as an empty line first.
  EXPECT_EQ(walkTable->getColumnRowCount(), 4);

  ASSERT_NE(goblin->getTable(), nullptr);
  ASSERT_EQ(goblin->getTable()->getRowCount(), 1);
  EXPECT_EQ(goblin->getTable()->getRowAt(0)->getIntegerValue("Weight"), 2);

  // Nested contains only the indented name line Inner, so it becomes a parent with no table.
  EXPECT_EQ(nested->getTable(), nullptr);
  ASSERT_EQ(nested->getChildCount(), 1);
  CSVNode* inner = nested->getChild(0);
  EXPECT_EQ(inner->getName(), String("Inner"));
  EXPECT_EQ(inner->getParent(), nested);
  ASSERT_NE(inner->getTable(), nullptr);
  ASSERT_EQ(inner->getTable()->getRowCount(), 1);
  CSVRow* x = inner->getTable()->getRowAt(0);
  EXPECT_EQ(x->getName(), String("x"));
  // B is a boolean column two indents deep, and "true" reads as true.
  EXPECT_TRUE(x->getBooleanValue("B"));
}

TEST_F(CsvTest, MalformedFilesGiveDefinedTables) {
  struct Case {
    const char* name;
    std::string text;
    bool hasTable;
    int32_t columns;
    int32_t rows;
    int32_t lines;
  };
  // Blank lines before the types row are skipped. A trailing line end adds one empty data line.
  // Data lines before the first named line count as lines but belong to no row. An empty column
  // name stops the column list, so Extra is dropped.
  const Case cases[] = {
      {"empty file", "", false, 0, 0, 0},
      {"blank lines", "\n\n,,\n", false, 0, 0, 0},
      {"lone names row", "Name,Hp", true, 2, 0, 0},
      {"lone names row and line end", "Name,Hp\n", true, 2, 0, 0},
      {"blank lines before the types", "Name,Hp\n\n,,\nstring,int\nA,1", true, 2, 1, 1},
      {"names and types only", "Name,Hp\nstring,int", true, 2, 0, 0},
      {"trailing line end adds an empty line", "Name,Hp\nstring,int\nA,1\n", true, 2, 1, 2},
      {"ragged rows", "Name,Hp,Dmg\nstring,int,int\nA\nB,1,2,3,4\n,5", true, 3, 2, 3},
      {"CRLF line ends", "Name,Hp\r\nstring,int\r\nA,1\r\nB,2\r\n", true, 2, 2, 3},
      {"data before the first row", "Name,Hp\nstring,int\n,5\nA,1", true, 2, 1, 2},
      {"lone quote", "Name,Hp\nstring,int\n\"", true, 2, 0, 1},
      {"header gap ends the columns", "Name,Hp,,Extra\nstring,int\nA,1,,x", true, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = parseCsv(c.text);
    CSVTable* table = node->getTable();
    ASSERT_EQ(table != nullptr, c.hasTable);
    EXPECT_EQ(node->getChildCount(), 0);
    if (!table) continue;
    EXPECT_EQ(table->getColumnCount(), c.columns);
    EXPECT_EQ(table->getRowCount(), c.rows);
    EXPECT_EQ(table->getColumnRowCount(), c.lines);
    // getExpectedLineCount is only checked to be non-negative, since its value differs case by
    // case.
    EXPECT_GE(table->getExpectedLineCount(), 0);
  }

  auto ragged = parseCsv("Name,Hp,Dmg\nstring,int,int\nA\nB,1,2,3,4\n,5");
  CSVRow* a = ragged->getTable()->getRowAt(0);
  CSVRow* b = ragged->getTable()->getRowAt(1);
  // Line "A" ends after its name, so A has no Hp cell and its Hp array size is 0.
  EXPECT_EQ(a->getArraySize("Hp"), 0);
  EXPECT_EQ(b->getIntegerValue("Dmg"), 2);
  // The line ",5" has no name, so it continues B, giving B's Hp the values 1 and 5. The extra
  // cells 3 and 4 on B's line fall past the three columns and are dropped.
  EXPECT_EQ(b->getIntegerValue("Hp", 1), 5);
  EXPECT_EQ(b->getArraySize("Hp"), 2);

  auto crlf = parseCsv("Name,Hp\r\nstring,int\r\nA,1\r\nB,2\r\n");
  EXPECT_EQ(crlf->getTable()->getRowAt(1)->getName(), String("B"));
}

TEST_F(CsvTest, TrailingCarriageReturnIsNotPartOfTheLastCell) {
  LogicArrayList<String> lines;
  // Each stored line keeps its trailing carriage return, as if split on \n alone, and the last
  // cell must come out without it.
  for (const char* line : {"Name,Flag\r", "string,boolean\r", "A,true\r", "\"B\",false\r"}) {
    lines.add(String(line));
  }
  // The constructor parses the given lines at once; the string is the file name used in messages.
  CSVNode node(&lines, String("cr.csv"));
  CSVTable* table = node.getTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->getRowCount(), 2);
  EXPECT_EQ(table->getColumnName(1), String("Flag"));
  // "true\r" reads true with no warning, as the empty log below confirms, so the carriage return
  // is removed before the boolean check.
  EXPECT_TRUE(table->getRowAt(0)->getBooleanValue("Flag"));
  EXPECT_EQ(table->getRowAt(1)->getName(), String("B"));
  EXPECT_EQ(logDir_.readLog(), "");
}

TEST_F(CsvTest, MisuseIsFatal) {
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  };
  // The file names given here appear in the fatal messages below; the root node's name is empty,
  // so its message ends with "node ".
  auto units = parseCsv(kUnits, "units.csv");
  auto animations = parseCsv("Villager\n,Name,W\n,string,int\n", "animations.csv");
  const Case cases[] = {
      {"second table",
       [&] {
         auto extra = std::make_unique<CSVTable>(units.get(), 0);
         units->setTable(extra.get());
       },
       "CSV node already has a table, file:units.csv, node "},
      {"second table of a child",
       [&] {
         auto extra = std::make_unique<CSVTable>(animations->getChild(0), 0);
         animations->getChild(0)->setTable(extra.get());
       },
       "CSV node already has a table, file:animations.csv, node Villager"},
      {"invalid column type", [&] { units->getTable()->createColumn(3); },
       "Invalid CSVColumn type"},
      {"row past the rows", [&] { units->getTable()->getRowAt(2); },
       "LogicArrayList.get out of bounds 2/2"},
      {"child past the children", [&] { animations->getChild(1); },
       "LogicArrayList.get out of bounds 1/1"},
      {"column past the columns", [&] { units->getTable()->getRowAt(0)->getValueAt(3); },
       "LogicArrayList.get out of bounds 3/3"},
      {"line past the table",
       [&] { units->getTable()->getRowAt(1)->getIntegerValue("Hitpoints", 1); },
       "LogicArrayList.get out of bounds 3/3"},
      {"wrong-type read past the table",
       [&] { units->getTable()->getRowAt(1)->getValue("Hitpoints", 4); },
       "LogicArrayList.get out of bounds 6/3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      // Reached only when the call returned normally.
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The failed setTable left the parsed table in place.
  EXPECT_EQ(units->getTable()->getRowCount(), 2);
}

TEST_F(CsvTest, ColumnArraySizeLooksOnlyInsideTheColumn) {
  // A bare column whose second constructor argument has no effect on the reads below.
  CSVColumn column(CSVColumn::kTypeString, -5);
  EXPECT_EQ(column.getSize(), 0);
  EXPECT_EQ(column.getArraySize(0, 10), 0);
  column.addStringValue(String("a"));
  column.addEmptyValue();
  column.addStringValue(String("b"));
  column.addEmptyValue();
  // getArraySize(start, end) counts up to the last non-empty value in that range: a, empty, b,
  // empty gives 3. From start 1 it gives 2, because b sits 2 places in, and an end past the size
  // is cut back.
  EXPECT_EQ(column.getArraySize(0, 4), 3);
  EXPECT_EQ(column.getArraySize(1, 100), 2);
  EXPECT_EQ(column.getArraySize(3, 4), 0);
  // A negative start reads from index 0, so the range holds only "a" and the size is 1.
  EXPECT_EQ(column.getArraySize(-3, 1), 1);
}

// A file that breaks a rule is refused, never fatal: one warning, an empty node.
TEST_F(CsvTest, BrokenFilesAreRefusedWithAWarning) {
  const struct {
    const char* what;
    const char* text;
    const char* file;
    std::string warning;
  } cases[] = {
      {"unknown type", "Name,Hp\nString,float\nA,1", "test.csv",
       "Invalid column type float in test.csv"},
      {"missing type", "Name,Hp\nString\nA,1", "short.csv", "Invalid column type  in short.csv"},
      {"empty type", "Name,Hp,X\nString,,int\nA,1", "test.csv",
       "Invalid column type  in test.csv"},
      {"unknown type in a sub-table", "Sub\n,A,B\n,int,long\nNext\n,C,D\n,int,int\n", "s.csv",
       "Invalid column type long in s.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh log directory per case keeps the warning counts from adding up across cases.
    ScopedLogDirectory log;
    auto node = parseCsv(c.text, c.file);
    EXPECT_TRUE(node->hasFailed());
    EXPECT_EQ(std::string(node->getFailure().c_str()), c.warning);
    EXPECT_EQ(node->getTable(), nullptr);
    EXPECT_EQ(node->getChildCount(), 0);
    const std::string text = log.readLog();
    EXPECT_EQ(test::countOccurrences(text, "[warning] " + c.warning + "\n"), 1);
    // The refusal writes exactly one warning, with no others alongside it.
    EXPECT_EQ(test::countOccurrences(text, "[warning] "), 1);
  }
  // A table that cannot place a row refuses its file instead of ending the process.
  ScopedLogDirectory log;
  auto node = parseCsv(kUnits, "units.csv");
  ASSERT_FALSE(node->hasFailed());
  // A second table built on an already parsed node. Two rows fit, the third createRow returns
  // null, and the failure is recorded on the node with the file name, while the table keeps its 2
  // rows.
  CSVTable table(node.get(), 0);
  EXPECT_NE(table.createRow(), nullptr);
  EXPECT_NE(table.createRow(), nullptr);
  EXPECT_EQ(table.createRow(), nullptr);
  EXPECT_TRUE(node->hasFailed());
  EXPECT_EQ(std::string(node->getFailure().c_str()), "Invalid pRow offset in units.csv");
  EXPECT_EQ(table.getRowCount(), 2);
}

// Oddities that keep the file but are worth a line naming the file and line: an integer that
// does not fit in 32 bits (read saturated) and an empty column name hiding the names after it.
TEST_F(CsvTest, SuspiciousCellsAreNamedByFileAndLine) {
  ScopedLogDirectory log;
  auto node = parseCsv("Name,Hp,,Hidden\nString,int\nA,99999999999\nB,-4294967296\nC,2147483647\n",
                       "big.csv");
  ASSERT_FALSE(node->hasFailed());
  CSVTable* table = node->getTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getColumnCount(), 2);
  // Saturated values: the largest is the column's empty marker and reads as 0.
  EXPECT_EQ(table->getRowAt(0)->getIntegerValue("Hp", 0), 0);
  // -4294967296 saturates to INT32_MIN and keeps that value.
  EXPECT_EQ(table->getRowAt(1)->getIntegerValue("Hp", 0), INT32_MIN);
  const std::string text = log.readLog();
  for (const char* line :
       {"[warning] CSV big.csv line 1: column 3 has no name; the columns after it are ignored\n",
        "[warning] CSV big.csv line 3: integer 99999999999 is outside 32 bits\n",
        "[warning] CSV big.csv line 4: integer -4294967296 is outside 32 bits\n"}) {
    EXPECT_EQ(test::countOccurrences(text, line), 1) << line;
  }
  // Row C holds exactly the largest int, which fits in 32 bits, so it writes no warning even
  // though it reads as 0.
  EXPECT_EQ(test::countOccurrences(text, "[warning] "), 3) << text;  // none for row C
}

}  // namespace
}  // namespace ostrel
