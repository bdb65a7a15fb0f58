/*
 * Builds the factory's table of command kinds at compile time. Each listed class is placed at the
 * index of its type id, with a maker and a flag saying whether it keeps the base wire form. The
 * index puts the server ids first and the game ids after them, the same split that findKind uses.
 */
#include "logic/command/logic_command_factory.h"

#include <type_traits>

#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/command/logic_server_commands.h"
#include "logic/command/logic_unit_commands.h"

namespace ostrel {

namespace {

using Kind = LogicCommandFactory::Kind;

template <class T>
LogicCommand* make() {
  return new T();
}

// Whether the class keeps the base's wire form: &T::decode names LogicCommand's member unless
// the class (or a base between) overrides it.
template <class T>
constexpr bool keepsSubTickOnlyForm() {
  // A pointer-to-member's type names the class that declares the member, so a class overriding
  // decode or encode yields its own class here, the test fails, and the short path is not used.
  return std::is_same_v<decltype(&T::decode), void (LogicCommand::*)(ByteStream&)> &&
         std::is_same_v<decltype(&T::encode), void (LogicCommand::*)(ChecksumEncoder&)>;
}

constexpr uint32_t kindIndex(int32_t type) {
  // Unsigned wrap turns ids below 1 into huge values, so one comparison checks both ends. Type 3
  // gives index 2; type 602 gives 8 + 602 - 500 = 110.
  const uint32_t server = static_cast<uint32_t>(type) - LogicCommandFactory::kFirstServerType;
  if (server < LogicCommandFactory::kServerTypes) return server;
  return LogicCommandFactory::kServerTypes + static_cast<uint32_t>(type) -
         LogicCommandFactory::kFirstGameType;
}

// A type id outside the table or given twice stops the compilation here.
template <class... T>
consteval std::array<Kind, LogicCommandFactory::kKinds> makeKinds() {
  std::array<Kind, LogicCommandFactory::kKinds> kinds{};
  const auto place = [&kinds](int32_t type, Kind kind) {
    const uint32_t index = kindIndex(type);
    // Throwing inside a consteval function makes the call not a constant expression, and that is
    // what stops the build.
    if (index >= kinds.size() || kinds[index].create != nullptr) throw "command type id";
    kinds[index] = kind;
  };
  (place(T::kType, Kind{&make<T>, keepsSubTickOnlyForm<T>()}), ...);
  return kinds;
}

}  // namespace

// constinit makes this table constant-initialised, so it is ready before any dynamic initialiser
// runs.
constinit const std::array<Kind, LogicCommandFactory::kKinds> LogicCommandFactory::s_kinds =
    makeKinds<LogicBuyBuildingCommand, LogicMoveBuildingCommand, LogicUpgradeBuildingCommand,
              LogicSellBuildingCommand, LogicSpeedUpConstructionCommand,
              LogicCancelConstructionCommand, LogicCollectResourcesCommand,
              LogicClearObstacleCommand, LogicBuyTrapCommand, LogicBuyDecoCommand,
              LogicSpeedUpClearingCommand, LogicBuyResourcesCommand, LogicUnlockBuildingCommand,
              LogicFreeWorkerCommand, LogicBuyShieldCommand, LogicPlaceAlliancePortalCommand,
              LogicPlaceAttackerCommand, LogicEndAttackPreparationCommand, LogicEndCombatCommand,
              LogicMissionProgressCommand, LogicJoinAllianceCommand, LogicLeaveAllianceCommand,
              LogicChangeAvatarNameCommand, LogicDonateAllianceUnitCommand,
              LogicAllianceUnitReceivedCommand, LogicAllianceSettingsChangedCommand,
              LogicDiamondsAddedCommand, LogicChangeAllianceRoleCommand, LogicTrainUnitCommand,
              LogicCancelUnitProductionCommand, LogicRequestAllianceUnitsCommand,
              LogicSpeedUpTrainingCommand, LogicCancelUpgradeUnitCommand, LogicUpgradeUnitCommand,
              LogicSpeedUpUpgradeUnitCommand>();

}  // namespace ostrel
