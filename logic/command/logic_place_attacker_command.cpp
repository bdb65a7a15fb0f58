#include "logic/command/logic_place_attacker_command.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/component/logic_unit_level.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

bool LogicPlaceAttackerCommand::execute(LogicLevel* level) {
  // Arithmetic shifts: a negative coordinate gives a negative tile, which does not exist.
  const LogicTile* tile = level->getTileMap()->getTile(m_x >> 9, m_y >> 9);
  if (!tile || !tile->isPassable()) return false;
  LogicAvatar* avatar = level->getPlayerAvatar();
  if (!m_pUnitData || !avatar) return false;
  if (avatar->getUnitCount(m_pUnitData) < 1) return false;
  LogicGameMode* gameMode = level->getGameMode();
  if (gameMode && gameMode->isInAttackPreparationMode()) gameMode->endAttackPreparation();
  placeAttacker(avatar, m_pUnitData, level, m_x, m_y);
  return true;
}

LogicCharacter* LogicPlaceAttackerCommand::placeAttacker(LogicAvatar* avatar,
                                                         const LogicCharacterData* unit,
                                                         LogicLevel* level, int32_t x, int32_t y) {
  avatar->commodityCountChangeHelper(0, unit, -1);
  auto* character =
      static_cast<LogicCharacter*>(LogicGameObjectFactory::createGameObject(unit, level));
  // The level comes from the server's avatar block: held within the row's levels.
  const int32_t upgradeLevel = unitLevelOf(avatar, unit);
  character->setUpgradeLevel(upgradeLevel);
  character->setInitialPosition(x, y);
  level->getGameObjectManager()->addGameObject(character);
  level->getGameListener()->combatStateChanged();
  if (LogicBattleLog* log = level->getBattleLog()) log->increaseUnitCount(unit, 1);
  if (const LogicEffectData* effect = unit->getDeployEffect(upgradeLevel)) {
    character->getListener()->effectTriggered(effect);
  }
  return character;
}

}  // namespace ostrel
