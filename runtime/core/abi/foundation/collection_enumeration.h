// Fast enumeration over the emulated collections (countByEnumeratingWithState:objects:count:).
//
// The guest's loop passes a state record {state, itemsPtr, mutationsPtr, extra[5]} (32 bytes,
// zero on the first call), a buffer of `count` words and its size. Each call copies the next
// batch of at most `count` elements into the buffer, points itemsPtr at it, keeps the number of
// elements handed out so far in `state`, and answers the batch size; 0 ends the loop.
// mutationsPtr points at word +4 of the collection object, which never changes, so the guest's
// mutation check never fires.
#pragma once

#include <cstdint>
#include <iterator>
#include <mutex>

#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

constexpr uint32_t kFastEnumerationStateSize = 32;

// One batch of `items` (a container of u32 element addresses, or of key/value pairs read
// through `element`). The caller holds the collections mutex. A state record or buffer outside
// guest memory ends the loop.
template <typename Container, typename Element>
uint32_t EnumerationBatch(Emulator& e, uint32_t self, uint32_t state, uint32_t objects,
                          uint32_t count, const Container* items, Element element) {
  if (items == nullptr || state == 0 || objects == 0 || count == 0 ||
      !GuestRangeFits(state, kFastEnumerationStateSize) || !GuestRangeFits(objects, 4ull * count))
    return 0;
  uint8_t* mem = e.mem();
  const uint32_t done = LoadU32(mem, state);
  if (done >= items->size()) return 0;
  auto it = items->begin();
  std::advance(it, done);
  uint32_t n = 0;
  for (; it != items->end() && n < count; ++it, ++n) StoreU32(mem, objects + 4 * n, element(*it));
  StoreU32(mem, state, done + n);
  StoreU32(mem, state + 4, objects);
  StoreU32(mem, state + 8, self + 4);
  return n;
}

}  // namespace emu2
