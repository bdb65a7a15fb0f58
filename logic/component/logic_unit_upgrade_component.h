// LogicUnitUpgradeComponent: the laboratory's research of the next level of one troop kind at
// a time, on a timer in whole seconds; when it runs out the home owner's upgrade level of the
// troop rises by one. Saved in the building's JSON object, only while a research runs, as
// "unit_upg": {"t": seconds left, "id": character global id}.
#pragma once

#include <cstdint>
#include <optional>

#include "logic/level/logic_timer.h"
#include "logic/component/logic_component.h"

namespace ostrel {

class LogicCharacterData;

class LogicUnitUpgradeComponent : public LogicComponent {
 public:
  explicit LogicUnitUpgradeComponent(LogicGameObject* parent) : LogicComponent(parent) {}
  ~LogicUnitUpgradeComponent() override;

  void destruct() override;
  // Finishes the research once its timer has run out.
  void tick() override;
  int32_t getComponentType() const override { return kTypeUnitUpgrade; }
  void fastForwardTime(int32_t seconds) override;
  void save(LogicJSONObject* json) const override;
  // A research whose id is no character row, or whose keys are missing, is dropped.
  void load(LogicJSONObject* json) override;
  // A loaded research lasts at most the current data's research time.
  void loadingFinished() override;

  const LogicCharacterData* getCurrentlyUpgradedUnit() const { return m_pUnit; }
  int32_t getRemainingSeconds() const;
  int32_t getRemainingMS() const;
  // The research time of the unit at the home owner's level of it; 0 without a unit.
  int32_t getTotalSeconds() const;
  // No research runs, the troop is below its last level, unlocked by a finished barracks and
  // the laboratory's level is high enough for its next level.
  bool canStartUpgrading(const LogicCharacterData* unit) const;
  // Starts the research when canStartUpgrading holds; otherwise nothing happens.
  void startUpgrading(const LogicCharacterData* unit);
  // Raises the home owner's level of the unit and tells the game listener; then idle.
  void finishUpgrading();
  // Gives the home owner the research's price back; then idle.
  void cancelUpgrade();
  // Finishes at once for the diamonds of the remaining time; false without a research, for a
  // home owner that is not a client avatar or without enough diamonds.
  bool speedUp();

 private:
  void releaseTimer();

  std::optional<LogicTimer> m_timer;  // while a unit is being upgraded
  const LogicCharacterData* m_pUnit = nullptr;
};

}  // namespace ostrel
