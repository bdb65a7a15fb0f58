/*
 * Tests the singleton table that looks up text IDs in a parsed CSV table and returns the cell in a
 * given column. The fixture parses a small CSV, creates the instance from it and captures stdout,
 * and teardown destroys the instance. The CSV's first line names the columns and its second gives
 * their types. Tests check warnings by searching the log text that ScopedLogDirectory reads back.
 * ScopedFatalThrow turns fatal errors into FatalError exceptions, so a test can catch one.
 */
#include "common/ostrel/logic_string_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

class LogicStringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    // The data rows cover a repeated TID_A and the \n and \q escapes written literally in the
    // cells. They also cover a quoted cell that holds a comma and an empty last cell.
    texts_ = parseCsv(
        "TID,EN,DE\n"
        "string,string,string\n"
        "TID_A,Attack,Angriff\n"
        "TID_B,Line1\\nLine2,Zeile\n"
        "TID_A,Second,Zweite\n"
        "TID_QUOTE,Say \\qhi\\q,\"Sag, \\qhallo\\q\"\n"
        "TID_BOTH,a\\qb\\nc\\q,\n",
        "csv/texts.csv");
    // The instance is built before each test body runs, so the duplicate warning for TID_A is
    // already in the log when a test reads it.
    LogicStringTable::createInstance(texts_->getTable());
  }
  void TearDown() override {
    // Only the instance goes here; the CSV table stays owned by texts_, as the last test checks.
    LogicStringTable::destroyInstance();
    ::testing::internal::GetCapturedStdout();
  }

  ScopedLogDirectory logDir_;
  ScopedFatalThrow fatal_;  // an unexpected fatal error fails the test
  std::unique_ptr<CSVNode> texts_;
};

TEST_F(LogicStringTableTest, IndexesFirstRowOfEachIdAndWarnsOnDuplicates) {
  LogicStringTable* table = LogicStringTable::getInstance();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getTable(), texts_->getTable());
  // Four distinct IDs: TID_A, TID_B, TID_QUOTE and TID_BOTH; the second TID_A row adds none.
  EXPECT_EQ(table->getIdCount(), 4);
  EXPECT_EQ(table->getString("TID_A", 1), String("Attack"));
  EXPECT_EQ(table->getString("TID_A", 2), String("Angriff"));
  // Column 0 is the ID column, so it gives the ID back.
  EXPECT_EQ(table->getString("TID_A", 0), String("TID_A"));
  // Exactly one warning for the one repeated ID.
  EXPECT_EQ(countOccurrences(logDir_.readLog(), "[warning] duplicate TID in TID_A\n"), 1);
}

TEST_F(LogicStringTableTest, GetStringTurnsEscapesIntoCharacters) {
  struct Case {
    const char* id;
    int32_t column;
    const char* text;
  };
  // TID_QUOTE column 2 shows the CSV quoting is removed first, so the comma stays in the text.
  // Column -1 gives an empty string, where column 3 is fatal.
  const Case cases[] = {
      {"TID_B", 1, "Line1\nLine2"},
      {"TID_B", 2, "Zeile"},
      {"TID_QUOTE", 1, "Say \"hi\""},
      {"TID_QUOTE", 2, "Sag, \"hallo\""},
      {"TID_BOTH", 1, "a\"b\nc\""},
      {"TID_BOTH", 2, ""},
      {"TID_B", -1, ""},
  };
  LogicStringTable* table = LogicStringTable::getInstance();
  for (const Case& c : cases) {
    EXPECT_EQ(table->getString(c.id, c.column), String(c.text)) << c.id << " " << c.column;
  }
  // The empty cell and the negative column give empty text without logging a missing ID.
  EXPECT_EQ(logDir_.readLog().find("Can't find TID"), std::string::npos);
}

TEST_F(LogicStringTableTest, UnknownIdWarnsAndComesBackAsItself) {
  LogicStringTable* table = LogicStringTable::getInstance();
  EXPECT_EQ(table->getString("TID_MISSING", 1), String("TID_MISSING"));
  // An empty ID misses too, comes back empty and logs its own warning.
  EXPECT_EQ(table->getString("", 1), String(""));
  std::string log = logDir_.readLog();
  EXPECT_EQ(countOccurrences(log, "[warning] Can't find TID: TID_MISSING\n"), 1);
  EXPECT_EQ(countOccurrences(log, "[warning] Can't find TID: \n"), 1);
}

TEST_F(LogicStringTableTest, ColumnPastTheLastIsFatal) {
  try {
    // Three columns, 0 to 2, so 3 is the first out of range; the message comes from the list's
    // bounds check.
    LogicStringTable::getInstance()->getString("TID_A", 3);
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "LogicArrayList.get out of bounds 3/3");
  }
}

TEST_F(LogicStringTableTest, SecondInstanceReplacesTheFirstWithAWarning) {
  auto other = parseCsv("TID,EN\nstring,string\nTID_X,Other\n");
  // Creating while an instance exists warns once and replaces it with one over the new table.
  LogicStringTable::createInstance(other->getTable());
  EXPECT_EQ(
      countOccurrences(logDir_.readLog(), "[warning] LogicStringTable instance already created!\n"),
      1);
  LogicStringTable* table = LogicStringTable::getInstance();
  EXPECT_EQ(table->getTable(), other->getTable());
  EXPECT_EQ(table->getString("TID_X", 1), String("Other"));
  LogicStringTable::destroyInstance();
  EXPECT_EQ(LogicStringTable::getInstance(), nullptr);
  // With no instance left, destroying again must do nothing.
  LogicStringTable::destroyInstance();  // nothing to destroy
  // The tables stay their owners': still readable.
  EXPECT_EQ(other->getTable()->getRowAt(0)->getName(), String("TID_X"));
  // Five data rows; the name and type lines are not counted.
  EXPECT_EQ(texts_->getTable()->getRowCount(), 5);
}

}  // namespace
}  // namespace ostrel
