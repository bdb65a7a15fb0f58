// Guest-memory access for the library routines that follow guest pointers they were handed.
// Guest addresses are 32-bit and wrap like the guest CPU's: an access that runs past
// 0xFFFFFFFF continues at 0, so no pointer, however wrong, reaches outside the 4 GiB
// reservation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/core/memory/guest_memory.h"

namespace emu2::guest_bytes {

// Bytes from `address` to the end of guest memory.
inline uint64_t RoomFrom(uint32_t address) { return GuestRoomFrom(address); }

inline uint32_t Load32(const uint8_t* mem, uint32_t address) {
  if (address <= 0xFFFFFFFCu) [[likely]]
    return LoadU32(mem, address);
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(mem[uint32_t(address + i)]) << (8 * i);
  return v;
}

inline void Store32(uint8_t* mem, uint32_t address, uint32_t v) {
  if (address <= 0xFFFFFFFCu) [[likely]] {
    StoreU32(mem, address, v);
    return;
  }
  for (uint32_t i = 0; i < 4; ++i) mem[uint32_t(address + i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Length of the NUL-terminated text at `address`. Text that reaches the end of guest memory
// without a NUL ends there (the wrapped access would continue in the never-mapped first page).
inline uint64_t Strlen(const uint8_t* mem, uint32_t address) { return GuestStrlen(mem, address); }

// Copies n guest bytes at `from` (wrapping) to host memory.
inline void CopyOut(const uint8_t* mem, uint32_t from, uint8_t* to, uint64_t n) {
  while (n != 0) {
    const uint64_t piece = std::min(n, RoomFrom(from));
    std::memcpy(to, mem + from, piece);
    to += piece;
    from = static_cast<uint32_t>(from + piece);
    n -= piece;
  }
}

// memcmp of n bytes at two guest addresses (each wrapping); answers -1, 0 or 1.
inline int Compare(const uint8_t* mem, uint32_t a, uint32_t b, uint64_t n) {
  while (n != 0) {
    const uint64_t piece = std::min({n, RoomFrom(a), RoomFrom(b)});
    if (const int c = std::memcmp(mem + a, mem + b, piece); c != 0) return c < 0 ? -1 : 1;
    a = static_cast<uint32_t>(a + piece);
    b = static_cast<uint32_t>(b + piece);
    n -= piece;
  }
  return 0;
}

}  // namespace emu2::guest_bytes
