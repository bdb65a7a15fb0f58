// Where a window's decisions go: a command for the logic (queued with the game mode's command
// manager) or a message for the server (sent through the message manager). Windows take these
// through their constructors; tests hand them recording versions (tests/support/).
#pragma once

namespace ostrel {

class LogicCommand;
class LogicCommandManager;
class PelagonMessage;

class MessageSender {
 public:
  virtual ~MessageSender() = default;
  // Takes the message.
  virtual void sendMessage(PelagonMessage* message) = 0;
};

class CommandQueue {
 public:
  virtual ~CommandQueue() = default;
  // Takes the command.
  virtual void addCommand(LogicCommand* command) = 0;
};

// The queue of a game mode's command manager (not owned).
class LogicCommandQueue final : public CommandQueue {
 public:
  explicit LogicCommandQueue(LogicCommandManager* manager) : m_manager(manager) {}
  // Without a manager the command is released.
  void addCommand(LogicCommand* command) override;

 private:
  LogicCommandManager* m_manager;
};

}  // namespace ostrel
