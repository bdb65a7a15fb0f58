// Helpers of the replay check: homes and avatars as the server sends them, wire copies for the
// second game, and the check of one turn (encode, decode, play in the second game, compare).
// Every command's tests use them, so the replay check covers every command.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/command/logic_replay.h"
#include "logic/level/logic_time.h"
#include "logic/message/command_storage.h"

namespace ostrel::test {

// A home record with that village text and shield, as the server sends it.
inline LogicClientHome* makeHome(const char* json, int32_t shieldSeconds = 0) {
  ByteStream stream;
  stream.writeLong(LogicLong(0, 7));
  std::unique_ptr<String> text(json ? new String(json) : nullptr);
  stream.writeString(text.get());
  stream.writeInt(shieldSeconds);
  stream.writeInt(0);
  stream.writeInt(0);
  stream.resetOffset();
  auto* home = new LogicClientHome();
  home->decode(stream);
  return home;
}

// A copy made through the wire form, as the server's copy of a home or avatar is.
template <typename T>
inline T* wireCopy(T* source) {
  ByteStream stream;
  source->encode(stream);
  stream.resetOffset();
  auto* copy = new T();
  copy->decode(stream);
  return copy;
}

// The replay check's two games on one start: `replay` loads wire copies of the home and avatars
// (the server's copies), then `original` loads the records themselves (it takes them) with a
// recorder of its executed commands as its command manager's listener, which owns it. Returns
// the recorder, or null (with a failure) when either game refuses the start.
inline CommandStorage* loadReplayedHome(LogicGameMode& original, LogicGameMode& replay,
                                           LogicClientHome* home, LogicClientAvatar* owner) {
  if (!replay.loadHomeState(wireCopy(home), wireCopy(owner), 0)) {
    ADD_FAILURE() << "the replay refuses the home";
    return nullptr;
  }
  auto* recorder = new CommandStorage();
  original.getCommandManager()->setListener(recorder);
  if (!original.loadHomeState(home, owner, 0)) {
    ADD_FAILURE() << "the original game refuses the home";
    return nullptr;
  }
  return recorder;
}
inline CommandStorage* loadReplayedAttack(LogicGameMode& original, LogicGameMode& replay,
                                             LogicClientHome* home, LogicClientAvatar* owner,
                                             LogicClientAvatar* visitor) {
  if (!replay.loadMatchedAttackState(wireCopy(home), wireCopy(owner), wireCopy(visitor), 0)) {
    ADD_FAILURE() << "the replay refuses the attack";
    return nullptr;
  }
  auto* recorder = new CommandStorage();
  original.getCommandManager()->setListener(recorder);
  if (!original.loadMatchedAttackState(home, owner, visitor, 0)) {
    ADD_FAILURE() << "the original game refuses the attack";
    return nullptr;
  }
  return recorder;
}

inline int32_t subTickOf(const LogicGameMode& game) {
  return game.getLevel()->getTime()->getSubTick();
}

// The replay check of one turn: the original game's executed commands, sub-tick and checksum
// go through the wire (encoded, decoded) and are played in the replaying game, which must
// reach that sub-tick with that checksum; a mismatch reports the checksum dumps' difference.
inline ::testing::AssertionResult replayTurn(LogicGameMode& original,
                                             CommandStorage* recorder,
                                             LogicGameMode& replay) {
  std::unique_ptr<LogicArrayList<LogicCommand*>> taken(recorder->takeCommands());
  ByteStream wire;
  LogicReplay::encodeTurn(wire, subTickOf(original), original.calculateChecksum(), *taken);
  LogicCommandManager::releaseAll(taken.get());
  LogicArrayList<LogicCommand*> commands;
  wire.resetOffset();
  int32_t turnSubTick = 0;
  int32_t checksum = 0;
  if (!LogicReplay::decodeTurn(wire, &turnSubTick, &checksum, &commands)) {
    return ::testing::AssertionFailure()
           << "the turn at " << subTickOf(original) << " does not decode";
  }
  LogicReplay::playTurn(&replay, &commands, turnSubTick);
  if (subTickOf(replay) != turnSubTick) {
    return ::testing::AssertionFailure()
           << "the replay is at sub-tick " << subTickOf(replay) << ", the turn at " << turnSubTick;
  }
  if (replay.calculateChecksum() != checksum) {
    LogicJSONObject left;
    LogicJSONObject right;
    original.calculateChecksum(&left);
    replay.calculateChecksum(&right);
    return ::testing::AssertionFailure()
           << "turn " << turnSubTick << "\n" << LogicReplay::dumpDifference(left, right);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace ostrel::test
