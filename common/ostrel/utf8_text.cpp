#include "common/ostrel/utf8_text.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr size_t kReplacementBytes = 3;

// The length of the well-formed character at text[i] (1 to 4), or 0 when it is ill-formed, with
// in *consumed the bytes of its maximal ill-formed subpart (at least 1): the bytes the automaton
// took before it rejected one, or before the text ended.
size_t characterAt(std::string_view text, size_t i, size_t* consumed) {
  uint32_t state = kUtf8Accept;
  uint32_t codePoint = 0;
  for (size_t k = i; k < text.size(); ++k) {
    state = utf8Step(state, codePoint, static_cast<uint8_t>(text[k]));
    if (state == kUtf8Reject) {
      *consumed = k > i ? k - i : 1;  // a byte that starts nothing is a subpart of its own
      return 0;
    }
    if (state == kUtf8Accept) {
      *consumed = k + 1 - i;
      return k + 1 - i;
    }
  }
  *consumed = text.size() - i;  // cut short: the bytes so far are its subpart
  return 0;
}

// Whether the 8 bytes at p are all ASCII.
bool asciiWord(const char* p) {
  uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

bool countWellFormedUtf8(std::string_view text, size_t* chars) {
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size() && asciiWord(text.data() + i)) {
      i += 8;
      count += 8;
      continue;
    }
    size_t consumed = 0;
    const size_t length = characterAt(text, i, &consumed);
    if (length == 0) return false;
    i += length;
    ++count;
  }
  *chars = count;
  return true;
}

bool isWellFormedUtf8(std::string_view text) {
  size_t chars = 0;
  return countWellFormedUtf8(text, &chars);
}

std::string boundedUtf8(std::string_view text, size_t maxChars, size_t maxBytes,
                        size_t* charsOut) {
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
  if (charsOut != nullptr) *charsOut = chars;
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
