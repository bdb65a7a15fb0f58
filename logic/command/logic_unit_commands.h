// The unit commands of the home: training troops in a barracks (queue, cancel, finish at once
// for diamonds), researching a troop's next level in the laboratory (start, cancel, finish at
// once) and asking the alliance for troops for the castle. Home commands (500-599).
//
// Wire form: the fields in the order below (a unit is its character row's global id, 0 for
// none), then int m_executeSubTick. Decoding is untrusted: a train or cancel count above
// kMaxCount fails the decode (no barracks queue holds that many).
#pragma once

#include <cstdint>

#include "logic/command/logic_command.h"

namespace ostrel {

class LogicBuilding;
class LogicCharacterData;

// Type 508: queues up to count units of a troop, paying each; stops at the first unit that
// cannot be queued or paid. Carried out when at least one unit was queued.
class LogicTrainUnitCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 508;
  static constexpr int32_t kMaxCount = 100;
  LogicTrainUnitCommand() = default;
  LogicTrainUnitCommand(int32_t gameObjectId, const LogicCharacterData* unit, int32_t count)
      : m_gameObjectId(gameObjectId), m_pUnitData(unit), m_count(count) {}
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

 private:
  int32_t m_gameObjectId = 0;
  const LogicCharacterData* m_pUnitData = nullptr;
  int32_t m_count = 0;
};

// Type 509: removes count queued units of a troop and refunds their training cost. The refund
// is paid for every unit of the count, also when fewer (or none) are queued: the server does
// the same.
class LogicCancelUnitProductionCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 509;
  static constexpr int32_t kMaxCount = 100;
  LogicCancelUnitProductionCommand() = default;
  LogicCancelUnitProductionCommand(int32_t gameObjectId, const LogicCharacterData* unit,
                                   int32_t count)
      : m_gameObjectId(gameObjectId), m_pUnitData(unit), m_count(count) {}
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

 private:
  int32_t m_gameObjectId = 0;
  const LogicCharacterData* m_pUnitData = nullptr;
  int32_t m_count = 0;
};

// Type 511: asks the alliance for troops; refused while the castle's request cooldown runs.
class LogicRequestAllianceUnitsCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 511;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

// Type 513: finishes a barracks' whole queue for the diamonds of its remaining time. When the
// army camps cannot house every queued unit, the player is told so and nothing else happens.
class LogicSpeedUpTrainingCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 513;
  LogicSpeedUpTrainingCommand() = default;
  explicit LogicSpeedUpTrainingCommand(int32_t gameObjectId) : m_gameObjectId(gameObjectId) {}
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

 private:
  int32_t m_gameObjectId = 0;
};

// Type 515: cancels the laboratory's research, refunding its price.
class LogicCancelUpgradeUnitCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 515;
  LogicCancelUpgradeUnitCommand() = default;
  explicit LogicCancelUpgradeUnitCommand(int32_t gameObjectId) : m_gameObjectId(gameObjectId) {}
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

 private:
  int32_t m_gameObjectId = 0;
};

// Type 516: starts researching a troop's next level, paying its price.
class LogicUpgradeUnitCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 516;
  LogicUpgradeUnitCommand() = default;
  LogicUpgradeUnitCommand(int32_t gameObjectId, const LogicCharacterData* unit)
      : m_gameObjectId(gameObjectId), m_pUnitData(unit) {}
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

 private:
  int32_t m_gameObjectId = 0;
  const LogicCharacterData* m_pUnitData = nullptr;
};

// Type 517: finishes the laboratory's research for the diamonds of its remaining time.
class LogicSpeedUpUpgradeUnitCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 517;
  LogicSpeedUpUpgradeUnitCommand() = default;
  explicit LogicSpeedUpUpgradeUnitCommand(int32_t gameObjectId) : m_gameObjectId(gameObjectId) {}
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

 private:
  int32_t m_gameObjectId = 0;
};

}  // namespace ostrel
