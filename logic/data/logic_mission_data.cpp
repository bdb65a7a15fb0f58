/*
 * Reads a mission row: its dependencies, one mission kind, its rewards and its tutorial dialogue.
 * createReferences picks the kind by a fixed priority: building (build or upgrade), defend NPC,
 * attack NPC, change name, then train troops. The first kind the row defines wins, and a row that
 * defines none is a fatal error. A reward resource or troop is kept only together with a nonzero
 * count. readTutorialSteps then sorts the dialogue into opening steps, three numbered slots and
 * closing steps, and destruct frees these and resets every field to its constructor value.
 */
#include "logic/data/logic_mission_data.h"

#include <memory>
#include <utility>

#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_tutorial_step.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

LogicMissionData::LogicMissionData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table),
      m_missionType(-1),
      m_buildBuilding(nullptr),
      m_buildBuildingCount(0),
      m_buildBuildingLevel(0),
      m_defendNpc(nullptr),
      m_attackNpc(nullptr),
      m_rewardResource(nullptr),
      m_rewardResourceCount(0),
      m_rewardXp(0),
      m_rewardTroop(nullptr),
      m_rewardTroopCount(0),
      m_trainTroops(0),
      m_delay(0) {}

LogicMissionData::~LogicMissionData() = default;

void LogicMissionData::releaseSteps() {
  m_openingTutorialSteps.clear();
  m_closingTutorialSteps.clear();
  m_tutorialStep1.reset();
  m_tutorialStep2.reset();
  m_tutorialStep3.reset();
}

void LogicMissionData::destruct() {
  // Dependencies and tutorial steps are freed before the base class is torn down.
  m_dependencies.release();
  releaseSteps();
  LogicData::destruct();
  m_missionType = -1;
  m_buildBuilding = nullptr;
  m_buildBuildingCount = 0;
  m_buildBuildingLevel = 0;
  m_defendNpc = nullptr;
  m_attackNpc = nullptr;
  m_rewardResource = nullptr;
  m_rewardResourceCount = 0;
  m_rewardXp = 0;
  m_rewardTroop = nullptr;
  m_rewardTroopCount = 0;
  m_trainTroops = 0;
  m_delay = 0;
}

void LogicMissionData::createReferences() {
  LogicData::createReferences();
  const CSVRow* row = m_csvRow;
  String name = getName();

  int32_t dependencyCount = row->getArraySize("Dependencies");
  for (int32_t i = 0; i < dependencyCount; ++i) {
    const LogicMissionData* dependency =
        LogicDataTables::getMissionByName(row->getValueAt("Dependencies", i), this);
    // A dependency name that finds no mission is skipped, so the dependency count can be smaller
    // than the column's array size.
    if (dependency) m_dependencies.add(dependency);
  }

  m_buildBuilding = LogicDataTables::getBuildingByName(row->getValue("BuildBuilding"), this);
  if (m_buildBuilding) {
    m_buildBuildingCount = row->getIntegerValue("BuildBuildingCount");
    // The column counts from 1 and the field from 0. A column value of 1 gives level 0 and a build
    // mission; 2 or more gives an upgrade.
    m_buildBuildingLevel = row->getIntegerValue("BuildBuildingLevel") - 1;
    m_missionType = m_buildBuildingLevel == 0 ? kBuildBuilding : kUpgradeBuilding;
    if (m_buildBuildingCount < 0) Debugger::error("missions.csv: BuildBuildingCount is invalid!");
  }
  // Each later kind is tried only while no kind is chosen. A row naming both a building and a
  // defend NPC becomes a building mission, and m_defendNpc stays null.
  if (m_missionType == -1) {
    m_defendNpc = LogicDataTables::getNpcByName(row->getValue("DefendNPC"), this);
    if (m_defendNpc) m_missionType = kDefendNpc;
  }
  if (m_missionType == -1) {
    m_attackNpc = LogicDataTables::getNpcByName(row->getValue("AttackNPC"), this);
    if (m_attackNpc) m_missionType = kAttackNpc;
  }
  if (m_missionType == -1 && row->getBooleanValue("ChangeName")) m_missionType = kChangeName;
  if (m_missionType == -1) {
    m_trainTroops = row->getIntegerValue("TrainTroops");
    if (m_trainTroops >= 1) m_missionType = kTrainTroops;
  }
  if (m_missionType == -1) {
    Debugger::error(String::format("missions.csv: invalid mission (%s)", name.c_str()));
  }

  m_rewardResource = LogicDataTables::getResourceByName(row->getValue("RewardResource"), this);
  m_rewardResourceCount = row->getIntegerValue("RewardResourceCount");
  // Without a resource, a nonzero count only draws a warning and is zeroed, whereas a negative
  // count with a resource is fatal.
  if (!m_rewardResource) {
    if (m_rewardResourceCount != 0) {
      Debugger::warning("missions.csv: RewardResourceCount defined but RewardResource is not!");
      m_rewardResourceCount = 0;
    }
  } else if (m_rewardResourceCount == 0) {
    // A resource named with count 0 is dropped, so getRewardResource is null whenever the count is
    // 0.
    m_rewardResource = nullptr;
  } else if (m_rewardResourceCount < 0) {
    Debugger::error("missions.csv: RewardResourceCount is negative!");
  }

  m_rewardXp = row->getIntegerValue("RewardXP");
  // A negative XP reward is clamped to 0 with a warning rather than a fatal error.
  if (m_rewardXp < 0) {
    Debugger::warning("missions.csv: RewardXP is negative!");
    m_rewardXp = 0;
  }

  m_rewardTroop = LogicDataTables::getCharacterByName(row->getValue("RewardTroop"), this);
  m_rewardTroopCount = row->getIntegerValue("RewardTroopCount");
  if (!m_rewardTroop) {
    if (m_rewardTroopCount != 0) {
      Debugger::warning("missions.csv: RewardTroopCount defined but RewardTroop is not!");
      m_rewardTroopCount = 0;
    }
  } else if (m_rewardTroopCount == 0) {
    m_rewardTroop = nullptr;
  } else if (m_rewardTroopCount < 0) {
    Debugger::error("missions.csv: RewardTroopCount is negative!");
  }

  m_delay = row->getIntegerValue("Delay");
  readTutorialSteps();
}

void LogicMissionData::readTutorialSteps() {
  const CSVRow* row = m_csvRow;
  int32_t count = row->getArraySize("TutorialText");
  int32_t stepNumberCount = row->getArraySize("TutorialStep");
  int32_t darkenCount = row->getArraySize("Darken");
  int32_t rightAlignCount = row->getArraySize("RightAlignTextBox");
  int32_t buttonTextCount = row->getArraySize("ButtonText");
  int32_t musicCount = row->getArraySize("TutorialMusic");
  int32_t soundCount = row->getArraySize("TutorialSound");
  // Steps stay opening steps until the first nonzero TutorialStep number; from then on each step
  // is routed by its own number. Example: numbers 0,0,1,0,2 give two opening steps, step 1, one
  // closing step and step 2.
  bool opening = true;
  for (int32_t i = 0; i < count; ++i) {
    auto step = std::make_unique<LogicTutorialStep>();
    int32_t number = 0;
    // A column shorter than TutorialText leaves that step's setting at its default.
    if (i < stepNumberCount) {
      number = row->getIntegerValueAt("TutorialStep", i);
      if (number != 0) opening = false;
    }
    step->setText(row->getValueAt("TutorialText", i));
    step->setTextBox(row->getValueAt("TutorialTextBox", i));
    step->setSpeechBubble(row->getValueAt("SpeechBubble", i));
    if (i < darkenCount) step->setDarken(row->getBooleanValueAt("Darken", i));
    if (i < rightAlignCount) {
      step->setRightAlignedTextBox(row->getBooleanValueAt("RightAlignTextBox", i));
    }
    if (i < buttonTextCount) step->setButtonText(row->getValueAt("ButtonText", i));
    if (i < musicCount) step->setMusic(row->getValueAt("TutorialMusic", i));
    if (i < soundCount) step->setSound(row->getValueAt("TutorialSound", i));

    if (opening) {
      m_openingTutorialSteps.push_back(std::move(step));
      continue;
    }
    std::unique_ptr<LogicTutorialStep>* slot = nullptr;
    // Only numbers 0 to 3 are kept: 0 goes to the closing list and 1 to 3 to their slots.
    switch (number) {
      case 0:
        m_closingTutorialSteps.push_back(std::move(step));
        continue;
      case 1:
        slot = &m_tutorialStep1;
        break;
      case 2:
        slot = &m_tutorialStep2;
        break;
      case 3:
        slot = &m_tutorialStep3;
        break;
      default:
        continue;  // not a step number: dropped
    }
    // A second step with the same number keeps the first one; the new step is destroyed when
    // `step` goes out of scope.
    if (*slot) {
      Debugger::warning(
          String::format("%s Tutorial step %d found multiple tiles", getName().c_str(), number));
    } else {
      *slot = std::move(step);
    }
  }
}

}  // namespace ostrel
