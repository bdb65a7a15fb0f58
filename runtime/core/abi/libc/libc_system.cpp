/*
 * Host implementations of C library, system and Foundation imports that work directly on guest
 * memory through call.mem() offsets. Allocation goes to the emulator's guest heap; sscanf is a
 * self-contained format walker; qsort and bsearch call back into guest comparators through
 * dispatch. sysctlbyname and gethostname answer from fixed tables or the UIKit host, and the CF
 * constructors build small heap records holding a marker, a length and copied data. Bulk writes
 * into guest memory are checked with RangeFits first, and the stop functions end the process or
 * halt the guest.
 */
#include "runtime/core/abi/libc/libc_system.h"

#include <execinfo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/log.h"
#include "runtime/core/runtime/network/bsd_numbering.h"
#include "runtime/platform/uikit_host.h"

namespace emu2::libc {

namespace {

std::string_view ArgText(ImportCall& call, GuestPtr<const char> text) {
  // A null guest pointer reads as empty text instead of reading at guest address 0.
  if (!text) return {};
  return GuestCString(call.mem(), text.address());
}

bool RangeFits(const char* what, uint32_t address, uint64_t bytes) {
  // Address 0 is refused outright, whatever GuestRangeFits says, and every refusal is logged;
  // callers treat false as "write nothing".
  if (address != 0 && GuestRangeFits(address, bytes)) return true;
  spdlog::error("[emu2] {}: range 0x{:08x} of {} bytes is not in guest memory; refused", what,
                address, bytes);
  return false;
}

}  // namespace

// ---- Allocation -----------------------------------------------------------------------------

uint32_t Malloc(ImportCall& call, uint32_t size) { return call.emulator().heap().Allocate(size); }

void Free(ImportCall& call, uint32_t block) { call.emulator().heap().Free(block); }

// The heap's granule record gives the size of every live block, so the copy takes no more bytes
// than the old block holds.
uint32_t Realloc(ImportCall& call, uint32_t block, uint32_t size) {
  GuestHeap& heap = call.emulator().heap();
  // A null block is a plain allocation, and a size of 0 frees the block and answers null.
  if (block == 0) return heap.Allocate(size);
  if (size == 0) {
    heap.Free(block);
    return 0;
  }
  // Blocks start on 16-byte granules; any other address shares its granule's record.
  const uint32_t old_size = (block & 15u) == 0 ? heap.granule_record(block).size : 0;
  if (old_size == 0) {
    spdlog::error("[emu2] realloc: 0x{:08x} is not a live heap block; refused", block);
    return 0;
  }
  // The new block is taken before the old one is freed, so when the heap is full the caller gets 0
  // and keeps its original block intact.
  const uint32_t grown = heap.Allocate(size);
  if (grown == 0) return 0;
  // Copies the smaller of the two sizes: a 24-byte block grown to 100 moves 24 bytes, and shrunk
  // to 8 it moves 8.
  std::memmove(call.mem() + grown, call.mem() + block, std::min(old_size, size));
  heap.Free(block);
  return grown;
}

uint32_t Strlen(ImportCall& call, GuestPtr<const char> text) {
  if (!text) return 0;
  // The 64-bit length is clamped to UINT32_MAX so it cannot wrap in the guest's 32-bit return
  // value.
  return static_cast<uint32_t>(
      std::min<uint64_t>(GuestStrlen(call.mem(), text.address()), UINT32_MAX));
}

// ---- sscanf ---------------------------------------------------------------------------------

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Walks format_ against a private copy of the input, with pos_ as the read cursor, storing each
// converted value through the next guest pointer in pointers_. The input is held as a std::string
// so strtoll, strtoull and strtod always find a NUL after the text. The walk stops at the first
// mismatch or failed conversion, and the number of assignments made so far is the result; running
// out of input never gives a negative answer.
class Scanner {
 public:
  Scanner(ImportCall& call, std::string input, std::string_view format, VarArgs pointers)
      : call_(call), input_(std::move(input)), format_(format), pointers_(pointers) {}

  int32_t Run() {
    size_t f = 0;
    while (f < format_.size()) {
      const char c = format_[f];
      // One whitespace character in the format consumes any run of input whitespace, including
      // none.
      if (IsSpace(c)) {
        SkipSpace();
        ++f;
        continue;
      }
      // A literal must equal the next input byte: format "%d,%d" on "3;4" stores 3, then stops at
      // ';' and answers 1.
      if (c != '%') {
        if (pos_ >= input_.size() || input_[pos_] != c) break;
        ++pos_;
        ++f;
        continue;
      }
      ++f;
      if (!Conversion(f)) break;
    }
    return assigned_;
  }

 private:
  void SkipSpace() {
    while (pos_ < input_.size() && IsSpace(input_[pos_])) ++pos_;
  }

  // Pointers are taken from the variadic words in order, and only by conversions that assign, so
  // "%*d %d" stores through the first pointer.
  uint32_t NextPointer() { return pointers_.Word(next_pointer_++); }

  // Truncates the value to the size chosen by the length modifier; any size other than 1, 2 or 8
  // writes 32 bits. A null target is skipped, but the caller still counts the conversion as
  // assigned.
  void StoreInteger(uint32_t to, uint64_t value, uint32_t bytes) {
    if (to == 0) return;
    switch (bytes) {
      case 1:
        StoreGuest<uint8_t>(call_.mem(), to, static_cast<uint8_t>(value));
        break;
      case 2:
        StoreGuest<uint16_t>(call_.mem(), to, static_cast<uint16_t>(value));
        break;
      case 8:
        StoreGuest<uint64_t>(call_.mem(), to, value);
        break;
      default:
        StoreU32(call_.mem(), to, static_cast<uint32_t>(value));
        break;
    }
  }

  // Stores bytes (and a NUL when asked); false (walk ends) when the range is not in memory.
  bool StoreBytes(uint32_t to, std::string_view bytes, bool nul) {
    // A null target stores nothing but lets the walk go on.
    if (to == 0) return true;
    if (!RangeFits("sscanf", to, bytes.size() + (nul ? 1 : 0))) return false;
    std::memcpy(call_.mem() + to, bytes.data(), bytes.size());
    if (nul) call_.mem()[to + bytes.size()] = 0;
    return true;
  }

  // One conversion from format_[f] (just past "%"); false ends the walk.
  bool Conversion(size_t& f) {
    bool suppress = false;
    if (f < format_.size() && format_[f] == '*') {
      suppress = true;
      ++f;
    }
    uint64_t width = 0;
    bool has_width = false;
    while (f < format_.size() && format_[f] >= '0' && format_[f] <= '9') {
      // The field width saturates at 2^30 so a long digit run cannot overflow; only %s, %c and %[
      // are bounded by it here.
      width = std::min<uint64_t>(width * 10 + static_cast<uint64_t>(format_[f] - '0'), 1u << 30);
      has_width = true;
      ++f;
    }
    uint32_t bytes = 4;
    bool length_given = false;
    bool half = false;
    // Length modifiers pick the store size: hh is 1 byte, h is 2, ll, L and j are 8, and l, z and
    // t are 4. For floating conversions any modifier other than h or hh stores a double, so %lf
    // and %Lf write 8 bytes while %f and %hf write a 4-byte float.
    if (f + 1 < format_.size() && format_.substr(f, 2) == "hh") {
      bytes = 1, half = true, length_given = true, f += 2;
    } else if (f + 1 < format_.size() && format_.substr(f, 2) == "ll") {
      bytes = 8, length_given = true, f += 2;
    } else if (f < format_.size() && std::strchr("hlLjzt", format_[f]) && format_[f] != 0) {
      const char m = format_[f++];
      length_given = true;
      bytes = m == 'h' ? 2 : (m == 'L' || m == 'j') ? 8 : 4;
      half = m == 'h';
    }
    // A format that ends right after the "%", star, width or modifier ends the walk.
    if (f >= format_.size()) return false;
    const char conversion = format_[f++];
    const char* begin = input_.c_str() + pos_;
    char* end = nullptr;
    switch (conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        // Integer conversions skip leading input whitespace; %d parses base 10 and %i base 0, so
        // "0x1f" gives 31 and "017" gives 15. The signed result is kept as its 64-bit pattern and
        // cut to the store size, so %hhd of "-1" stores 0xff.
        SkipSpace();
        begin = input_.c_str() + pos_;
        uint64_t value;
        if (conversion == 'd' || conversion == 'i') {
          value = static_cast<uint64_t>(std::strtoll(begin, &end, conversion == 'd' ? 10 : 0));
        } else {
          const int base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
          value = std::strtoull(begin, &end, base);
        }
        // Consuming no digits is a matching failure: the walk ends and no pointer is consumed.
        if (end == begin) return false;
        pos_ += static_cast<size_t>(end - begin);
        if (!suppress) {
          StoreInteger(NextPointer(), value, bytes);
          ++assigned_;
        }
        return true;
      }
      case 'a':
      case 'A':
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G': {
        SkipSpace();
        begin = input_.c_str() + pos_;
        // strtod accepts decimal, hexadecimal-float, inf and nan forms for every one of these
        // conversion letters alike.
        const double value = std::strtod(begin, &end);
        if (end == begin) return false;
        pos_ += static_cast<size_t>(end - begin);
        if (!suppress) {
          const uint32_t to = NextPointer();
          // A null target is skipped but still counted as assigned.
          if (to != 0) {
            if (length_given && !half)
              StoreGuest<double>(call_.mem(), to, value);
            else
              StoreGuest<float>(call_.mem(), to, static_cast<float>(value));
          }
          ++assigned_;
        }
        return true;
      }
      case 's': {
        SkipSpace();
        size_t n = 0;
        // %s takes non-whitespace bytes up to the width, when one is given, and stores them with a
        // NUL; "%3s" on "abcdef" stores "abc" and leaves the cursor at 'd'.
        while (pos_ + n < input_.size() && !IsSpace(input_[pos_ + n]) && (!has_width || n < width))
          ++n;
        if (n == 0) return false;
        return Take(suppress, n, true);
      }
      case 'c': {
        // %c skips no whitespace, defaults to one byte and stores no NUL; a width larger than the
        // input left fails without taking anything.
        const size_t n = has_width ? static_cast<size_t>(width) : 1;
        if (n == 0 || pos_ + n > input_.size()) return false;
        return Take(suppress, n, false);
      }
      case '[': {
        // A ']' directly after "[" or "[^" belongs to the set instead of closing it, "x-y" marks
        // the inclusive byte range x..y, and a '-' that comes first or last is literal. Example:
        // "%[^,]" on "ab,c" marks ',', and with the negation it takes "ab", stores it with a NUL
        // and stops at the comma.
        bool member[256] = {};
        bool negate = false;
        if (f < format_.size() && format_[f] == '^') negate = true, ++f;
        size_t first = f;
        if (f < format_.size() && format_[f] == ']') ++f;
        while (f < format_.size() && format_[f] != ']') ++f;
        if (f >= format_.size()) return false;  // no closing bracket
        const std::string_view set = format_.substr(first, f - first);
        ++f;
        for (size_t k = 0; k < set.size(); ++k) {
          const auto lo = static_cast<unsigned char>(set[k]);
          if (k + 2 < set.size() && set[k + 1] == '-') {
            const auto hi = static_cast<unsigned char>(set[k + 2]);
            for (unsigned b = lo; b <= hi; ++b) member[b] = true;
            k += 2;
          } else {
            member[lo] = true;
          }
        }
        size_t n = 0;
        // member[b] != negate keeps bytes that are in the set normally, and bytes outside it when
        // the set is negated.
        while (pos_ + n < input_.size() &&
               member[static_cast<unsigned char>(input_[pos_ + n])] != negate &&
               (!has_width || n < width))
          ++n;
        if (n == 0) return false;
        return Take(suppress, n, true);
      }
      case 'n':
        // %n stores the count of input bytes consumed so far, is not counted in the result, and
        // takes a pointer unless suppressed.
        if (!suppress) StoreInteger(NextPointer(), pos_, bytes);
        return true;
      case '%':
        // %% matches one literal percent byte and skips no whitespace first.
        if (pos_ >= input_.size() || input_[pos_] != '%') return false;
        ++pos_;
        return true;
      default:
        return false;
    }
  }

  bool Take(bool suppress, size_t n, bool nul) {
    // The cursor moves past the n bytes even when suppressed; a store refused by RangeFits ends
    // the walk without counting the assignment.
    const std::string_view bytes(input_.data() + pos_, n);
    pos_ += n;
    if (suppress) return true;
    if (!StoreBytes(NextPointer(), bytes, nul)) return false;
    ++assigned_;
    return true;
  }

  ImportCall& call_;
  std::string input_;
  std::string_view format_;
  VarArgs pointers_;
  // pos_ indexes input_, next_pointer_ counts the variadic words consumed, and assigned_ is the
  // value Run answers.
  size_t pos_ = 0;
  uint32_t next_pointer_ = 0;
  int32_t assigned_ = 0;
};

}  // namespace

int32_t Sscanf(ImportCall& call, GuestPtr<const char> input, GuestPtr<const char> format,
               VarArgs pointers) {
  // A null input or format assigns nothing and answers 0.
  if (!input || !format) return 0;
  // format_text is a local copy that outlives the Scanner, which keeps only a view into it.
  const std::string format_text(ArgText(call, format));
  return Scanner(call, std::string(ArgText(call, input)), format_text, pointers).Run();
}

// ---- qsort and bsearch ----------------------------------------------------------------------

namespace {

int32_t CallComparator(ImportCall& call, uint32_t comparator, uint32_t a, uint32_t b) {
  // Runs the guest comparator on the current CPU state: the two element addresses are packed as
  // the first register pair, the caller's r2 and r3 are passed on as the second, and the low word
  // of the result is read as the signed answer.
  const uint64_t result = armv7re::DispatchGuestCallDefault(
      armv7re::Pack(a, b), armv7re::Pack(call.cpu->r[2], call.cpu->r[3]), call.cpu, comparator);
  return static_cast<int32_t>(armv7re::Lo(result));
}

bool SortableArray(const char* what, uint32_t base, uint32_t count, uint32_t size) {
  // Caps the element count at kMaxSortCount and sizes the array in 64-bit arithmetic, so count *
  // size cannot wrap before RangeFits sees it.
  if (count > kMaxSortCount) {
    spdlog::error("[emu2] {}: {} elements refused", what, count);
    return false;
  }
  return RangeFits(what, base, uint64_t{count} * size);
}

}  // namespace

// A merge sort of element indexes (the comparator sees the elements where they lie), then one
// permutation of the array. Bounded whatever the comparator answers.
void Qsort(ImportCall& call, uint32_t base, uint32_t count, uint32_t size, uint32_t comparator) {
  // A null base, fewer than two elements or zero-size elements leave nothing to do.
  if (base == 0 || count < 2 || size == 0) return;
  if (!SortableArray("qsort", base, count, size)) return;
  std::vector<uint32_t> order(count);
  std::vector<uint32_t> scratch(count);
  for (uint32_t k = 0; k < count; ++k) order[k] = k;
  // Bottom-up passes merge runs of 1, 2, 4 and so on of indexes from order into scratch, then swap
  // the two vectors; for 5 elements the runs are 1, 2 and 4.
  for (uint32_t run = 1; run < count; run *= 2) {
    for (uint32_t lo = 0; lo < count; lo += 2 * run) {
      const uint32_t mid = std::min(lo + run, count);
      const uint32_t hi = std::min(lo + 2 * run, count);
      uint32_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) {
        const int32_t c =
            CallComparator(call, comparator, base + order[b] * size, base + order[a] * size);
        scratch[out++] = c < 0 ? order[b++] : order[a++];
      }
      while (a < mid) scratch[out++] = order[a++];
      while (b < hi) scratch[out++] = order[b++];
    }
    order.swap(scratch);
    // Once run is more than half the count, the pass just done has merged the whole array, so the
    // loop stops instead of doubling run again; for 3 elements it stops after the run-2 pass.
    if (run > count / 2) break;
  }
  // The comparator saw the elements in place, so the array is moved only now: a full copy is
  // taken, and slot k is filled from the copy at order[k], so no element is overwritten before it
  // is read.
  std::vector<uint8_t> copy(uint64_t{count} * size);
  std::memcpy(copy.data(), call.mem() + base, copy.size());
  for (uint32_t k = 0; k < count; ++k)
    std::memcpy(call.mem() + base + uint64_t{k} * size, copy.data() + uint64_t{order[k]} * size,
                size);
}

uint32_t Bsearch(ImportCall& call, uint32_t key, uint32_t base, uint32_t count, uint32_t size,
                 uint32_t comparator) {
  // Answers the address of a matching element or 0; when several elements compare equal, which one
  // is found depends on the probe order.
  if (base == 0 || count == 0 || size == 0) return 0;
  if (!SortableArray("bsearch", base, count, size)) return 0;
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t element = base + mid * size;
    // The key is the comparator's first argument; a negative answer means the key sorts below the
    // probe, so the upper half is dropped. With 8 elements the first probe is index 4, then 2 or
    // 6, and so on.
    const int32_t c = CallComparator(call, comparator, key, element);
    if (c == 0) return element;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return 0;
}

// ---- Device identity ------------------------------------------------------------------------

namespace {

// A 32-bit answer, or a 64-bit one (size 8).
struct IntegerAnswer {
  std::string_view name;
  uint64_t value;
  uint32_t size = 4;
};
// Fixed answers for integer names; every entry except hw.memsize is 4 bytes wide.
constexpr IntegerAnswer kIntegerAnswers[] = {
    {"hw.ncpu", 2},
    {"hw.logicalcpu", 2},
    {"hw.physicalcpu", 2},
    {"hw.pagesize", 4096},
    {"hw.cpufrequency", 1300000000},
    {"hw.cachelinesize", 64},
    {"hw.memsize", 0x40000000, 8},
};

std::string TextAnswer(Emulator& emulator, std::string_view name, bool* found) {
  *found = true;
  // Machine and product names come from the UIKit host when there is one, else from fixed texts;
  // found is cleared only when no entry matches, and the result is then empty.
  if (name == "hw.machine" || name == "hw.model") {
    if (UIKitHost* host = emulator.uikit_host()) return std::string(host->Machine());
    return "iPhone5,1";
  }
  if (name == "hw.product") {
    if (UIKitHost* host = emulator.uikit_host()) return std::string(host->Model());
    return "iPhone";
  }
  if (name == "kern.ostype") return "Darwin";
  if (name == "kern.hostname") return "emu2";
  if (name == "kern.osversion") return "12A269";
  *found = false;
  return {};
}

}  // namespace

// A buffer too short for the answer fails (-1, errno ENOMEM) with the needed length stored, as
// the host's own sysctl does, instead of answering success with nothing (or a cut text)
// written; a name the table does not know fails with ENOENT.
int32_t Sysctlbyname(ImportCall& call, GuestPtr<const char> name, uint32_t old_value,
                     GuestPtr<uint32_t> old_length, uint32_t, uint32_t) {
  // A null name fails with -1 and sets no errno.
  if (!name) return -1;
  const std::string_view wanted = ArgText(call, name);
  uint8_t* mem = call.mem();
  for (const IntegerAnswer& answer : kIntegerAnswers) {
    if (wanted != answer.name) continue;
    // Without a length pointer nothing is written and the call succeeds.
    if (!old_length) return 0;
    const uint32_t have = old_length.Load(mem);
    // The needed size is stored before the buffer is checked, so a query with old_value 0 learns
    // it and succeeds; hw.memsize asked with a 4-byte buffer stores 8 and fails with ENOMEM.
    old_length.Store(mem, answer.size);
    if (old_value == 0) return 0;
    if (have < answer.size) {
      armv7re::GuestErrno() = bsd::kENOMEM;
      return -1;
    }
    if (answer.size == 8)
      StoreGuest<uint64_t>(mem, old_value, answer.value);
    else
      StoreU32(mem, old_value, static_cast<uint32_t>(answer.value));
    return 0;
  }
  bool found = false;
  const std::string text = TextAnswer(call.emulator(), wanted, &found);
  if (!found) {
    // An unknown name fails as the host's sysctl does, with nothing written.
    armv7re::GuestErrno() = bsd::kENOENT;
    return -1;
  }
  if (!old_length) return 0;
  // Text answers need room for their NUL as well: "Darwin" needs 7 bytes.
  const uint32_t needed = static_cast<uint32_t>(text.size() + 1);
  const uint32_t have = old_length.Load(mem);
  old_length.Store(mem, needed);
  if (old_value == 0) return 0;
  if (have < needed) {
    armv7re::GuestErrno() = bsd::kENOMEM;
    return -1;
  }
  // The text write is range-checked on its own; a refused range fails with -1 after the length has
  // already been stored.
  if (!RangeFits("sysctlbyname", old_value, needed)) return -1;
  std::memcpy(mem + old_value, text.c_str(), needed);
  return 0;
}

// The name always ends with a NUL: a buffer too short gets as much of the name as fits before
// its NUL, and the call fails with ENAMETOOLONG; a buffer of no bytes gets nothing.
int32_t Gethostname(ImportCall& call, GuestPtr<char> buffer, uint32_t length) {
  static constexpr const char (&kName)[sizeof kDeviceHostName] = kDeviceHostName;
  // sizeof kName counts the name's NUL, so n is the number of bytes written including it. If the
  // name took 5 bytes, a length of 3 writes two name bytes and a NUL and fails with ENAMETOOLONG,
  // while a length of 5 or more succeeds.
  const uint32_t n = std::min<uint32_t>(length, sizeof kName);
  if (n == 0 || !RangeFits("gethostname", buffer.address(), n)) {
    // n is 0 only for a zero length, which fails with ENAMETOOLONG; a buffer outside guest memory
    // fails with EINVAL.
    armv7re::GuestErrno() = n == 0 ? bsd::kENAMETOOLONG : bsd::kEINVAL;
    return -1;
  }
  std::memcpy(call.mem() + buffer.address(), kName, n - 1);
  call.mem()[buffer.address() + n - 1] = 0;
  if (n == sizeof kName) return 0;
  armv7re::GuestErrno() = bsd::kENAMETOOLONG;
  return -1;
}

// ---- Foundation functions -------------------------------------------------------------------

void NSLog(ImportCall& call, uint32_t format, VarArgs) {
  // The format's text is printed to stderr as it stands, with a prefix; the variadic arguments are
  // never read, and nothing is printed when no text is found.
  const std::optional<std::string_view> text = StringArgumentText(call.mem(), format);
  if (!text) return;
  std::string line = "[guest NSLog] ";
  line.append(*text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

uint32_t NSClassFromString(ImportCall& call, uint32_t name) {
  const std::optional<std::string_view> text = StringArgumentText(call.mem(), name);
  // When no text is found, or the text is empty, the answer is 0 and the runtime is not consulted.
  if (!text || text->empty()) return 0;
  return call.emulator().objc_runtime().GetOrCreateClass(*text);
}

// ---- CoreFoundation objects -----------------------------------------------------------------

namespace {

// A copy of guest bytes in a new heap block (plus a NUL when asked); 0 when the heap is full.
uint32_t CopyBlock(ImportCall& call, uint32_t from, uint64_t n, bool nul) {
  // The total is computed in 64 bits and refused above UINT32_MAX because the heap takes a 32-bit
  // size.
  const uint64_t total = n + (nul ? 1 : 0);
  if (total > UINT32_MAX) return 0;
  const uint32_t block = call.emulator().heap().Allocate(static_cast<uint32_t>(total));
  if (block == 0) return 0;
  // With n of 0 and a NUL asked for, the block is a single byte holding only the terminator.
  if (n != 0) std::memcpy(call.mem() + block, call.mem() + from, n);
  if (nul) call.mem()[block + n] = 0;
  return block;
}

// Objects made here start with a marker word at offset 0 and a length word at offset 4; callers
// fill the words from offset 8 onward.
uint32_t NewCFObject(ImportCall& call, uint32_t marker, uint32_t length) {
  const uint32_t object = call.emulator().heap().Allocate(kCFObjectSize);
  if (object == 0) return 0;
  StoreU32(call.mem(), object, marker);
  StoreU32(call.mem(), object + 4, length);
  return object;
}

}  // namespace

uint32_t CFStringCreateWithCString(ImportCall& call, uint32_t, GuestPtr<const char> text,
                                   uint32_t) {
  // The length is capped at UINT32_MAX - 1 so length plus its NUL still passes CopyBlock's 32-bit
  // limit; a null text gives an empty string whose data block holds one NUL.
  const uint64_t length = text ? GuestStrlen(call.mem(), text.address(), UINT32_MAX - 1) : 0;
  const uint32_t object = NewCFObject(call, kCFStringMarker, static_cast<uint32_t>(length));
  if (object == 0) return 0;
  // If the copy cannot be allocated, the object is still returned, with a data pointer of 0.
  StoreU32(call.mem(), object + 8, CopyBlock(call, text.address(), length, true));
  return object;
}

uint32_t CFDictionaryCreate(ImportCall& call, uint32_t, GuestPtr<const uint32_t> keys,
                            GuestPtr<const uint32_t> values, uint32_t count, AnyArgs) {
  const uint32_t object = NewCFObject(call, kCFDictionaryMarker, count);
  if (object == 0) return 0;
  // The key and value pointers at offsets 8 and 12 start at 0, so each early return below leaves a
  // dictionary whose length word is count but whose arrays are absent.
  StoreU32(call.mem(), object + 8, 0);
  StoreU32(call.mem(), object + 12, 0);
  const uint64_t bytes = uint64_t{count} * 4;
  if (count == 0 || !keys || !values) return object;
  if (!RangeFits("CFDictionaryCreate", keys.address(), bytes) ||
      !RangeFits("CFDictionaryCreate", values.address(), bytes))
    return object;
  StoreU32(call.mem(), object + 8, CopyBlock(call, keys.address(), bytes, false));
  StoreU32(call.mem(), object + 12, CopyBlock(call, values.address(), bytes, false));
  return object;
}

uint32_t CFDataCreate(ImportCall& call, uint32_t, GuestPtr<const uint8_t> bytes, uint32_t length) {
  // Null bytes, or a range outside guest memory, give an empty data object with length 0 and no
  // data block instead of a failure.
  uint32_t n = bytes ? length : 0;
  if (n != 0 && !RangeFits("CFDataCreate", bytes.address(), n)) n = 0;
  const uint32_t object = NewCFObject(call, kCFDataMarker, n);
  if (object == 0) return 0;
  StoreU32(call.mem(), object + 8, n != 0 ? CopyBlock(call, bytes.address(), n, false) : 0);
  return object;
}

// ---- Back traces ----------------------------------------------------------------------------

namespace {
// Holds the host frames of this thread's last Backtrace so BacktraceSymbolsFd can symbolize them;
// the guest's array only receives each frame's low 32 bits.
thread_local std::vector<void*> backtrace_store;
}  // namespace

int32_t Backtrace(ImportCall& call, GuestPtr<uint32_t> array, int32_t size) {
  // Cleared first so that a refused call leaves nothing for a later BacktraceSymbolsFd.
  backtrace_store.clear();
  if (size <= 0) return 0;
  // At most 256 frames are captured, and the guest array for that many words must fit before
  // anything is taken.
  const int32_t wanted = std::min<int32_t>(size, 256);
  if (!RangeFits("backtrace", array.address(), uint64_t{static_cast<uint32_t>(wanted)} * 4))
    return 0;
  backtrace_store.resize(static_cast<size_t>(wanted));
  const int n = ::backtrace(backtrace_store.data(), wanted);
  // A negative count from backtrace is treated as no frames.
  backtrace_store.resize(static_cast<size_t>(std::max(n, 0)));
  for (size_t k = 0; k < backtrace_store.size(); ++k)
    StoreU32(call.mem(), array.address() + static_cast<uint32_t>(4 * k),
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(backtrace_store[k])));
  return static_cast<int32_t>(backtrace_store.size());
}

void BacktraceSymbolsFd(ImportCall&, uint32_t, int32_t size, int32_t) {
  // The guest's array and file descriptor are ignored: the frames printed are the host frames
  // stored by this thread's last Backtrace, at most size of them, and they go to the log rather
  // than to the descriptor.
  const size_t n = std::min(static_cast<size_t>(std::max(size, 0)), backtrace_store.size());
  if (n == 0) return;
  char** symbols = ::backtrace_symbols(backtrace_store.data(), static_cast<int>(n));
  for (size_t k = 0; k < n; ++k) spdlog::error("[backtrace] {}", symbols ? symbols[k] : "?");
  // backtrace_symbols returns one malloc'd block, released with a single free; a null result
  // prints "?" for each frame.
  std::free(symbols);
  FlushLogs();
}

// ---- Ways a guest stops ---------------------------------------------------------------------

void AssertRtn(ImportCall& call, GuestPtr<const char> function, GuestPtr<const char> file,
               int32_t line, GuestPtr<const char> expression) {
  // Logs file:line, function and expression, then flushes the logs so the line is written before
  // the host process aborts.
  spdlog::critical("[guest assert] {}:{} {}: {}", ArgText(call, file), line,
                   ArgText(call, function), ArgText(call, expression));
  FlushLogs();
  std::abort();
}

void Abort(AnyArgs) {
  spdlog::critical("[guest abort]");
  FlushLogs();
  std::abort();
}

// _exit is handed to GuestHalt with its name, unlike assert and abort, which end the host process
// directly.
void Exit(AnyArgs) { armv7re::GuestHalt("_exit"); }

}  // namespace emu2::libc
