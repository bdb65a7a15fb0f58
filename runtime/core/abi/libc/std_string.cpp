// The guest standard library's string: construction, copy, reset and comparison.
#include <atomic>
#include <cstring>

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/libc/std_support.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

constexpr uint32_t kHeaderSize = 12;  // length, capacity, reference count

// A new representation holding n bytes copied from guest address `from`; answers its data
// address, or 0 when the guest heap cannot hold it.
uint32_t NewRepresentation(Emulator& emulator, uint8_t* mem, uint32_t from, uint64_t n) {
  if (n > UINT32_MAX - kHeaderSize - 1) return 0;
  const uint32_t length = static_cast<uint32_t>(n);
  const uint32_t block = emulator.heap().Allocate(length + kHeaderSize + 1);
  if (block == 0) return 0;
  const uint32_t data = block + kHeaderSize;
  StoreU32(mem, block, length);
  StoreU32(mem, block + 4, length);
  StoreU32(mem, block + 8, 0);
  CopyFromGuest(mem, from, mem + data, length);
  mem[data + length] = 0;
  return data;
}

// The length of a string's representation, 0 when the string has no data.
uint32_t LengthOf(const uint8_t* mem, uint32_t data) {
  return data == 0 ? 0 : LoadU32(mem, data - kHeaderSize);
}

}  // namespace

uint32_t SharedEmptyStringData(Emulator& emulator) {
  std::atomic<uint32_t>& shared = StateOf(emulator).std_string.shared_empty_data;
  if (const uint32_t data = shared.load(std::memory_order_acquire); data != 0) return data;
  // First use. Two threads may get here at once: each makes a block, one wins, the other gives
  // its block back and uses the winner's.
  const uint32_t block = emulator.heap().Allocate(16);
  if (block == 0) return 0;
  uint8_t* mem = emulator.mem();
  StoreU32(mem, block, 0);
  StoreU32(mem, block + 4, 0);
  StoreU32(mem, block + 8, static_cast<uint32_t>(kSharedEmptyRefCount));
  StoreU32(mem, block + 12, 0);
  uint32_t expected = 0;
  if (shared.compare_exchange_strong(expected, block + kHeaderSize, std::memory_order_acq_rel))
    return block + kHeaderSize;
  emulator.heap().Free(block);
  return expected;
}

namespace libc {

GuestStdString StringFromCString(ImportCall& call, GuestStdString string, GuestPtr<const char> text,
                                 uint32_t /*allocator*/) {
  uint8_t* mem = call.mem();
  Emulator& emulator = call.emulator();
  const uint64_t length = text ? GuestStrlen(mem, text.address()) : 0;
  const uint32_t data = length == 0 ? SharedEmptyStringData(emulator)
                                    : NewRepresentation(emulator, mem, text.address(), length);
  string.Store(mem, GuestPtr<char>(data));
  return string;
}

GuestStdString StringCopy(ImportCall& call, GuestStdString string, ConstGuestStdString source) {
  uint8_t* mem = call.mem();
  const uint32_t source_data = source.Load(mem).address();
  const uint32_t length = LengthOf(mem, source_data);
  Emulator& emulator = call.emulator();
  const uint32_t data = length == 0 ? SharedEmptyStringData(emulator)
                                    : NewRepresentation(emulator, mem, source_data, length);
  string.Store(mem, GuestPtr<char>(data));
  return string;
}

void StringReset(ImportCall& call, GuestStdString string) {
  string.Store(call.mem(), GuestPtr<char>(SharedEmptyStringData(call.emulator())));
}

int32_t StringCompare(ImportCall& call, ConstGuestStdString string, GuestPtr<const char> text) {
  const uint8_t* mem = call.mem();
  const uint32_t data = string.Load(mem).address();
  const uint64_t length = LengthOf(mem, data);
  const uint64_t text_length = text ? GuestStrlen(mem, text.address()) : 0;
  int result = CompareGuest(mem, data, text.address(), std::min(length, text_length));
  if (result == 0 && length != text_length) result = length < text_length ? -1 : 1;
  return result;
}

}  // namespace libc

}  // namespace emu2
