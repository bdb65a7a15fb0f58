// The printf family over guest arguments: one format engine (FormatPrintf) that reads a format
// held in guest memory and takes its arguments one 32-bit word at a time from an argument
// source, and the six imports built on it.
//
// Arguments are guest words: a 64-bit integer or a double is two consecutive words, low word
// first, with no alignment padding (the guest ABI aligns 64-bit arguments to 4 bytes in
// registers and on the stack alike), so a double after one integer argument of sprintf sits in
// r3 and the first stack word.
//
// Conversions: d i u x X (with "ll" a 64-bit value; h l z j t alone keep one word), c, s
// (0 prints "(null)"), p ("0x" and 8 hex digits), e f g E F G (host formatting of the double,
// at most 63 characters). Flags " #+-0" are read; only "-" and "0" act, and only on integers.
// A width or precision is a run of decimal digits ("*" is not one). Any other conversion byte
// ("%@", "%n", "%o", "%a") is copied through as "%" and the byte without taking an argument;
// the engine never writes guest memory. "%" as the last byte prints "%"; a conversion cut off
// by the end of the format prints nothing.
//
// Guest input is untrusted: widths, and precisions of numbers, above kMaxPrintfField are
// clamped to it (a precision on "%s" only shortens the text and is taken as it is), and a text
// that would grow past kMaxPrintfOutput ends there, whichever element crosses it. Each kind of
// clamp (width, precision, cut) is logged once per process, however often a guest asks. A "%s"
// text ends at its NUL, at its precision or at the end of guest memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

class Emulator;

constexpr uint64_t kMaxPrintfField = 4096;
constexpr size_t kMaxPrintfOutput = size_t{16} << 20;

// Where the argument words come from: Word(k) is argument word k (k from 0), read when asked.
class PrintfArgSource {
 public:
  // Words of a call: argument word `first` of the call's words (r0..r3, then the guest stack at
  // r13 + 4k) is Word(0).
  static PrintfArgSource FromCall(const armv7re::CpuState& cpu, uint32_t first_word);
  // A guest va_list: a pointer to the next argument word; never advanced.
  static PrintfArgSource FromVaList(const uint8_t* mem, uint32_t va_list);
  // Host words (callers in the runtime, tests); words past `count` read as 0.
  static PrintfArgSource FromWords(const uint32_t* words, size_t count);

  uint32_t Word(uint64_t index) const;

 private:
  enum class Kind { kCall, kVaList, kWords };
  PrintfArgSource(Kind kind) : kind_(kind) {}

  Kind kind_;
  const armv7re::CpuState* cpu_ = nullptr;
  uint32_t first_word_ = 0;
  const uint8_t* mem_ = nullptr;
  uint32_t va_list_ = 0;
  const uint32_t* words_ = nullptr;
  size_t count_ = 0;
};

// The sources of the family's imports, over the calling thread's registers and stack.
inline PrintfArgSource PrintfSource(const armv7re::CpuState& cpu) {  // r1, r2, r3, stack
  return PrintfArgSource::FromCall(cpu, 1);
}
inline PrintfArgSource ArgsFromR2ThenStack(const armv7re::CpuState& cpu) {
  return PrintfArgSource::FromCall(cpu, 2);
}
inline PrintfArgSource ArgsFromR3ThenStack(const armv7re::CpuState& cpu) {
  return PrintfArgSource::FromCall(cpu, 3);
}
PrintfArgSource ArgsFromVaList(const Emulator& emulator, uint32_t va_list);

// The text of `format` (length bytes in guest memory, viewed through the memory base) with the
// arguments of `args`. A zero length gives the empty text.
std::string FormatPrintf(const Emulator& emulator, const char* format, size_t length,
                         const PrintfArgSource& args);
// The same, appended to `out`, for callers that hold the memory base only; `mem` must be the
// guest memory base the format and the "%s" addresses belong to.
void AppendPrintf(std::string& out, const uint8_t* mem, const char* format, size_t length,
                  const PrintfArgSource& args);
// The text of the NUL-terminated format at guest address `format`.
std::string FormatPrintfAt(const Emulator& emulator, uint32_t format, const PrintfArgSource& args);

// Integer formatting of the engine: digits of `magnitude` in base 10 or 16, a precision that
// pads with leading zeros (0 with precision 0 prints no digits), then width padding: blanks
// before the sign, or zeros after it (zero flag), or blanks after the digits (left flag).
// A negative precision means none.
void FormatInteger(std::string& out, uint64_t magnitude, bool negative, uint64_t width,
                   int64_t precision, bool zero, bool left, unsigned base, bool upper);

namespace libc {
int32_t Printf(ImportCall& call, GuestPtr<const char> format, VarArgs values);
int32_t Vprintf(ImportCall& call, GuestPtr<const char> format, uint32_t va_list);
int32_t Vfprintf(ImportCall& call, uint32_t stream, GuestPtr<const char> format, uint32_t va_list);
int32_t Sprintf(ImportCall& call, GuestPtr<char> buffer, GuestPtr<const char> format,
                VarArgs values);
int32_t Snprintf(ImportCall& call, GuestPtr<char> buffer, uint32_t size,
                 GuestPtr<const char> format, VarArgs values);
int32_t Vsnprintf(ImportCall& call, GuestPtr<char> buffer, uint32_t size,
                  GuestPtr<const char> format, uint32_t va_list);
}  // namespace libc

}  // namespace emu2
