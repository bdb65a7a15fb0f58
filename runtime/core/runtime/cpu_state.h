// One guest thread's register file, passed to every lifted guest function and every emulated
// import. Arguments beyond r3 and results beyond r1 travel through it and through guest memory
// at r13.
#pragma once

#include <cstdint>

namespace armv7re {

struct CpuState {
  uint32_t r[16];  // r7 frame pointer, r13 sp, r14 lr, r15 pc; r12 carries a send's continuation
  uint32_t reserved0[10];  // status words: zeroed at creation, unused
  double d[32];            // VFP registers
  uint32_t reserved1[4];   // zeroed, unused
  uint8_t* mem;            // guest memory base: host address = mem + guest address
};

// The host-function calling convention: r0 and r1 packed (r0 low), r2 and r3 packed, the
// thread's CpuState; returns r0 and r1 packed the same way.
using HostFunction = uint64_t (*)(uint64_t r0r1, uint64_t r2r3, CpuState* cpu);

constexpr uint64_t Pack(uint32_t lo, uint32_t hi) {
  return static_cast<uint64_t>(lo) | (static_cast<uint64_t>(hi) << 32);
}
constexpr uint32_t Lo(uint64_t v) { return static_cast<uint32_t>(v); }
constexpr uint32_t Hi(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

// Writes the packed arguments back to r0..r3, for a routine whose callees (or whose halt)
// read the arguments from the register file rather than from the packed words.
inline void StoreArgumentRegisters(CpuState* cpu, uint64_t r0r1, uint64_t r2r3) {
  cpu->r[0] = Lo(r0r1);
  cpu->r[1] = Hi(r0r1);
  cpu->r[2] = Lo(r2r3);
  cpu->r[3] = Hi(r2r3);
}

}  // namespace armv7re
