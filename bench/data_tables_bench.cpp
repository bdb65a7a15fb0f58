// Loading the game data and looking rows up.
//
// "data_load/baseline" parses the 23 CSV files of content/csv (already in memory) into CSV
// nodes, which is the CSV reader's share of loading; "data_load/tables" does the whole load:
// the same parse, then every file handed to LogicResources::load in list order (tables, rows,
// the reference pass with its checks), then the registry released. Their ratio is what the
// data tables add on top of reading the files.
//
// "data_lookup_id/*" and "data_lookup_name/*" cycle through every row of the loaded data set:
// the registry (LogicDataTables::getDataById, LogicDataTable::getDataByName) against a
// std::unordered_map keyed by id or by name, per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_resources.h"
#include "tests/support/project_paths.h"

using namespace ostrel;

namespace {

using ResourceList = LogicArrayList<LogicDataTableResource*>;

struct DataSetText {
  std::unique_ptr<ResourceList, void (*)(ResourceList*)> list{LogicResources::createResourceList(),
                                                              LogicResources::destroyResourceList};
  std::vector<String> texts;
  std::vector<String> names;
  int64_t bytes = 0;
};

const DataSetText& dataSetText() {
  static const DataSetText* data = [] {
    auto* d = new DataSetText;
    for (int32_t i = 0; i < d->list->size(); ++i) {
      String name = d->list->get(i)->getFileName();
      std::ifstream in(test_support::projectSourceDir() + "/content/" + name.c_str(),
                       std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      d->texts.emplace_back(bytes.data(), static_cast<int32_t>(bytes.size()));
      d->names.push_back(name);
      d->bytes += static_cast<int64_t>(bytes.size());
    }
    return d;
  }();
  return *data;
}

std::vector<std::unique_ptr<CSVNode>> parseAll(const DataSetText& data) {
  std::vector<std::unique_ptr<CSVNode>> nodes;
  nodes.reserve(data.texts.size());
  const String separator("\n");
  for (size_t i = 0; i < data.texts.size(); ++i) {
    std::unique_ptr<LogicArrayList<String>> lines(LogicStringUtil::split(data.texts[i], separator));
    nodes.push_back(std::make_unique<CSVNode>(lines.get(), data.names[i]));
  }
  return nodes;
}

void loadTables(const DataSetText& data, const std::vector<std::unique_ptr<CSVNode>>& nodes) {
  LogicDataTables::init();
  for (int32_t i = 0; i < data.list->size(); ++i) {
    LogicResources::load(data.list.get(), i, nodes[static_cast<size_t>(i)].get());
  }
}

void releaseTables() {
  LogicDataTables::destruct();
  LogicStringTable::destroyInstance();
}

void loadBaseline(benchmark::State& state) {
  const DataSetText& data = dataSetText();
  for (auto _ : state) {
    auto nodes = parseAll(data);
    benchmark::DoNotOptimize(nodes.data());
  }
  state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(loadBaseline)->Name("data_load/baseline")->Unit(benchmark::kMicrosecond);

void loadTablesBench(benchmark::State& state) {
  const DataSetText& data = dataSetText();
  for (auto _ : state) {
    auto nodes = parseAll(data);
    loadTables(data, nodes);
    benchmark::DoNotOptimize(LogicDataTables::getGoldData());
    releaseTables();
  }
  state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(loadTablesBench)->Name("data_load/tables")->Unit(benchmark::kMicrosecond);

// Every row of the loaded set (the animations are not reached by id or table name).
std::vector<const LogicData*> allRows() {
  std::vector<const LogicData*> rows;
  for (int32_t t = 0; t < LogicDataType::kTableCount; ++t) {
    const LogicDataTable* table = LogicDataTables::getTable(t);
    if (!table) continue;
    for (int32_t i = 0; i < table->getItemCount(); ++i) rows.push_back(table->getItemAt(i));
  }
  return rows;
}

// Runs `body` with the data set loaded and released around it.
template <typename Body>
void withLoadedData(benchmark::State& state, Body body) {
  const DataSetText& data = dataSetText();
  auto nodes = parseAll(data);
  loadTables(data, nodes);
  body(state, allRows());
  releaseTables();
}

void lookupIdBaseline(benchmark::State& state) {
  withLoadedData(state, [](benchmark::State& s, const std::vector<const LogicData*>& rows) {
    std::unordered_map<int32_t, const LogicData*> byId;
    std::vector<int32_t> ids;
    for (const LogicData* row : rows) {
      byId.emplace(row->getGlobalID(), row);
      ids.push_back(row->getGlobalID());
    }
    size_t next = 0;
    for (auto _ : s) {
      benchmark::DoNotOptimize(byId.find(ids[next])->second);
      if (++next == ids.size()) next = 0;
    }
  });
}
BENCHMARK(lookupIdBaseline)->Name("data_lookup_id/baseline");

void lookupIdRegistry(benchmark::State& state) {
  withLoadedData(state, [](benchmark::State& s, const std::vector<const LogicData*>& rows) {
    std::vector<int32_t> ids;
    for (const LogicData* row : rows) ids.push_back(row->getGlobalID());
    size_t next = 0;
    for (auto _ : s) {
      benchmark::DoNotOptimize(LogicDataTables::getDataById(ids[next]));
      if (++next == ids.size()) next = 0;
    }
  });
}
BENCHMARK(lookupIdRegistry)->Name("data_lookup_id/registry");

void lookupNameBaseline(benchmark::State& state) {
  withLoadedData(state, [](benchmark::State& s, const std::vector<const LogicData*>& rows) {
    std::vector<std::unordered_map<std::string, const LogicData*>> byName(
        LogicDataType::kTableCount);
    std::vector<std::pair<int32_t, std::string>> keys;
    for (const LogicData* row : rows) {
      byName[static_cast<size_t>(row->getDataType())].emplace(row->getName().c_str(), row);
      keys.emplace_back(row->getDataType(), row->getName().c_str());
    }
    size_t next = 0;
    for (auto _ : s) {
      const auto& [table, name] = keys[next];
      benchmark::DoNotOptimize(byName[static_cast<size_t>(table)].find(name)->second);
      if (++next == keys.size()) next = 0;
    }
  });
}
BENCHMARK(lookupNameBaseline)->Name("data_lookup_name/baseline");

void lookupNameRegistry(benchmark::State& state) {
  withLoadedData(state, [](benchmark::State& s, const std::vector<const LogicData*>& rows) {
    std::vector<std::pair<const LogicDataTable*, String>> keys;
    for (const LogicData* row : rows) keys.emplace_back(row->getTable(), row->getName());
    size_t next = 0;
    for (auto _ : s) {
      const auto& [table, name] = keys[next];
      benchmark::DoNotOptimize(table->getDataByName(name, nullptr));
      if (++next == keys.size()) next = 0;
    }
  });
}
BENCHMARK(lookupNameRegistry)->Name("data_lookup_name/registry");

}  // namespace
