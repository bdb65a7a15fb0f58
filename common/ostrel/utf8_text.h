// Texts from outside (a peer's message, a stored record) as well-formed UTF-8 with a bound.
//
// Well-formed means what the Unicode standard calls so: no overlong form, no surrogate, nothing
// above U+10FFFF, no sequence cut short, no continuation byte where a character starts. The
// repair replaces each maximal ill-formed subpart (the longest prefix of a sequence that could
// still have become a character, or one byte) by U+FFFD, so a text of N bytes repairs to at
// most 3N bytes and N characters, and a well-formed text comes back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// Bytes a character takes at most in UTF-8: a text of N characters fits in 4N bytes.
inline constexpr size_t kMaxUtf8CharBytes = 4;

bool isWellFormedUtf8(std::string_view text);

// The text repaired (see above), then cut before the character that would make it more than
// maxChars characters or more than maxBytes bytes: a cut never splits a character. Stops
// reading the input once a bound is reached (a long input costs what the kept part costs).
std::string boundedUtf8(std::string_view text, size_t maxChars, size_t maxBytes);

// The same with the byte bound that the character bound implies (4 bytes a character).
inline std::string boundedUtf8(std::string_view text, size_t maxChars) {
  return boundedUtf8(text, maxChars, maxChars * kMaxUtf8CharBytes);
}

// The characters of a well-formed text (its bytes that start a character); for another text the
// count of what boundedUtf8 would make of it whole.
size_t utf8Characters(std::string_view text);

}  // namespace ostrel
