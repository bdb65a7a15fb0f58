// The guest standard library's string: construction, copy, reset and comparison.
#include <atomic>
#include <cstring>

#include "runtime/core/abi/libc/std_support.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

constexpr uint32_t kHeaderSize = 12;  // length, capacity, reference count

// Data address of the shared empty representation, 0 until made.
std::atomic<uint32_t> g_shared_empty_data{0};

// A new representation holding n bytes copied from guest address `from`; answers its data
// address, or 0 when the guest heap cannot hold it.
uint32_t NewRepresentation(uint8_t* mem, uint32_t from, uint64_t n) {
  if (n > UINT32_MAX - kHeaderSize - 1) return 0;
  const uint32_t length = static_cast<uint32_t>(n);
  const uint32_t block = Emulator::Instance().heap().Allocate(length + kHeaderSize + 1);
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

uint32_t SharedEmptyStringData() {
  if (const uint32_t data = g_shared_empty_data.load(std::memory_order_acquire); data != 0)
    return data;
  // First use. Two threads may get here at once: each makes a block, one wins, the other gives
  // its block back and uses the winner's.
  Emulator& emulator = Emulator::Instance();
  const uint32_t block = emulator.heap().Allocate(16);
  if (block == 0) return 0;
  uint8_t* mem = emulator.mem();
  StoreU32(mem, block, 0);
  StoreU32(mem, block + 4, 0);
  StoreU32(mem, block + 8, static_cast<uint32_t>(kSharedEmptyRefCount));
  StoreU32(mem, block + 12, 0);
  uint32_t expected = 0;
  if (g_shared_empty_data.compare_exchange_strong(expected, block + kHeaderSize,
                                                  std::memory_order_acq_rel))
    return block + kHeaderSize;
  emulator.heap().Free(block);
  return expected;
}

namespace libc {

GuestStdString StringFromCString(ImportCall& call, GuestStdString string, GuestPtr<const char> text,
                                 uint32_t /*allocator*/) {
  uint8_t* mem = call.mem();
  const uint64_t length = text ? GuestStrlen(mem, text.address()) : 0;
  const uint32_t data =
      length == 0 ? SharedEmptyStringData() : NewRepresentation(mem, text.address(), length);
  string.Store(mem, GuestPtr<char>(data));
  return string;
}

GuestStdString StringCopy(ImportCall& call, GuestStdString string, ConstGuestStdString source) {
  uint8_t* mem = call.mem();
  const uint32_t source_data = source.Load(mem).address();
  const uint32_t length = LengthOf(mem, source_data);
  const uint32_t data =
      length == 0 ? SharedEmptyStringData() : NewRepresentation(mem, source_data, length);
  string.Store(mem, GuestPtr<char>(data));
  return string;
}

void StringReset(ImportCall& call, GuestStdString string) {
  string.Store(call.mem(), GuestPtr<char>(SharedEmptyStringData()));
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
