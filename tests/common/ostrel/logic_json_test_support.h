// Test helpers for the JSON nodes and parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"

namespace ostrel::test {

// The node's compact JSON text, written by a writer that starts at `capacity` bytes.
inline std::string writeJson(const LogicJSONNode* node, int32_t capacity = 16) {
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(node, capacity));
  return std::string(text->c_str(), static_cast<size_t>(text->getByteLength()));
}

}  // namespace ostrel::test
