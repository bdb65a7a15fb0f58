#include "logic/command/logic_replay.h"

#include <memory>
#include <utility>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"

namespace ostrel {

void LogicReplay::encodeTurn(ChecksumEncoder& encoder, int32_t subTick, int32_t checksum,
                             const LogicArrayList<LogicCommand*>& commands) {
  encoder.writeInt(subTick);
  encoder.writeInt(checksum);
  LogicCommandManager::encodeCommandList(encoder, commands);
}

bool LogicReplay::decodeTurn(ByteStream& stream, int32_t* subTick, int32_t* checksum,
                             LogicArrayList<LogicCommand*>* commands) {
  *subTick = stream.readInt();
  *checksum = stream.readInt();
  if (stream.hasReadError()) return false;
  return LogicCommandManager::decodeCommandList(stream, commands);
}

bool LogicReplay::isTurnInBounds(int32_t currentSubTick, int32_t subTick, int32_t maxSubTick,
                                 const LogicArrayList<LogicCommand*>& commands) {
  if (subTick < currentSubTick || subTick > maxSubTick) return false;
  // A command runs in the update that starts at its sub-tick, so one at the turn's end (or in a
  // turn that does not move the game on) would only be queued; the client ran its commands
  // before it sent the turn. One stamped before the game's current sub-tick ran in an update
  // that an earlier turn already covered (a turn sent again, or a forged stamp): queued now, it
  // would run in the next update, where the client did not run it. So every command lies in
  // [currentSubTick, subTick), and a turn that does not advance carries none.
  for (int32_t i = 0; i < commands.size(); ++i) {
    const int32_t executeSubTick = commands.get(i)->getExecuteSubTick();
    if (executeSubTick < currentSubTick || executeSubTick >= subTick) return false;
  }
  return true;
}

void LogicReplay::playTurn(LogicGameMode* gameMode, LogicArrayList<LogicCommand*>* commands,
                           int32_t subTick, const std::function<void()>& afterUpdate) {
  const LogicTime* time = gameMode->getLevel()->getTime();
  auto update = [&] {
    gameMode->update();
    if (afterUpdate) afterUpdate();
  };
  for (int32_t i = 0; i < commands->size(); ++i) {
    LogicCommand* command = commands->get(i);
    while (time->getSubTick() < command->getExecuteSubTick()) update();
    gameMode->getCommandManager()->addCommand(command);
  }
  commands->clear();
  while (time->getSubTick() < subTick) update();
}

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

void flatten(const LogicJSONNode* node, const std::string& path, Entries* out) {
  if (node->getType() == LogicJSONNode::kTypeObject) {
    const auto* object = static_cast<const LogicJSONObject*>(node);
    for (int32_t i = 0; i < object->size(); ++i) {
      flatten(object->getValueAt(i), path + "/" + object->getKeyAt(i).c_str(), out);
    }
  } else if (node->getType() == LogicJSONNode::kTypeArray) {
    const auto* array = static_cast<const LogicJSONArray*>(node);
    for (int32_t i = 0; i < array->size(); ++i) {
      flatten(array->get(i), path + "[" + std::to_string(i) + "]", out);
    }
  } else {
    std::unique_ptr<String> text(LogicJSONParser::createJSONString(node, 32));
    out->emplace_back(path, text->c_str());
  }
}

}  // namespace

std::string LogicReplay::dumpDifference(const LogicJSONObject& a, const LogicJSONObject& b) {
  Entries left;
  Entries right;
  flatten(&a, "", &left);
  flatten(&b, "", &right);
  std::string result;
  const size_t count = left.size() > right.size() ? left.size() : right.size();
  for (size_t i = 0; i < count; ++i) {
    const bool hasLeft = i < left.size();
    const bool hasRight = i < right.size();
    if (hasLeft && hasRight && left[i] == right[i]) continue;
    const std::string& path = hasLeft ? left[i].first : right[i].first;
    result += path + ": " + (hasLeft ? left[i].second : "-") + " | " +
              (hasRight ? right[i].second : "-");
    if (hasLeft && hasRight && left[i].first != right[i].first) result += " (at " + right[i].first + ")";
    result += "\n";
  }
  return result;
}

}  // namespace ostrel
