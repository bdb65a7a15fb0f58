// The 4 GiB guest memory reservation and the one policy for reaching it from host code.
//
// Every u32 is a valid offset into the reservation, so translating a guest address is one
// addition. The reservation is followed by a guard tail of kGuestMemoryGuard bytes, so an
// access of at most kMaxDirectAccess (16) bytes that starts anywhere in guest memory is in
// bounds without a check: LoadU32 at 0xFFFFFFFE reads the last two bytes of guest memory and
// two bytes of the tail. The tail is not guest memory: nothing is placed there, it reads as
// zeros unless a store that ran past the end left bytes there, and no guest address reaches it.
//
// Longer accesses (texts, arrays, copies of guest-supplied length) are bounded by the caller
// with GuestRangeFits, or go through the range helpers below, which stop at the end of guest
// memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace emu2 {

constexpr uint64_t kGuestMemorySize = 0x100000000ull;
// Accesses of up to this many bytes need no bounds check.
constexpr uint32_t kMaxDirectAccess = 16;
// The mapping past the end of guest memory that makes them safe (one page).
constexpr uint64_t kGuestMemoryGuard = 4096;
static_assert(kGuestMemoryGuard >= kMaxDirectAccess);

// An anonymous, private, read-write mapping of 4 GiB plus the guard tail, without swap
// reservation: pages are committed only when touched, and untouched pages read as zero.
class GuestMemoryReservation {
 public:
  GuestMemoryReservation();  // throws std::runtime_error("emu2: failed to mmap fastmem
                             // reservation")
  ~GuestMemoryReservation();
  GuestMemoryReservation(const GuestMemoryReservation&) = delete;
  GuestMemoryReservation& operator=(const GuestMemoryReservation&) = delete;

  uint8_t* base() const { return base_; }

 private:
  uint8_t* base_ = nullptr;
};

// Direct access: little-endian (as guest and host both are), unaligned allowed, at any u32
// address (the guard tail covers the bytes past the end).
template <typename T>
inline T LoadGuest(const uint8_t* mem, uint32_t addr) {
  static_assert(sizeof(T) <= kMaxDirectAccess);
  T v;
  std::memcpy(&v, mem + addr, sizeof(T));
  return v;
}
template <typename T>
inline void StoreGuest(uint8_t* mem, uint32_t addr, const T& v) {
  static_assert(sizeof(T) <= kMaxDirectAccess);
  std::memcpy(mem + addr, &v, sizeof(T));
}
inline uint32_t LoadU32(const uint8_t* mem, uint32_t addr) {
  return LoadGuest<uint32_t>(mem, addr);
}
inline void StoreU32(uint8_t* mem, uint32_t addr, uint32_t v) { StoreGuest(mem, addr, v); }
inline uint8_t LoadU8(const uint8_t* mem, uint32_t addr) { return mem[addr]; }

// Bytes from `address` to the end of guest memory (1 to 4 GiB).
constexpr uint64_t GuestRoomFrom(uint32_t address) { return kGuestMemorySize - address; }

// Whether the `size` bytes at `address` lie inside guest memory.
constexpr bool GuestRangeFits(uint32_t address, uint64_t size) {
  return size <= GuestRoomFrom(address);
}

// Length of the NUL-terminated text at `address`, at most `max_length`. Text that reaches the
// end of guest memory without a NUL ends there.
inline uint64_t GuestStrlen(const uint8_t* mem, uint32_t address,
                            uint64_t max_length = kGuestMemorySize) {
  const uint64_t limit = std::min(GuestRoomFrom(address), max_length);
  const void* nul = std::memchr(mem + address, 0, limit);
  return nul ? static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - (mem + address)) : limit;
}

// The NUL-terminated text at `address` (bounded as GuestStrlen), viewed in guest memory.
inline std::string_view GuestCString(const uint8_t* mem, uint32_t address,
                                     uint64_t max_length = kGuestMemorySize) {
  return std::string_view(reinterpret_cast<const char*>(mem + address),
                          GuestStrlen(mem, address, max_length));
}

// Copies n bytes from guest address `from` to host memory; the part of the range past the end
// of guest memory reads as zeros.
inline void CopyFromGuest(const uint8_t* mem, uint32_t from, uint8_t* to, uint64_t n) {
  const uint64_t inside = std::min(n, GuestRoomFrom(from));
  std::memcpy(to, mem + from, inside);
  std::memset(to + inside, 0, n - inside);
}

// memcmp of n bytes at two guest addresses, answering -1, 0 or 1; bytes past the end of guest
// memory compare as zeros.
inline int CompareGuest(const uint8_t* mem, uint32_t a, uint32_t b, uint64_t n) {
  const uint64_t inside = std::min({n, GuestRoomFrom(a), GuestRoomFrom(b)});
  if (const int c = std::memcmp(mem + a, mem + b, inside); c != 0) return c < 0 ? -1 : 1;
  for (uint64_t k = inside; k < n; ++k) {
    const uint8_t x = k < GuestRoomFrom(a) ? mem[a + k] : 0;
    const uint8_t y = k < GuestRoomFrom(b) ? mem[b + k] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace emu2
