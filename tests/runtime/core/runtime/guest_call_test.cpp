// The import adapter: where it reads each kind of argument (r0..r3, then the guest stack, 64-bit
// values split across both, guest pointers, structures) and what it leaves in r0 and r1.
#include "runtime/core/runtime/guest_call.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "runtime/core/memory/guest_memory.h"

namespace {

using armv7re::CpuState;
using armv7re::Hi;
using armv7re::Lo;
using armv7re::Pack;
using emu2::AnyArgs;
using emu2::GuestPtr;
using emu2::ImportCall;

struct Pair {
  float a, b;
};

struct Seen {
  int32_t x;
  GuestPtr<const char> text;
  double d;
  Pair pair;
  uint8_t flag;
  CpuState* cpu;
  uint32_t r3_in_cpu;
};
Seen seen;

// Seven words: x, text, d (r2 and r3), pair (two stack words), flag (the third stack word).
void Sink(ImportCall& call, int32_t x, GuestPtr<const char> text, double d, Pair pair,
          uint8_t flag) {
  seen = Seen{x, text, d, pair, flag, call.cpu, call.cpu->r[3]};
}

// d sits in r3 and the first stack word: 64-bit values need no alignment.
int64_t Wide(uint32_t, uint32_t, uint32_t, double d) { return static_cast<int64_t>(d) - 1; }
float Half(float v) { return v / 2; }
uint32_t Count(AnyArgs) { return 3; }

static_assert(emu2::kImportArgCount<&Sink> == 5);
static_assert(emu2::kImportArgCount<&Count> == 0);

class ImportAdapterTest : public testing::Test {
 protected:
  ImportAdapterTest() {
    cpu_.mem = memory_.base();
    cpu_.r[13] = kStack;
  }
  void Stack(std::initializer_list<uint32_t> words) {
    uint32_t k = 0;
    for (uint32_t w : words) emu2::StoreU32(memory_.base(), kStack + 4 * k++, w);
  }

  static constexpr uint32_t kStack = 0x05000000;
  emu2::GuestMemoryReservation memory_;
  CpuState cpu_{};
};

TEST_F(ImportAdapterTest, ReadsRegistersThenTheStackAndStoresTheRegisters) {
  const uint64_t bits = std::bit_cast<uint64_t>(2.5);
  Stack({std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(-4.0f), 0x1FF, 0xDEAD});
  const uint64_t r = emu2::HostImport<&Sink>(Pack(static_cast<uint32_t>(-7), 0x00201000),
                                             Pack(Lo(bits), Hi(bits)), &cpu_);
  EXPECT_EQ(seen.x, -7);
  EXPECT_EQ(seen.text.address(), 0x00201000u);
  EXPECT_EQ(seen.d, 2.5);
  EXPECT_EQ(seen.pair.a, 1.5f);
  EXPECT_EQ(seen.pair.b, -4.0f);
  EXPECT_EQ(seen.flag, 0xFF) << "narrow integers are the low bits of their word";
  EXPECT_EQ(seen.cpu, &cpu_);
  EXPECT_EQ(seen.r3_in_cpu, Hi(bits)) << "r0..r3 are in the CpuState during the call";
  // No result: 0 in r0, r1 as it came.
  EXPECT_EQ(r, Pack(0, 0x00201000));
  EXPECT_EQ(cpu_.r[0], 0u);
  EXPECT_EQ(cpu_.r[1], 0x00201000u);
  EXPECT_EQ(cpu_.r[13], kStack) << "the stack pointer is not moved";
}

TEST_F(ImportAdapterTest, ResultsGoToR0AndR1AsTheirWidthSays) {
  const uint64_t bits = std::bit_cast<uint64_t>(1e10);
  Stack({Hi(bits)});
  const uint64_t wide = emu2::HostImport<&Wide>(Pack(1, 2), Pack(3, Lo(bits)), &cpu_);
  EXPECT_EQ(wide, static_cast<uint64_t>(int64_t{10000000000} - 1)) << "64 bits: r0 and r1";
  EXPECT_EQ(Pack(cpu_.r[0], cpu_.r[1]), wide);

  const uint64_t half = emu2::HostImport<&Half>(Pack(std::bit_cast<uint32_t>(5.0f), 77), 0, &cpu_);
  EXPECT_EQ(std::bit_cast<float>(Lo(half)), 2.5f) << "a float's bit pattern in r0";
  EXPECT_EQ(Hi(half), 77u) << "r1 unchanged under a 32-bit result";

  EXPECT_EQ(emu2::HostImport<&Count>(Pack(9, 8), Pack(7, 6), &cpu_), Pack(3, 8));
}

}  // namespace
