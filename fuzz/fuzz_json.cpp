// Parses arbitrary bytes as JSON. The parse must end (with a tree or with null) without
// reading outside the bytes or leaking. A tree is written back as compact text, which must
// parse again and write back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"

using namespace ostrel;

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_json: %s\n", what);
    std::abort();
  }
}

std::string Write(const LogicJSONNode* root) {
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(root, 64));
  return std::string(text->c_str(), static_cast<size_t>(text->getByteLength()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Malformed inputs log a warning each: keep them out of the fuzzer's output.
  Debugger::setQuiet(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::unique_ptr<LogicJSONNode> root(
      LogicJSONParser::parse(reinterpret_cast<const char*>(data), static_cast<int32_t>(size)));
  if (!root) return 0;

  std::string text = Write(root.get());
  // The written text holds no NUL, so it can travel as a String.
  Check(std::memchr(text.data(), 0, text.size()) == nullptr, "written text holds a NUL");
  std::unique_ptr<LogicJSONNode> again(LogicJSONParser::parse(String(text.c_str())));
  Check(again != nullptr, "written text does not parse");
  Check(again->getType() == root->getType(), "root type changed");
  Check(Write(again.get()) == text, "written text changed on the second round");
  return 0;
}
