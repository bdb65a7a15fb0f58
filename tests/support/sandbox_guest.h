// An Emulator on a temporary sandbox directory of its own (removed at the end), named as the
// booted Emulator so that imports reach it, with a CpuState and helpers to call an import with
// its argument words (r0 to r3, then the guest stack) and to lay out guest data.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/emulator.h"
#include "tests/support/temp_dir.h"

namespace test_support {

class SandboxGuest {
 public:
  explicit SandboxGuest(const std::filesystem::path& sandbox) : emulator_(Config(sandbox)) {
    emu2::SetBootedEmulator(&emulator_);
    cpu_.mem = emulator_.mem();
    cpu_.r[13] = kStackTop;
  }
  ~SandboxGuest() { emu2::SetBootedEmulator(nullptr); }
  SandboxGuest(const SandboxGuest&) = delete;
  SandboxGuest& operator=(const SandboxGuest&) = delete;

  emu2::Emulator& emulator() { return emulator_; }
  uint8_t* mem() { return emulator_.mem(); }
  armv7re::CpuState& cpu() { return cpu_; }

  // Calls a host import with its argument words; answers r0.
  uint32_t Call(armv7re::HostFunction fn, std::initializer_list<uint32_t> args) {
    std::vector<uint32_t> w(args);
    w.resize(std::max<size_t>(w.size(), 4), 0);
    for (size_t k = 4; k < w.size(); ++k)
      emu2::StoreU32(mem(), kStackTop + static_cast<uint32_t>(4 * (k - 4)), w[k]);
    return armv7re::Lo(fn(armv7re::Pack(w[0], w[1]), armv7re::Pack(w[2], w[3]), &cpu_));
  }
  int32_t CallSigned(armv7re::HostFunction fn, std::initializer_list<uint32_t> args) {
    return static_cast<int32_t>(Call(fn, args));
  }

  // A guest heap block holding `bytes`.
  uint32_t Bytes(const void* bytes, size_t n) {
    const uint32_t block = emulator_.heap().Allocate(static_cast<uint32_t>(std::max<size_t>(n, 1)));
    if (n != 0) std::memcpy(mem() + block, bytes, n);
    return block;
  }
  uint32_t Text(std::string_view text) {
    std::string with_nul(text);
    with_nul += '\0';
    return Bytes(with_nul.data(), with_nul.size());
  }
  uint32_t Words(std::initializer_list<uint32_t> words) {
    std::vector<uint32_t> w(words);
    return Bytes(w.data(), w.size() * 4);
  }
  uint32_t Zeros(uint32_t n) {
    const uint32_t block = emulator_.heap().Allocate(n);
    std::memset(mem() + block, 0, n);
    return block;
  }

  static constexpr uint32_t kStackTop = 0x05F00000;

 private:
  static emu2::EmulatorConfig Config(const std::filesystem::path& sandbox) {
    emu2::EmulatorConfig config;
    config.sandbox_root = sandbox;
    return config;
  }

  emu2::Emulator emulator_;
  armv7re::CpuState cpu_{};
};

}  // namespace test_support
