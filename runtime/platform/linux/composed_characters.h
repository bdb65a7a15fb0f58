// UTF-8 helpers for the host's text input and alert texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace emu2 {

// Splits UTF-8 text into composed character sequences, the units a keyboard types: a base
// character with its combining marks, variation selectors and emoji modifiers, CR LF, Hangul
// syllable sequences, regional-indicator pairs and ZWJ emoji sequences. Bytes that are not valid
// UTF-8 have no character; they end the current piece and are left out. The pieces view `text`.
std::vector<std::string_view> SplitComposedCharacters(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD, for showing untrusted bytes.
std::string ToValidUtf8(std::string_view text);

}  // namespace emu2
