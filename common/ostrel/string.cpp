#include "common/ostrel/string.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "common/ostrel/debugger.h"
#include "common/ostrel/utf8_text.h"

namespace ostrel {

namespace {

constexpr uint32_t kAccept = kUtf8Accept;
constexpr uint32_t kReject = kUtf8Reject;
constexpr int32_t kReplacementChar = 0xFFFD;

// Decodes the character at text[offset] (offset < end) and moves offset past it. Running out
// of text inside a sequence gives U+FFFD.
inline int32_t decodeAt(const char* text, int32_t end, int32_t& offset) {
  uint32_t state = kAccept;
  uint32_t codePoint = 0;
  while (offset < end) {
    state = utf8Step(state, codePoint, static_cast<uint8_t>(text[offset++]));
    if (state == kAccept) return static_cast<int32_t>(codePoint);
    if (state == kReject) return kReplacementChar;
  }
  return kReplacementChar;
}

// The character count: the automaton over the whole text without restarting, counting every
// entry into the accept and the reject state.
int32_t countChars(const char* text, int32_t len) {
  // ASCII prefix: every byte is a character in the accept state. Eight bytes are tested at a
  // time (nearly every text the engine makes a String of, the home's JSON among them, is ASCII).
  int32_t i = 0;
  for (uint64_t word; len - i >= 8; i += 8) {
    std::memcpy(&word, text + i, sizeof word);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < len && static_cast<uint8_t>(text[i]) < 0x80) ++i;
  uint32_t state = kAccept;
  uint32_t codePoint = 0;
  int32_t count = i;
  for (; i < len; ++i) {
    state = utf8Step(state, codePoint, static_cast<uint8_t>(text[i]));
    if (state == kAccept || state == kReject) ++count;
  }
  return count;
}

// The number of characters a walk over the text sees (restarting for every character).
int32_t walkCount(const char* text, int32_t len) {
  int32_t count = 0;
  for (int32_t offset = 0; offset < len; ++count) decodeAt(text, len, offset);
  return count;
}

}  // namespace

// The byte length of a C string. A text of 2 GiB or more has no int32 length (nor room for its
// terminator): it is refused as a fatal assertion instead of becoming a negative length.
int32_t String::cStringLength(const char* str) {
  const size_t len = std::strlen(str);
  OSTREL_ASSERT(len < static_cast<size_t>(INT32_MAX) && "c-string too long for String", "String",
                "src/String");
  return static_cast<int32_t>(len);
}

namespace {

// The byte length of a text joined from two: refused, like a long C string, when it would
// not fit an int32 with its terminator.
int32_t joinedLength(int32_t aLen, int32_t bLen) {
  const int64_t len = static_cast<int64_t>(aLen) + bLen;
  OSTREL_ASSERT(len < INT32_MAX && "joined text too long for String", "concat", "src/String");
  return static_cast<int32_t>(len);
}

}  // namespace

// --- Construction, assignment, destruction ------------------------------------------------

void String::failNullConstruct() {
  const char* str = nullptr;
  OSTREL_ASSERT(str && "constructing NULL c-string to String", "String", "src/String");
  __builtin_unreachable();
}

int32_t String::countInline() const { return countChars(m_inline, m_byteLength); }

String::String(const char* str, int32_t maxBytes) : String() {
  OSTREL_ASSERT(str && "constructing NULL c-string to String", "String", "src/String");
  int32_t len = maxBytes < 0 ? String::cStringLength(str)
                             : static_cast<int32_t>(strnlen(str, static_cast<size_t>(maxBytes)));
  init(str, len);
}

String::String(const String& other) : String() {
  char* dst = allocate(other.m_byteLength);
  std::memcpy(dst, other.c_str(), static_cast<size_t>(other.m_byteLength) + 1);
  m_length = other.m_length;
}

String String::counted(const char* text, int32_t byteLength, int32_t characters) {
  String counted;
  char* dst = counted.allocate(byteLength);
  std::memcpy(dst, text, static_cast<size_t>(byteLength));
  dst[byteLength] = '\0';
  counted.m_length = characters;
  return counted;
}

char* String::allocate(int32_t len) {
  m_byteLength = len;
  if (len + 1 > kInlineBytes) m_heap = new char[static_cast<size_t>(len) + 1];
  return buffer();
}

void String::init(const char* p, int32_t len) {
  char* dst = allocate(len);
  std::memcpy(dst, p, static_cast<size_t>(len));
  dst[len] = '\0';
  m_length = countChars(dst, len);
}

String::String(String&& other) noexcept
    : m_length(other.m_length),
      m_byteLength(other.m_byteLength),
      m_cursorByte(other.m_cursorByte),
      m_cursorChar(other.m_cursorChar),
      m_heap(nullptr) {
  std::memcpy(m_inline, other.m_inline, kInlineBytes);  // the inline text or the heap pointer
  other.m_length = 0;
  other.m_byteLength = 0;
  other.resetCursor();
  other.m_heap = nullptr;
  other.clearStorage();
}

String& String::operator=(const char* str) {
  OSTREL_ASSERT(str && "assigning NULL c-string to String", "operator=", "src/String");
  assign(str, String::cStringLength(str));
  return *this;
}

String& String::operator=(const String& other) {
  if (this == &other) return *this;
  resetCursor();
  resizeBuffer(other.m_byteLength + 1);
  std::memcpy(buffer(), other.c_str(), static_cast<size_t>(other.m_byteLength) + 1);
  m_length = other.m_length;
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this == &other) return *this;
  if (m_byteLength + 1 > kInlineBytes) delete[] m_heap;
  m_length = other.m_length;
  m_byteLength = other.m_byteLength;
  resetCursor();
  std::memcpy(m_inline, other.m_inline, kInlineBytes);
  other.m_length = 0;
  other.m_byteLength = 0;
  other.resetCursor();
  other.m_heap = nullptr;
  other.clearStorage();
  return *this;
}

void String::resizeBuffer(int32_t n) {
  bool oldHeap = m_byteLength + 1 > kInlineBytes;
  bool newHeap = n > kInlineBytes;
  if (oldHeap != newHeap || n - 1 > m_byteLength) {
    // A heap buffer that is large enough and stays on the heap is reused.
    char* fresh = newHeap ? new char[static_cast<size_t>(n)] : nullptr;
    if (oldHeap) delete[] m_heap;
    if (newHeap) m_heap = fresh;
  }
  m_byteLength = n - 1;
}

void String::assign(const char* p, int32_t len) {
  const char* own = c_str();
  std::less_equal<const char*> le;
  if (le(own, p) && le(p, own + m_byteLength)) {
    // The text comes from our own storage, which resizing may release: copy it first.
    String copy(p, len);
    *this = std::move(copy);
    return;
  }
  resetCursor();
  resizeBuffer(len + 1);
  char* dst = buffer();
  std::memcpy(dst, p, static_cast<size_t>(len));
  dst[len] = '\0';
  recount();
}

void String::concat(const char* a, int32_t aLen, const char* b, int32_t bLen) {
  const int32_t len = joinedLength(aLen, bLen);
  resetCursor();
  resizeBuffer(len + 1);
  char* dst = buffer();
  std::memcpy(dst, a, static_cast<size_t>(aLen));
  std::memcpy(dst + aLen, b, static_cast<size_t>(bLen));
  dst[len] = '\0';
  recount();
}

void String::recount() { m_length = countChars(c_str(), m_byteLength); }

// --- Character walks ------------------------------------------------------------------------

void String::seek(int32_t index) const {
  if (index < m_cursorChar) resetCursor();
  const char* text = c_str();
  while (m_cursorChar < index && m_cursorByte < m_byteLength) {
    decodeAt(text, m_byteLength, m_cursorByte);
    ++m_cursorChar;
  }
}

int32_t String::charAt(int32_t index) const {
  if (index < 0 || index >= m_length) return 0;
  seek(index);
  if (m_cursorChar != index || m_cursorByte >= m_byteLength) return 0;
  int32_t offset = m_cursorByte;
  return decodeAt(c_str(), m_byteLength, offset);
}

int32_t String::getByteOffset(int32_t index) const {
  if (index <= 0) return 0;
  if (index >= m_length) return m_byteLength;
  seek(index);
  return m_cursorByte;
}

int32_t String::indexOf(int32_t codePoint, int32_t fromIndex) const {
  if (fromIndex < 0) fromIndex = 0;
  if (fromIndex >= m_length) return -1;
  seek(fromIndex);
  if (m_cursorChar != fromIndex) return -1;
  const char* text = c_str();
  // The walk stops at the character count: a cut-off sequence at the end is decoded as one
  // more character that the count does not include.
  while (m_cursorByte < m_byteLength && m_cursorChar < m_length) {
    int32_t next = m_cursorByte;
    if (decodeAt(text, m_byteLength, next) == codePoint) return m_cursorChar;
    m_cursorByte = next;
    ++m_cursorChar;
  }
  return -1;
}

int32_t String::indexOf(const String& other, int32_t fromIndex) const {
  if (fromIndex > m_length) return -1;
  if (fromIndex < 0) fromIndex = 0;
  if (other.m_byteLength == 0) return fromIndex;
  seek(fromIndex);
  if (m_cursorChar != fromIndex) return -1;
  const char* text = c_str();
  const char* pattern = other.c_str();
  // Try every start from fromIndex on; a failed attempt restarts at the next character. A
  // match lies wholly within the character count, as in indexOf of a code point.
  while (m_cursorByte < m_byteLength && m_cursorChar < m_length) {
    int32_t t = m_cursorByte;
    int32_t o = 0;
    bool match = true;
    for (int32_t i = m_cursorChar; o < other.m_byteLength; ++i) {
      if (t >= m_byteLength || i >= m_length) {
        match = false;
        break;
      }
      int32_t c = decodeAt(text, m_byteLength, t);
      if (c != decodeAt(pattern, other.m_byteLength, o)) {
        match = false;
        break;
      }
    }
    if (match) return m_cursorChar;
    decodeAt(text, m_byteLength, m_cursorByte);
    ++m_cursorChar;
  }
  return -1;
}

int32_t String::lastIndexOf(int32_t codePoint, int32_t fromIndex) const {
  int32_t found = -1;
  for (int32_t i = indexOf(codePoint, 0); i != -1 && i <= fromIndex;
       i = indexOf(codePoint, i + 1)) {
    found = i;
  }
  return found;
}

bool String::startsWith(const String& other, int32_t charIndex) const {
  int32_t offset = getByteOffset(charIndex);
  if (offset + other.m_byteLength > m_byteLength) return false;
  return std::memcmp(c_str() + offset, other.c_str(), static_cast<size_t>(other.m_byteLength)) == 0;
}

bool String::endsWith(const String& other) const {
  return startsWith(other, m_length - other.m_length);
}

// --- Comparison -----------------------------------------------------------------------------

bool String::equals(const char* str) const { return str && std::strcmp(c_str(), str) == 0; }

bool String::equalsIgnoreCase(const String& other) const {
  if (m_byteLength != other.m_byteLength) return false;
  const char* a = c_str();
  const char* b = other.c_str();
  for (int32_t i = 0; i < m_byteLength; ++i) {
    char ca = a[i];
    char cb = b[i];
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca + ('a' - 'A'));
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb + ('a' - 'A'));
    if (ca != cb) return false;
  }
  return true;
}

bool String::operator<(const String& other) const {
  return std::strcmp(c_str(), other.c_str()) < 0;
}

// --- New texts ------------------------------------------------------------------------------

String String::substring(int32_t beginIndex, int32_t endIndex) const {
  if (beginIndex < 0 || beginIndex > m_length) {
    Debugger::warning(
        String::format("String::substring invalid beginIndex %d/%d", beginIndex, m_length));
    return String();
  }
  if (beginIndex == m_length) return String();
  int32_t begin = getByteOffset(beginIndex);
  int32_t end = getByteOffset(endIndex);
  // An end below the begin gives the rest of the text (a negative maximum byte count).
  int32_t maxBytes = endIndex < beginIndex ? -1 : end - begin;
  return String(c_str() + begin, maxBytes);
}

String& String::operator+=(const String& other) {
  String joined;
  joined.concat(c_str(), m_byteLength, other.c_str(), other.m_byteLength);
  *this = std::move(joined);
  return *this;
}

String operator+(const String& a, const String& b) {
  String s;
  s.concat(a.c_str(), a.m_byteLength, b.c_str(), b.m_byteLength);
  return s;
}

String operator+(const String& a, const char* b) {
  OSTREL_ASSERT(b && "concatenating NULL c-string to String", "operator+", "src/String");
  String s;
  s.concat(a.c_str(), a.m_byteLength, b, String::cStringLength(b));
  return s;
}

String operator+(const char* a, const String& b) {
  OSTREL_ASSERT(a && "concatenating NULL c-string to String", "operator+", "src/String");
  String s;
  s.concat(a, String::cStringLength(a), b.c_str(), b.m_byteLength);
  return s;
}

String operator+(const String& a, int32_t value) {
  char digits[String::kIntCharsBufferSize];
  const char* text = String::intToChars(value, digits);
  String s;
  s.concat(a.c_str(), a.m_byteLength, text, String::cStringLength(text));
  return s;
}

String String::toLowerCase() const {
  String lower(*this);
  char* text = lower.buffer();
  for (int32_t i = 0; i < lower.m_byteLength; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] + ('a' - 'A'));
  }
  return lower;
}

String String::replace(const String& target, const String& replacement) const {
  StringBuilder builder(128);
  // An empty target matches before every character: step one character past each match.
  int32_t step = target.m_byteLength == 0 ? 1 : 0;
  // Characters of this text that one match of target covers (its character count for
  // well-formed text; at least one for a non-empty target, so the loop always advances).
  int32_t matchLength = walkCount(target.c_str(), target.m_byteLength);
  if (step) builder.append(replacement);
  int32_t i = 0;
  while (i != m_length) {
    int32_t p = indexOf(target, i);
    if (p == -1) break;
    builder.append(*this, i, p + step);
    builder.append(replacement);
    i = p + step + matchLength;
  }
  builder.append(*this, i, m_length);
  return String(builder.c_str(), builder.getByteLength());
}

String String::getParentPath() const {
  const char* text = c_str();
  const char* cut = std::strrchr(text, '/');
  if (!cut) cut = std::strrchr(text, '\\');
  if (!cut) return String();
  return String(text, static_cast<int32_t>(cut - text));
}

String String::format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  String s = vformat(format, args);
  va_end(args);
  return s;
}

String String::vformat(const char* format, va_list args) {
  char buffer[1024];
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (written < 0) buffer[0] = '\0';
  if (written >= static_cast<int>(sizeof buffer)) {
    // vsnprintf kept the first 1023 bytes. When the last character among them is incomplete
    // (its lead byte asks for more bytes than follow it), the cut backs up to its lead byte, so
    // the text never ends in half a character.
    size_t cut = sizeof buffer - 1;
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; };
    for (size_t back = 1; back <= 3 && back <= cut; ++back) {
      const unsigned char c = static_cast<unsigned char>(buffer[cut - back]);
      if (continuation(buffer[cut - back])) continue;
      const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (need > back) cut -= back;
      break;
    }
    buffer[cut] = '\0';
  }
  return String(buffer);
}

String String::valueOf(int32_t value) {
  char digits[kIntCharsBufferSize];
  return String(intToChars(value, digits));
}

String String::valueOf(float value) {
  // Large enough for every float ("%f" of -FLT_MAX is 47 characters).
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return String(text);
}

char* String::intToChars(int32_t value, char* buffer) {
  if (value == INT32_MIN) {
    std::memcpy(buffer, "-2147483648", 12);
    return buffer;
  }
  char* p = buffer + kIntCharsBufferSize - 1;
  *p = '\0';
  uint32_t magnitude = value < 0 ? static_cast<uint32_t>(-value) : static_cast<uint32_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

const char* String::decodeUtf8Char(const char* p, int32_t* codePoint) {
  uint32_t state = kAccept;
  uint32_t cp = 0;
  int i = 0;
  // The automaton settles within four bytes; five is the most ever examined.
  for (; i < 5; ++i) {
    uint8_t byte = static_cast<uint8_t>(p[i]);
    if (byte == 0 && state != kAccept) break;  // the terminator ends a broken sequence
    state = utf8Step(state, cp, byte);
    if (state == kAccept || state == kReject) {
      *codePoint = state == kAccept ? static_cast<int32_t>(cp) : kReplacementChar;
      return p + i + 1;
    }
  }
  *codePoint = kReplacementChar;
  return p + i;
}

int32_t String::encodeUtf8Char(int32_t codePoint, char* out) {
  uint32_t cp = static_cast<uint32_t>(codePoint);
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp <= 0x10FFFF) {
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
  }
  return 0;
}

// --- StringBuilder --------------------------------------------------------------------------

StringBuilder::StringBuilder() : StringBuilder(128) {}

StringBuilder::StringBuilder(int32_t capacity)
    : m_used(1), m_capacity(capacity < 16 ? 16 : capacity), m_buffer(nullptr) {
  m_buffer = new char[static_cast<size_t>(m_capacity)];
  m_buffer[0] = '\0';
}

StringBuilder::~StringBuilder() {
  delete[] m_buffer;
  m_buffer = nullptr;
  m_used = 0;
  m_capacity = 0;
}

void StringBuilder::ensureCapacity(int32_t n) {
  if (n <= m_capacity) return;
  char* grown = new char[static_cast<size_t>(n)];
  std::memcpy(grown, m_buffer, static_cast<size_t>(m_used));
  delete[] m_buffer;
  m_buffer = grown;
  m_capacity = n;
}

void StringBuilder::appendBytes(const char* bytes, int32_t n) {
  if (m_capacity - m_used < n + 1) {
    int64_t grown = (static_cast<int64_t>(m_capacity) + n + 1) * 2;
    ensureCapacity(grown > INT32_MAX ? INT32_MAX : static_cast<int32_t>(grown));
  }
  std::memcpy(m_buffer + m_used - 1, bytes, static_cast<size_t>(n));
  m_used += n;
  m_buffer[m_used - 1] = '\0';
}

void StringBuilder::append(const String& str) { appendBytes(str.c_str(), str.getByteLength()); }

void StringBuilder::append(const String& str, int32_t beginIndex, int32_t endIndex) {
  int32_t begin = str.getByteOffset(beginIndex);
  int32_t end = str.getByteOffset(endIndex);
  if (end > begin) appendBytes(str.c_str() + begin, end - begin);
}

void StringBuilder::append(const char* str) {
  if (str) appendBytes(str, String::cStringLength(str));
}

void StringBuilder::append(int32_t value) {
  if (m_capacity - m_used < 32) ensureCapacity(m_capacity * 2 + 64);
  char digits[String::kIntCharsBufferSize];
  const char* text = String::intToChars(value, digits);
  appendBytes(text, String::cStringLength(text));
}

void StringBuilder::appendChar(int32_t codePoint) {
  char bytes[4];
  int32_t n = String::encodeUtf8Char(codePoint, bytes);
  if (n > 0) appendBytes(bytes, n);
}

String* StringBuilder::toString() const { return new String(m_buffer, m_used - 1); }

}  // namespace ostrel
