/*
 * Queues commands for a level, executes them at the update's sub-tick, and encodes and decodes
 * command lists for the wire. Executed commands go to the listener, which by default releases
 * them; refused ones are released here. Decoding checks each count and type before making
 * anything, and on failure releases what it made, so a decoded list is either whole or empty. When
 * recycled blocks are on, emptied command lists are kept per thread for reuse.
 */
#include "logic/command/logic_command_manager.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_factory.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"

namespace ostrel {

// The default listener keeps nothing: each executed command is released at once.
void LogicCommandManagerListener::commandExecuted(LogicCommand* command) {
  LogicCommand::release(command);
}

LogicCommandManager::LogicCommandManager(LogicLevel* level)
    : m_pListener(new LogicCommandManagerListener()), m_pLevel(level) {}

LogicCommandManager::~LogicCommandManager() { destruct(); }

void LogicCommandManager::destruct() {
  // The manager owns its queued commands, so each one is released before the list is cleared.
  for (int32_t i = 0; i < m_commands.size(); ++i) LogicCommand::release(m_commands.get(i));
  m_commands.clear();
  // After this the level is null, so addCommand and executeCommands must not be called again.
  m_pListener.reset();
  m_pLevel = nullptr;
}

void LogicCommandManager::setListener(LogicCommandManagerListener* listener) {
  // A null listener is replaced by a fresh default one, so executeCommands always has a listener
  // to hand commands to.
  adopt(m_pListener, listener ? listener : new LogicCommandManagerListener());
}

void LogicCommandManager::addCommand(LogicCommand* command) {
  if (!command) return;
  // In the visit state the command is released at once; either way the caller gives up the
  // pointer.
  if (m_pLevel->getState() == LogicLevelMode::kStateVisit) {
    LogicCommand::release(command);
    return;
  }
  m_commands.add(command);
}

void LogicCommandManager::executeCommands() {
  const int32_t subTick = m_pLevel->getTime()->getSubTick();
  // The length is read at every step: a command may queue another while executing.
  for (int32_t i = 0; i < m_commands.size(); ++i) {
    LogicCommand* command = m_commands.get(i);
    // A command refused by the state check or by its own execute is released; one carried out is
    // stamped with the sub-tick and handed to the listener.
    if (isCommandAllowedInCurrentState(command) && command->execute(m_pLevel)) {
      command->setExecuteSubTick(subTick);
      m_pListener->commandExecuted(command);
    } else {
      LogicCommand::release(command);
    }
  }
  // Every entry has already been released or handed on, so clearing only drops the pointers.
  m_commands.clear();
}

bool LogicCommandManager::isCommandAllowedInCurrentState(const LogicCommand* command) const {
  const int32_t state = m_pLevel->getState();
  // A state may change within one update (a mission starting a defence), so a command queued
  // for the state before is refused with a warning rather than ending the game.
  if (command->isHomeCommand() && state != LogicLevelMode::kStateHome) {
    Debugger::warning("Execute command failed! Command is only allowed in home state.");
    return false;
  }
  if (command->isAttackCommand() && state != LogicLevelMode::kStateAttack) {
    Debugger::warning("Execute command failed! Command is only allowed in attack state.");
    return false;
  }
  // Checked after the range checks, so home and attack commands get their own warning first, and a
  // command of any other type is still refused here.
  if (state == LogicLevelMode::kStateVisit) {
    Debugger::warning("Execute command failed! Commands are not allowed in visit state.");
    return false;
  }
  return true;
}

void LogicCommandManager::encode(ChecksumEncoder& encoder) const {
  encodeCommandList(encoder, m_commands);
}

bool LogicCommandManager::decode(ByteStream& stream) {
  // The old list is released first, so a failed decode leaves the manager with no commands.
  releaseAll(&m_commands);
  return decodeCommandList(stream, &m_commands);
}

// Setting the read error makes the caller stop and release whatever it has built.
LogicCommand* LogicCommandManager::refuseNesting(ByteStream& stream) {
  Debugger::warning("LogicCommandManager::decodeCommand() - commands nested too deep");
  stream.setReadError();
  return nullptr;
}

LogicCommand* LogicCommandManager::refuseType(ByteStream& stream, int32_t type) {
  if (type == LogicCommandFactory::kDebugCommandType) {
    Debugger::warning("Decode command failed - Debug command is not allowed when debug is off.");
  } else {
    Debugger::warning(
        String::format("LogicCommandManager::decodeCommand() - Unknown command type: %d", type));
  }
  stream.setReadError();
  return nullptr;
}

// Reads one command at the given nesting: the type id, then the command's own decode. A command
// whose decode fails is released, so only whole commands are returned.
LogicCommand* LogicCommandManager::decodeShortCommand(ByteStream& stream, int32_t nesting) {
  const int32_t type = stream.readInt();
  if (stream.hasReadError()) return nullptr;
  LogicCommand* command = LogicCommandFactory::createCommand(type);
  if (command == nullptr) return refuseType(stream, type);
  command->setDecodeNesting(nesting);
  command->decode(stream);
  if (stream.hasReadError()) {
    LogicCommand::release(command);
    return nullptr;
  }
  return command;
}

void LogicCommandManager::encodeCommandList(ChecksumEncoder& encoder,
                                            const LogicArrayList<LogicCommand*>& list) {
  // The list is written with checksumming off and switched back on afterwards.
  encoder.enableCheckSum(false);
  encoder.writeInt(list.size());
  for (int32_t i = 0; i < list.size(); ++i) encodeCommand(encoder, list.get(i));
  encoder.enableCheckSum(true);
}

bool LogicCommandManager::decodeCommandList(ByteStream& stream,
                                            LogicArrayList<LogicCommand*>* list) {
  stream.enableCheckSum(false);
  const int32_t count = stream.readInt();
  bool ok = !stream.hasReadError();
  // Every command takes at least its type id and sub-tick: a larger count cannot be genuine
  // and must not size anything.
  if (ok && (count < 0 || count > stream.getRemaining() / kMinEncodedCommandSize)) {
    Debugger::warning(
        String::format("LogicCommandManager::decode() - invalid command count %d", count));
    stream.setReadError();
    ok = false;
  }
  for (int32_t i = 0; ok && i < count; ++i) {
    // The first command that fails to decode ends the list.
    LogicCommand* command = decodeCommand(stream);
    if (!command) {
      ok = false;
      break;
    }
    list->add(command);
  }
  // On any failure the commands already added are released, so the caller gets an empty list
  // rather than a partial one.
  if (!ok) releaseAll(list);
  // Checksumming is switched back on on every path, failure included.
  stream.enableCheckSum(true);
  return ok;
}

void LogicCommandManager::releaseAll(LogicArrayList<LogicCommand*>* list) {
  for (int32_t i = list->size() - 1; i >= 0; --i) LogicCommand::release(list->get(i));
  list->clear();
}

#if OSTREL_RECYCLED_BLOCKS
namespace {

// Trivial and constant-initialised; the closer frees the kept lists when the thread ends,
// after which lists are freed at once (as in RecycledBlocks).
struct SpareCommandLists {
  // A stack of at most kSpareCommandLists empty lists, with count as its depth; armed is set once
  // the closer exists, closed once it has run.
  LogicArrayList<LogicCommand*>* lists[LogicCommandManager::kSpareCommandLists];
  int count;
  bool armed;
  bool closed;
};
// Constant-initialised to zero, so it is usable on any thread without a constructor having run.
thread_local constinit SpareCommandLists t_spareLists{};

struct SpareCommandListsCloser {
  ~SpareCommandListsCloser() {
    SpareCommandLists& spare = t_spareLists;
    while (spare.count > 0) delete spare.lists[--spare.count];
    spare.armed = false;
    spare.closed = true;
  }
};
thread_local SpareCommandListsCloser t_spareListsCloser;

}  // namespace
#endif

// Reuses a spare list when this thread has one, growing it to the capacity; otherwise makes a new
// list, treating a negative capacity as 0.
LogicArrayList<LogicCommand*>* LogicCommandManager::newCommandList(int32_t capacity) {
#if OSTREL_RECYCLED_BLOCKS
  SpareCommandLists& spare = t_spareLists;
  if (spare.count > 0) {
    LogicArrayList<LogicCommand*>* list = spare.lists[--spare.count];
    list->ensureCapacity(capacity);
    return list;
  }
#endif
  return new LogicArrayList<LogicCommand*>(capacity > 0 ? capacity : 0);
}

void LogicCommandManager::releaseCommandList(LogicArrayList<LogicCommand*>* list) {
  if (list == nullptr) return;
  // Its commands are released first, so a list kept as a spare is always empty when reused.
  releaseAll(list);
#if OSTREL_RECYCLED_BLOCKS
  SpareCommandLists& spare = t_spareLists;
  if (!spare.armed && !spare.closed) {
    // Naming the thread_local closer makes it exist on this thread, so its destructor frees the
    // spares when the thread ends.
    static_cast<void>(&t_spareListsCloser);  // makes the thread's closer
    spare.armed = true;
  }
  // Lists that grew past kMaxSpareCapacity, lists beyond the spare limit, and every list after the
  // closer has run are deleted instead of kept.
  if (spare.armed && spare.count < kSpareCommandLists &&
      list->getCapacity() <= kMaxSpareCapacity) {
    spare.lists[spare.count++] = list;
    return;
  }
#endif
  delete list;
}

// The wire's held command (logic/wire/wire_fields.h): the wire declares these and knows no
// command type; they are defined here, with the manager's own command form.
void CommandRelease::operator()(LogicCommand* command) const { LogicCommand::release(command); }

void writeHeldCommand(ChecksumEncoder& encoder, const LogicCommand* command) {
  // A boolean says whether a command follows, so a null held command is written as that flag
  // alone.
  encoder.writeBoolean(command != nullptr);
  if (command) LogicCommandManager::encodeCommand(encoder, const_cast<LogicCommand*>(command));
}

LogicCommand* readHeldCommand(ByteStream& stream, int32_t nesting) {
  if (!stream.readBoolean() || stream.hasReadError()) return nullptr;
  // The held command is decoded one level deeper than its carrier, so refuseNesting can stop
  // chains nested too deep; a read error on the flag returns null without reading further.
  return LogicCommandManager::decodeCommand(stream, nesting + 1);
}

}  // namespace ostrel
