// The home commands that spend diamonds or resources outside construction, act on obstacles
// and collectors, and free a worker. Two of them carry the command that failed for lack of
// resources or of a worker and execute it themselves once they have paid, so the purchase
// and the retried action travel to the server as one command.
#pragma once

#include <cstdint>

#include "logic/command/logic_command_shapes.h"

namespace ostrel {

class LogicCollectResourcesCommand : public LogicGameObjectIdCommand {
 public:
  static constexpr int32_t kType = 506;
  using LogicGameObjectIdCommand::LogicGameObjectIdCommand;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicClearObstacleCommand : public LogicGameObjectIdCommand {
 public:
  static constexpr int32_t kType = 507;
  using LogicGameObjectIdCommand::LogicGameObjectIdCommand;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicSpeedUpClearingCommand : public LogicGameObjectIdCommand {
 public:
  static constexpr int32_t kType = 514;
  using LogicGameObjectIdCommand::LogicGameObjectIdCommand;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

// Buys an amount of a resource with diamonds, then executes its held home command (owned).
class LogicBuyResourcesCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 518;
  // Takes ownership of command.
  LogicBuyResourcesCommand(const LogicData* resource = nullptr, int32_t count = 0,
                           LogicCommand* command = nullptr)
      : m_pResourceData(resource), m_resourceCount(count), m_pCommand(command) {}
  ~LogicBuyResourcesCommand() override;
  void destruct() override;
  // Resource id, count, a flag and the held command when set, then the sub-tick.
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  LogicCommand* getCommand() const { return m_pCommand; }
  const LogicData* getResourceData() const { return m_pResourceData; }
  int32_t getResourceCount() const { return m_resourceCount; }

 private:
  const LogicData* m_pResourceData;
  int32_t m_resourceCount;
  LogicCommand* m_pCommand;
};

// Frees a worker by finishing the shortest task for diamonds, then executes its held home
// command (owned).
class LogicFreeWorkerCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 521;
  // Takes ownership of command.
  explicit LogicFreeWorkerCommand(LogicCommand* command = nullptr) : m_pCommand(command) {}
  ~LogicFreeWorkerCommand() override;
  void destruct() override;
  // The sub-tick first, then a flag and the held command when set.
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  LogicCommand* getCommand() const { return m_pCommand; }

 private:
  LogicCommand* m_pCommand;
};

// Buys a shield row's hours for its diamonds; a running shield is extended.
class LogicBuyShieldCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 522;
  explicit LogicBuyShieldCommand(const LogicData* shield = nullptr) : m_pShieldData(shield) {}
  void destruct() override;
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  const LogicData* getShieldData() const { return m_pShieldData; }

 private:
  const LogicData* m_pShieldData;
};

}  // namespace ostrel
