// Test helpers for the CSV tables: parse a CSV text the way the CSV loader does.
#pragma once

#include <memory>
#include <string>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/string.h"

namespace ostrel::test {

// The lines of a file's text: split at "\r\n" when the text has one, else at "\n".
inline std::unique_ptr<LogicArrayList<String>> splitCsvLines(const std::string& text) {
  String whole(text.c_str(), static_cast<int32_t>(text.size()));
  String separator(text.find("\r\n") != std::string::npos ? "\r\n" : "\n");
  return std::unique_ptr<LogicArrayList<String>>(LogicStringUtil::split(whole, separator));
}

inline std::unique_ptr<CSVNode> parseCsv(const std::string& text,
                                         const char* fileName = "test.csv") {
  auto lines = splitCsvLines(text);
  return std::make_unique<CSVNode>(lines.get(), String(fileName));
}

}  // namespace ostrel::test
