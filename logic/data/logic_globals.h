// The global settings: "csv/globals.csv", one row per setting (its name is the key).
//
// LogicGlobals is the settings table. Its reference pass copies every setting it knows into a
// typed field and checks the values (a failed check is a fatal Debugger error); it also offers
// the price rules built on them: diamonds for an amount of resources, diamonds for speeding up
// a remaining time, the next worker's price and the attack price.
#pragma once

#include <cstdint>
#include <optional>

#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"

namespace ostrel {

class LogicLevel;
class LogicResourceData;

// One setting: the row's boolean, number and text columns.
class LogicGlobalData : public LogicData {
 public:
  LogicGlobalData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  void createReferences() override;

  bool getBooleanValue() const { return m_booleanValue; }
  int32_t getNumberValue() const { return m_numberValue; }
  const String& getTextValue() const { return m_textValue; }

 private:
  bool m_booleanValue;
  int32_t m_numberValue;
  String m_textValue;
};

class LogicGlobals : public LogicDataTable {
 public:
  LogicGlobals(CSVTable* table, int32_t tableIndex);

  void destruct() override;
  // Reads and checks every setting again on each call.
  void createReferences() override;

  // The row of that key; a missing key is the fatal error "Unable to find global: <key>".
  const LogicGlobalData* getGlobalData(const String& key) const;

  // Diamonds for an amount of resources: piecewise linear between the six price points,
  // rounded half up; 0 for an amount below 1.
  int32_t getResourceDiamondCost(int32_t amount) const;
  // Diamonds for speeding up a remaining time: piecewise linear between the four price points,
  // truncated; 0 for a time below 1 second.
  int32_t getSpeedUpCost(int32_t seconds) const;
  // The next worker's price by the level's worker count: 2nd for 1 or fewer, 3rd for 2, 4th
  // for 3, 5th for 4 or more.
  // (Asks the level: defined in logic/level/logic_data_rules.cpp.)
  int32_t getWorkerCost(const LogicLevel* level) const;
  // The price of an attack at a town-hall level index, in the resource getAttackCostResource.
  // The level comes from an avatar (the server's block, a player's record): one the table
  // lacks is reported with a warning ("town hall level <n> is not in the table") and has no
  // price (nullopt from findAttackCost, 0 from getAttackCost), rather than ending the game in
  // the table's bounds check. The map, the combat HUD, the logic's load and the server all ask
  // here.
  std::optional<int32_t> findAttackCost(int32_t townHallLevel) const;
  int32_t getAttackCost(int32_t townHallLevel) const {
    return findAttackCost(townHallLevel).value_or(0);
  }
  const LogicResourceData* getAttackCostResource() const;

  int32_t getAllianceCreateCost() const { return m_allianceCreateCost; }
  const LogicResourceData* getAllianceCreateResource() const { return m_allianceCreateResource; }
  int32_t getObstacleRespawnSeconds() const { return m_obstacleRespawnSeconds; }
  int32_t getObstacleCountMax() const { return m_obstacleCountMax; }
  int32_t getAllianceTroopRequestCooldown() const { return m_allianceTroopRequestCooldown; }
  int32_t getMaxTroopDonationCount() const { return m_maxTroopDonationCount; }
  int32_t getAppRateXpLevel() const { return m_appRateXpLevel; }
  int32_t getComeBackNotificationDelayHoursSmall() const {
    return m_comeBackNotificationDelayHoursSmall;
  }
  int32_t getComeBackNotificationDelayHoursMedium() const {
    return m_comeBackNotificationDelayHoursMedium;
  }
  int32_t getComeBackNotificationDelayHoursLarge() const {
    return m_comeBackNotificationDelayHoursLarge;
  }
  int32_t getLowShieldLimitPercentage() const { return m_lowShieldLimitPercentage; }
  int32_t getLowShieldHours() const { return m_lowShieldHours; }
  int32_t getMediumShieldLimitPercentage() const { return m_mediumShieldLimitPercentage; }
  int32_t getMediumShieldHours() const { return m_mediumShieldHours; }
  int32_t getResourceStorageLootPercentage() const { return m_resourceStorageLootPercentage; }
  int32_t getResourceProductionLootPercentage() const { return m_resourceProductionLootPercentage; }
  int32_t getTownHallLootPercentage() const { return m_townHallLootPercentage; }
  int32_t getWorkerCost2nd() const { return m_workerCost2nd; }
  int32_t getWorkerCost3rd() const { return m_workerCost3rd; }
  int32_t getWorkerCost4th() const { return m_workerCost4th; }
  int32_t getWorkerCost5th() const { return m_workerCost5th; }
  int32_t getSpeedUpDiamondCost1Min() const { return m_speedUpDiamondCost1Min; }
  int32_t getSpeedUpDiamondCost1Hour() const { return m_speedUpDiamondCost1Hour; }
  int32_t getSpeedUpDiamondCost24Hours() const { return m_speedUpDiamondCost24Hours; }
  int32_t getSpeedUpDiamondCost1Week() const { return m_speedUpDiamondCost1Week; }
  const String& getFeedbackEmail() const { return m_feedbackEmail; }
  int32_t getResourceDiamondCost100() const { return m_resourceDiamondCost100; }
  int32_t getResourceDiamondCost1000() const { return m_resourceDiamondCost1000; }
  int32_t getResourceDiamondCost10000() const { return m_resourceDiamondCost10000; }
  int32_t getResourceDiamondCost100000() const { return m_resourceDiamondCost100000; }
  int32_t getResourceDiamondCost1000000() const { return m_resourceDiamondCost1000000; }
  int32_t getResourceDiamondCost10000000() const { return m_resourceDiamondCost10000000; }
  int32_t getStartingGold() const { return m_startingGold; }
  int32_t getStartingElixir() const { return m_startingElixir; }
  int32_t getStartingDiamonds() const { return m_startingDiamonds; }
  // The column's value - 1.
  int32_t getNewbieProtectionLevel() const { return m_newbieProtectionLevel; }
  // 2560 logic units (five tiles) after every reference pass.
  int32_t getAlertRadius() const { return m_alertRadius; }
  int32_t getNewbieShieldHours() const { return m_newbieShieldHours; }
  int32_t getAttackLengthSec() const { return m_attackLengthSec; }
  int32_t getAttackPreparationLengthSec() const { return m_attackPreparationLengthSec; }

 private:
  void setDefaults();
  int32_t getNumber(const char* key) const;

  int32_t m_allianceCreateCost;
  const LogicResourceData* m_allianceCreateResource;
  int32_t m_obstacleRespawnSeconds;
  int32_t m_obstacleCountMax;
  int32_t m_allianceTroopRequestCooldown;
  int32_t m_maxTroopDonationCount;
  int32_t m_appRateXpLevel;
  int32_t m_comeBackNotificationDelayHoursSmall;
  int32_t m_comeBackNotificationDelayHoursMedium;
  int32_t m_comeBackNotificationDelayHoursLarge;
  int32_t m_lowShieldLimitPercentage;
  int32_t m_lowShieldHours;
  int32_t m_mediumShieldLimitPercentage;
  int32_t m_mediumShieldHours;
  int32_t m_resourceStorageLootPercentage;
  int32_t m_resourceProductionLootPercentage;
  int32_t m_townHallLootPercentage;
  int32_t m_workerCost2nd;
  int32_t m_workerCost3rd;
  int32_t m_workerCost4th;
  int32_t m_workerCost5th;
  int32_t m_speedUpDiamondCost1Min;
  int32_t m_speedUpDiamondCost1Hour;
  int32_t m_speedUpDiamondCost24Hours;
  int32_t m_speedUpDiamondCost1Week;
  String m_feedbackEmail;
  int32_t m_resourceDiamondCost100;
  int32_t m_resourceDiamondCost1000;
  int32_t m_resourceDiamondCost10000;
  int32_t m_resourceDiamondCost100000;
  int32_t m_resourceDiamondCost1000000;
  int32_t m_resourceDiamondCost10000000;
  int32_t m_startingGold;
  int32_t m_startingElixir;
  int32_t m_startingDiamonds;
  int32_t m_newbieProtectionLevel;
  int32_t m_alertRadius;
  int32_t m_newbieShieldHours;
  int32_t m_attackLengthSec;
  int32_t m_attackPreparationLengthSec;
};

}  // namespace ostrel
