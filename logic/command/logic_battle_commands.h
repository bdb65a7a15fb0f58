// The two field-less battle commands: cutting a player attack's preparation short, and ending
// the attack. Each is the other's complement: during preparation only the first is carried
// out, afterwards only the second.
#pragma once

#include "logic/command/logic_command.h"

namespace ostrel {

class LogicEndAttackPreparationCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 602;
  // Carried out only while the game mode is in attack preparation.
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

class LogicEndCombatCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 603;
  // Refused during preparation; otherwise the attack is settled and the game listener hears
  // attackEnded.
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
};

}  // namespace ostrel
