// Drives the guest printf engine with a format and argument words from the fuzzer. Input: one
// byte n (word count, at most 32), 4 n bytes of little-endian argument words, then the format.
// The words reach the engine twice: as host words and through a guest va_list. "%s" words
// point anywhere in guest memory (a few guest texts are placed, one running into the end of
// guest memory). The text must come out the same both ways and stay within the engine's bound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/abi/libc/printf.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace {

constexpr uint32_t kVaList = 0x00400000;
constexpr uint32_t kText = 0x00400100;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_printf: %s\n", what);
    std::abort();
  }
}

emu2::Emulator& FuzzEmulator() {
  static emu2::Emulator* const emulator = [] {
    auto* e = new emu2::Emulator(emu2::EmulatorConfig{});
    std::memcpy(e->mem() + kText, "guest text", 11);
    std::memset(e->mem() + 0xFFFFFFF0u, 'z', 16);  // a text without a NUL before the end
    return e;
  }();
  return *emulator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  emu2::Emulator& emulator = FuzzEmulator();
  const size_t n = std::min<size_t>(data[0] % 33, (size - 1) / 4);
  uint32_t words[32] = {};
  std::memcpy(words, data + 1, 4 * n);
  const char* format = reinterpret_cast<const char*>(data + 1 + 4 * n);
  const size_t length = size - 1 - 4 * n;

  std::memset(emulator.mem() + kVaList, 0, 4 * 64);
  std::memcpy(emulator.mem() + kVaList, words, 4 * n);
  const std::string from_words =
      emu2::FormatPrintf(emulator, format, length, emu2::PrintfArgSource::FromWords(words, n));
  const std::string from_va_list =
      emu2::FormatPrintf(emulator, format, length, emu2::ArgsFromVaList(emulator, kVaList));
  // Words past n read as 0 from the host words; the va_list holds zeros there too, as long as
  // the format asks for no more than 64 words.
  if (length < 64) Check(from_words == from_va_list, "sources disagree");
  Check(from_words.size() <= emu2::kMaxPrintfOutput + emu2::kMaxPrintfField + 64,
        "text beyond the engine's bound");
  return 0;
}
