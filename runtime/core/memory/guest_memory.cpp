/*
 * Maps and unmaps the guest memory reservation: one anonymous private read-write mapping of guest
 * memory plus its guard tail, released with the same size.
 */
#include "runtime/core/memory/guest_memory.h"

#include <sys/mman.h>

#include <stdexcept>

namespace emu2 {

namespace {
constexpr uint64_t kMappingSize = kGuestMemorySize + kGuestMemoryGuard;
}  // namespace

GuestMemoryReservation::GuestMemoryReservation() {
  void* p = mmap(nullptr, kMappingSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // On failure the constructor throws, so no reservation object is left with an unset base.
  if (p == MAP_FAILED) throw std::runtime_error("emu2: failed to mmap fastmem reservation");
  base_ = static_cast<uint8_t*>(p);
}

GuestMemoryReservation::~GuestMemoryReservation() {
  if (base_) munmap(base_, kMappingSize);
}

}  // namespace emu2
