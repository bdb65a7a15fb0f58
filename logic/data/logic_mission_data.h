// LogicMissionData: a row of "csv/missions.csv", one mission of the single-player chain that
// is also the tutorial: what to do, which missions come first, the rewards, and the tutorial
// dialogue around it (opening steps, three numbered steps, closing steps).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/logic_array_list.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class LogicAvatar;
class LogicBuildingData;
class LogicCharacterData;
class LogicNpcData;
class LogicResourceData;
class LogicTutorialStep;

class LogicMissionData : public LogicData {
 public:
  static constexpr int32_t kBuildBuilding = 0;
  static constexpr int32_t kDefendNpc = 1;
  static constexpr int32_t kAttackNpc = 2;
  static constexpr int32_t kTrainTroops = 4;
  static constexpr int32_t kUpgradeBuilding = 5;
  static constexpr int32_t kChangeName = 6;
  // No mission opens for an avatar above this experience level.
  static constexpr int32_t kMaxExpLevel = 9;

  LogicMissionData(CSVRow* row, LogicDataTable* table);
  ~LogicMissionData() override;
  void destruct() override;
  // Fatal errors: "missions.csv: BuildBuildingCount is invalid!", "missions.csv: invalid
  // mission (<name>)", "missions.csv: RewardResourceCount is negative!", "missions.csv:
  // RewardTroopCount is negative!".
  void createReferences() override;

  // Not completed yet, the avatar's level at most 9, and every dependency completed.
  // (Asks the avatar: defined in logic/level/logic_data_rules.cpp.)
  bool isOpenForAvatar(const LogicAvatar* avatar) const;

  int32_t getMissionType() const { return m_missionType; }
  int32_t getDependencyCount() const { return m_dependencies.size(); }
  const LogicMissionData* getDependency(int32_t index) const { return m_dependencies.get(index); }
  const LogicBuildingData* getBuildBuilding() const { return m_buildBuilding; }
  int32_t getBuildBuildingCount() const { return m_buildBuildingCount; }
  // The lowest building level that counts, from 0.
  int32_t getBuildBuildingLevel() const { return m_buildBuildingLevel; }
  const LogicNpcData* getDefendNpc() const { return m_defendNpc; }
  const LogicNpcData* getAttackNpc() const { return m_attackNpc; }
  const LogicResourceData* getRewardResource() const { return m_rewardResource; }
  int32_t getRewardResourceCount() const { return m_rewardResourceCount; }
  int32_t getRewardXp() const { return m_rewardXp; }
  const LogicCharacterData* getRewardTroop() const { return m_rewardTroop; }
  int32_t getRewardTroopCount() const { return m_rewardTroopCount; }
  int32_t getOpeningTutorialStepCount() const {
    return static_cast<int32_t>(m_openingTutorialSteps.size());
  }
  LogicTutorialStep* getOpeningTutorialStep(int32_t index) const {
    return stepAt(m_openingTutorialSteps, index);
  }
  int32_t getClosingTutorialStepCount() const {
    return static_cast<int32_t>(m_closingTutorialSteps.size());
  }
  LogicTutorialStep* getClosingTutorialStep(int32_t index) const {
    return stepAt(m_closingTutorialSteps, index);
  }
  LogicTutorialStep* getTutorialStep1() const { return m_tutorialStep1.get(); }
  LogicTutorialStep* getTutorialStep2() const { return m_tutorialStep2.get(); }
  LogicTutorialStep* getTutorialStep3() const { return m_tutorialStep3.get(); }
  int32_t getTrainTroops() const { return m_trainTroops; }
  // Milliseconds the tutorial waits before presenting the mission.
  int32_t getDelay() const { return m_delay; }

 private:
  using StepList = std::vector<std::unique_ptr<LogicTutorialStep>>;
  // The step at index; an index out of range is the list's out-of-bounds error.
  static LogicTutorialStep* stepAt(const StepList& steps, int32_t index) {
    return ownedAt(steps, index);
  }
  void releaseSteps();
  void readTutorialSteps();

  int32_t m_missionType;
  LogicArrayList<const LogicMissionData*> m_dependencies;
  const LogicBuildingData* m_buildBuilding;
  int32_t m_buildBuildingCount;
  int32_t m_buildBuildingLevel;
  const LogicNpcData* m_defendNpc;
  const LogicNpcData* m_attackNpc;
  const LogicResourceData* m_rewardResource;
  int32_t m_rewardResourceCount;
  int32_t m_rewardXp;
  const LogicCharacterData* m_rewardTroop;
  int32_t m_rewardTroopCount;
  // releaseSteps frees the steps at a reload of the row (destruct).
  StepList m_openingTutorialSteps;
  StepList m_closingTutorialSteps;
  std::unique_ptr<LogicTutorialStep> m_tutorialStep1;
  std::unique_ptr<LogicTutorialStep> m_tutorialStep2;
  std::unique_ptr<LogicTutorialStep> m_tutorialStep3;
  int32_t m_trainTroops;
  int32_t m_delay;
};

}  // namespace ostrel
