#include "logic/command/logic_command_factory.h"

#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_server_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_resource_commands.h"

namespace ostrel {

LogicCommand* LogicCommandFactory::createCommand(int32_t type) {
  switch (type) {
    case LogicBuyBuildingCommand::kType:
      return new LogicBuyBuildingCommand();
    case LogicMoveBuildingCommand::kType:
      return new LogicMoveBuildingCommand();
    case LogicUpgradeBuildingCommand::kType:
      return new LogicUpgradeBuildingCommand();
    case LogicSellBuildingCommand::kType:
      return new LogicSellBuildingCommand();
    case LogicSpeedUpConstructionCommand::kType:
      return new LogicSpeedUpConstructionCommand();
    case LogicCancelConstructionCommand::kType:
      return new LogicCancelConstructionCommand();
    case LogicCollectResourcesCommand::kType:
      return new LogicCollectResourcesCommand();
    case LogicClearObstacleCommand::kType:
      return new LogicClearObstacleCommand();
    case LogicBuyTrapCommand::kType:
      return new LogicBuyTrapCommand();
    case LogicBuyDecoCommand::kType:
      return new LogicBuyDecoCommand();
    case LogicSpeedUpClearingCommand::kType:
      return new LogicSpeedUpClearingCommand();
    case LogicBuyResourcesCommand::kType:
      return new LogicBuyResourcesCommand();
    case LogicUnlockBuildingCommand::kType:
      return new LogicUnlockBuildingCommand();
    case LogicFreeWorkerCommand::kType:
      return new LogicFreeWorkerCommand();
    case LogicBuyShieldCommand::kType:
      return new LogicBuyShieldCommand();
    case LogicPlaceAlliancePortalCommand::kType:
      return new LogicPlaceAlliancePortalCommand();
    case LogicPlaceAttackerCommand::kType:
      return new LogicPlaceAttackerCommand();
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
