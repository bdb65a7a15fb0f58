// String: the engine's text value.
//
// A UTF-8 byte string, always NUL-terminated, that knows its character count and keeps a
// cursor (byte offset, character index) into its own text, so that walking it forward
// character by character is linear overall. Texts of up to 7 bytes are stored inline; longer
// ones live in a heap buffer owned by the String alone (copies are deep).
//
// Characters are decoded with the engine's UTF-8 automaton (common/ostrel/utf8_text.h, which
// also checks and repairs texts from outside); a malformed sequence decodes as U+FFFD and
// the byte that broke it is consumed with it. The character count runs the same automaton
// over the whole text without restarting it, so after the first malformed sequence every
// remaining byte counts as one character: for such texts the count can exceed the number of
// characters that charAt and its sisters see.
//
// The cursor is a cache that const operations update (charAt, indexOf, getByteOffset, ...);
// a String read from several threads at once needs the caller's own lock.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace ostrel {

class String {
 public:
  String() : m_length(0), m_byteLength(0), m_cursorByte(0), m_cursorChar(0), m_heap(nullptr) {
    clearStorage();
  }
  // Copies the C string up to its terminator. NULL, and a text of 2 GiB or more, are fatal
  // assertions.
  String(const char* str)  // NOLINT(google-explicit-constructor): texts convert freely
      : String() {
    if (!str) failNullConstruct();
    int32_t len = cStringLength(str);
    if (len < kInlineBytes) {
      // Short texts: copied inline; plain ASCII needs no decoding to be counted.
      uint32_t highBits = 0;
      for (int32_t i = 0; i < len; ++i) highBits |= static_cast<uint8_t>(str[i]);
      std::memcpy(m_inline, str, static_cast<size_t>(len));
      m_byteLength = len;
      m_length = (highBits & 0x80) == 0 ? len : countInline();
    } else {
      init(str, len);
    }
  }
  // Copies at most maxBytes bytes (fewer when a NUL comes first); a negative maxBytes copies
  // up to the terminator. NULL is a fatal assertion.
  String(const char* str, int32_t maxBytes);
  String(const String& other);
  String(String&& other) noexcept;
  // The byteLength bytes at text (no NUL among them) with the character count the caller has
  // counted already, as a reader that checks a text counts it (countWellFormedUtf8 in
  // common/ostrel/utf8_text.h): the bytes are copied and not decoded again.
  static String counted(const char* text, int32_t byteLength, int32_t characters);
  ~String() {
    if (m_byteLength + 1 > kInlineBytes) delete[] m_heap;
    m_length = 0;
    m_byteLength = 0;
    resetCursor();
    m_heap = nullptr;
  }

  // NULL is a fatal assertion. The text may point into this String's own text.
  String& operator=(const char* str);
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;

  // Character count.
  int32_t length() const { return m_length; }
  int32_t getByteLength() const { return m_byteLength; }
  bool isEmpty() const { return m_byteLength == 0; }
  // The NUL-terminated text.
  const char* c_str() const { return m_byteLength + 1 > kInlineBytes ? m_heap : m_inline; }

  // Code point of the character at index; 0 at or past the end (and for a negative index).
  int32_t charAt(int32_t index) const;
  // Byte offset at which the character with that index starts; the byte length for an index
  // at or past the end, 0 for a negative one.
  int32_t getByteOffset(int32_t index) const;

  bool equals(const char* str) const;
  bool equals(const String& other) const {
    return m_byteLength == other.m_byteLength &&
           std::memcmp(c_str(), other.c_str(), static_cast<size_t>(m_byteLength)) == 0;
  }
  // Equal with ASCII A-Z folded to a-z; other bytes compare exactly.
  bool equalsIgnoreCase(const String& other) const;
  bool operator==(const String& other) const { return equals(other); }
  bool operator==(const char* str) const { return equals(str); }
  // Byte-wise order of the NUL-terminated texts (unsigned bytes, shorter prefix first).
  bool operator<(const String& other) const;

  // Smallest character index >= fromIndex whose code point is codePoint, else -1.
  int32_t indexOf(int32_t codePoint, int32_t fromIndex = 0) const;
  // Smallest character index >= fromIndex at which other occurs, else -1; fromIndex when
  // other is empty; -1 when fromIndex is past the character count.
  int32_t indexOf(const String& other, int32_t fromIndex = 0) const;
  // Greatest character index <= fromIndex whose code point is codePoint, else -1.
  int32_t lastIndexOf(int32_t codePoint, int32_t fromIndex) const;
  int32_t lastIndexOf(int32_t codePoint) const { return lastIndexOf(codePoint, m_length); }
  bool contains(const String& other) const { return indexOf(other, 0) != -1; }
  // True when other's bytes equal this text's bytes from the character charIndex on.
  bool startsWith(const String& other, int32_t charIndex = 0) const;
  bool endsWith(const String& other) const;

  // Characters [beginIndex, endIndex). A beginIndex at the character count gives an empty
  // text; one past it (or negative) logs the warning "String::substring invalid beginIndex
  // %d/%d" and gives an empty text. An endIndex past the end, or below beginIndex, gives the
  // rest of the text.
  String substring(int32_t beginIndex, int32_t endIndex) const;
  String substring(int32_t beginIndex) const { return substring(beginIndex, m_length); }

  String& operator+=(const String& other);

  // ASCII A-Z to a-z; other bytes unchanged.
  String toLowerCase() const;
  // Every occurrence of target replaced by replacement; an empty target puts replacement
  // before every character and at the end.
  String replace(const String& target, const String& replacement) const;
  // The text before the last '/', or when there is none before the last '\\'; else empty.
  String getParentPath() const;

  // printf-style formatting; output longer than 1023 bytes is cut to its first 1023 bytes, less
  // the bytes of a character that the cut would split.
  static String format(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static String vformat(const char* format, va_list args);
  static String valueOf(int32_t value);
  // The text "%f" gives for the value.
  static String valueOf(float value);
  // Writes the decimal text of value into a 32-byte buffer, right-aligned with the terminator
  // in the last byte, and returns a pointer to its first character. INT32_MIN is written at
  // the start of the buffer.
  static char* intToChars(int32_t value, char* buffer);
  static constexpr int32_t kIntCharsBufferSize = 32;
  // Decodes one character at p into *codePoint (U+FFFD when malformed; at most five bytes
  // examined; a NUL inside a sequence ends it and is not consumed) and returns the pointer
  // after it.
  static const char* decodeUtf8Char(const char* p, int32_t* codePoint);
  // Writes the UTF-8 encoding of codePoint (1 to 4 bytes) to out and returns its byte count;
  // 0, with nothing written, above U+10FFFF and for a negative value.
  static int32_t encodeUtf8Char(int32_t codePoint, char* out);

 private:
  friend String operator+(const String& a, const String& b);
  friend String operator+(const String& a, const char* b);
  friend String operator+(const char* a, const String& b);
  friend String operator+(const String& a, int32_t value);
  friend class StringBuilder;

  static constexpr int32_t kInlineBytes = 8;

  // Zeroes all 8 storage bytes (an empty inline text).
  void clearStorage() {
    if constexpr (sizeof(char*) < kInlineBytes) std::memset(m_inline, 0, kInlineBytes);
  }
  [[noreturn]] static void failNullConstruct();
  // strlen of str; a fatal assertion for 2 GiB or more.
  static int32_t cStringLength(const char* str);
  int32_t countInline() const;

  char* buffer() { return m_byteLength + 1 > kInlineBytes ? m_heap : m_inline; }
  // Fresh (empty) String only: sets the byte length and returns storage for len + 1 bytes.
  char* allocate(int32_t len);
  // Fresh (empty) String only: the text becomes the len bytes at p.
  void init(const char* p, int32_t len);
  // Sets the byte length to n - 1 and makes room for n bytes; the old text is not kept.
  void resizeBuffer(int32_t n);
  // Replaces the text by len bytes at p (which may point into this String's own text).
  void assign(const char* p, int32_t len);
  // Makes the text a followed by b.
  void concat(const char* a, int32_t aLen, const char* b, int32_t bLen);
  void recount();
  void resetCursor() const {
    m_cursorByte = 0;
    m_cursorChar = 0;
  }
  // Moves the cursor to the character with that index (or to the end of the text).
  void seek(int32_t index) const;

  int32_t m_length;
  int32_t m_byteLength;
  mutable int32_t m_cursorByte;
  mutable int32_t m_cursorChar;
  union {
    char m_inline[kInlineBytes];
    char* m_heap;
  };
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
// The text followed by the decimal form of value.
String operator+(const String& a, int32_t value);

// StringBuilder: a growable byte buffer holding a NUL-terminated text.
class StringBuilder {
 public:
  StringBuilder();  // capacity 128
  // That capacity, at least 16.
  explicit StringBuilder(int32_t capacity);
  StringBuilder(const StringBuilder&) = delete;
  StringBuilder& operator=(const StringBuilder&) = delete;
  ~StringBuilder();

  // Grows the buffer to n bytes, keeping the text; nothing when n is not above the capacity.
  void ensureCapacity(int32_t n);

  void append(const String& str);
  // The characters [beginIndex, endIndex) of str; nothing when the range is empty.
  void append(const String& str, int32_t beginIndex, int32_t endIndex);
  void append(const char* str);
  // The decimal text of value.
  void append(int32_t value);
  // The UTF-8 encoding of codePoint (1 to 4 bytes); nothing above U+10FFFF.
  void appendChar(int32_t codePoint);

  // A new String holding the text; the caller owns it.
  String* toString() const;

  const char* c_str() const { return m_buffer; }
  // Bytes of the text, terminator not counted.
  int32_t getByteLength() const { return m_used - 1; }
  int32_t getCapacity() const { return m_capacity; }

 private:
  void appendBytes(const char* bytes, int32_t n);

  int32_t m_used;      // bytes in use including the terminator
  int32_t m_capacity;  // bytes allocated
  char* m_buffer;
};

}  // namespace ostrel
