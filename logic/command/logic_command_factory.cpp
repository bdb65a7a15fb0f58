#include "logic/command/logic_command_factory.h"

#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_server_commands.h"
#include "logic/command/logic_unit_commands.h"

namespace ostrel {

LogicCommand* LogicCommandFactory::createCommand(int32_t type) {
  switch (type) {
    case LogicEndAttackPreparationCommand::kType:
      return new LogicEndAttackPreparationCommand();
    case LogicEndCombatCommand::kType:
      return new LogicEndCombatCommand();
    case LogicMissionProgressCommand::kType:
      return new LogicMissionProgressCommand();
    case LogicJoinAllianceCommand::kType:
      return new LogicJoinAllianceCommand();
    case LogicLeaveAllianceCommand::kType:
      return new LogicLeaveAllianceCommand();
    case LogicChangeAvatarNameCommand::kType:
      return new LogicChangeAvatarNameCommand();
    case LogicDonateAllianceUnitCommand::kType:
      return new LogicDonateAllianceUnitCommand();
    case LogicAllianceUnitReceivedCommand::kType:
      return new LogicAllianceUnitReceivedCommand();
    case LogicAllianceSettingsChangedCommand::kType:
      return new LogicAllianceSettingsChangedCommand();
    case LogicDiamondsAddedCommand::kType:
      return new LogicDiamondsAddedCommand();
    case LogicChangeAllianceRoleCommand::kType:
      return new LogicChangeAllianceRoleCommand();
    case LogicTrainUnitCommand::kType:
      return new LogicTrainUnitCommand();
    case LogicCancelUnitProductionCommand::kType:
      return new LogicCancelUnitProductionCommand();
    case LogicRequestAllianceUnitsCommand::kType:
      return new LogicRequestAllianceUnitsCommand();
    case LogicSpeedUpTrainingCommand::kType:
      return new LogicSpeedUpTrainingCommand();
    case LogicCancelUpgradeUnitCommand::kType:
      return new LogicCancelUpgradeUnitCommand();
    case LogicUpgradeUnitCommand::kType:
      return new LogicUpgradeUnitCommand();
    case LogicSpeedUpUpgradeUnitCommand::kType:
      return new LogicSpeedUpUpgradeUnitCommand();
    default:
      return nullptr;
  }
}

}  // namespace ostrel
