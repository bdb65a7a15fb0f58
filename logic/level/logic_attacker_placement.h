// placeAttacker: one attacking troop put on the level. The player's place-attacker command
// (logic/command/logic_place_attacker_command.h) and the computer attack of the defend state
// (logic_npc_attack.h) both place troops this way; it sits here, below the commands, so the
// level's own attack needs no command.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicAvatar;
class LogicCharacter;
class LogicCharacterData;
class LogicLevel;

// Takes one unit of the row from the avatar and puts a new character of it at (x, y), in map
// units, at the avatar's upgrade level; checks nothing. The battle log counts the unit, the
// game listener hears the combat state change, and the unit's deploy effect (if any) plays.
LogicCharacter* placeAttacker(LogicAvatar* avatar, const LogicCharacterData* unit,
                              LogicLevel* level, int32_t x, int32_t y);

}  // namespace ostrel
