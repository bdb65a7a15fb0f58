/*
 * Static helpers that convert between String, raw byte ranges and 32-bit integers, split text on a
 * separator and copy bytes. toInt, parseInt and parseDecimal all share one parser, parseDecimal,
 * which clamps to the int32 range instead of wrapping.
 */
#include "common/ostrel/logic_string_util.h"

#include <cstring>
#include <string_view>

namespace ostrel {

const char* LogicStringUtil::getBytes(const String& str, int32_t* byteLength) {
  if (byteLength) *byteLength = str.getByteLength();
  return str.c_str();
}

String* LogicStringUtil::createString(const char* bytes, int32_t offset, int32_t n) {
  // Returns an owned empty String rather than null, so the caller always has something to delete;
  // offset is not checked, so the caller must keep bytes + offset + n inside its buffer.
  if (!bytes || n <= 0) return new String();
  const char* start = bytes + offset;
  const void* nul = std::memchr(start, 0, static_cast<size_t>(n));
  // Example: the bytes "ab\0cd" with n 5 stop at the NUL at index 2 and give the two-byte "ab";
  // with no NUL, all n bytes are kept.
  int32_t len = nul ? static_cast<int32_t>(static_cast<const char*>(nul) - start) : n;
  return new String(start, len);
}

int32_t LogicStringUtil::parseDecimal(const char* bytes, int32_t byteCount, bool* outOfRange) {
  if (outOfRange != nullptr) *outOfRange = false;
  if (!bytes) return 0;
  int32_t i = 0;
  // White space as the C library sees it: blank, \t, \n, \v, \f, \r.
  while (i < byteCount && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r'))) ++i;
  bool negative = false;
  // Only one sign is taken: "+-5" stops at the second sign with no digits read and gives 0.
  if (i < byteCount && (bytes[i] == '+' || bytes[i] == '-')) {
    negative = bytes[i] == '-';
    ++i;
  }
  // Accumulate the magnitude as a 64-bit value, saturating well above the 32-bit range.
  int64_t magnitude = 0;
  for (; i < byteCount && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    // Once the magnitude passes 0xFFFFFFFF, further digits are consumed but ignored, so the value
    // stays far from int64 overflow yet is still beyond any int32, and the saturation below still
    // applies.
    if (magnitude <= INT64_C(0xFFFFFFFF)) magnitude = magnitude * 10 + (bytes[i] - '0');
  }
  int64_t value = negative ? -magnitude : magnitude;
  // Example: "-2147483649" gives a magnitude of 2147483649 and a value below INT32_MIN, so
  // outOfRange is set and INT32_MIN is returned; "-2147483648" fits exactly.
  if ((value > INT32_MAX || value < INT32_MIN) && outOfRange != nullptr) *outOfRange = true;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t LogicStringUtil::toInt(const String& str) {
  return parseDecimal(str.c_str(), str.getByteLength());
}

int32_t LogicStringUtil::parseInt(const String& str, int32_t first, int32_t end) {
  int32_t len = str.getByteLength();
  if (first < 0) first = 0;
  if (end > len) end = len;
  // Once the range is clamped to [0, length), an empty or inverted range, including a negative
  // end, parses as 0 without touching the text.
  if (first >= end) return 0;
  return parseDecimal(str.c_str() + first, end - first);
}

String LogicStringUtil::intToString(int32_t value, bool grouped) {
  char buffer[String::kIntCharsBufferSize];
  const char* digits = String::intToChars(value, buffer);
  int32_t textLength = static_cast<int32_t>(std::strlen(digits));
  if (!grouped) return String(digits, textLength);
  const char* text = digits;
  bool negative = *digits == '-';
  if (negative) ++digits;
  int32_t count = negative ? textLength - 1 : textLength;
  // Up to three digits need no separator; the sign is not counted, so -999 stays "-999".
  if (count <= 3) return String(text, textLength);
  // Digits, a space before every group of three counted from the right.
  char out[String::kIntCharsBufferSize + 8];
  int32_t n = 0;
  if (negative) out[n++] = '-';
  for (int32_t i = 0; i < count; ++i) {
    // A space goes before digit i when the digits still to write, count - i, are a multiple of
    // three: for 1234567 (count 7), spaces come before i = 1 and i = 4.
    if (i > 0 && (count - i) % 3 == 0) out[n++] = ' ';
    out[n++] = digits[i];
  }
  out[n] = '\0';
  return String(out, n);
}

LogicArrayList<String>* LogicStringUtil::split(const String& text, const String& separator) {
  std::string_view whole(text.c_str(), static_cast<size_t>(text.getByteLength()));
  std::string_view sep(separator.c_str(), static_cast<size_t>(separator.getByteLength()));
  if (sep.empty()) {
    auto* parts = new LogicArrayList<String>(1);
    parts->add(text);
    return parts;
  }
  // The first pass counts the parts as occurrences plus one. Each search continues past the
  // previous match, so occurrences never overlap: "aaa" split on "aa" has one occurrence and two
  // parts, "" and "a".
  int32_t count = 1;
  for (size_t at = whole.find(sep); at != std::string_view::npos;
       at = whole.find(sep, at + sep.size())) {
    ++count;
  }
  auto* parts = new LogicArrayList<String>(count);
  size_t start = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The last part runs to the end of the text and needs no search; the others repeat the
    // counting pass's non-overlapping search, so both passes agree on the count.
    size_t at = i + 1 < count ? whole.find(sep, start) : whole.size();
    parts->add(String(whole.data() + start, static_cast<int32_t>(at - start)));
    start = at + sep.size();
  }
  return parts;
}

bool LogicStringUtil::equalsLowerCaseWord(const char* bytes, int32_t byteCount, const char* word) {
  // The lengths must match first, so a prefix never matches. word is not folded, so an upper-case
  // letter in it can never match a folded byte.
  if (byteCount != static_cast<int32_t>(std::strlen(word))) return false;
  for (int32_t i = 0; i < byteCount; ++i) {
    char c = bytes[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

int32_t LogicStringUtil::getByte(const String& str, int32_t index) {
  if (index < 0 || index >= str.getByteLength()) return 0;
  // The cast through int8_t makes bytes 0x80 to 0xFF come back negative: byte 0xFF gives -1.
  return static_cast<int8_t>(str.c_str()[index]);
}

void LogicStringUtil::safeAssign(String& target, const String* source, const char* fallback) {
  if (source) {
    target = *source;
  } else {
    target = fallback ? fallback : "";
  }
}

void LogicStringUtil::arrayCopy(void* dst, int32_t dstOffset, const void* src, int32_t srcOffset,
                                int32_t n) {
  if (n <= 0) return;
  // memmove is used so that ranges overlapping within one buffer still copy correctly.
  std::memmove(static_cast<char*>(dst) + dstOffset, static_cast<const char*>(src) + srcOffset,
               static_cast<size_t>(n));
}

}  // namespace ostrel
