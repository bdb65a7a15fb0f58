// The 4 GiB guest memory reservation and the helpers that turn guest addresses into host
// addresses. Every u32 is a valid offset into the reservation, so translation is one addition
// and never needs a bounds check; only an access of several bytes can run past the end, and
// the bounded helpers below keep such accesses inside.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace emu2 {

constexpr uint64_t kGuestMemorySize = 0x100000000ull;

// An anonymous, private, read-write mapping of 4 GiB without swap reservation: pages are
// committed only when touched, and untouched pages read as zero.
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

// Unaligned little-endian access to guest memory (the guest is little-endian, as is the host).
inline uint32_t LoadU32(const uint8_t* mem, uint32_t addr) {
  uint32_t v;
  std::memcpy(&v, mem + addr, 4);
  return v;
}
inline void StoreU32(uint8_t* mem, uint32_t addr, uint32_t v) { std::memcpy(mem + addr, &v, 4); }
inline uint16_t LoadU16(const uint8_t* mem, uint32_t addr) {
  uint16_t v;
  std::memcpy(&v, mem + addr, 2);
  return v;
}
inline void StoreU16(uint8_t* mem, uint32_t addr, uint16_t v) { std::memcpy(mem + addr, &v, 2); }
inline uint8_t LoadU8(const uint8_t* mem, uint32_t addr) { return mem[addr]; }
inline void StoreU8(uint8_t* mem, uint32_t addr, uint8_t v) { mem[addr] = v; }

// Bounded access, for guest addresses handed in by the guest that may point anywhere: a read
// of several bytes must not run past the end of the reservation.

// Bytes from `address` to the end of guest memory (1 to 4 GiB).
constexpr uint64_t GuestRoomFrom(uint32_t address) { return kGuestMemorySize - address; }

// Whether the `size` bytes at `address` lie inside guest memory.
constexpr bool GuestRangeFits(uint32_t address, uint64_t size) {
  return size <= GuestRoomFrom(address);
}

// The word at `address`; a word that would run past the end of guest memory reads as 0.
inline uint32_t LoadU32OrZero(const uint8_t* mem, uint32_t address) {
  return GuestRangeFits(address, 4) ? LoadU32(mem, address) : 0;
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

}  // namespace emu2
