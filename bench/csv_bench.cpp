// Parsing a 10,000-row data table: the engine's CSV node against a plain splitter.
//
// The text is made once: a names row, a types row and 10,000 rows of ten columns (strings,
// ints and booleans, with a quoted cell holding a comma in every fourth row and a continuation
// line after every tenth row), about 700 KB, as a data file of the game would look.
//
// "csv_parse/baseline" splits the text into lines and cells over std::string_view and converts
// every cell to its column's type (strings copied, ints parsed, booleans compared), as a typed
// general-purpose CSV reader would. "csv_parse/ostrel" does what loading a data file does: split
// the text into lines with LogicStringUtil::split and build the typed CSVNode table from them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/string.h"

using namespace ostrel;

namespace {

constexpr int kRows = 10000;

const std::string& tableText() {
  static const std::string text = [] {
    std::string out =
        "Name,TID,InfoTID,Hitpoints,Damage,Speed,HousingSpace,Flying,IconExportName,Enabled\n"
        "String,String,String,int,int,int,int,boolean,String,boolean\n";
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % 100000;
    };
    for (int i = 0; i < kRows; ++i) {
      out += "Unit" + std::to_string(i) + ",TID_UNIT_" + std::to_string(i) + ",";
      if (i % 4 == 0) {
        out += "\"TID_INFO, variant " + std::to_string(i) + "\",";
      } else {
        out += "TID_INFO_" + std::to_string(i) + ",";
      }
      out += std::to_string(next()) + "," + std::to_string(next() % 500) + "," +
             std::to_string(next() % 1000) + "," + std::to_string(next() % 30) + ",";
      out += (i % 3 == 0) ? "true," : "false,";
      out += "icon_unit_" + std::to_string(i % 97) + ",";
      out += (i % 5 == 0) ? "FALSE\n" : "TRUE\n";
      if (i % 10 == 9)
        out += ",,," + std::to_string(next()) + "," + std::to_string(next() % 500) + ",,,,,\n";
    }
    return out;
  }();
  return text;
}

// Splits one line into cells appended to `cells`; a cell starting with a double quote runs
// to the closing quote.
void splitCells(std::string_view line, std::vector<std::string_view>& cells) {
  size_t pos = 0;
  while (pos <= line.size()) {
    if (pos < line.size() && line[pos] == '"') {
      size_t close = line.find('"', pos + 1);
      if (close == std::string_view::npos) close = line.size();
      cells.push_back(line.substr(pos + 1, close - pos - 1));
      pos = line.find(',', close);
      if (pos == std::string_view::npos) break;
      ++pos;
    } else {
      size_t comma = line.find(',', pos);
      if (comma == std::string_view::npos) comma = line.size();
      cells.push_back(line.substr(pos, comma - pos));
      pos = comma + 1;
    }
  }
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// One typed column: the cells of a string column copied, of an int column parsed (an empty
// cell stored as a marker), of a boolean column compared with "true" in any letter case.
struct Column {
  enum Type { kString, kInt, kBoolean } type = kString;
  std::vector<std::string> strings;
  std::vector<int32_t> ints;
  std::vector<uint8_t> booleans;

  void reserve(size_t n) {
    switch (type) {
      case kString:
        strings.reserve(n);
        break;
      case kInt:
        ints.reserve(n);
        break;
      case kBoolean:
        booleans.reserve(n);
        break;
    }
  }

  void add(std::string_view cell) {
    switch (type) {
      case kString:
        strings.emplace_back(cell);
        break;
      case kInt: {
        int32_t v = 0x7FFFFFFF;
        if (!cell.empty()) std::from_chars(cell.data(), cell.data() + cell.size(), v);
        ints.push_back(v);
        break;
      }
      case kBoolean:
        booleans.push_back(cell.empty() ? 2 : equalsNoCase(cell, "true") ? 1 : 0);
        break;
    }
  }
};

// The names row, the types row, then every data cell into its column's typed list (a
// continuation line adds to the columns as a new row does).
void parseBaseline(benchmark::State& state) {
  const std::string& text = tableText();
  for (auto _ : state) {
    std::vector<std::string_view> cells;
    std::string_view rest(text);
    auto nextLine = [&rest] {
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      return line;
    };
    // Sized up front from the line count, as a careful reader would.
    const size_t lineCount = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    splitCells(nextLine(), cells);
    std::vector<Column> columns(cells.size());
    cells.clear();
    splitCells(nextLine(), cells);
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
      columns[i].type = equalsNoCase(cells[i], "int")       ? Column::kInt
                        : equalsNoCase(cells[i], "boolean") ? Column::kBoolean
                                                            : Column::kString;
      columns[i].reserve(lineCount);
    }
    size_t rows = 0;
    while (!rest.empty()) {
      cells.clear();
      splitCells(nextLine(), cells);
      if (!cells.empty() && !cells[0].empty()) ++rows;
      for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) columns[i].add(cells[i]);
    }
    benchmark::DoNotOptimize(columns.data());
    if (rows != kRows) state.SkipWithError("wrong row count");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(parseBaseline)->Name("csv_parse/baseline")->Unit(benchmark::kMillisecond);

void parseOstrel(benchmark::State& state) {
  const std::string& source = tableText();
  String text(source.c_str(), static_cast<int32_t>(source.size()));
  String separator("\n");
  for (auto _ : state) {
    std::unique_ptr<LogicArrayList<String>> lines(LogicStringUtil::split(text, separator));
    CSVNode node(lines.get(), String("csv/characters.csv"));
    benchmark::DoNotOptimize(node.getTable());
    if (node.getTable()->getRowCount() != kRows) state.SkipWithError("wrong row count");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source.size()));
}
BENCHMARK(parseOstrel)->Name("csv_parse/ostrel")->Unit(benchmark::kMillisecond);

}  // namespace
