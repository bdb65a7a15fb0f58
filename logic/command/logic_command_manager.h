// LogicCommandManager: the command queue of one game mode, its execution rules by game state,
// the listener that receives executed commands, and the wire form of commands and command
// lists (int count, then each command as int type id + body).
//
// Decoding is untrusted: an unknown type id, the debug id, a negative count, a count larger
// than the bytes left could hold, a short body, or nesting deeper than kMaxNesting make the
// decode fail cleanly (a warning, nothing queued, false / null answered).
#pragma once

#include <cstdint>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"
#include "common/ostrel/logic_array_list.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_factory.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

class LogicLevel;

class LogicCommandManagerListener {
 public:
  LogicCommandManagerListener() = default;
  LogicCommandManagerListener(const LogicCommandManagerListener&) = delete;
  LogicCommandManagerListener& operator=(const LogicCommandManagerListener&) = delete;
  virtual ~LogicCommandManagerListener() = default;

  // Right before the manager frees the listener.
  virtual void destruct() {}
  // An executed command, handed over with ownership; the base destroys it.
  virtual void commandExecuted(LogicCommand* command);
};

class LogicCommandManager {
 public:
  // Releases a held command list the way releaseCommandList does.
  struct ListRelease {
    void operator()(LogicArrayList<LogicCommand*>* list) const { releaseCommandList(list); }
  };

  // How deep a command held inside another command may nest (the outer one is depth 0).
  static constexpr int32_t kMaxNesting = 2;
  // The smallest encoded command: int type id and int execute sub-tick.
  static constexpr int32_t kMinEncodedCommandSize = 8;

  explicit LogicCommandManager(LogicLevel* level);
  ~LogicCommandManager();
  LogicCommandManager(const LogicCommandManager&) = delete;
  LogicCommandManager& operator=(const LogicCommandManager&) = delete;

  // Destroys every queued command in queue order, then the listener.
  void destruct();

  // Takes ownership; the listener held before hears destruct and is freed. Null installs the
  // base listener.
  void setListener(LogicCommandManagerListener* listener);
  LogicCommandManagerListener* getListener() const { return m_pListener.get(); }

  // Queues the command (ownership passes). Null is ignored; in visit state the command is
  // destroyed at once.
  void addCommand(LogicCommand* command);
  // Executes every queued command in order; the accepted ones are stamped with the current
  // sub-tick and handed to the listener, the others destroyed. The queue is empty afterwards.
  void executeCommands();
  // Home commands (500-599) only in home state, attack commands (600-699) only in attack
  // state, nothing in visit state. A refusal is a warning, not an error.
  bool isCommandAllowedInCurrentState(const LogicCommand* command) const;

  int32_t getCommandCount() const { return m_commands.size(); }
  LogicCommand* getCommand(int32_t index) const { return m_commands.get(index); }

  // The queue as a command list; the encoder's checksum is left as it was.
  void encode(ChecksumEncoder& encoder) const;
  // Replaces the queue with a decoded command list. On a malformed list nothing is queued,
  // the stream's read error is set and the answer is false.
  bool decode(ByteStream& stream);

  // Both inline: a turn encodes and decodes its commands by the dozen.
  static void encodeCommand(ChecksumEncoder& encoder, LogicCommand* command) {
    encoder.writeInt(command->getCommandType());
    command->encode(encoder);
  }
  // int type id, then the body. Null (with a warning and the stream's read error set) for an
  // unknown id, the debug id, a short body, or a nesting deeper than kMaxNesting.
  // Every command takes at least its type id and sub-tick, so when eight bytes remain both are
  // read behind one bounds test, and a command whose wire form is the sub-tick alone (see
  // LogicCommandFactory::Kind) is read without a virtual call.
  static LogicCommand* decodeCommand(ByteStream& stream, int32_t nesting = 0) {
    if (nesting > kMaxNesting) [[unlikely]] return refuseNesting(stream);
    if (!stream.canReadInts(2)) [[unlikely]] return decodeShortCommand(stream, nesting);
    const int32_t type = stream.readIntUnchecked();
    const LogicCommandFactory::Kind* kind = LogicCommandFactory::findKind(type);
    if (kind == nullptr) [[unlikely]] return refuseType(stream, type);
    LogicCommand* command = kind->create();
    command->setDecodeNesting(nesting);
    if (kind->subTickOnly) {
      command->setExecuteSubTick(stream.readIntUnchecked());
      return command;
    }
    command->decode(stream);
    if (stream.hasReadError()) [[unlikely]] {
      LogicCommand::release(command);
      return nullptr;
    }
    return command;
  }

  // A command list (int count, then the commands) into list; false, with list emptied and
  // the stream's read error set, when it is malformed.
  static void encodeCommandList(ChecksumEncoder& encoder,
                                const LogicArrayList<LogicCommand*>& list);
  static bool decodeCommandList(ByteStream& stream, LogicArrayList<LogicCommand*>* list);
  // Destroys every command of list (last first) and empties it.
  static void releaseAll(LogicArrayList<LogicCommand*>* list);

  // Command lists come and go with every turn, so a released one is kept, empty with its
  // array, for the next turn on the same thread (at most kSpareCommandLists per thread, of at
  // most kMaxSpareCapacity elements; the rest are freed; none under AddressSanitizer). Either
  // kind of list is an ordinary heap list: a holder may also release one with releaseAll and
  // delete.
  static constexpr int kSpareCommandLists = 4;
  static constexpr int32_t kMaxSpareCapacity = 256;
  // An empty list with room for capacity commands: a kept one when this thread has one.
  static LogicArrayList<LogicCommand*>* newCommandList(int32_t capacity);
  // Destroys every command of the list (null ones skipped, last first), then keeps or frees
  // the list; null is ignored.
  static void releaseCommandList(LogicArrayList<LogicCommand*>* list);

 private:
  // decodeCommand's refusals: the warning, the stream's read error, null.
  [[gnu::cold]] static LogicCommand* refuseNesting(ByteStream& stream);
  [[gnu::cold]] static LogicCommand* refuseType(ByteStream& stream, int32_t type);
  // decodeCommand with fewer than eight bytes left, on checked reads.
  [[gnu::cold]] static LogicCommand* decodeShortCommand(ByteStream& stream, int32_t nesting);

  LogicArrayList<LogicCommand*> m_commands;
  // Released the listener's way: it hears destruct, then is freed.
  OwnedRecord<LogicCommandManagerListener> m_pListener;
  LogicLevel* m_pLevel;
};

}  // namespace ostrel
