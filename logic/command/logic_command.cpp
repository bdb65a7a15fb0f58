#include "logic/command/logic_command.h"

#include <new>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"

namespace ostrel {

#if OSTREL_COMMAND_POOL
thread_local constinit LogicCommand::CommandPool LogicCommand::t_commandPool{};

// Made by the thread's first release; when the thread ends it gives the lists back to the heap.
// Commands released after that (by later destructors of the ending thread) go straight back to
// the heap.
struct LogicCommand::PoolCloser {
  ~PoolCloser() {
    CommandPool& pool = t_commandPool;
    for (FreeBlock*& head : pool.heads) {
      while (head != nullptr) {
        FreeBlock* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
    pool.armed = false;
    pool.closed = true;
  }
};

thread_local LogicCommand::PoolCloser LogicCommand::t_poolCloser;
#endif

void* LogicCommand::allocateBlock(std::size_t size) {
#if OSTREL_COMMAND_POOL
  const std::size_t index = commandSizeClass(size);
  if (index < kCommandSizeClasses) return ::operator new((index + 1) * kCommandGranule);
#endif
  return ::operator new(size);
}

void LogicCommand::releaseBlock(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
#if OSTREL_COMMAND_POOL
  const std::size_t index = commandSizeClass(size);
  CommandPool& pool = t_commandPool;
  if (index < kCommandSizeClasses && !pool.armed && !pool.closed) {
    static_cast<void>(&t_poolCloser);  // makes the thread's closer, which runs when it ends
    pool.armed = true;
    pool.heads[index] = ::new (block) FreeBlock{pool.heads[index]};
    ++pool.counts[index];
    return;
  }
#else
  (void)size;
#endif
  ::operator delete(block);
}

void LogicCommand::encode(ChecksumEncoder& encoder) { encoder.writeInt(m_executeSubTick); }

void LogicCommand::decode(ByteStream& stream) { m_executeSubTick = stream.readInt(); }

}  // namespace ostrel
