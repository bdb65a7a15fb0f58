/*
 * Deploys one attacking unit. It takes the unit from the avatar's counts, creates the character
 * and sets its level and position. It then registers the character with the object manager, tells
 * the listener and battle log, and plays the deploy effect.
 */
#include "logic/level/logic_attacker_placement.h"

#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/component/logic_unit_level.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_effect_data.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_level.h"

namespace ostrel {

LogicCharacter* placeAttacker(LogicAvatar* avatar, const LogicCharacterData* unit,
                              LogicLevel* level, int32_t x, int32_t y) {
  // The avatar's count is lowered before the character exists, so it is spent even if nothing
  // later checks it.
  avatar->commodityCountChangeHelper(0, unit, -1);
  auto* character =
      static_cast<LogicCharacter*>(LogicGameObjectFactory::createGameObject(unit, level));
  // The level comes from the server's avatar block: held within the row's levels.
  const int32_t upgradeLevel = unitLevelOf(avatar, unit);
  // The upgrade level is set before the position and before the manager adds the character.
  character->setUpgradeLevel(upgradeLevel);
  character->setInitialPosition(x, y);
  level->getGameObjectManager()->addGameObject(character);
  level->getGameListener()->combatStateChanged();
  if (LogicBattleLog* log = level->getBattleLog()) log->increaseUnitCount(unit, 1);
  // The deploy effect is looked up per upgrade level, so levels without one play nothing.
  if (const LogicEffectData* effect = unit->getDeployEffect(upgradeLevel)) {
    character->getListener()->effectTriggered(effect);
  }
  return character;
}

}  // namespace ostrel
