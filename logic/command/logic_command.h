// LogicCommand: one change to the logic world. Commands are queued on the game mode's command
// manager, executed at the next logic update, stamped with that update's sub-tick, and sent
// to the server, which executes them again and compares checksums.
//
// Wire form of one command (after its int type id, see LogicCommandManager::encodeCommand):
// the command's own fields, then int m_executeSubTick. Owners call destruct, then delete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// The command pool (see LogicCommand::operator new) is off under AddressSanitizer.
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

class ByteStream;
class ChecksumEncoder;
class LogicLevel;

class LogicCommand {
 public:
  LogicCommand() = default;
  LogicCommand(const LogicCommand&) = delete;
  LogicCommand& operator=(const LogicCommand&) = delete;
  virtual ~LogicCommand() = default;

  // Subclasses release what they own, zero their fields, then call this.
  virtual void destruct() { m_executeSubTick = -1; }
  // True when the command was carried out, false when it was refused.
  virtual bool execute(LogicLevel* level) = 0;
  virtual int32_t getCommandType() const = 0;
  virtual void encode(ChecksumEncoder& encoder);
  // Reads what encode wrote; a short or malformed body sets the stream's read error.
  virtual void decode(ByteStream& stream);

  int32_t getExecuteSubTick() const { return m_executeSubTick; }
  // How deep this command sits inside carrier commands while it is decoded (0 for a command
  // of a list); a carrier decodes its held command one level deeper.
  int32_t getDecodeNesting() const { return m_decodeNesting; }
  void setDecodeNesting(int32_t nesting) { m_decodeNesting = nesting; }
  void setExecuteSubTick(int32_t subTick) { m_executeSubTick = subTick; }

  static bool isHomeCommandType(int32_t type) { return type >= 500 && type < 600; }
  static bool isAttackCommandType(int32_t type) { return type >= 600 && type < 700; }
  bool isHomeCommand() const { return isHomeCommandType(getCommandType()); }
  bool isAttackCommand() const { return isAttackCommandType(getCommandType()); }

  // destruct, then delete; null is ignored.
  static void release(LogicCommand* command) {
    if (command == nullptr) return;
    command->destruct();
    delete command;
  }

  // Commands are made and released by the dozen for every turn that a client sends or the
  // server receives, so their memory is recycled: a released command's block goes to a small
  // per-thread free list of its size and the next command of that size takes it back, instead
  // of a malloc and a free each. Ownership is unchanged: whoever holds a command releases it.
  // (Under AddressSanitizer the blocks go straight back to the heap, so that a use after
  // release is still caught.) Both fast paths are inline: a class's size is a constant where
  // it is made and in its deleting destructor, so each reduces to a few loads and stores.
  static void* operator new(std::size_t size) {
#if OSTREL_COMMAND_POOL
    const std::size_t index = commandSizeClass(size);
    if (index < kCommandSizeClasses) {
      CommandPool& pool = t_commandPool;
      if (FreeBlock* block = pool.heads[index]) [[likely]] {
        pool.heads[index] = block->next;
        --pool.counts[index];
        return block;
      }
    }
#endif
    return allocateBlock(size);
  }
  static void operator delete(void* block, std::size_t size) noexcept {
#if OSTREL_COMMAND_POOL
    const std::size_t index = commandSizeClass(size);
    if (index < kCommandSizeClasses && block != nullptr) {
      CommandPool& pool = t_commandPool;
      if (pool.armed && pool.counts[index] < kMaxFreeBlocks) [[likely]] {
        pool.heads[index] = ::new (block) FreeBlock{pool.heads[index]};
        ++pool.counts[index];
        return;
      }
    }
#endif
    releaseBlock(block, size);
  }

 private:
#if OSTREL_COMMAND_POOL
  // Blocks are kept per 16-byte size class up to 256 bytes (every command class is far
  // smaller); a larger command goes to the heap. Each list keeps at most kMaxFreeBlocks blocks,
  // so a thread holds at most 16 * 64 blocks of at most 256 bytes; the rest go back to the heap.
  // A block released on another thread than the one that made it simply joins that thread's
  // list: every block comes from the global operator new, and the lists give theirs back when
  // their thread ends.
  static constexpr std::size_t kCommandGranule = 16;
  static constexpr std::size_t kCommandSizeClasses = 16;
  static constexpr int kMaxFreeBlocks = 64;
  struct FreeBlock {
    FreeBlock* next;
  };
  // Trivial and constant-initialised, so that reaching it costs no thread-local guard or
  // wrapper call. armed: the thread's lists are in use (its closer, which gives them back when
  // the thread ends, exists and has not run yet); a thread's first release arms them (out of
  // line), and once they were given back it stays unarmed: blocks go straight to the heap.
  struct CommandPool {
    FreeBlock* heads[kCommandSizeClasses];
    int counts[kCommandSizeClasses];
    bool armed;   // the lists are in use
    bool closed;  // the lists were given back
  };
  static thread_local constinit CommandPool t_commandPool;
  // Gives the thread's lists back when the thread ends (see the .cpp).
  struct PoolCloser;
  static thread_local PoolCloser t_poolCloser;
  // The size class of a block of size bytes (size > 0), kCommandSizeClasses and above when too
  // large for a list.
  static constexpr std::size_t commandSizeClass(std::size_t size) {
    return (size - 1) / kCommandGranule;
  }
#endif
  // The slow paths: a new block from the heap (of its class's full size when it has one), and
  // a block that no list takes (arming the thread's lists first when they are not yet).
  static void* allocateBlock(std::size_t size);
  static void releaseBlock(void* block, std::size_t size) noexcept;

  // The sub-tick of the update that executed it; -1 until executed or decoded.
  int32_t m_executeSubTick = -1;
  int32_t m_decodeNesting = 0;
};

}  // namespace ostrel
