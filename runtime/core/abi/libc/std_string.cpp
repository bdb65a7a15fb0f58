// The guest standard library's string: construction, copy, reset and comparison.
#include <atomic>
#include <cstring>

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/libc/guest_bytes.h"
#include "runtime/core/abi/libc/std_support.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using armv7re::Hi;
using armv7re::Lo;
using armv7re::Pack;
namespace gb = guest_bytes;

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
  gb::CopyOut(mem, from, mem + data, length);
  mem[data + length] = 0;
  return data;
}

// The length of a string's representation, 0 when the string has no data.
uint32_t LengthOf(const uint8_t* mem, uint32_t data) {
  return data == 0 ? 0 : gb::Load32(mem, data - kHeaderSize);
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

uint64_t StdStringFromCString(uint64_t r0r1, uint64_t, armv7re::CpuState* cpu) {
  const uint32_t string = Lo(r0r1);
  const uint32_t text = Hi(r0r1);
  const uint64_t length = text == 0 ? 0 : gb::Strlen(cpu->mem, text);
  Emulator& emulator = ImportEmulator();
  const uint32_t data = length == 0 ? SharedEmptyStringData(emulator)
                                    : NewRepresentation(emulator, cpu->mem, text, length);
  gb::Store32(cpu->mem, string, data);
  return r0r1;
}

uint64_t StdStringCopy(uint64_t r0r1, uint64_t, armv7re::CpuState* cpu) {
  const uint32_t string = Lo(r0r1);
  const uint32_t source_data = gb::Load32(cpu->mem, Hi(r0r1));
  const uint32_t length = LengthOf(cpu->mem, source_data);
  Emulator& emulator = ImportEmulator();
  const uint32_t data = length == 0 ? SharedEmptyStringData(emulator)
                                    : NewRepresentation(emulator, cpu->mem, source_data, length);
  gb::Store32(cpu->mem, string, data);
  return r0r1;
}

uint64_t StdStringReset(uint64_t r0r1, uint64_t, armv7re::CpuState* cpu) {
  gb::Store32(cpu->mem, Lo(r0r1), SharedEmptyStringData(ImportEmulator()));
  return Pack(0, Hi(r0r1));
}

uint64_t StdStringCompare(uint64_t r0r1, uint64_t, armv7re::CpuState* cpu) {
  const uint32_t data = gb::Load32(cpu->mem, Lo(r0r1));
  const uint32_t text = Hi(r0r1);
  const uint64_t length = LengthOf(cpu->mem, data);
  const uint64_t text_length = text == 0 ? 0 : gb::Strlen(cpu->mem, text);
  int result = gb::Compare(cpu->mem, data, text, std::min(length, text_length));
  if (result == 0 && length != text_length) result = length < text_length ? -1 : 1;
  return Pack(static_cast<uint32_t>(result), Hi(r0r1));
}

}  // namespace emu2
