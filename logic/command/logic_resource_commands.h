// The home commands that spend diamonds or resources outside construction, act on obstacles
// and collectors, and free a worker. Two of them carry the command that failed for lack of
// resources or of a worker and execute it themselves once they have paid, so the purchase
// and the retried action travel to the server as one command.
#pragma once

#include <cstdint>

#include "logic/command/logic_command_shapes.h"
#include "logic/command/wire_command.h"
#include "logic/data/logic_data_type.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

class LogicCollectResourcesCommand
    : public WireCommand<LogicCollectResourcesCommand, LogicGameObjectIdCommand, 506> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

class LogicClearObstacleCommand
    : public WireCommand<LogicClearObstacleCommand, LogicGameObjectIdCommand, 507> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

class LogicSpeedUpClearingCommand
    : public WireCommand<LogicSpeedUpClearingCommand, LogicGameObjectIdCommand, 514> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

// Buys an amount of a resource with diamonds, then executes its held home command.
class LogicBuyResourcesCommand
    : public WireCommand<LogicBuyResourcesCommand, LogicCommand, 518> {
 public:
  // Takes ownership of command.
  LogicBuyResourcesCommand(const LogicData* resource = nullptr, int32_t count = 0,
                           LogicCommand* command = nullptr)
      : m_pResourceData(resource), m_resourceCount(count), m_pCommand(command) {}
  bool execute(LogicLevel* level) override;
  LogicCommand* getCommand() const { return m_pCommand.get(); }
  const LogicData* getResourceData() const { return m_pResourceData; }
  int32_t getResourceCount() const { return m_resourceCount; }

  // Resource row, count, the held command (a flag, then the command when set).
  template <class F>
  void fields(F& f) {
    f(m_pResourceData, LogicDataType::kResource);
    f(m_resourceCount);
    f(m_pCommand);
  }

 private:
  const LogicData* m_pResourceData;
  int32_t m_resourceCount;
  OwnedCommand m_pCommand;
};

// Frees a worker by finishing the shortest task for diamonds, then executes its held home
// command. Its wire form puts the sub-tick first, then the held command (a flag, then the
// command when set).
class LogicFreeWorkerCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 521;
  // Takes ownership of command.
  explicit LogicFreeWorkerCommand(LogicCommand* command = nullptr) : m_pCommand(command) {}
  void encode(ChecksumEncoder& encoder) override {
    LogicCommand::encode(encoder);
    FieldWriter{encoder}(m_pCommand);
  }
  void decode(ByteStream& stream) override {
    LogicCommand::decode(stream);
    FieldReader{stream, getDecodeNesting()}(m_pCommand);
  }
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  LogicCommand* getCommand() const { return m_pCommand.get(); }

 private:
  OwnedCommand m_pCommand;
};

// Buys a shield row's hours for its diamonds; a running shield is extended.
class LogicBuyShieldCommand : public WireCommand<LogicBuyShieldCommand, LogicCommand, 522> {
 public:
  explicit LogicBuyShieldCommand(const LogicData* shield = nullptr) : m_pShieldData(shield) {}
  bool execute(LogicLevel* level) override;
  const LogicData* getShieldData() const { return m_pShieldData; }

  template <class F>
  void fields(F& f) {
    f(m_pShieldData, LogicDataType::kShield);
  }

 private:
  const LogicData* m_pShieldData;
};

}  // namespace ostrel
