/*
 * Executes a troop placement by turning the map point into a tile, checking the tile, the player
 * avatar and its unit count, ending a running preparation, and then handing the troop to
 * placeAttacker.
 */
#include "logic/command/logic_place_attacker_command.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/level/logic_attacker_placement.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

bool LogicPlaceAttackerCommand::execute(LogicLevel* level) {
  // Arithmetic shifts: a negative coordinate gives a negative tile, which does not exist.
  const LogicTile* tile = level->getTileMap()->getTile(m_x >> 9, m_y >> 9);
  // For example, x 1300 gives tile 2 (1300 >> 9); a null tile (off the map) or an impassable one
  // is refused before the avatar is looked at.
  if (!tile || !tile->isPassable()) return false;
  LogicAvatar* avatar = level->getPlayerAvatar();
  if (!m_pUnitData || !avatar) return false;
  if (avatar->getUnitCount(m_pUnitData) < 1) return false;
  // A level without a game mode places the troop with no clock change; only the first placement
  // still finds preparation running.
  LogicGameMode* gameMode = level->getGameMode();
  if (gameMode && gameMode->isInAttackPreparationMode()) gameMode->endAttackPreparation();
  placeAttacker(avatar, m_pUnitData, level, m_x, m_y);
  return true;
}

}  // namespace ostrel
