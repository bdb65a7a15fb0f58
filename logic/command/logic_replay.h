// Replaying client turns: what the server does with the turns a client sends. A turn is the
// sub-tick after an update, the checksum of the logic state at that moment, and the commands
// executed since the previous turn (each stamped with the sub-tick of the update that ran it).
// Replaying a turn on a second game mode queues each command before the update of its
// sub-tick and advances to the turn's sub-tick; both games must then have the same checksum.
//
// Encoded turn: int sub-tick, int checksum, command list (int count, then the commands). The
// commands a game executed are kept for its next turn by CommandStorage
// (logic/message/command_storage.h), the client's command-manager listener.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/ostrel/logic_array_list.h"
#include "logic/command/logic_command_manager.h"

namespace ostrel {

class ByteStream;
class ChecksumEncoder;
class LogicGameMode;
class LogicJSONObject;

class LogicReplay {
 public:
  static void encodeTurn(ChecksumEncoder& encoder, int32_t subTick, int32_t checksum,
                         const LogicArrayList<LogicCommand*>& commands);
  // False (commands left empty) when the bytes are no well-formed turn.
  static bool decodeTurn(ByteStream& stream, int32_t* subTick, int32_t* checksum,
                         LogicArrayList<LogicCommand*>* commands);
  // Whether a turn may be played: its sub-tick neither runs backwards from the game's current
  // one nor passes maxSubTick, and every command's sub-tick is at or after the game's current
  // one and before the turn's end (a command runs in the update that starts at its sub-tick:
  // one at the turn's end, in a turn that does not move the game on, or stamped in an update an
  // earlier turn covered, would wait in the queue and run in a later update, where the client
  // did not run it). An untrusted turn is
  // checked first, so that one changed byte cannot make the game run for billions of updates.
  static bool isTurnInBounds(int32_t currentSubTick, int32_t subTick, int32_t maxSubTick,
                             const LogicArrayList<LogicCommand*>& commands);
  // Queues each command (ownership passes) before the update that runs at its sub-tick (at
  // once when that sub-tick has passed), then updates until the clock reaches subTick.
  // afterUpdate, when given, runs after every update (a watcher of states that begin and end
  // inside one turn).
  static void playTurn(LogicGameMode* gameMode, LogicArrayList<LogicCommand*>* commands,
                       int32_t subTick, const std::function<void()>& afterUpdate = {});
  // One line per differing entry of two checksum dumps, "path: a | b" ("-" for a missing
  // entry); empty when they are the same.
  static std::string dumpDifference(const LogicJSONObject& a, const LogicJSONObject& b);
};

}  // namespace ostrel
