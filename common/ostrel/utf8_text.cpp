#include "common/ostrel/utf8_text.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr size_t kReplacementBytes = 3;

// The length of the well-formed character at text[i] (1 to 4), or 0 when it is ill-formed, with
// in *consumed the bytes of its maximal ill-formed subpart (at least 1).
size_t characterAt(std::string_view text, size_t i, size_t* consumed) {
  const auto lead = static_cast<unsigned char>(text[i]);
  *consumed = 1;
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The range the second byte must lie in (Table 3-7 of the standard's well-formed sequences).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;  // a continuation byte, C0, C1 or F5..FF where a character starts
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;  // cut short: the bytes so far are its subpart
    const auto next = static_cast<unsigned char>(text[i + k]);
    const bool fits = k == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
    if (!fits) return 0;
    *consumed = k + 1;
  }
  return length;
}

// Whether the 8 bytes at p are all ASCII.
bool asciiWord(const char* p) {
  uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

bool isWellFormedUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size() && asciiWord(text.data() + i)) {
      i += 8;
      continue;
    }
    size_t consumed = 0;
    const size_t length = characterAt(text, i, &consumed);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string boundedUtf8(std::string_view text, size_t maxChars, size_t maxBytes) {
  std::string out;
  out.reserve(std::min(text.size(), maxBytes));
  size_t chars = 0;
  size_t i = 0;
  while (i < text.size() && chars < maxChars) {
    size_t consumed = 0;
    const size_t length = characterAt(text, i, &consumed);
    const size_t bytes = length != 0 ? length : kReplacementBytes;
    if (out.size() + bytes > maxBytes) break;
    if (length != 0) {
      out.append(text.data() + i, length);
      i += length;
    } else {
      out.append(kReplacement, kReplacementBytes);
      i += consumed;
    }
    ++chars;
  }
  return out;
}

size_t utf8Characters(std::string_view text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++chars) {
    size_t consumed = 0;
    const size_t length = characterAt(text, i, &consumed);
    i += length != 0 ? length : consumed;
  }
  return chars;
}

}  // namespace ostrel
