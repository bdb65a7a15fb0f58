#include "common/ostrel/logic_json_parser.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_string_util.h"

namespace ostrel {

namespace {

constexpr int32_t kReplacementCharacter = 0xFFFD;

// White space is every byte whose signed value is at most 0x20: the ASCII controls, the blank
// and every byte from 0x80 up.
inline bool isSpace(unsigned char c) { return static_cast<signed char>(c) <= 0x20; }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool isNumberByte(unsigned char c) { return isDigit(c) || c == '-' || c == '.'; }

// Bytes that end a plain run inside a string: the closing quote, an escape, and NUL (which
// the engine's NUL-terminated texts cannot hold).
struct StringStopTable {
  bool stop[256] = {};
  constexpr StringStopTable() {
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
    stop[0] = true;
  }
};
constexpr StringStopTable kStringStop;

int32_t hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only ever called with a code point up to U+10FFFF (a \u escape or a surrogate pair).
void appendUtf8(std::string& out, uint32_t cp) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(String::encodeUtf8Char(static_cast<int32_t>(cp), bytes)));
}

bool keyLess(const String& a, const String& b) {
  if (a.getByteLength() != b.getByteLength()) return a.getByteLength() < b.getByteLength();
  return std::memcmp(a.c_str(), b.c_str(), static_cast<size_t>(a.getByteLength())) < 0;
}

bool hasDuplicateKeys(const LogicArrayList<String>& keys) {
  int32_t n = keys.size();
  if (n <= 16) {
    for (int32_t i = 1; i < n; ++i) {
      for (int32_t j = 0; j < i; ++j) {
        if (keys.get(i).equals(keys.get(j))) return true;
      }
    }
    return false;
  }
  // Large objects: sort the positions by key so that the check stays O(n log n).
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](int32_t a, int32_t b) { return keyLess(keys.get(a), keys.get(b)); });
  for (size_t i = 1; i < order.size(); ++i) {
    if (keys.get(order[i]).equals(keys.get(order[i - 1]))) return true;
  }
  return false;
}

}  // namespace

// One parse over a byte range. Every routine that fails has logged the warning and returns
// null (or false); the caller releases what it built and passes the failure up.
class LogicJSONParser::Reader {
 public:
  Reader(const char* text, int32_t length)
      : m_text(reinterpret_cast<const unsigned char*>(text)), m_length(length) {}

  LogicJSONNode* parseValue() {
    skipSpace();
    if (m_pos >= m_length) return fail("Error parsing JSON, unexpected end of text.");
    switch (m_text[m_pos]) {
      case '"': {
        String* text = new String();
        if (!parseString(*text)) {
          delete text;
          return nullptr;
        }
        return new LogicJSONString(text);
      }
      case '{':
        return parseObject();
      case '[':
        return parseArray();
      case 't':
      case 'T':
        return parseLiteral("true") ? new LogicJSONBoolean(true) : nullptr;
      case 'f':
      case 'F':
        return parseLiteral("false") ? new LogicJSONBoolean(false) : nullptr;
      case 'n':
      case 'N':
        return parseLiteral("null") ? new LogicJSONNull() : nullptr;
      default:
        return parseNumber();
    }
  }

 private:
  std::nullptr_t fail(const char* message) {
    Debugger::warning(message);
    return nullptr;
  }

  std::nullptr_t failUnexpected() {
    return fail(String::format("Error parsing JSON, unexpected byte 0x%02X at offset %d.",
                               m_text[m_pos], m_pos)
                    .c_str());
  }

  void skipSpace() {
    while (m_pos < m_length && isSpace(m_text[m_pos])) ++m_pos;
  }

  // After a value inside a container: white space, then one comma if there is one.
  void skipSeparator() {
    skipSpace();
    if (m_pos < m_length && m_text[m_pos] == ',') ++m_pos;
  }

  bool enter() {
    if (++m_depth > LogicJSONParser::kMaxDepth) {
      fail(String::format("Error parsing JSON, nesting deeper than %d levels.",
                          LogicJSONParser::kMaxDepth)
               .c_str());
      return false;
    }
    return true;
  }

  LogicJSONNode* parseArray() {
    ++m_pos;  // '['
    if (!enter()) return nullptr;
    LogicJSONArray* array = new LogicJSONArray();
    for (;;) {
      skipSpace();
      if (m_pos >= m_length) {
        delete array;
        return fail("Error parsing JSON, unterminated array.");
      }
      if (m_text[m_pos] == ']') break;
      LogicJSONNode* value = parseValue();
      if (!value) {
        delete array;
        return nullptr;
      }
      array->add(value);
      skipSeparator();
    }
    ++m_pos;  // ']'
    --m_depth;
    return array;
  }

  LogicJSONNode* parseObject() {
    ++m_pos;  // '{'
    if (!enter()) return nullptr;
    LogicJSONObject* object = new LogicJSONObject();
    for (;;) {
      skipSpace();
      if (m_pos >= m_length) {
        delete object;
        return fail("Error parsing JSON, unterminated object.");
      }
      if (m_text[m_pos] == '}') break;
      if (m_text[m_pos] != '"') {
        delete object;
        return fail("Error parsing JSON, object key is not a string.");
      }
      String key;
      if (!parseString(key)) {
        delete object;
        return nullptr;
      }
      skipSpace();
      if (m_pos >= m_length || m_text[m_pos] != ':') {
        delete object;
        return fail("Error parsing JSON, object key and value separator ':' not found.");
      }
      ++m_pos;
      LogicJSONNode* value = parseValue();
      if (!value) {
        delete object;
        return nullptr;
      }
      object->append(std::move(key), value);
      skipSeparator();
    }
    ++m_pos;  // '}'
    --m_depth;
    if (hasDuplicateKeys(object->m_keys)) {
      delete object;
      return fail("LogicJSONObject::put already contains key ");
    }
    return object;
  }

  // m_pos is on the opening quote. On success out holds the text and m_pos is past the
  // closing quote.
  bool parseString(String& out) {
    int32_t start = ++m_pos;
    while (m_pos < m_length && !kStringStop.stop[m_text[m_pos]]) ++m_pos;
    if (m_pos < m_length && m_text[m_pos] == '"') {
      // The common case: no escapes.
      out = String(reinterpret_cast<const char*>(m_text + start), m_pos - start);
      ++m_pos;
      return true;
    }
    m_scratch.assign(reinterpret_cast<const char*>(m_text + start),
                     static_cast<size_t>(m_pos - start));
    for (;;) {
      if (m_pos >= m_length) {
        fail("Error parsing JSON, unterminated string.");
        return false;
      }
      unsigned char c = m_text[m_pos];
      if (c == '"') break;
      if (c == '\\') {
        if (!parseEscape()) return false;
      } else if (c == 0) {
        appendUtf8(m_scratch, kReplacementCharacter);
        ++m_pos;
      } else {
        int32_t runStart = m_pos;
        while (m_pos < m_length && !kStringStop.stop[m_text[m_pos]]) ++m_pos;
        m_scratch.append(reinterpret_cast<const char*>(m_text + runStart),
                         static_cast<size_t>(m_pos - runStart));
      }
    }
    out = String(m_scratch.data(), static_cast<int32_t>(m_scratch.size()));
    ++m_pos;
    return true;
  }

  // m_pos is on the backslash; appends the escaped character to m_scratch.
  bool parseEscape() {
    if (m_pos + 1 >= m_length) {
      fail("Error parsing JSON, unterminated string.");
      return false;
    }
    unsigned char c = m_text[m_pos + 1];
    m_pos += 2;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        m_scratch += static_cast<char>(c);
        return true;
      case 'b':
        m_scratch += '\b';
        return true;
      case 'f':
        m_scratch += '\f';
        return true;
      case 'n':
        m_scratch += '\n';
        return true;
      case 'r':
        m_scratch += '\r';
        return true;
      case 't':
        m_scratch += '\t';
        return true;
      case 'u':
        break;
      default:
        m_scratch += ' ';
        return true;
    }
    int32_t unit = readHex4(m_pos);
    if (unit < 0) {
      fail("Error parsing JSON, invalid \\u escape.");
      return false;
    }
    m_pos += 4;
    uint32_t cp = static_cast<uint32_t>(unit);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate combines with a directly following \u low surrogate.
      int32_t low = m_pos + 6 <= m_length && m_text[m_pos] == '\\' && m_text[m_pos + 1] == 'u'
                        ? readHex4(m_pos + 2)
                        : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
        m_pos += 6;
      } else {
        cp = kReplacementCharacter;
      }
    } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp == 0) {
      cp = kReplacementCharacter;
    }
    appendUtf8(m_scratch, cp);
    return true;
  }

  // The value of the four hex digits at pos, or -1 when they are not all there.
  int32_t readHex4(int32_t pos) const {
    if (pos > m_length - 4) return -1;
    int32_t value = 0;
    for (int32_t i = 0; i < 4; ++i) {
      int32_t digit = hexValue(m_text[pos + i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  // m_pos is on the first letter (either case); the other letters must follow, in either case.
  bool parseLiteral(const char* word) {
    int32_t n = static_cast<int32_t>(std::strlen(word));
    bool ok = m_pos <= m_length - n;
    for (int32_t i = 1; ok && i < n; ++i) ok = (m_text[m_pos + i] | 0x20) == word[i];
    if (!ok) {
      fail(String::format("Error parsing JSON, invalid literal at offset %d.", m_pos).c_str());
      return false;
    }
    m_pos += n;
    return true;
  }

  // The run of digits, '-' and '.' at m_pos. It must start with a digit or '-' and a digit;
  // its value is the leading integer, saturated to the int32 range.
  LogicJSONNode* parseNumber() {
    int32_t p = m_text[m_pos] == '-' ? m_pos + 1 : m_pos;
    if (p >= m_length || !isDigit(m_text[p])) return failUnexpected();
    int32_t value = LogicStringUtil::parseDecimal(reinterpret_cast<const char*>(m_text + m_pos),
                                                  m_length - m_pos);
    while (p < m_length && isNumberByte(m_text[p])) ++p;
    m_pos = p;
    return new LogicJSONNumber(value);
  }

  const unsigned char* m_text;
  int32_t m_length;
  int32_t m_pos = 0;
  int32_t m_depth = 0;
  // The text of a string with escapes, built before it becomes a String.
  std::string m_scratch;
};

LogicJSONNode* LogicJSONParser::parse(const String& text) {
  return parse(text.c_str(), text.getByteLength());
}

LogicJSONNode* LogicJSONParser::parse(const char* text, int32_t length) {
  if (!text || length < 0) length = 0;
  Reader reader(text ? text : "", length);
  return reader.parseValue();
}

LogicJSONObject* LogicJSONParser::parseObject(const String& text) {
  LogicJSONNode* root = parse(text);
  if (root && root->getType() != LogicJSONNode::kTypeObject) {
    root->destruct();
    delete root;
    return nullptr;
  }
  return static_cast<LogicJSONObject*>(root);
}

String* LogicJSONParser::createJSONString(const LogicJSONNode* root, int32_t capacity) {
  StringBuilder builder(capacity);
  if (root)
    root->writeToString(builder);
  else
    builder.append("null");
  return builder.toString();
}

void LogicJSONParser::writeString(const String& text, StringBuilder& builder) {
  // Built in a NUL-terminated chunk on the stack, appended whenever it is nearly full.
  char chunk[512];
  int32_t n = 0;
  chunk[n++] = '"';
  const char* bytes = text.c_str();
  int32_t length = text.getByteLength();
  for (int32_t i = 0; i < length; ++i) {
    if (n > static_cast<int32_t>(sizeof chunk) - 8) {
      chunk[n] = '\0';
      builder.append(chunk);
      n = 0;
    }
    char c = bytes[i];
    const char* escape = nullptr;
    switch (c) {
      case '\b':
        escape = "\\b";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\f':
        escape = "\\f";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '"':
        escape = "\\\"";
        break;
      case '/':
        escape = "\\/";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\0':
        escape = "\\u0000";
        break;  // a String holds none; kept out of the chunk's end
      default:
        chunk[n++] = c;
        continue;
    }
    while (*escape) chunk[n++] = *escape++;
  }
  chunk[n++] = '"';
  chunk[n] = '\0';
  builder.append(chunk);
}

}  // namespace ostrel
