// LogicJSONParser: reads JSON text into a LogicJSONNode tree and writes a tree back as
// compact text.
//
// The parser reads untrusted text (villages, levels, battle logs, content files). It stops on
// every input; a malformed text logs one Debugger warning "Error parsing JSON, ..." and gives
// null, with nothing left allocated. What it accepts:
// - White space: every byte whose signed value is at most 0x20, which includes the bytes from
//   0x80 up (outside strings).
// - Strings: bytes are copied as they are (control bytes and malformed UTF-8 included).
//   Escapes: \" \\ \/ \b \f \n \r \t; \uXXXX decodes to the character's UTF-8 bytes, a
//   surrogate pair to one 4-byte character, a lone surrogate and U+0000 to U+FFFD (texts are
//   NUL-terminated). Any other escaped character stands for one blank. A raw NUL byte in a
//   string also becomes U+FFFD.
// - Numbers: the run of digits, '-' and '.' that starts with a digit or '-' and a digit. Its
//   value is the leading integer (a fraction or anything else after it is dropped); values
//   outside the int32 range saturate to INT32_MIN / INT32_MAX.
// - Literals: true, false, null, letters in either case (True, NULL, ...).
// - Containers: a comma between entries may be left out, one trailing comma is allowed.
//   Nesting is limited to kMaxDepth levels of arrays and objects.
// - Anything after the root value is ignored.
// Errors: a stray byte where a value should start, a truncated or misspelt literal, an
// unterminated string, container or \u escape, a non-string object key ("Error parsing JSON,
// object key is not a string."), a missing ':' ("Error parsing JSON, object key and value
// separator ':' not found."), a key present twice in one object ("LogicJSONObject::put
// already contains key "), nesting deeper than kMaxDepth, and a text without a value.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/string.h"

namespace ostrel {

class LogicJSONParser {
 public:
  // Deepest nesting of arrays and objects that parse accepts (the root container is level 1).
  static constexpr int32_t kMaxDepth = 256;

  LogicJSONParser() = delete;

  // The root node of the text, owned by the caller; null when the text is malformed.
  static LogicJSONNode* parse(const String& text);
  // The same over length bytes (NUL bytes included).
  static LogicJSONNode* parse(const char* text, int32_t length);
  // parse, when the root is an object; otherwise the tree is destroyed and null returned
  // (no log line for a root of another kind).
  static LogicJSONObject* parseObject(const String& text);

  // The compact text of the tree as a new String owned by the caller, built in a
  // StringBuilder of that capacity (at least 16).
  static String* createJSONString(const LogicJSONNode* root, int32_t capacity);
  // Appends the quoted and escaped form of text: \b \t \n \f \r \" \/ \\ are escaped, every
  // other byte is copied unchanged.
  static void writeString(const String& text, StringBuilder& builder);

 private:
  class Reader;
};

}  // namespace ostrel
