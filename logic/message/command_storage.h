// CommandStorage: the client's listener of the logic's command manager. It keeps every command
// the logic executed, in execution order, until the game mode takes them for the next
// EndClientTurnMessage. Without a game server (offline mode) nothing is ever sent, so each
// executed command is released at once instead.
//
// The command manager owns its listener and releases it (destruct, then delete); the game mode
// keeps a non-owning pointer for takeCommands. Game thread only.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "logic/command/logic_command_manager.h"

namespace ostrel {

class LogicCommand;

class CommandStorage : public LogicCommandManagerListener {
 public:
  // The offline-mode switch is the caller's (the game flow reads it once); the logic keeps no
  // process-wide flag.
  explicit CommandStorage(bool offlineMode = false);
  ~CommandStorage() override;

  // Releases every stored command and the list; afterwards the storage holds no list.
  void destruct() override;
  // Takes the executed command: stored, or released at once in offline mode. Null is ignored.
  void commandExecuted(LogicCommand* command) override;
  // Hands the list with its commands to the caller (an EndClientTurnMessage adopts it) and
  // starts a new empty one. After destruct the answer is an empty list too.
  LogicArrayList<LogicCommand*>* takeCommands();

  int32_t getCommandCount() const { return m_commands != nullptr ? m_commands->size() : 0; }
  bool isOfflineMode() const { return m_offlineMode; }

 private:
  LogicArrayList<LogicCommand*>* m_commands;
  bool m_offlineMode;
};

}  // namespace ostrel
