// LogicStringUtil: small static String helpers shared by the byte stream, the JSON parser,
// the CSV tables and the loaders.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class LogicStringUtil {
 public:
  LogicStringUtil() = delete;

  // The text's bytes and, in *byteLength (when not null), their count.
  static const char* getBytes(const String& str, int32_t* byteLength);
  // A new String (owned by the caller) from at most n bytes at bytes + offset, ending early at
  // a NUL byte. Empty for a null pointer or n <= 0.
  static String* createString(const char* bytes, int32_t offset, int32_t n);

  // The decimal conversion of the C library: leading white space, an optional sign, then
  // digits; 0 when there are none. Out-of-range values saturate to INT32_MIN / INT32_MAX.
  static int32_t toInt(const String& str);
  // The same conversion of the bytes [first, end) of the text (indexes limited to the text).
  static int32_t parseInt(const String& str, int32_t first, int32_t end);
  // The same conversion of byteCount bytes at `bytes` (stops at a NUL byte).
  // When outOfRange is given, it is set to whether the number had to be saturated.
  static int32_t parseDecimal(const char* bytes, int32_t byteCount, bool* outOfRange = nullptr);

  // The decimal text of value. When grouped, the digits are grouped by three from the right
  // with a space between groups: 1234567 gives "1 234 567", -123456 gives "-123 456".
  static String intToString(int32_t value, bool grouped);

  // A new list (owned by the caller) of the parts of text between occurrences of separator,
  // in order, empty parts included; its capacity is the number of parts. A text without the
  // separator, and any text with an empty separator, gives one part: the whole text.
  static LogicArrayList<String>* split(const String& text, const String& separator);

  // Whether the bytes equal the lower-case ASCII word once A-Z are folded to a-z.
  static bool equalsLowerCaseWord(const char* bytes, int32_t byteCount, const char* word);

  // The byte at that index as a signed value; 0 outside [0, byte length).
  static int32_t getByte(const String& str, int32_t index);
  static int32_t getByteLength(const String& str) { return str.getByteLength(); }

  // target takes the source's text, or the fallback's when source is null (the empty text
  // when both are null).
  static void safeAssign(String& target, const String* source, const char* fallback);

  // Copies n bytes from src + srcOffset to dst + dstOffset (the ranges may overlap); nothing
  // for n <= 0.
  static void arrayCopy(void* dst, int32_t dstOffset, const void* src, int32_t srcOffset,
                        int32_t n);
};

}  // namespace ostrel
