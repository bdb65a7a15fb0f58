// docs/game-server.md's table of the session's messages by phase against Session::routes(): the
// page is where the next engineer reads what each phase takes, so every client message type is
// on it exactly once, with the phases, rate, refusal and home-storing of its row.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/session.h"
#include "tests/support/project_paths.h"

namespace varko::server::test {
namespace {

using Phase = Session::Phase;

struct DocLine {
  int lineNumber = 0;
  std::vector<std::string> cells;  // phases, messages, rate, refusal, home stored first
};

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the table under the section's heading, after its header and separator lines.
std::vector<DocLine> readTable(const std::string& path, const std::string& heading) {
  std::ifstream in(path);
  std::vector<DocLine> rows;
  std::string line;
  bool inSection = false;
  int header = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = line == heading;
      continue;
    }
    if (!inSection) continue;
    if (line.rfind("|", 0) != 0) {
      if (header > 0) break;  // the table has ended
      continue;
    }
    if (header < 2) {  // the header and the separator
      ++header;
      continue;
    }
    DocLine row{number, {}};
    std::stringstream cells(line.substr(1));
    for (std::string cell; std::getline(cells, cell, '|');) row.cells.push_back(trim(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The phases a line's first cell names; false when a word is not one of the page's.
bool phasesOf(const std::string& text, Session::PhaseSet& set) {
  const std::map<std::string, Session::PhaseSet> words = {
      {"before the login", Session::phases({Phase::kAwaitLogin})},
      {"logged in", Session::phases({Phase::kWaitingForHome, Phase::kHome, Phase::kAttack,
                                     Phase::kVisit, Phase::kOutOfSync})},
      {"in a game",
       Session::phases({Phase::kHome, Phase::kAttack, Phase::kVisit, Phase::kOutOfSync})},
      {"home", Session::phases({Phase::kHome})},
      {"attack", Session::phases({Phase::kAttack})},
      {"visit", Session::phases({Phase::kVisit})},
      {"out of sync", Session::phases({Phase::kOutOfSync})},
  };
  set = 0;
  if (text.rfind("none", 0) == 0) return true;
  std::stringstream parts(text);
  for (std::string word; std::getline(parts, word, ',');) {
    auto found = words.find(trim(word));
    if (found == words.end()) return false;
    set |= found->second;
  }
  return true;
}

TEST(SessionRoutesDoc, ThePagesTableMatchesTheRoutesTypeByType) {
  const std::string path = test_support::projectSourceDir() + "/docs/game-server.md";
  const std::vector<DocLine> lines = readTable(path, "## The message table by phase");
  ASSERT_FALSE(lines.empty()) << path;
  const std::regex typeId(R"(\((\d{5})\))");
  std::map<int32_t, int> documented;  // type -> line
  for (const DocLine& line : lines) {
    SCOPED_TRACE("docs/game-server.md:" + std::to_string(line.lineNumber));
    ASSERT_EQ(line.cells.size(), 5u);
    Session::PhaseSet phases = 0;
    ASSERT_TRUE(phasesOf(line.cells[0], phases)) << line.cells[0];
    const bool rate = !line.cells[2].empty();
    const bool refusal = !line.cells[3].empty();
    ASSERT_TRUE(line.cells[4] == "yes" || line.cells[4] == "no") << line.cells[4];
    const bool storeHomeFirst = line.cells[4] == "yes";
    const Session::Route* first = nullptr;
    const std::string& messages = line.cells[1];
    int count = 0;
    for (std::sregex_iterator it(messages.begin(), messages.end(), typeId), end; it != end;
         ++it, ++count) {
      const int32_t type = std::stoi((*it)[1]);
      SCOPED_TRACE(type);
      EXPECT_TRUE(documented.emplace(type, line.lineNumber).second) << "listed twice";
      const Session::Route* row = Session::route(type);
      ASSERT_NE(row, nullptr) << "no row in Session::routes()";
      EXPECT_EQ(row->phases, phases);
      EXPECT_EQ(row->rate.has_value(), rate);
      EXPECT_EQ(row->refuse != nullptr, refusal);
      EXPECT_EQ(row->storeHomeFirst, storeHomeFirst);
      // One line, one refusal: the types it groups get the same answer.
      if (first == nullptr) first = row;
      EXPECT_EQ(row->refuse, first->refuse);
    }
    EXPECT_GT(count, 0) << "a line without a type id";
  }
  for (const Session::Route& row : Session::routes()) {
    EXPECT_EQ(documented.count(row.type), 1u) << row.type << " is not on the page";
  }
  EXPECT_EQ(documented.size(), Session::routes().size());
}

// The page's list of the requests not carried out for a client that has closed its connection
// (the paragraph under the table that begins "Not carried out once the client has closed")
// against the rows that move the client.
TEST(SessionRoutesDoc, ThePagesListOfRequestsDroppedForAClosedClientMatchesTheRoutes) {
  const std::string path = test_support::projectSourceDir() + "/docs/game-server.md";
  std::ifstream in(path);
  std::string paragraph;
  bool inParagraph = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Not carried out once the client has closed", 0) == 0) inParagraph = true;
    if (!inParagraph) continue;
    if (line.empty()) break;
    paragraph += line + " ";
  }
  ASSERT_FALSE(paragraph.empty()) << "no such paragraph in " << path;
  const std::regex typeId(R"(\((\d{5})\))");
  std::set<int32_t> listed;
  for (std::sregex_iterator it(paragraph.begin(), paragraph.end(), typeId), end; it != end; ++it) {
    listed.insert(std::stoi((*it)[1]));
  }
  std::set<int32_t> moving;
  for (const Session::Route& row : Session::routes()) {
    if (row.movesClient) moving.insert(row.type);
  }
  EXPECT_EQ(listed, moving);
}

}  // namespace
}  // namespace varko::server::test
