// LogicCommandFactory: a new, empty command of a type id, ready for decode.
//
// One table of every command class, indexed by type id: each row makes a command of its class
// and says whether its wire form is the execute sub-tick alone (the class keeps the base's
// encode, decode and destruct), which lets a list decode read such a command without a
// virtual call. The rows are derived from the classes themselves, so a class that later gains
// fields of its own loses the short path by itself.
#pragma once

#include <array>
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

  // A row of the table.
  struct Kind {
    // A new command of the class (execute sub-tick -1, every field 0 or null).
    LogicCommand* (*create)();
    // The wire form is the execute sub-tick alone (LogicCommand::encode and decode).
    bool subTickOnly;
  };

  // The row of a type id, or null for an id without a command class (the debug id 1000
  // included).
  static const Kind* findKind(int32_t type) {
    const uint32_t server = static_cast<uint32_t>(type) - kFirstServerType;
    if (server < kServerTypes) return orNull(&s_kinds[server]);
    const uint32_t game = static_cast<uint32_t>(type) - kFirstGameType;
    if (game < kGameTypes) return orNull(&s_kinds[kServerTypes + game]);
    return nullptr;
  }

  // A new command of that type (execute sub-tick -1, every field 0 or null), or null for an
  // id without a command class (the debug id 1000 included).
  static LogicCommand* createCommand(int32_t type) {
    const Kind* kind = findKind(type);
    return kind != nullptr ? kind->create() : nullptr;
  }

  // The table's extent: server ids 1..8, then home and attack ids 500..699.
  static constexpr uint32_t kFirstServerType = 1;
  static constexpr uint32_t kServerTypes = 8;
  static constexpr uint32_t kFirstGameType = 500;
  static constexpr uint32_t kGameTypes = 200;
  static constexpr uint32_t kKinds = kServerTypes + kGameTypes;

 private:
  static const Kind* orNull(const Kind* kind) { return kind->create != nullptr ? kind : nullptr; }

  static const std::array<Kind, kKinds> s_kinds;
};

}  // namespace ostrel
