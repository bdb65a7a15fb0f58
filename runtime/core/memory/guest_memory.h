// The 4 GiB guest memory reservation and the helpers that turn guest addresses into host
// addresses. Every u32 is a valid offset into the reservation, so translation is one addition
// and never needs a bounds check.
#pragma once

#include <cstdint>
#include <cstring>

namespace emu2 {

constexpr uint64_t kGuestMemorySize = 0x100000000ull;

// An anonymous, private, read-write mapping of 4 GiB without swap reservation: pages are
// committed only when touched, and untouched pages read as zero.
class GuestMemoryReservation {
 public:
  GuestMemoryReservation();  // throws std::runtime_error("emu2: failed to mmap fastmem reservation")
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

}  // namespace emu2
