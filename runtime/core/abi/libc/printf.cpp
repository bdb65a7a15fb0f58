/*
 * Implements the format engine and the six printf-family imports declared in printf.h. An argument
 * source hands out 32-bit words on demand, from the call's registers and stack, from a guest
 * va_list, or from a host array. AppendPrintf walks the format once, copying literal runs and
 * parsing flags, width, precision and length letters, and takes one or two words per conversion
 * through a running index. Integers go through FormatInteger, and the output is checked against
 * kMaxPrintfOutput before each element and once at the end. The imports format first, then write
 * to a host stream or copy into a guest buffer, and answer the full text length clamped to
 * INT32_MAX.
 */
#include "runtime/core/abi/libc/printf.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/log.h"

namespace emu2 {

PrintfArgSource PrintfArgSource::FromCall(const armv7re::CpuState& cpu, uint32_t first_word) {
  PrintfArgSource source(Kind::kCall);
  source.cpu_ = &cpu;
  source.first_word_ = first_word;
  return source;
}

PrintfArgSource PrintfArgSource::FromVaList(const uint8_t* mem, uint32_t va_list) {
  PrintfArgSource source(Kind::kVaList);
  source.mem_ = mem;
  source.va_list_ = va_list;
  return source;
}

PrintfArgSource PrintfArgSource::FromWords(const uint32_t* words, size_t count) {
  PrintfArgSource source(Kind::kWords);
  source.words_ = words;
  source.count_ = count;
  return source;
}

// For kCall the index is offset by the source's first word, so for sprintf (first word 2) Word(1)
// is call word 3, which is r3. For kVaList word k is read at va_list + 4k and the va_list is never
// advanced. For kWords any index past count_ reads 0.
uint32_t PrintfArgSource::Word(uint64_t index) const {
  switch (kind_) {
    case Kind::kCall:
      return GuestArgWords(cpu_, 4)[static_cast<uint32_t>(first_word_ + index)];
    case Kind::kVaList:
      return LoadU32(mem_, static_cast<uint32_t>(va_list_ + 4 * index));
    case Kind::kWords:
      return index < count_ ? words_[index] : 0;
  }
  // Reached only if kind_ holds a value outside the enum.
  return 0;
}

PrintfArgSource ArgsFromVaList(const Emulator& emulator, uint32_t va_list) {
  return PrintfArgSource::FromVaList(emulator.mem(), va_list);
}

// Digits are produced least significant first into digits[], whose 24 bytes hold the 20 decimal
// digits of the largest 64-bit value. Example: magnitude 42, negative, width 6, precision 3, no
// flags gives digits "24", one leading zero, a body of 4 and a pad of 2, so the result is "
// -042".
void FormatInteger(std::string& out, uint64_t magnitude, bool negative, uint64_t width,
                   int64_t precision, bool zero, bool left, unsigned base, bool upper) {
  const char* digit_chars = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[24];
  size_t n = 0;
  // No precision (-1) still prints "0" for a zero value.
  if (magnitude != 0 || precision != 0) {
    do {
      digits[n++] = digit_chars[magnitude % base];
      magnitude /= base;
    } while (magnitude != 0);
  }
  const uint64_t leading_zeros = precision > 0 && static_cast<uint64_t>(precision) > n
                                     ? static_cast<uint64_t>(precision) - n
                                     : 0;
  const uint64_t body = n + leading_zeros + (negative ? 1 : 0);
  const uint64_t pad = width > body ? width - body : 0;
  // When both flags are given, left wins and the zero flag has no effect.
  if (!zero && !left) out.append(pad, ' ');
  if (negative) out.push_back('-');
  if (zero && !left) out.append(pad, '0');
  out.append(leading_zeros, '0');
  while (n > 0) out.push_back(digits[--n]);
  if (left) out.append(pad, ' ');
}

namespace {

// Whether this kind of clamp is logged now: the first time in the process only, so a guest
// that asks on every call cannot flood the log.
bool FirstTime(std::atomic<bool>& logged) {
  // exchange hands back the previous value, so only the first caller ever sees false.
  return !logged.exchange(true, std::memory_order_relaxed);
}

std::atomic<bool> g_width_logged{false};
std::atomic<bool> g_precision_logged{false};
std::atomic<bool> g_cut_logged{false};

// Example: a width of 100000 comes back as 4096 and is logged on the first such call only.
uint64_t ClampField(uint64_t value, const char* what, std::atomic<bool>& logged) {
  if (value <= kMaxPrintfField) return value;
  if (FirstTime(logged))
    spdlog::error("[emu2] printf: {} {} clamped to {} (logged once)", what, value,
                  kMaxPrintfField);
  return kMaxPrintfField;
}

// Cuts what this call appended after `start` to kMaxPrintfOutput bytes; true when it did.
bool CutToCap(std::string& out, size_t start) {
  // Measured from start, so text that was already in out before this call does not count toward
  // the cap.
  if (out.size() - start <= kMaxPrintfOutput) return false;
  if (FirstTime(g_cut_logged))
    spdlog::error("[emu2] printf: text longer than {} bytes cut (logged once)", kMaxPrintfOutput);
  out.resize(start + kMaxPrintfOutput);
  return true;
}

}  // namespace

void AppendPrintf(std::string& out, const uint8_t* mem, const char* format, size_t length,
                  const PrintfArgSource& args) {
  const size_t start = out.size();
  uint64_t next = 0;  // index of the next argument word
  size_t i = 0;
  while (i < length) {
    // Each element is appended whole, so an element that overshoots is trimmed here on the next
    // pass or by the final cut.
    if (CutToCap(out, start)) return;
    const char c = format[i];
    if (c != '%') {
      // Copies the whole run of literal bytes up to the next '%' in one append.
      const char* pct = static_cast<const char*>(std::memchr(format + i, '%', length - i));
      const size_t run = pct ? static_cast<size_t>(pct - (format + i)) : length - i;
      out.append(format + i, run);
      i += run;
      continue;
    }
    ++i;
    if (i >= length) {
      out.push_back('%');
      break;
    }
    if (format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    bool left = false;
    bool zero = false;
    while (i < length && (format[i] == ' ' || format[i] == '#' || format[i] == '+' ||
                          format[i] == '-' || format[i] == '0')) {
      if (format[i] == '-') left = true;
      if (format[i] == '0') zero = true;
      ++i;
    }
    uint64_t width = 0;
    while (i < length && format[i] >= '0' && format[i] <= '9') {
      // The value saturates at 2^40 so a long digit run cannot overflow before ClampField;
      // "%99999999999999999999d" becomes 2^40 and then 4096.
      width = std::min<uint64_t>(width * 10 + static_cast<uint64_t>(format[i] - '0'), 1ull << 40);
      ++i;
    }
    int64_t precision = -1;
    if (i < length && format[i] == '.') {
      ++i;
      uint64_t p = 0;
      while (i < length && format[i] >= '0' && format[i] <= '9') {
        p = std::min<uint64_t>(p * 10 + static_cast<uint64_t>(format[i] - '0'), 1ull << 40);
        ++i;
      }
      // "%.d" gives precision 0, so a zero value prints no digits.
      precision = static_cast<int64_t>(p);
    }
    width = ClampField(width, "width", g_width_logged);
    int ells = 0;
    // strchr would also match the terminating NUL of its set, so the extra test keeps a NUL byte
    // in the format from being read as a length letter. Only the count of 'l' matters.
    while (i < length && std::strchr("lhzjt", format[i]) != nullptr && format[i] != '\0') {
      if (format[i] == 'l') ++ells;
      ++i;
    }
    if (i >= length) break;  // a conversion cut off by the end prints nothing
    const char conversion = format[i++];
    // A precision only shortens a text; for numbers it adds digits and is clamped.
    if (conversion != 's' && precision > 0)
      precision = static_cast<int64_t>(
          ClampField(static_cast<uint64_t>(precision), "precision", g_precision_logged));
    const bool wide = ells >= 2;
    switch (conversion) {
      case 'd':
      case 'i': {
        int64_t value;
        if (wide) {
          const uint64_t lo = args.Word(next);
          const uint64_t hi = args.Word(next + 1);
          next += 2;
          value = static_cast<int64_t>(lo | (hi << 32));
        } else {
          // One word, sign-extended from 32 bits.
          value = static_cast<int32_t>(args.Word(next++));
        }
        const uint64_t magnitude =
            value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        FormatInteger(out, magnitude, value < 0, width, precision, zero, left, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        // Zero-extended; with "ll" the second word supplies the high 32 bits.
        uint64_t value = args.Word(next++);
        if (wide) value |= static_cast<uint64_t>(args.Word(next++)) << 32;
        FormatInteger(out, value, false, width, precision, zero, left, conversion == 'u' ? 10 : 16,
                      conversion == 'X');
        break;
      }
      case 'c':
        // Only the low byte of the word is printed; width and flags are not applied.
        out.push_back(static_cast<char>(args.Word(next++) & 0xFF));
        break;
      case 's': {
        const uint32_t text = args.Word(next++);
        if (text == 0) {
          out.append("(null)");
          break;
        }
        const uint64_t limit = precision >= 0 ? std::min<uint64_t>(static_cast<uint64_t>(precision),
                                                                   kMaxPrintfOutput)
                                              : kMaxPrintfOutput;
        out.append(GuestCString(mem, text, limit));
        break;
      }
      case 'p': {
        char buffer[16];
        // Width and flags are not applied here.
        std::snprintf(buffer, sizeof buffer, "0x%08x", args.Word(next++));
        out.append(buffer);
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'F':
      case 'G': {
        // A double always takes two words, whatever length letters come before it.
        const uint64_t lo = args.Word(next);
        const uint64_t hi = args.Word(next + 1);
        next += 2;
        const uint64_t bits = lo | (hi << 32);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        char host_format[16];
        // Only the precision and the conversion letter are passed on to the host, so width and
        // flags are dropped. The precision is at most 4096 here, and "%.4096f" fits in 16 bytes.
        if (precision >= 0)
          std::snprintf(host_format, sizeof host_format, "%%.%d%c", static_cast<int>(precision),
                        conversion);
        else
          std::snprintf(host_format, sizeof host_format, "%%%c", conversion);
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof buffer, host_format, value);
        // snprintf answers the length it would have written, so the append stops at the 63 bytes
        // actually in the buffer; for example "%f" of 1e100 is cut there.
        if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
        break;
      }
      default:
        // No argument is taken, so next is unchanged for the conversions that follow.
        out.push_back('%');
        out.push_back(conversion);
        break;
    }
  }
  // The element that ended the format may have crossed the cap too.
  CutToCap(out, start);
}

std::string FormatPrintf(const Emulator& emulator, const char* format, size_t length,
                         const PrintfArgSource& args) {
  std::string out;
  // A null format or a zero length gives the empty text without touching guest memory.
  if (format != nullptr && length != 0) AppendPrintf(out, emulator.mem(), format, length, args);
  return out;
}

std::string FormatPrintfAt(const Emulator& emulator, uint32_t format, const PrintfArgSource& args) {
  // Address 0 gives the empty text without reading guest memory.
  if (format == 0) return {};
  const std::string_view text = GuestCString(emulator.mem(), format);
  return FormatPrintf(emulator, text.data(), text.size(), args);
}

namespace libc {

namespace {

std::string Format(ImportCall& call, GuestPtr<const char> format, const PrintfArgSource& args) {
  return FormatPrintfAt(call.emulator(), format.address(), args);
}

int32_t Length(const std::string& text) {
  return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

int32_t Write(std::FILE* stream, const std::string& text) {
  // Answers the formatted length, not the count fwrite reports.
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
  return Length(text);
}

// Copies min(size - 1, length) bytes and a NUL into the guest buffer; refuses (with a log line)
// a null buffer or one that runs past the end of guest memory. Answers whether it wrote.
bool CopyOut(ImportCall& call, const char* what, uint32_t buffer, uint64_t size,
             const std::string& text) {
  // Callers pass a size of at least 1. Example: snprintf with size 4 and the text "hello" writes
  // "hel" and a NUL, and the import still answers 5.
  const uint64_t n = std::min<uint64_t>(size - 1, text.size());
  if (buffer == 0 || !GuestRangeFits(buffer, n + 1)) {
    spdlog::error("[emu2] {}: buffer 0x{:08x} cannot take {} bytes; nothing written", what, buffer,
                  n + 1);
    return false;
  }
  std::memcpy(call.mem() + buffer, text.data(), n);
  call.mem()[buffer + n] = 0;
  return true;
}

}  // namespace

int32_t Printf(ImportCall& call, GuestPtr<const char> format, VarArgs) {
  // Argument words start at r1 because r0 holds the format.
  return Write(stdout, Format(call, format, PrintfSource(*call.cpu)));
}

int32_t Vprintf(ImportCall& call, GuestPtr<const char> format, uint32_t va_list) {
  return Write(stdout, Format(call, format, PrintfArgSource::FromVaList(call.mem(), va_list)));
}

// The stream argument is not read; output goes to stderr.
int32_t Vfprintf(ImportCall& call, uint32_t, GuestPtr<const char> format, uint32_t va_list) {
  return Write(stderr, Format(call, format, PrintfArgSource::FromVaList(call.mem(), va_list)));
}

int32_t Sprintf(ImportCall& call, GuestPtr<char> buffer, GuestPtr<const char> format, VarArgs) {
  const std::string text = Format(call, format, ArgsFromR2ThenStack(*call.cpu));
  // The size given is the text length plus one, so the whole text and its NUL are copied. The
  // answer is -1 when the buffer cannot take them.
  if (!CopyOut(call, "sprintf", buffer.address(), uint64_t{text.size()} + 1, text)) return -1;
  return Length(text);
}

int32_t Snprintf(ImportCall& call, GuestPtr<char> buffer, uint32_t size,
                 GuestPtr<const char> format, VarArgs) {
  const std::string text = Format(call, format, ArgsFromR3ThenStack(*call.cpu));
  // A null buffer or a size of 0 writes nothing and only answers the length.
  if (buffer && size != 0 && !CopyOut(call, "snprintf", buffer.address(), size, text)) return -1;
  return Length(text);
}

int32_t Vsnprintf(ImportCall& call, GuestPtr<char> buffer, uint32_t size,
                  GuestPtr<const char> format, uint32_t va_list) {
  const std::string text = Format(call, format, PrintfArgSource::FromVaList(call.mem(), va_list));
  if (buffer && size != 0 && !CopyOut(call, "vsnprintf", buffer.address(), size, text)) return -1;
  return Length(text);
}

}  // namespace libc

}  // namespace emu2
