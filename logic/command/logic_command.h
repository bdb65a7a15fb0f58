// LogicCommand: one change to the logic world. Commands are queued on the game mode's command
// manager, executed at the next logic update, stamped with that update's sub-tick, and sent
// to the server, which executes them again and compares checksums.
//
// Wire form of one command (after its int type id, see LogicCommandManager::encodeCommand):
// the command's own fields, then int m_executeSubTick. Owners call destruct, then delete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ostrel/byte_stream.h"
#include "logic/command/recycled_blocks.h"

namespace ostrel {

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
  virtual void encode(ChecksumEncoder& encoder) { encoder.writeInt(m_executeSubTick); }
  // Reads what encode wrote; a short or malformed body sets the stream's read error.
  virtual void decode(ByteStream& stream) { m_executeSubTick = stream.readInt(); }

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
  // server receives, so their memory is recycled (see RecycledBlocks): a released command's
  // block goes to a small per-thread free list of its size and the next command of that size
  // takes it back. Ownership is unchanged: whoever holds a command releases it.
  static void* operator new(std::size_t size) {
    return RecycledBlocks<LogicCommand>::allocate(size);
  }
  static void operator delete(void* block, std::size_t size) noexcept {
    RecycledBlocks<LogicCommand>::release(block, size);
  }

 private:
  // The sub-tick of the update that executed it; -1 until executed or decoded.
  int32_t m_executeSubTick = -1;
  int32_t m_decodeNesting = 0;
};

}  // namespace ostrel
