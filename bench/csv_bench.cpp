// Parsing a 10,000-row data table: the engine's CSV node against a plain splitter.
//
// The text is made once: a names row, a types row and 10,000 rows of ten columns (strings,
// ints and booleans, with a quoted cell holding a comma in every fourth row and a continuation
// line after every tenth row), about 700 KB, as a data file of the game would look.
//
// "csv_parse/baseline" splits the text into lines and cells over std::string_view and copies
// every cell into a std::vector<std::string>, as a general-purpose CSV reader would; it does
// no typing. "csv_parse/ostrel" does what loading a data file does: split the text into lines
// with LogicStringUtil::split and build the typed CSVNode table from them.
#include <benchmark/benchmark.h>

#include <algorithm>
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
void splitCells(std::string_view line, std::vector<std::string>& cells) {
  size_t pos = 0;
  while (pos <= line.size()) {
    if (pos < line.size() && line[pos] == '"') {
      size_t close = line.find('"', pos + 1);
      if (close == std::string_view::npos) close = line.size();
      cells.emplace_back(line.substr(pos + 1, close - pos - 1));
      pos = line.find(',', close);
      if (pos == std::string_view::npos) break;
      ++pos;
    } else {
      size_t comma = line.find(',', pos);
      if (comma == std::string_view::npos) comma = line.size();
      cells.emplace_back(line.substr(pos, comma - pos));
      pos = comma + 1;
    }
  }
}

// All cells in one vector, with the index of each line's first cell beside it.
void parseBaseline(benchmark::State& state) {
  const std::string& text = tableText();
  for (auto _ : state) {
    // Sized up front from the line count and the header's width, as a careful reader would.
    size_t lineCount = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::vector<std::string> cells;
    std::vector<size_t> lineStarts;
    lineStarts.reserve(lineCount);
    std::string_view rest(text);
    {
      std::vector<std::string> header;
      splitCells(rest.substr(0, rest.find('\n')), header);
      cells.reserve(lineCount * header.size());
    }
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      lineStarts.push_back(cells.size());
      splitCells(rest.substr(0, end), cells);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    benchmark::DoNotOptimize(cells.data());
    benchmark::DoNotOptimize(lineStarts.data());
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
