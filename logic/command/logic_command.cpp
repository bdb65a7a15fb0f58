#include "logic/command/logic_command.h"

#include <new>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_COMMAND_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_COMMAND_POOL 0
#endif
#endif
#ifndef OSTREL_COMMAND_POOL
#define OSTREL_COMMAND_POOL 1
#endif

namespace ostrel {

namespace {

#if OSTREL_COMMAND_POOL
// Blocks are kept per 16-byte size class up to 256 bytes (every command class is far smaller);
// a larger command goes to the heap. Each list keeps at most kMaxFree blocks, so a thread holds
// at most 16 * 64 blocks of at most 256 bytes; the rest go back to the heap. A block released
// on another thread than the one that made it simply joins that thread's list: every block
// comes from the global operator new, and the lists give theirs back when their thread ends.
constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = 16;
constexpr int kMaxFree = 64;

struct FreeBlock {
  FreeBlock* next;
};

// Trivial, so that reaching it costs no thread-local guard. A thread's lists are given back by
// its PoolCloser, made when the thread first keeps a block; from then on (the thread ending,
// with commands still released by later destructors) blocks go straight back to the heap.
struct CommandPool {
  FreeBlock* heads[kClasses];
  int counts[kClasses];
  bool armed;   // the thread's closer exists
  bool closed;  // the lists were given back
};

thread_local constinit CommandPool t_pool{};

struct PoolCloser {
  ~PoolCloser() {
    for (FreeBlock*& head : t_pool.heads) {
      while (head != nullptr) {
        FreeBlock* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
    t_pool.closed = true;
  }
};

thread_local PoolCloser t_closer;

// The size class of a block of size bytes (size > 0), kClasses when too large for a list.
inline std::size_t sizeClass(std::size_t size) { return (size - 1) / kGranule; }
#endif

}  // namespace

void* LogicCommand::operator new(std::size_t size) {
#if OSTREL_COMMAND_POOL
  const std::size_t index = sizeClass(size);
  if (index < kClasses) {
    CommandPool& pool = t_pool;
    if (FreeBlock* block = pool.heads[index]) {
      pool.heads[index] = block->next;
      --pool.counts[index];
      return block;
    }
    return ::operator new((index + 1) * kGranule);
  }
#endif
  return ::operator new(size);
}

void LogicCommand::operator delete(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
#if OSTREL_COMMAND_POOL
  const std::size_t index = sizeClass(size);
  if (index < kClasses) {
    CommandPool& pool = t_pool;
    if (!pool.armed && !pool.closed) {
      static_cast<void>(&t_closer);  // makes the thread's closer, which runs when it ends
      pool.armed = true;
    }
    if (pool.armed && !pool.closed && pool.counts[index] < kMaxFree) {
      pool.heads[index] = new (block) FreeBlock{pool.heads[index]};
      ++pool.counts[index];
      return;
    }
  }
#else
  (void)size;
#endif
  ::operator delete(block);
}

void LogicCommand::encode(ChecksumEncoder& encoder) { encoder.writeInt(m_executeSubTick); }

void LogicCommand::decode(ByteStream& stream) { m_executeSubTick = stream.readInt(); }

void LogicCommand::release(LogicCommand* command) {
  if (!command) return;
  command->destruct();
  delete command;
}

}  // namespace ostrel
