// LogicPlaceAttackerCommand (attack command 600): puts one of the attacker's troops on the
// enemy village at a point in map units (512 per tile). Refused on a tile outside the map or
// one a blocking object stands on, without a unit row or player avatar, and when the avatar has
// no unit of that row left. The first placement of a player attack ends its preparation; the
// troop is placed by placeAttacker (logic/level/logic_attacker_placement.h).
//
// Wire body: x, y, the unit row's global id (a plain int), then the sub-tick.
#pragma once

#include "logic/command/wire_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"

namespace ostrel {

class LogicPlaceAttackerCommand
    : public WireCommand<LogicPlaceAttackerCommand, LogicCommand, 600> {
 public:
  LogicPlaceAttackerCommand() = default;
  LogicPlaceAttackerCommand(const LogicCharacterData* unit, int32_t x, int32_t y)
      : m_pUnitData(unit), m_x(x), m_y(y) {}

  bool execute(LogicLevel* level) override;

  // x, y, the unit row (0 without one; the client never builds one). An id of no character
  // row (0, another table's, unknown) leaves no unit: the command still decodes, so the rest
  // of its list does, and execute refuses it.
  template <class F>
  void fields(F& f) {
    f(m_x);
    f(m_y);
    f(m_pUnitData, LogicDataType::kCharacter);
  }

  const LogicCharacterData* getUnitData() const { return m_pUnitData; }
  int32_t getX() const { return m_x; }
  int32_t getY() const { return m_y; }

 private:
  const LogicCharacterData* m_pUnitData = nullptr;
  int32_t m_x = 0;
  int32_t m_y = 0;
};

}  // namespace ostrel
