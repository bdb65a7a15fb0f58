// The construction commands of the home village: buy a building, a trap or a decoration,
// move, sell, upgrade, unlock, cancel and speed up. Refusals are told to the player only
// through the game listener; a refused command changes nothing (the move command's
// positionChanged excepted). The buy-building refusals for place, cap, resources and worker
// answer true: such a purchase still travels to the server, which repeats the refusal.
#pragma once

#include <cstdint>

#include "logic/command/logic_command_shapes.h"
#include "logic/data/logic_data_type.h"

namespace ostrel {

class LogicBuyBuildingCommand : public LogicPlaceDataCommand<LogicDataType::kBuilding> {
 public:
  static constexpr int32_t kType = 500;
  LogicBuyBuildingCommand(const LogicData* data = nullptr, int32_t x = 0, int32_t y = 0)
      : LogicPlaceDataCommand(data, x, y) {}
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicMoveBuildingCommand : public LogicGameObjectIdCommand {
 public:
  static constexpr int32_t kType = 501;
  LogicMoveBuildingCommand(int32_t gameObjectId = 0, int32_t x = 0, int32_t y = 0)
      : LogicGameObjectIdCommand(gameObjectId), m_x(x), m_y(y) {}
  void destruct() override;
  // x, y, id, then the sub-tick.
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }

 private:
  int32_t m_x;
  int32_t m_y;
};

class LogicUpgradeBuildingCommand : public LogicGameObjectIdCommand {
 public:
  static constexpr int32_t kType = 502;
  using LogicGameObjectIdCommand::LogicGameObjectIdCommand;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicSellBuildingCommand : public LogicGameObjectIdCommand {
 public:
  static constexpr int32_t kType = 503;
  using LogicGameObjectIdCommand::LogicGameObjectIdCommand;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicSpeedUpConstructionCommand : public LogicGameObjectIdCommand {
 public:
  static constexpr int32_t kType = 504;
  using LogicGameObjectIdCommand::LogicGameObjectIdCommand;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicCancelConstructionCommand : public LogicGameObjectIdCommand {
 public:
  static constexpr int32_t kType = 505;
  using LogicGameObjectIdCommand::LogicGameObjectIdCommand;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicBuyTrapCommand : public LogicPlaceDataCommand<LogicDataType::kTrap> {
 public:
  static constexpr int32_t kType = 510;
  LogicBuyTrapCommand(const LogicData* data = nullptr, int32_t x = 0, int32_t y = 0)
      : LogicPlaceDataCommand(data, x, y) {}
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicBuyDecoCommand : public LogicPlaceDataCommand<LogicDataType::kDeco> {
 public:
  static constexpr int32_t kType = 512;
  LogicBuyDecoCommand(const LogicData* data = nullptr, int32_t x = 0, int32_t y = 0)
      : LogicPlaceDataCommand(data, x, y) {}
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicUnlockBuildingCommand : public LogicGameObjectIdCommand {
 public:
  static constexpr int32_t kType = 520;
  using LogicGameObjectIdCommand::LogicGameObjectIdCommand;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

// During an attack: places the alliance portal (map units) from which the attacker's alliance
// troops come out; one per battle, only with troops in the castle.
class LogicPlaceAlliancePortalCommand
    : public LogicPlaceDataCommand<LogicDataType::kAlliancePortal> {
 public:
  static constexpr int32_t kType = 601;
  LogicPlaceAlliancePortalCommand(const LogicData* data = nullptr, int32_t x = 0, int32_t y = 0)
      : LogicPlaceDataCommand(data, x, y) {}
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

}  // namespace ostrel
