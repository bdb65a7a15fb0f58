// The guest heap: blocks of guest memory in 0x08000000..0x20000000, identified by guest address.
#pragma once

#include <cstdint>

namespace emu2 {

class GuestHeap {
 public:
  explicit GuestHeap(uint8_t* memory_base);
  ~GuestHeap();
  GuestHeap(const GuestHeap&) = delete;
  GuestHeap& operator=(const GuestHeap&) = delete;

  // A 16-byte-aligned guest address of at least `size` bytes, or 0 when the heap cannot serve it.
  uint32_t Allocate(uint32_t size);
  // Gives a block back; anything that is not the start of a live block is ignored.
  void Free(uint32_t address);

  uint8_t* memory_base() const { return mem_; }

 private:
  uint8_t* mem_;
  // (the heap helper fills in the rest)
};

}  // namespace emu2
