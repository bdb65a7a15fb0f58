// LogicPlaceAttackerCommand (attack command 600): puts one of the attacker's troops on the
// enemy village at a point in map units (512 per tile). Refused on a tile outside the map or
// one a blocking object stands on, without a unit row or player avatar, and when the avatar has
// no unit of that row left. The first placement of a player attack ends its preparation.
//
// Wire body: x, y, the unit row's global id (a plain int), then the sub-tick.
#pragma once

#include "logic/command/logic_command.h"

namespace ostrel {

class LogicAvatar;
class LogicCharacter;
class LogicCharacterData;

class LogicPlaceAttackerCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 600;

  LogicPlaceAttackerCommand() = default;
  LogicPlaceAttackerCommand(const LogicCharacterData* unit, int32_t x, int32_t y)
      : m_pUnitData(unit), m_x(x), m_y(y) {}

  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  // Without a unit row the id 0 is written (the client never builds one).
  void encode(ChecksumEncoder& encoder) override;
  // An id that is no row of the characters table makes the decode fail.
  void decode(ByteStream& stream) override;

  // Takes one unit of the row from the avatar and puts a new character of it at (x, y) at the
  // avatar's upgrade level; checks nothing. Shared with the computer attack of the defend state.
  static LogicCharacter* placeAttacker(LogicAvatar* avatar, const LogicCharacterData* unit,
                                       LogicLevel* level, int32_t x, int32_t y);

  const LogicCharacterData* getUnitData() const { return m_pUnitData; }
  int32_t getX() const { return m_x; }
  int32_t getY() const { return m_y; }

 private:
  const LogicCharacterData* m_pUnitData = nullptr;
  int32_t m_x = 0;
  int32_t m_y = 0;
};

}  // namespace ostrel
