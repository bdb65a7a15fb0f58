/*
 * Carries out the two battle commands against the level's game mode; a level without a game mode
 * refuses both.
 */
#include "logic/command/logic_battle_commands.h"

#include "logic/level/logic_game_listener.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"

namespace ostrel {

bool LogicEndAttackPreparationCommand::execute(LogicLevel* level) {
  LogicGameMode* gameMode = level->getGameMode();
  if (!gameMode || !gameMode->isInAttackPreparationMode()) return false;
  gameMode->endAttackPreparation();
  return true;
}

bool LogicEndCombatCommand::execute(LogicLevel* level) {
  LogicGameMode* gameMode = level->getGameMode();
  if (!gameMode || gameMode->isInAttackPreparationMode()) return false;
  gameMode->endAttackState();
  // The listener hears attackEnded only after the game mode has ended the attack state.
  level->getGameListener()->attackEnded();
  return true;
}

}  // namespace ostrel
