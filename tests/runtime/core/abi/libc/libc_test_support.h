// A synthetic guest that calls the C library imports as translated guest code does: each import
// gets a guest entry address in the guest kit's image, and every call goes through the function
// table with its arguments in r0..r3 and the rest pushed on the guest stack.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/abi/libc/libc_imports.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"
#include "tests/support/synthetic_guest.h"
#include "tests/support/temp_dir.h"

namespace libc_test {

using u32 = uint32_t;

// Guest comparators: the first word of each element as a signed integer, ascending; and one
// that answers garbage (an ordering that is not one).
inline uint64_t CompareFirstWord(uint64_t r0r1, uint64_t, armv7re::CpuState* cpu) {
  const auto a = static_cast<int32_t>(emu2::LoadU32(cpu->mem, armv7re::Lo(r0r1)));
  const auto b = static_cast<int32_t>(emu2::LoadU32(cpu->mem, armv7re::Hi(r0r1)));
  return armv7re::Pack(static_cast<u32>(a < b ? -1 : a > b ? 1 : 0), 0);
}
inline uint64_t CompareBadly(uint64_t r0r1, uint64_t, armv7re::CpuState*) {
  static u32 state = 12345;
  state = state * 1103515245u + 12345u + armv7re::Lo(r0r1);
  return armv7re::Pack((state >> 16) % 3 - 1, 0);
}

// A temporary folder with a sandbox root and a content root inside.
class TempRoots {
 public:
  TempRoots() {
    std::filesystem::create_directories(sandbox());
    std::filesystem::create_directories(content());
  }
  std::filesystem::path base() const { return dir_.path(); }
  std::filesystem::path sandbox() const { return base() / "docs"; }
  std::filesystem::path content() const { return base() / "content"; }

 private:
  test_support::TempDir dir_;
};

class LibcGuest {
 public:
  explicit LibcGuest(emu2::EmulatorConfig config = {}) : guest_(std::move(config)) {
    guestkit::ImageBuilder builder;
    for (const emu2::LibcImport& row : emu2::LibcImports())
      entries_[row.name] = builder.AddFunction(guestkit::FindImport(row.name));
    compare_first_word_ = builder.AddFunction(&CompareFirstWord);
    compare_badly_ = builder.AddFunction(&CompareBadly);
    guest_.Boot(builder.Build());
    next_ = guest_.emulator().heap().Allocate(1u << 20);
    end_ = next_ + (1u << 20);
  }

  emu2::Emulator& emulator() { return guest_.emulator(); }
  uint8_t* mem() { return guest_.mem(); }
  armv7re::CpuState& cpu() { return guest_.cpu(); }
  u32 compare_first_word() const { return compare_first_word_; }
  u32 compare_badly() const { return compare_badly_; }
  u32 Entry(const std::string& name) const { return entries_.at(name); }

  // Calls the import `name` through the function table; answers r0 (r1 in *high).
  u32 Call(const std::string& name, std::vector<u32> args, u32* high = nullptr) {
    while (args.size() < 4) args.push_back(0);
    armv7re::CpuState& cpu = guest_.cpu();
    const u32 sp = cpu.r[13];
    const u32 extra = static_cast<u32>(args.size() - 4);
    cpu.r[13] = sp - ((4 * extra + 7) & ~7u);
    for (u32 k = 0; k < extra; ++k) emu2::StoreU32(mem(), cpu.r[13] + 4 * k, args[4 + k]);
    const uint64_t result = armv7re::DispatchGuestCallDefault(
        armv7re::Pack(args[0], args[1]), armv7re::Pack(args[2], args[3]), &cpu, Entry(name));
    cpu.r[13] = sp;
    if (high) *high = armv7re::Hi(result);
    return armv7re::Lo(result);
  }

  // Guest memory for test data, 16-byte aligned, zero-filled.
  u32 Alloc(u32 bytes) {
    const u32 address = next_;
    next_ += (bytes + 15) & ~15u;
    EXPECT_LE(next_, end_);
    return address;
  }
  u32 Str(std::string_view text) {
    const u32 address = Alloc(static_cast<u32>(text.size()) + 1);
    std::memcpy(mem() + address, text.data(), text.size());
    return address;
  }
  std::string Read(u32 address) { return std::string(emu2::GuestCString(mem(), address)); }
  u32 Word(u32 address) { return emu2::LoadU32(mem(), address); }

 private:
  test_support::Guest guest_;
  std::map<std::string, u32, std::less<>> entries_;
  u32 compare_first_word_ = 0;
  u32 compare_badly_ = 0;
  u32 next_ = 0;
  u32 end_ = 0;
};

// Argument words of a double (low word first) and of a 64-bit integer.
inline std::vector<u32> DoubleWords(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return {static_cast<u32>(bits), static_cast<u32>(bits >> 32)};
}

}  // namespace libc_test
