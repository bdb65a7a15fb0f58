#include "logic/command/logic_command_factory.h"

#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_mission_progress_command.h"

namespace ostrel {

LogicCommand* LogicCommandFactory::createCommand(int32_t type) {
  switch (type) {
    case LogicEndAttackPreparationCommand::kType:
      return new LogicEndAttackPreparationCommand();
    case LogicEndCombatCommand::kType:
      return new LogicEndCombatCommand();
    case LogicMissionProgressCommand::kType:
      return new LogicMissionProgressCommand();
    default:
      return nullptr;
  }
}

}  // namespace ostrel
