// NSString and NSMutableString: byte strings in guest memory. A string object is
// {class, flags, text pointer, byte length} (object_model.h); the text is the bytes followed by
// a NUL. No encoding is converted or checked: every encoding argument is ignored, every length
// and index counts bytes, comparison is byte-wise, and malformed UTF-8 is kept as it came.
//
// String arguments are read through StringArgumentText, so constant strings from the guest's
// image and emulated strings work alike. Results that are new strings are fresh NSString
// objects, never shared.
//
// An NSMutableString edit never writes into the old text: it makes a new buffer of the new
// length plus one, copies, and repoints the text and length words. The old buffer stays as it
// was, so a pointer the guest took earlier with UTF8String still reads the old text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

// A byte range {location, length}, as the guest passes and receives it (two words).
struct GuestRange {
  u32 location;
  u32 length;
};
constexpr u32 kNotFound = 0x7FFFFFFF;

std::optional<std::string_view> TextOf(Emulator& e, u32 object) {
  return StringArgumentText(e.mem(), object);
}
std::string_view TextOrEmpty(Emulator& e, u32 object) {
  return TextOf(e, object).value_or(std::string_view());
}

// The byte length word of a string receiver.
u32 LengthWord(Emulator& e, u32 self) {
  return self > 0xFFFFFFFFu - kStringLengthOffset ? 0
                                                  : LoadU32(e.mem(), self + kStringLengthOffset);
}

// A new guest string copied from host bytes (the text view may point into guest memory: it is
// copied to the host first, because the allocation may not move guest memory but the copy
// must not overlap the new buffer either).
u32 NewString(Emulator& e, std::string_view text) { return NewGuestString(e, std::string(text)); }

// A new heap buffer holding a copy of `text` and a NUL; 0 when the heap is full. The text is
// copied to the host before the allocation, for the same reason as in NewString.
u32 NewTextBuffer(Emulator& e, std::string_view text) {
  const std::string copy(text);
  const u32 buffer = e.heap().Allocate(static_cast<u32>(copy.size()) + 1);
  if (buffer != 0) std::memcpy(e.mem() + buffer, copy.c_str(), copy.size() + 1);
  return buffer;
}

// ---- NSString, class side -------------------------------------------------------------------

// The bytes at `bytes` up to their first NUL; 0 for a null pointer.
u32 StringWithUTF8String(Emulator& e, u32 /*self*/, u32 /*cmd*/, GuestPtr<const char> bytes) {
  if (!bytes) return 0;
  return NewString(e, GuestCString(e.mem(), bytes.address()));
}
u32 StringWithCString(Emulator& e, u32 self, u32 cmd, GuestPtr<const char> bytes,
                      u32 /*encoding*/) {
  return StringWithUTF8String(e, self, cmd, bytes);
}
// The length argument is not used: the bytes end at their first zero byte.
u32 StringWithCharacters(Emulator& e, u32 self, u32 cmd, GuestPtr<const char> bytes,
                         u32 /*length*/) {
  return StringWithUTF8String(e, self, cmd, bytes);
}

// A format with no text gives a new empty string.
u32 StringWithFormat(Emulator& e, u32 /*self*/, u32 /*cmd*/, u32 format, VarArgs rest) {
  return NewString(e, FormatObjectText(e.mem(), TextOrEmpty(e, format), rest));
}
u32 StringWithFormatLocale(Emulator& e, u32 /*self*/, u32 /*cmd*/, u32 format, u32 /*locale*/,
                           VarArgs rest) {
  return NewString(e, FormatObjectText(e.mem(), TextOrEmpty(e, format), rest));
}

// A new empty string.
u32 EmptyString(Emulator& e, u32 /*self*/, u32 /*cmd*/) { return NewString(e, ""); }

// A copy of the argument's text; nil without one.
u32 StringWithString(Emulator& e, u32 /*self*/, u32 /*cmd*/, u32 other) {
  const std::optional<std::string_view> text = TextOf(e, other);
  return text ? NewString(e, *text) : 0;
}

// ---- NSString, instance side ----------------------------------------------------------------

// Turns the receiver (an allocated object) into a string holding a copy of the bytes.
u32 InitWithUTF8String(Emulator& e, u32 self, u32 /*cmd*/, GuestPtr<const char> bytes) {
  if (self == 0 || !bytes || !GuestRangeFits(self, kStringObjectSize)) return self;
  const std::string_view source = GuestCString(e.mem(), bytes.address());
  const u32 text = NewTextBuffer(e, source);
  if (text == 0) return self;
  uint8_t* mem = e.mem();
  StoreU32(mem, self + kStringIsaOffset, e.objc_runtime().GetOrCreateClass("NSString"));
  StoreU32(mem, self + kStringFlagsOffset, kImmutableStringFlags);
  StoreU32(mem, self + kStringTextOffset, text);
  StoreU32(mem, self + kStringLengthOffset, static_cast<u32>(source.size()));
  return self;
}

u32 UTF8String(Emulator& e, u32 self, u32 /*cmd*/) {
  return self > 0xFFFFFFFFu - kStringTextOffset ? 0 : LoadU32(e.mem(), self + kStringTextOffset);
}
u32 CStringUsingEncoding(Emulator& e, u32 self, u32 cmd, u32 /*encoding*/) {
  return UTF8String(e, self, cmd);
}

u32 Length(Emulator& e, u32 self, u32 /*cmd*/) { return LengthWord(e, self); }
u32 LengthOfBytes(Emulator& e, u32 self, u32 /*cmd*/, u32 /*encoding*/) {
  return LengthWord(e, self);
}

bool IsEqualToString(Emulator& e, u32 self, u32 /*cmd*/, u32 other) {
  if (other == self) return true;
  const auto a = TextOf(e, self);
  const auto b = TextOf(e, other);
  return a && b && *a == *b;
}

// Copies the text and a NUL into the caller's buffer of `max_length` bytes. YES when the whole
// text fit; otherwise as much as fits is copied, NUL-terminated, and the answer is NO.
bool GetCString(Emulator& e, u32 self, u32 /*cmd*/, GuestPtr<char> buffer, u32 max_length,
                u32 /*encoding*/) {
  const auto text = TextOf(e, self);
  if (!text || !buffer || max_length == 0) return false;
  if (!GuestRangeFits(buffer.address(), max_length)) {
    spdlog::warn(
        "NSString getCString:maxLength:encoding: buffer 0x{:08x} of {} bytes runs past "
        "guest memory; nothing copied",
        buffer.address(), max_length);
    return false;
  }
  const size_t n = std::min<size_t>(text->size(), max_length - 1u);
  std::memmove(e.mem() + buffer.address(), text->data(), n);
  e.mem()[buffer.address() + n] = 0;
  return n == text->size();
}

int32_t Compare(Emulator& e, u32 self, u32 /*cmd*/, u32 other) {
  const auto a = TextOf(e, self);
  const auto b = TextOf(e, other);
  if (!a || !b) return 0;
  const int c = a->compare(*b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
// With the numeric-search option (64), runs of digits compare by their value ("3.1" < "4.0" <
// "10.1"); everything else byte by byte.
constexpr u32 kNumericSearch = 64;
int32_t NumericCompare(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      if (const int c = a.substr(i, ei - i).compare(b.substr(j, ej - j)); c != 0)
        return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}
int32_t CompareOptions(Emulator& e, u32 self, u32 cmd, u32 other, u32 options) {
  if ((options & kNumericSearch) == 0) return Compare(e, self, cmd, other);
  const auto a = TextOf(e, self);
  const auto b = TextOf(e, other);
  if (!a || !b) return 0;
  return NumericCompare(*a, *b);
}
int32_t CompareOptionsRange(Emulator& e, u32 self, u32 cmd, u32 other, u32 options,
                            GuestRange /*range*/) {
  return CompareOptions(e, self, cmd, other, options);
}

// {byte offset of the first occurrence, byte length of the needle}; {kNotFound, 0} for an empty
// needle, a missing text or no occurrence.
GuestRange RangeOfString(Emulator& e, u32 self, u32 /*cmd*/, u32 needle) {
  const auto hay = TextOf(e, self);
  const auto sought = TextOf(e, needle);
  if (!hay || !sought || sought->empty()) return {kNotFound, 0};
  const size_t at = hay->find(*sought);
  if (at == std::string_view::npos) return {kNotFound, 0};
  return {static_cast<u32>(at), static_cast<u32>(sought->size())};
}

bool HasPrefix(Emulator& e, u32 self, u32 /*cmd*/, u32 prefix) {
  const auto a = TextOf(e, self);
  const auto b = TextOf(e, prefix);
  return a && b && a->starts_with(*b);
}
bool HasSuffix(Emulator& e, u32 self, u32 /*cmd*/, u32 suffix) {
  const auto a = TextOf(e, self);
  const auto b = TextOf(e, suffix);
  return a && b && a->ends_with(*b);
}

u32 StringByAppendingString(Emulator& e, u32 self, u32 /*cmd*/, u32 other) {
  std::string text(TextOrEmpty(e, self));
  text += TextOrEmpty(e, other);
  return NewString(e, text);
}

// "dir" + "file" gives "dir/file"; a '/' is added only when the receiver's text is non-empty
// and does not end in one. Nothing else is normalised.
u32 StringByAppendingPathComponent(Emulator& e, u32 self, u32 /*cmd*/, u32 component) {
  std::string text(TextOrEmpty(e, self));
  if (!text.empty() && text.back() != '/') text += '/';
  text += TextOrEmpty(e, component);
  return NewString(e, text);
}

// ASCII letters only (the C locale); other bytes, UTF-8 sequences included, stay as they are.
int AsciiLower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
int AsciiUpper(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
template <int (*Map)(int)>
u32 MapBytes(Emulator& e, u32 self, u32 /*cmd*/) {
  const auto text = TextOf(e, self);
  if (!text) return self;
  std::string out(*text);
  for (char& c : out) c = static_cast<char>(Map(static_cast<unsigned char>(c)));
  return NewString(e, out);
}

int32_t IntValue(Emulator& e, u32 self, u32 /*cmd*/) {
  const auto text = TextOf(e, self);
  if (!text) return 0;
  // strtol saturates where atoi is undefined; the result is clamped to 32 bits.
  const long v = std::strtol(std::string(*text).c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}
float StringFloatValue(Emulator& e, u32 self, u32 /*cmd*/) {
  const auto text = TextOf(e, self);
  return text ? std::strtof(std::string(*text).c_str(), nullptr) : 0.0f;
}
double StringDoubleValue(Emulator& e, u32 self, u32 /*cmd*/) {
  const auto text = TextOf(e, self);
  return text ? std::strtod(std::string(*text).c_str(), nullptr) : 0.0;
}

// The byte at `index` when it is below the length word and the text has it, else 0.
uint16_t CharacterAtIndex(Emulator& e, u32 self, u32 /*cmd*/, u32 index) {
  const auto text = TextOf(e, self);
  if (!text || index >= LengthWord(e, self) || index >= text->size()) return 0;
  return static_cast<unsigned char>((*text)[index]);
}

// Substrings: nil (with a warning) when the index or range runs past the end of the text.
u32 SubstringFromIndex(Emulator& e, u32 self, u32 /*cmd*/, u32 index) {
  const std::string_view text = TextOrEmpty(e, self);
  if (index > text.size()) {
    spdlog::warn("NSString substringFromIndex: {} is past the end of a {}-byte text", index,
                 text.size());
    return 0;
  }
  return NewString(e, text.substr(index));
}
u32 SubstringToIndex(Emulator& e, u32 self, u32 /*cmd*/, u32 index) {
  const std::string_view text = TextOrEmpty(e, self);
  if (index > text.size()) {
    spdlog::warn("NSString substringToIndex: {} is past the end of a {}-byte text", index,
                 text.size());
    return 0;
  }
  return NewString(e, text.substr(0, index));
}
u32 SubstringWithRange(Emulator& e, u32 self, u32 /*cmd*/, GuestRange range) {
  const std::string_view text = TextOrEmpty(e, self);
  if (range.location > text.size() || range.length > text.size() - range.location) {
    spdlog::warn("NSString substringWithRange: {{{}, {}}} is past the end of a {}-byte text",
                 range.location, range.length, text.size());
    return 0;
  }
  return NewString(e, text.substr(range.location, range.length));
}

// Every occurrence of the target, left to right and not overlapping, replaced; an empty or
// missing target leaves the text as it is (a new string either way).
u32 StringByReplacingOccurrences(Emulator& e, u32 self, u32 /*cmd*/, u32 target, u32 replacement) {
  const auto text = TextOf(e, self);
  if (!text) return self;
  const std::string_view sought = TextOrEmpty(e, target);
  const std::string_view with = TextOrEmpty(e, replacement);
  if (sought.empty()) return NewString(e, *text);
  std::string out;
  size_t from = 0;
  for (size_t at = text->find(sought); at != std::string_view::npos;
       at = text->find(sought, from)) {
    out.append(text->substr(from, at - from));
    out.append(with);
    from = at + sought.size();
  }
  out.append(text->substr(from));
  return NewString(e, out);
}

// A new mutable string with a copy of the receiver's text (empty when it has none).
u32 NewMutableString(Emulator& e, std::string_view text);
u32 MutableCopy(Emulator& e, u32 self, u32 /*cmd*/) {
  return NewMutableString(e, TextOrEmpty(e, self));
}

// A new NSArray of new strings: the pieces between the separator's occurrences. An empty or
// missing separator gives one piece, the whole text; a receiver without text, an empty array.
u32 ComponentsSeparatedByString(Emulator& e, u32 self, u32 /*cmd*/, u32 separator) {
  std::lock_guard hold(CollectionsMutex(e));
  const u32 array = NewGuestArray(e, "NSArray");
  if (array == 0) return 0;
  const auto text = TextOf(e, self);
  if (!text) return array;
  const std::string whole(*text);  // the pieces are made while guest memory is read
  const std::string sep(TextOrEmpty(e, separator));
  ArrayElements* elements = FindArrayStore(e, array);
  size_t from = 0;
  while (true) {
    const size_t at = sep.empty() ? std::string::npos : whole.find(sep, from);
    const size_t end = at == std::string::npos ? whole.size() : at;
    elements->push_back(NewString(e, std::string_view(whole).substr(from, end - from)));
    if (at == std::string::npos) break;
    from = at + sep.size();
  }
  return array;
}

// ---- NSMutableString ------------------------------------------------------------------------

u32 NewMutableString(Emulator& e, std::string_view text) {
  const std::string copy(text);
  const u32 object = e.heap().Allocate(kStringObjectSize);
  if (object == 0) return 0;
  const u32 buffer = NewTextBuffer(e, copy);
  uint8_t* mem = e.mem();
  StoreU32(mem, object + kStringIsaOffset, e.objc_runtime().GetOrCreateClass("NSMutableString"));
  StoreU32(mem, object + kStringFlagsOffset, kMutableStringFlags);
  StoreU32(mem, object + kStringTextOffset, buffer);
  StoreU32(mem, object + kStringLengthOffset, buffer != 0 ? static_cast<u32>(copy.size()) : 0);
  return object;
}

u32 NewEmptyMutableString(Emulator& e, u32 /*self*/, u32 /*cmd*/) {
  return NewMutableString(e, "");
}
u32 NewEmptyMutableStringWithArg(Emulator& e, u32 /*self*/, u32 /*cmd*/, u32 /*ignored*/) {
  return NewMutableString(e, "");
}
u32 MutableStringWithString(Emulator& e, u32 /*self*/, u32 /*cmd*/, u32 other) {
  return NewMutableString(e, TextOrEmpty(e, other));
}

// Points the receiver at a fresh copy of `text`. When the buffer cannot be allocated the
// receiver keeps its old text.
void ReplaceText(Emulator& e, u32 self, std::string_view text) {
  if (!GuestRangeFits(self, kStringObjectSize)) return;
  const u32 buffer = NewTextBuffer(e, text);
  if (buffer == 0) {
    spdlog::warn("NSMutableString: no guest memory for a {}-byte text; left unchanged",
                 text.size());
    return;
  }
  StoreU32(e.mem(), self + kStringTextOffset, buffer);
  StoreU32(e.mem(), self + kStringLengthOffset, static_cast<u32>(text.size()));
}

u32 AppendString(Emulator& e, u32 self, u32 /*cmd*/, u32 other) {
  std::string text(TextOrEmpty(e, self));
  text += TextOrEmpty(e, other);
  ReplaceText(e, self, text);
  return self;
}
u32 SetString(Emulator& e, u32 self, u32 /*cmd*/, u32 other) {
  ReplaceText(e, self, TextOrEmpty(e, other));
  return self;
}

// Removes min(length, text length - location) bytes from the location; a location at or past
// the end changes nothing.
u32 DeleteCharactersInRange(Emulator& e, u32 self, u32 /*cmd*/, GuestRange range) {
  std::string text(TextOrEmpty(e, self));
  if (range.location >= text.size()) return self;
  text.erase(range.location, std::min<size_t>(range.length, text.size() - range.location));
  ReplaceText(e, self, text);
  return self;
}

constexpr const char* kStr = "NSString";
constexpr const char* kMutableString = "NSMutableString";

constexpr HostMethodRow kNSStringMethods[] = {
    {kStr, kClass, "stringWithUTF8String:", HostMethod<&StringWithUTF8String>},
    {kStr, kClass, "stringWithCString:encoding:", HostMethod<&StringWithCString>},
    {kStr, kClass, "stringWithCharacters:length:", HostMethod<&StringWithCharacters>},
    {kStr, kClass, "stringWithFormat:", HostMethod<&StringWithFormat>},
    {kStr, kClass, "stringWithFormat:locale:", HostMethod<&StringWithFormatLocale>},
    {kStr, kClass, "string", HostMethod<&EmptyString>},
    {kStr, kClass, "stringWithString:", HostMethod<&StringWithString>},
    {kStr, kInst, "initWithUTF8String:", HostMethod<&InitWithUTF8String>},
    {kStr, kInst, "UTF8String", HostMethod<&UTF8String>},
    {kStr, kInst, "cStringUsingEncoding:", HostMethod<&CStringUsingEncoding>},
    {kStr, kInst, "length", HostMethod<&Length>},
    {kStr, kInst, "lengthOfBytesUsingEncoding:", HostMethod<&LengthOfBytes>},
    {kStr, kInst, "isEqualToString:", HostMethod<&IsEqualToString>},
    {kStr, kInst, "getCString:maxLength:encoding:", HostMethod<&GetCString>},
    {kStr, kInst, "compare:", HostMethod<&Compare>},
    {kStr, kInst, "compare:options:", HostMethod<&CompareOptions>},
    {kStr, kInst, "compare:options:range:", HostMethod<&CompareOptionsRange>},
    {kStr, kInst, "rangeOfString:", HostMethod<&RangeOfString>},
    {kStr, kInst, "hasPrefix:", HostMethod<&HasPrefix>},
    {kStr, kInst, "hasSuffix:", HostMethod<&HasSuffix>},
    {kStr, kInst, "stringByAppendingString:", HostMethod<&StringByAppendingString>},
    {kStr, kInst, "stringByAppendingPathComponent:", HostMethod<&StringByAppendingPathComponent>},
    {kStr, kInst, "lowercaseString", HostMethod<&MapBytes<&AsciiLower>>},
    {kStr, kInst, "uppercaseString", HostMethod<&MapBytes<&AsciiUpper>>},
    {kStr, kInst, "intValue", HostMethod<&IntValue>},
    {kStr, kInst, "floatValue", HostMethod<&StringFloatValue>},
    {kStr, kInst, "doubleValue", HostMethod<&StringDoubleValue>},
    {kStr, kInst, "characterAtIndex:", HostMethod<&CharacterAtIndex>},
    {kStr, kInst, "description", kAnswerSelf},
    {kStr, kInst, "copy", kAnswerSelf},
    {kStr, kInst,
     "stringByReplacingOccurrencesOfString:withString:", HostMethod<&StringByReplacingOccurrences>},
    // No character sets are emulated: trimming leaves the receiver as it is.
    {kStr, kInst, "stringByTrimmingCharactersInSet:", kAnswerSelf},
    {kStr, kInst, "substringFromIndex:", HostMethod<&SubstringFromIndex>},
    {kStr, kInst, "substringToIndex:", HostMethod<&SubstringToIndex>},
    {kStr, kInst, "substringWithRange:", HostMethod<&SubstringWithRange>},
    {kStr, kInst, "mutableCopy", HostMethod<&MutableCopy>},
    {kStr, kInst, "componentsSeparatedByString:", HostMethod<&ComponentsSeparatedByString>},
    {kStr, kInst, "dataUsingEncoding:", HostMethod<&Inert>},
};

constexpr HostMethodRow kNSMutableStringMethods[] = {
    {kMutableString, kClass, "alloc", HostMethod<&NewEmptyMutableString>},
    {kMutableString, kClass, "allocWithZone:", HostMethod<&NewEmptyMutableStringWithArg>},
    {kMutableString, kClass, "new", HostMethod<&NewEmptyMutableString>},
    {kMutableString, kClass, "string", HostMethod<&NewEmptyMutableString>},
    {kMutableString, kClass, "stringWithCapacity:", HostMethod<&NewEmptyMutableStringWithArg>},
    {kMutableString, kClass, "stringWithString:", HostMethod<&MutableStringWithString>},
    {kMutableString, kInst, "init", kAnswerSelf},
    {kMutableString, kInst, "initWithCapacity:", kAnswerSelf},
    {kMutableString, kInst, "appendString:", HostMethod<&AppendString>},
    {kMutableString, kInst, "setString:", HostMethod<&SetString>},
    {kMutableString, kInst, "deleteCharactersInRange:", HostMethod<&DeleteCharactersInRange>},
    {kMutableString, kInst, "UTF8String", HostMethod<&UTF8String>},
    {kMutableString, kInst, "length", HostMethod<&Length>},
    {kMutableString, kInst, "isEqualToString:", HostMethod<&IsEqualToString>},
    {kMutableString, kInst, "compare:", HostMethod<&Compare>},
    {kMutableString, kInst, "rangeOfString:", HostMethod<&RangeOfString>},
    {kMutableString, kInst, "hasPrefix:", HostMethod<&HasPrefix>},
    {kMutableString, kInst, "hasSuffix:", HostMethod<&HasSuffix>},
    {kMutableString, kInst, "description", kAnswerSelf},
    {kMutableString, kInst, "copy", kAnswerSelf},
    {kMutableString, kInst, "mutableCopy", HostMethod<&MutableCopy>},
};

}  // namespace

void RegisterStringHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSStringMethods);
  RegisterHostMethods(runtime, kNSMutableStringMethods);
}

}  // namespace emu2
