// Parsing a ~1 MB JSON document (a village-like tree of objects and arrays nested a few
// levels, holding integers and strings): our parser against a widely used C++ JSON library.
// Each iteration parses the whole text and frees the tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"

using namespace ostrel;

namespace {

// A fixed pseudo-random document of at least minBytes bytes.
std::string makeDocument(size_t minBytes) {
  // The seed is fixed, so every run builds the same document.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t bound) {
    // A linear congruential step; the value drops the low 8 bits and is reduced modulo bound, so
    // next(44) gives 0 to 43, and bound must be positive.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  const char* names[] = {"Town Hall",    "Gold Mine", "Elixir Collector",    "Barracks",
                         "Archer Tower", "Wall",      "TID_BUILDING_CANNON", "x"};
  std::string out = "{\"village\":{\"objects\":[";
  // The size is checked before each object, so the text passes minBytes by up to one object plus
  // the closing text.
  for (int32_t i = 0; out.size() < minBytes; ++i) {
    if (i > 0) out += ",";
    // timer is the negation of next(100000), giving 0 to -99999, so negative integers get parsed
    // too.
    out += "{\"data\":" + std::to_string(1000000 + next(500)) +
           ",\"lvl\":" + std::to_string(next(12)) + ",\"x\":" + std::to_string(next(44)) +
           ",\"y\":" + std::to_string(next(44)) + ",\"name\":\"" + names[next(8)] +
           "\",\"timer\":" + std::to_string(-static_cast<int32_t>(next(100000))) + ",\"units\":[";
    int32_t units = static_cast<int32_t>(next(5));
    for (int32_t u = 0; u < units; ++u) {
      if (u > 0) out += ",";
      // The tag string holds a JSON escape (backslash n), so the parsers' escape handling is
      // timed.
      out += "{\"id\":" + std::to_string(4000000 + next(20)) +
             ",\"cnt\":" + std::to_string(next(300)) + ",\"tags\":[\"a\",\"unit\\n" +
             std::to_string(u) + "\"]}";
    }
    out += "],\"pos\":{\"r\":[" + std::to_string(next(1000)) + "," + std::to_string(next(1000)) +
           "]}}";
  }
  out += "],\"name\":\"My village\",\"score\":1234}}";
  return out;
}

const std::string& document() {
  // Built once, on first call and outside the timed loops; 1u << 20 asks for at least 1,048,576
  // bytes.
  static const std::string text = makeDocument(1u << 20);
  return text;
}

void parseNlohmann(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    nlohmann::json root = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(root);
  }
  // The throughput counter assumes each iteration parsed the whole text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(parseNlohmann)->Name("json_parse/baseline")->Unit(benchmark::kMillisecond);

void parseOstrel(benchmark::State& state) {
  // The conversion to String happens before the loop, so it is not timed.
  String text(document().c_str());
  for (auto _ : state) {
    // The unique_ptr frees the tree at the end of each iteration, so freeing is part of the time.
    std::unique_ptr<LogicJSONNode> root(LogicJSONParser::parse(text));
    if (!root) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.getByteLength()));
}
BENCHMARK(parseOstrel)->Name("json_parse/ostrel")->Unit(benchmark::kMillisecond);

}  // namespace
