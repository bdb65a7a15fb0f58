// The construction commands of the home village: buy a building, a trap or a decoration,
// move, sell, upgrade, unlock, cancel and speed up. Refusals are told to the player only
// through the game listener; a refused command changes nothing (the move command's
// positionChanged excepted). The buy-building refusals for place, cap, resources and worker
// answer true: such a purchase still travels to the server, which repeats the refusal.
#pragma once

#include <cstdint>

#include "logic/command/logic_command_shapes.h"
#include "logic/command/wire_command.h"
#include "logic/data/logic_data_type.h"

namespace ostrel {

class LogicBuyBuildingCommand
    : public WireCommand<LogicBuyBuildingCommand,
                         LogicPlaceDataCommand<LogicDataType::kBuilding>, 500> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

class LogicMoveBuildingCommand
    : public WireCommand<LogicMoveBuildingCommand, LogicGameObjectIdCommand, 501> {
 public:
  LogicMoveBuildingCommand(int32_t gameObjectId = 0, int32_t x = 0, int32_t y = 0)
      : WireCommand(gameObjectId), m_x(x), m_y(y) {}
  bool execute(LogicLevel* level) override;

  // x, y, id.
  template <class F>
  void fields(F& f) {
    f(m_x);
    f(m_y);
    f(m_gameObjectId);
  }

 private:
  int32_t m_x;
  int32_t m_y;
};

class LogicUpgradeBuildingCommand
    : public WireCommand<LogicUpgradeBuildingCommand, LogicGameObjectIdCommand, 502> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

class LogicSellBuildingCommand
    : public WireCommand<LogicSellBuildingCommand, LogicGameObjectIdCommand, 503> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

class LogicSpeedUpConstructionCommand
    : public WireCommand<LogicSpeedUpConstructionCommand, LogicGameObjectIdCommand, 504> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

class LogicCancelConstructionCommand
    : public WireCommand<LogicCancelConstructionCommand, LogicGameObjectIdCommand, 505> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

class LogicBuyTrapCommand
    : public WireCommand<LogicBuyTrapCommand, LogicPlaceDataCommand<LogicDataType::kTrap>, 510> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

class LogicBuyDecoCommand
    : public WireCommand<LogicBuyDecoCommand, LogicPlaceDataCommand<LogicDataType::kDeco>, 512> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

class LogicUnlockBuildingCommand
    : public WireCommand<LogicUnlockBuildingCommand, LogicGameObjectIdCommand, 520> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

// During an attack: places the alliance portal (map units) from which the attacker's alliance
// troops come out; one per battle, only with troops in the castle.
class LogicPlaceAlliancePortalCommand
    : public WireCommand<LogicPlaceAlliancePortalCommand,
                         LogicPlaceDataCommand<LogicDataType::kAlliancePortal>, 601> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

}  // namespace ostrel
