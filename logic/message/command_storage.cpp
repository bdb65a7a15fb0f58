#include "logic/message/command_storage.h"

#include "logic/command/logic_command.h"

namespace ostrel {

CommandStorage::CommandStorage(bool offlineMode)
    : m_commands(LogicCommandManager::newCommandList(0)), m_offlineMode(offlineMode) {}

// A storage deleted without destruct still frees its commands.
CommandStorage::~CommandStorage() { destruct(); }

void CommandStorage::destruct() {
  if (m_commands == nullptr) return;
  LogicCommandManager::releaseCommandList(m_commands);
  m_commands = nullptr;
}

void CommandStorage::commandExecuted(LogicCommand* command) {
  if (command == nullptr) return;
  if (m_offlineMode || m_commands == nullptr) {
    LogicCommand::release(command);
    return;
  }
  m_commands->add(command);
}

LogicArrayList<LogicCommand*>* CommandStorage::takeCommands() {
  // After destruct the storage stays without a list; the caller still gets an empty one.
  if (m_commands == nullptr) return LogicCommandManager::newCommandList(0);
  LogicArrayList<LogicCommand*>* taken = m_commands;
  m_commands = LogicCommandManager::newCommandList(0);
  return taken;
}

}  // namespace ostrel
