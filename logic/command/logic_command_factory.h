// LogicCommandFactory: a new, empty command of a type id, ready for decode.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicCommand;

class LogicCommandFactory {
 public:
  // Type id of the debug command, which a decoder always refuses.
  static constexpr int32_t kDebugCommandType = 1000;

  // Type ids 1..8 are the server's commands (alliance joins and leaves, donations, name
  // changes, ...): the server issues them, the client never does.
  static bool isServerCommandType(int32_t type) { return type >= 1 && type <= 8; }

  // A new command of that type (execute sub-tick -1, every field 0 or null), or null for an
  // id without a command class (the debug id 1000 included).
  static LogicCommand* createCommand(int32_t type);
};

}  // namespace ostrel
