// The fixed map of the 4 GiB guest address space. Every u32 is a valid offset into the
// reservation; ranges not named here are reserved and never touched, so they read as zero.
#pragma once

#include <cstdint>

namespace emu2 {

// 0x00000000..0x0000FFFF is never mapped to anything: a guest null-pointer read gives zeros.
constexpr uint32_t kNullPageEnd = 0x00010000;

// The guest image, copied in at boot: code from 0x00010000, data up to 0x00238894.
constexpr uint32_t kGuestImageStart = 0x00010000;
constexpr uint32_t kGuestImageEnd = 0x00238894;

// Import slots: one 4-byte slot per imported symbol from here upward. Slots are addresses
// only (registered functions); no bytes live there.
constexpr uint32_t kImportSlotBase = 0x0023B000;
constexpr uint32_t kImportSlotSize = 4;

// Thunk area: addresses 8 bytes apart for imports whose address the guest takes (addresses
// only, no bytes).
constexpr uint32_t kThunkAreaStart = 0x04000000;
constexpr uint32_t kThunkAreaEnd = 0x04100000;
constexpr uint32_t kThunkSize = 8;

// Guest stacks: at most 32 stacks of 0xC0000 bytes, growing downward; stack n has its top at
// kGuestStackTop0 - n * kGuestStackSize, so together they fill kGuestStackAreaStart..Top0.
constexpr uint32_t kGuestStackAreaStart = 0x04800000;
constexpr uint32_t kGuestStackTop0 = 0x06000000;
constexpr uint32_t kGuestStackSize = 0x000C0000;
constexpr uint32_t kMaxGuestStacks = 32;
static_assert(kGuestStackTop0 - kMaxGuestStacks * kGuestStackSize == kGuestStackAreaStart);

// Guest heap: size-class slices from the start, large blocks from kGuestHeapLargeStart.
constexpr uint32_t kGuestHeapStart = 0x08000000;
constexpr uint32_t kGuestHeapLargeStart = 0x13FFD000;
constexpr uint32_t kGuestHeapEnd = 0x20000000;

}  // namespace emu2
