// A guest-side caller of the GL imports: guest memory with a bump allocator for test data, a
// CpuState whose stack lives in that memory, and Call(), which passes the arguments as guest
// code does (four words in r0..r3, the rest pushed on the guest stack).
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/memory_map.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/emulator.h"

namespace gles_test {

using u32 = uint32_t;

inline u32 F(float f) { return std::bit_cast<u32>(f); }

class GuestCaller {
 public:
  static constexpr u32 kDataStart = emu2::kGuestHeapStart;
  static constexpr u32 kStackTop = emu2::kGuestStackTop0;

  // The imports work on this caller's Emulator while it lives.
  GuestCaller() {
    emu2::SetBootedEmulator(&emulator_);
    cpu_.mem = emulator_.mem();
    cpu_.r[13] = kStackTop;
    // Whatever lies above the pushed arguments must not be read as one of them.
    for (u32 k = 0; k < 16; ++k) emu2::StoreU32(mem(), kStackTop + 4 * k, 0xDEAD0000u + k);
  }

  ~GuestCaller() { emu2::SetBootedEmulator(nullptr); }
  GuestCaller(const GuestCaller&) = delete;
  GuestCaller& operator=(const GuestCaller&) = delete;

  uint8_t* mem() const { return emulator_.mem(); }
  armv7re::CpuState& cpu() { return cpu_; }
  emu2::Emulator& emulator() { return emulator_; }

  // Calls the import `name` with the given argument words; answers r0.
  u32 Call(const char* name, std::vector<u32> args) {
    armv7re::HostFunction fn = emu2::FindGlImport(name);
    EXPECT_NE(fn, nullptr) << name;
    if (fn == nullptr) return 0;
    while (args.size() < 4) args.push_back(0);
    const u32 extra = static_cast<u32>(args.size() - 4);
    const u32 sp = cpu_.r[13];
    cpu_.r[13] = sp - 4 * extra;
    for (u32 k = 0; k < extra; ++k) emu2::StoreU32(mem(), cpu_.r[13] + 4 * k, args[4 + k]);
    const uint64_t result =
        fn(armv7re::Pack(args[0], args[1]), armv7re::Pack(args[2], args[3]), &cpu_);
    cpu_.r[13] = sp;
    EXPECT_EQ(armv7re::Lo(result), cpu_.r[0]) << name;
    EXPECT_EQ(armv7re::Hi(result), args[1]) << name << ": r1 must come back unchanged";
    return armv7re::Lo(result);
  }

  // Guest memory for test data, 16-byte aligned, zero-filled.
  u32 Alloc(u32 bytes) {
    const u32 address = next_;
    next_ += (bytes + 15) & ~15u;
    return address;
  }
  u32 PutString(const std::string& text) {
    const u32 address = Alloc(static_cast<u32>(text.size()) + 1);
    std::memcpy(mem() + address, text.c_str(), text.size() + 1);
    return address;
  }
  u32 PutWords(std::initializer_list<u32> words) {
    const u32 address = Alloc(static_cast<u32>(words.size()) * 4);
    u32 k = 0;
    for (u32 w : words) emu2::StoreU32(mem(), address + 4 * k++, w);
    return address;
  }
  u32 PutFloats(std::initializer_list<float> values) {
    const u32 address = Alloc(static_cast<u32>(values.size()) * 4);
    std::memcpy(mem() + address, values.begin(), values.size() * 4);
    return address;
  }
  u32 Word(u32 address) const { return emu2::LoadU32(mem(), address); }

 private:
  emu2::Emulator emulator_{emu2::EmulatorConfig{}};
  armv7re::CpuState cpu_{};
  u32 next_ = kDataStart;
};

// Makes an Emulator's GL imports work on a test's own passthrough for the scope's life.
class ScopedPassthrough {
 public:
  ScopedPassthrough(emu2::Emulator& emulator, emu2::GlPassthrough* gl) : emulator_(emulator) {
    emu2::InstallGlPassthrough(emulator_, gl);
  }
  ~ScopedPassthrough() { emu2::InstallGlPassthrough(emulator_, nullptr); }
  ScopedPassthrough(const ScopedPassthrough&) = delete;
  ScopedPassthrough& operator=(const ScopedPassthrough&) = delete;

 private:
  emu2::Emulator& emulator_;
};

// Counts the occurrences of `needle` in `haystack`.
inline size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t pos = haystack.find(needle); pos != std::string::npos;
       pos = haystack.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

}  // namespace gles_test
