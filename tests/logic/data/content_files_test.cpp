// The data set's files as text: every line has exactly the cells of its table's columns, so a
// text with an unquoted comma (whose reader keeps only what comes before the comma, dropping
// the rest as cells of no column) fails here, and the texts the game shows are read whole.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ostrel/logic_string_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "logic/data/logic_small_data.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/data/project_data_set.h"

namespace ostrel {
namespace {

// The number of cells of one CSV line: cells are separated by commas; a cell that starts with
// a double quote runs to the next quote that ends the line or comes before a comma, commas
// included. -1 for a quoted cell that never ends.
int32_t cellCount(const std::string& line) {
  int32_t cells = 1;
  bool quoted = false;
  bool cellStart = true;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && (i + 1 == line.size() || line[i + 1] == ',')) quoted = false;
      continue;
    }
    if (c == '"' && cellStart) {
      quoted = true;
      cellStart = false;
    } else if (c == ',') {
      ++cells;
      cellStart = true;
    } else {
      cellStart = false;
    }
  }
  return quoted ? -1 : cells;
}

// The lines of a file, without line ends; a last empty line (the file's final line end) is
// dropped.
std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Each line against the cells its table has: the names line of a flat file gives them for the
// whole file; in "csv/animations.csv" a line that starts with a name is a figure's (one cell)
// and the line after it gives the cells of that figure's table.
std::vector<std::string> linesWithOtherCells(const std::string& fileName,
                                             const std::vector<std::string>& lines) {
  std::vector<std::string> wrong;
  const bool nested = fileName == "csv/animations.csv";
  int32_t columns = -1;
  bool header = !nested;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t cells = cellCount(lines[i]);
    if (nested && !lines[i].empty() && lines[i][0] != ',') {
      if (cells != 1) wrong.push_back("line " + std::to_string(i + 1) + ": " + lines[i]);
      header = true;
      continue;
    }
    if (header) {
      columns = cells;
      header = false;
      continue;
    }
    if (cells != columns) {
      wrong.push_back("line " + std::to_string(i + 1) + " has " + std::to_string(cells) +
                      " cells, the table " + std::to_string(columns) + ": " + lines[i]);
    }
  }
  return wrong;
}

TEST(ContentFilesTest, TheCellCountSeesQuotedCommasAndUnquotedOnes) {
  struct Case {
    const char* line;
    int32_t cells;
  } cases[] = {
      {"TID_X,plain", 2},
      {"TID_X,one, two", 3},
      {"TID_X,\"one, two\"", 2},
      {"TID_X,\"one, two\",", 3},
      {",,,", 4},
      {"", 1},
      {"TID_X,it's \"quoted\" inside", 2},
      {"TID_X,\"never ends", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(cellCount(c.line), c.cells) << c.line;
  EXPECT_EQ(linesWithOtherCells("csv/texts.csv", {"TID,EN", "String,String", "TID_A,a, b"}),
            std::vector<std::string>{"line 3 has 3 cells, the table 2: TID_A,a, b"});
  EXPECT_TRUE(linesWithOtherCells("csv/animations.csv",
                                  {"Brute", ",Name,ExportName", ",String,String", ",walk,w",
                                   "Imp", ",Name,ExportName,Looping", ",idle,i,true"})
                  .empty());
}

// Every file of the project's data set, "csv/texts.csv" first among them.
TEST(ContentFilesTest, EveryLineOfTheDataSetHasTheCellsOfItsTable) {
  std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                  void (*)(LogicArrayList<LogicDataTableResource*>*)>
      list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
  for (int32_t i = 0; i < list->size(); ++i) {
    const std::string fileName = list->get(i)->getFileName().c_str();
    SCOPED_TRACE(fileName);
    const std::vector<std::string> lines = linesOf(test::kProjectContentFolder + "/" + fileName);
    ASSERT_GE(lines.size(), 2u);
    const std::vector<std::string> wrong = linesWithOtherCells(fileName, lines);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  }
}

// The texts with commas come through the engine's reader whole.
TEST(ContentFilesTest, TextsWithCommasAreReadWhole) {
  test::ScopedFatalThrow fatal;
  test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  const LogicLocaleData* english = LogicDataTables::getLocaleByName("EN", nullptr);
  ASSERT_NE(english, nullptr);
  const String about =
      LogicStringTable::getInstance()->getString("TID_ABOUT", english->getTextColumnIndex());
  EXPECT_TRUE(about.contains("Programming, art, sound and data")) << about.c_str();
  EXPECT_TRUE(about.endsWith("Thank you for playing!")) << about.c_str();
  const String welcome =
      LogicStringTable::getInstance()->getString("TID_TUT_WELCOME_1", english->getTextColumnIndex());
  EXPECT_TRUE(welcome.startsWith("Welcome, chief!")) << welcome.c_str();
}

}  // namespace
}  // namespace ostrel
