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
#include "logic/command/logic_command_shapes.h"
#include "logic/command/wire_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"

namespace ostrel {

// The unit shape: int game object id (a barracks or the laboratory), the troop's row (read back
// in the character table: null for 0, another table or no row), then, when kCounted, a count.
template <bool kCounted>
class LogicUnitShapeCommand : public LogicCommand {
 public:
  LogicUnitShapeCommand(int32_t gameObjectId = 0, const LogicCharacterData* unit = nullptr,
                        int32_t count = 0)
      : m_gameObjectId(gameObjectId), m_pUnitData(unit), m_count(count) {}

  template <class F>
  void fields(F& f) {
    f(m_gameObjectId);
    f(m_pUnitData, LogicDataType::kCharacter);
    if constexpr (kCounted) f(m_count);
  }

 protected:
  int32_t m_gameObjectId;
  const LogicCharacterData* m_pUnitData;
  int32_t m_count;
};

// Type 508: queues up to count units of a troop, paying each; stops at the first unit that
// cannot be queued or paid. Carried out when at least one unit was queued.
class LogicTrainUnitCommand
    : public WireCommand<LogicTrainUnitCommand, LogicUnitShapeCommand<true>, 508> {
 public:
  static constexpr int32_t kMaxCount = 100;
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
  // A count above kMaxCount refuses the decode.
  void checkDecoded(ByteStream& stream);
};

// Type 509: removes count queued units of a troop and refunds their training cost. The refund
// is paid for every unit of the count, also when fewer (or none) are queued: the server does
// the same.
class LogicCancelUnitProductionCommand
    : public WireCommand<LogicCancelUnitProductionCommand, LogicUnitShapeCommand<true>, 509> {
 public:
  static constexpr int32_t kMaxCount = 100;
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
  // A count above kMaxCount refuses the decode.
  void checkDecoded(ByteStream& stream);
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
class LogicSpeedUpTrainingCommand
    : public WireCommand<LogicSpeedUpTrainingCommand, LogicGameObjectIdCommand, 513> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

// Type 515: cancels the laboratory's research, refunding its price.
class LogicCancelUpgradeUnitCommand
    : public WireCommand<LogicCancelUpgradeUnitCommand, LogicGameObjectIdCommand, 515> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

// Type 516: starts researching a troop's next level, paying its price.
class LogicUpgradeUnitCommand
    : public WireCommand<LogicUpgradeUnitCommand, LogicUnitShapeCommand<false>, 516> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

// Type 517: finishes the laboratory's research for the diamonds of its remaining time.
class LogicSpeedUpUpgradeUnitCommand
    : public WireCommand<LogicSpeedUpUpgradeUnitCommand, LogicGameObjectIdCommand, 517> {
 public:
  using WireCommand::WireCommand;
  bool execute(LogicLevel* level) override;
};

}  // namespace ostrel
