// The engine's one UTF-8 decoder, and texts from outside (a peer's message, a stored record)
// as well-formed UTF-8 with a bound.
//
// The decoder is an automaton (utf8Step): its states that do not reject are exactly the
// prefixes of well-formed characters, so both readers of UTF-8 walk it: String's characters and
// character count (common/ostrel/string.h, whose rules for malformed text differ: see there)
// and the check, count and repair below.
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

// The decoding automaton (Bjoern Hoehrmann's DFA): a byte-class table followed by the
// transition table; states are multiples of 12, kUtf8Accept ends a character, kUtf8Reject
// rejects the sequence and is never left.
inline constexpr uint32_t kUtf8Accept = 0;
inline constexpr uint32_t kUtf8Reject = 12;
inline constexpr uint8_t kUtf8Dfa[256 + 108] = {
    // Byte classes.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,  // 00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,  // 20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,  // 40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,  // 60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    9,  // 80
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7,  // A0
    8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2,  // C0
    10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 11, 6, 6, 6, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8,  // E0
    // Transitions: state + class -> state.
    0, 12, 24, 36, 60, 96, 84, 12, 12, 12, 48, 72,   // 0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 12
    12, 0, 12, 12, 12, 12, 12, 0, 12, 0, 12, 12,     // 24
    12, 24, 12, 12, 12, 12, 12, 24, 12, 24, 12, 12,  // 36
    12, 12, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12,  // 48
    12, 24, 12, 12, 12, 12, 12, 12, 12, 24, 12, 12,  // 60
    12, 12, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,  // 72
    12, 36, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,  // 84
    12, 36, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 96
};


// One step: the state after the byte, with the code point so far in codePoint (complete when
// the answer is kUtf8Accept). A character starts in kUtf8Accept.
inline uint32_t utf8Step(uint32_t state, uint32_t& codePoint, uint8_t byte) {
  const uint32_t type = kUtf8Dfa[byte];
  codePoint = state != kUtf8Accept ? (codePoint << 6) | (byte & 0x3Fu) : (0xFFu >> type) & byte;
  return kUtf8Dfa[256 + state + type];
}

bool isWellFormedUtf8(std::string_view text);

// Whether the text is well-formed, and when it is, its characters in *chars: the check and the
// count in one pass.
bool countWellFormedUtf8(std::string_view text, size_t* chars);

// The text repaired (see above), then cut before the character that would make it more than
// maxChars characters or more than maxBytes bytes: a cut never splits a character. Stops
// reading the input once a bound is reached (a long input costs what the kept part costs).
// chars, when given, receives the characters of the result.
std::string boundedUtf8(std::string_view text, size_t maxChars, size_t maxBytes,
                        size_t* chars = nullptr);

// The same with the byte bound that the character bound implies (4 bytes a character).
inline std::string boundedUtf8(std::string_view text, size_t maxChars) {
  return boundedUtf8(text, maxChars, maxChars * kMaxUtf8CharBytes);
}

// The characters of a well-formed text (its bytes that start a character); for another text the
// count of what boundedUtf8 would make of it whole.
size_t utf8Characters(std::string_view text);

}  // namespace ostrel
