/*
 * Loads game-wide settings from a table of name/value rows. Each LogicGlobalData row holds a
 * boolean, a number and a text cell. LogicGlobals, as a LogicDataTable, copies the named rows into
 * typed fields in createReferences after the base pass, and reports missing keys and bad values
 * through Debugger. From those fields it derives prices: resource and speed-up diamond costs by
 * piecewise linear interpolation between fixed anchors, and the attack cost from the town hall
 * level table. The constructor and destruct reset everything through setDefaults, so the getters
 * hold real values only after createReferences.
 */
#include "logic/data/logic_globals.h"

#include <cstdint>
#include <limits>

#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_level_data.h"

namespace ostrel {

namespace {

// base + ((next - base) * offset + rounding) / span, in 64 bits: with 32-bit products the
// price of an amount near two million resources (or of a long speed-up) overflows and comes
// out wrong or negative. The result saturates to the int range.
int32_t interpolate(int32_t base, int32_t next, int32_t offset, int64_t rounding, int64_t span) {
  // The int64 cast on next makes the whole sum 64-bit. Example: base 1, next 5, offset 450,
  // rounding 450, span 900 gives 1 + (4 × 450 + 450) / 900 = 1 + 2 = 3.
  int64_t value = base + ((static_cast<int64_t>(next) - base) * offset + rounding) / span;
  // Clamps to the int32 range instead of wrapping, for values the 64-bit sum can reach when it
  // extrapolates past the last anchor.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

// --- Settings rows ----------------------------------------------------------------------------

LogicGlobalData::LogicGlobalData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_booleanValue(false), m_numberValue(0) {}

// Resets to the same values the constructor sets, so a destructed row reads as false, 0 and empty.
void LogicGlobalData::destruct() {
  LogicData::destruct();
  m_booleanValue = false;
  m_numberValue = 0;
  m_textValue = String();
}

void LogicGlobalData::createReferences() {
  LogicData::createReferences();
  m_booleanValue = m_csvRow->getBooleanValue("BooleanValue");
  m_numberValue = m_csvRow->getIntegerValue("NumberValue");
  m_textValue = m_csvRow->getValue("TextValue");
}

// --- Settings table ---------------------------------------------------------------------------

LogicGlobals::LogicGlobals(CSVTable* table, int32_t tableIndex)
    : LogicDataTable(table, tableIndex) {
  setDefaults();
}

void LogicGlobals::setDefaults() {
  m_allianceCreateCost = 0;
  m_allianceCreateResource = nullptr;
  m_obstacleRespawnSeconds = 0;
  m_obstacleCountMax = 0;
  m_allianceTroopRequestCooldown = 0;
  m_maxTroopDonationCount = 0;
  m_appRateXpLevel = 10;
  m_comeBackNotificationDelayHoursSmall = 0;
  m_comeBackNotificationDelayHoursMedium = 0;
  m_comeBackNotificationDelayHoursLarge = 0;
  m_lowShieldLimitPercentage = 0;
  m_lowShieldHours = 0;
  m_mediumShieldLimitPercentage = 0;
  m_mediumShieldHours = 0;
  m_resourceStorageLootPercentage = 0;
  m_resourceProductionLootPercentage = 0;
  m_townHallLootPercentage = 0;
  m_workerCost2nd = 0;
  m_workerCost3rd = 0;
  m_workerCost4th = 0;
  m_workerCost5th = 0;
  m_speedUpDiamondCost1Min = 0;
  m_speedUpDiamondCost1Hour = 0;
  m_speedUpDiamondCost24Hours = 0;
  m_speedUpDiamondCost1Week = 0;
  m_feedbackEmail = String();
  m_resourceDiamondCost100 = 0;
  m_resourceDiamondCost1000 = 0;
  m_resourceDiamondCost10000 = 0;
  m_resourceDiamondCost100000 = 0;
  m_resourceDiamondCost1000000 = 0;
  m_resourceDiamondCost10000000 = 0;
  m_startingGold = 0;
  m_startingElixir = 0;
  m_startingDiamonds = 0;
  m_newbieProtectionLevel = 0;
  m_alertRadius = 0;
  m_newbieShieldHours = 0;
  m_attackLengthSec = 0;
  m_attackPreparationLengthSec = 0;
}

void LogicGlobals::destruct() {
  LogicDataTable::destruct();
  setDefaults();
}

const LogicGlobalData* LogicGlobals::getGlobalData(const String& key) const {
  // A missing key is reported with the key in the message. No caller row is passed to the lookup.
  const LogicData* row = getDataByName(key, nullptr);
  if (!row) Debugger::error("Unable to find global: " + key);
  return static_cast<const LogicGlobalData*>(row);
}

int32_t LogicGlobals::getNumber(const char* key) const {
  return getGlobalData(key)->getNumberValue();
}

void LogicGlobals::createReferences() {
  LogicDataTable::createReferences();

  // Every key read below must exist as a row; each lookup goes through getGlobalData.
  m_allianceCreateCost = getNumber("ALLIANCE_CREATE_COST");
  m_allianceCreateResource = LogicDataTables::getResourceByName(
      getGlobalData("ALLIANCE_CREATE_RESOURCE")->getTextValue(), nullptr);
  m_appRateXpLevel = getNumber("APP_RATE_XP_LEVEL");
  m_obstacleRespawnSeconds = getNumber("OBSTACLE_RESPAWN_SECONDS");
  m_allianceTroopRequestCooldown = getNumber("ALLIANCE_TROOP_REQUEST_COOLDOWN");
  // Respawn must be at least one hour (3600 s). Like every check in this method, it reports the
  // problem but leaves the value as read.
  if (m_obstacleRespawnSeconds < 3600) {
    Debugger::error("Globals.csv - OBSTACLE_RESPAWN_SECONDS is smaller than 3600");
  }

  m_lowShieldHours = getNumber("LOW_SHIELD_HOURS");
  m_lowShieldLimitPercentage = getNumber("LOW_SHIELD_LIMIT_PERCENTAGE");
  m_mediumShieldHours = getNumber("MEDIUM_SHIELD_HOURS");
  m_mediumShieldLimitPercentage = getNumber("MEDIUM_SHIELD_LIMIT_PERCENTAGE");
  m_newbieShieldHours = getNumber("NEWBIE_SHIELD_HOURS");
  m_speedUpDiamondCost1Min = getNumber("SPEED_UP_DIAMOND_COST_1_MIN");
  m_speedUpDiamondCost1Hour = getNumber("SPEED_UP_DIAMOND_COST_1_HOUR");
  m_speedUpDiamondCost24Hours = getNumber("SPEED_UP_DIAMOND_COST_24_HOURS");
  m_speedUpDiamondCost1Week = getNumber("SPEED_UP_DIAMOND_COST_1_WEEK");
  m_resourceDiamondCost100 = getNumber("RESOURCE_DIAMOND_COST_100");
  m_resourceDiamondCost1000 = getNumber("RESOURCE_DIAMOND_COST_1000");
  m_resourceDiamondCost10000 = getNumber("RESOURCE_DIAMOND_COST_10000");
  m_resourceDiamondCost100000 = getNumber("RESOURCE_DIAMOND_COST_100000");
  m_resourceDiamondCost1000000 = getNumber("RESOURCE_DIAMOND_COST_1000000");
  m_resourceDiamondCost10000000 = getNumber("RESOURCE_DIAMOND_COST_10000000");
  m_workerCost2nd = getNumber("WORKER_COST_2ND");
  m_workerCost3rd = getNumber("WORKER_COST_3RD");
  m_workerCost4th = getNumber("WORKER_COST_4TH");
  m_workerCost5th = getNumber("WORKER_COST_5TH");
  m_comeBackNotificationDelayHoursSmall = getNumber("COME_BACK_NOTIFICATION_DELAY_HOURS_SMALL");
  m_comeBackNotificationDelayHoursMedium = getNumber("COME_BACK_NOTIFICATION_DELAY_HOURS_MEDIUM");
  m_comeBackNotificationDelayHoursLarge = getNumber("COME_BACK_NOTIFICATION_DELAY_HOURS_LARGE");
  m_attackLengthSec = getNumber("ATTACK_LENGTH_SEC");
  m_attackPreparationLengthSec = getNumber("ATTACK_PREPARATION_LENGTH_SEC");
  // A zero in any one of the four worker costs triggers the same error.
  if (m_workerCost2nd == 0 || m_workerCost3rd == 0 || m_workerCost4th == 0 ||
      m_workerCost5th == 0) {
    Debugger::error("globals.csv - Worker cost is 0!");
  }

  // A fixed value that is not read from the table.
  m_alertRadius = 2560;

  m_maxTroopDonationCount = getNumber("MAX_TROOP_DONATION_COUNT");
  m_startingDiamonds = getNumber("STARTING_DIAMONDS");
  m_startingGold = getNumber("STARTING_GOLD");
  m_startingElixir = getNumber("STARTING_ELIXIR");
  m_resourceStorageLootPercentage = getNumber("RESOURCE_STORAGE_LOOT_PERCENTAGE");
  m_resourceProductionLootPercentage = getNumber("RESOURCE_PRODUCTION_LOOT_PERCENTAGE");
  m_townHallLootPercentage = getNumber("TOWN_HALL_LOOT_PERCENTAGE");
  // The loop checks copies of the three fields; values from 0 to 100 inclusive pass.
  for (int32_t percentage : {m_resourceProductionLootPercentage, m_resourceStorageLootPercentage,
                             m_townHallLootPercentage}) {
    if (percentage < 0 || percentage > 100) {
      Debugger::error("globals.csv: Invalid loot percentage!");
    }
  }

  // Stored one lower than the cell, so 5 becomes 4 and an empty cell becomes -1.
  m_newbieProtectionLevel = getNumber("NEWBIE_PROTECTION_LEVEL") - 1;

  // These four checks require the anchors to rise strictly. That gives every segment of
  // getSpeedUpCost a positive slope.
  if (m_speedUpDiamondCost1Min <= 0) {
    Debugger::error("globals.csv: One minute speed up cost must be higher than 0!");
  }
  if (m_speedUpDiamondCost1Hour <= m_speedUpDiamondCost1Min) {
    Debugger::error(
        "globals.csv: One hour speed up cost must be higher than one minute speed up cost");
  }
  if (m_speedUpDiamondCost24Hours <= m_speedUpDiamondCost1Hour) {
    Debugger::error(
        "globals.csv: One day speed up cost must be higher than one hour speed up cost!");
  }
  if (m_speedUpDiamondCost1Week <= m_speedUpDiamondCost24Hours) {
    Debugger::error(
        "globals.csv: One week speed up cost must be higher than one day speed up cost!");
  }

  m_obstacleCountMax = getNumber("OBSTACLE_COUNT_MAX");
  // Checked here rather than at the lookup, so a missing resource is reported only after the other
  // values are read.
  if (!m_allianceCreateResource) {
    Debugger::error("Globals.csv - ALLIANCE_CREATE_RESOURCE is NULL");
  }

  m_feedbackEmail = getGlobalData("FEEDBACK_EMAIL")->getTextValue();
  // Only a warning: an empty address does not stop loading.
  if (m_feedbackEmail.isEmpty()) Debugger::warning("FEEDBACK_EMAIL is not defined in Globals.csv");
}

// Amounts below 1 cost 0, and 1 to 99 cost the flat 100 anchor. Each later band interpolates from
// its lower anchor over a span of nine times that anchor, adding half the span so the result
// rounds to nearest for rising prices. Amounts past 10,000,000 continue along the last slope.
// Example: 5500 uses offset 4500 on the 1000-to-10000 band.
int32_t LogicGlobals::getResourceDiamondCost(int32_t amount) const {
  if (amount < 1) return 0;
  if (amount < 100) return m_resourceDiamondCost100;
  if (amount < 1000) {
    return interpolate(m_resourceDiamondCost100, m_resourceDiamondCost1000, amount - 100, 450, 900);
  }
  if (amount < 10000) {
    return interpolate(m_resourceDiamondCost1000, m_resourceDiamondCost10000, amount - 1000, 4500,
                       9000);
  }
  if (amount < 100000) {
    return interpolate(m_resourceDiamondCost10000, m_resourceDiamondCost100000, amount - 10000,
                       45000, 90000);
  }
  if (amount < 1000000) {
    return interpolate(m_resourceDiamondCost100000, m_resourceDiamondCost1000000, amount - 100000,
                       450000, 900000);
  }
  return interpolate(m_resourceDiamondCost1000000, m_resourceDiamondCost10000000, amount - 1000000,
                     4500000, 9000000);
}

// Below 1 second costs 0, and 1 to 59 cost the minute anchor. The rounding is 0, so results
// truncate. Example: 1830 s with anchors 1 and 20 gives 1 + 19 × 1770 / 3540 = 1 + 9 = 10. Times
// past a week extrapolate along the day-to-week slope.
int32_t LogicGlobals::getSpeedUpCost(int32_t seconds) const {
  if (seconds < 1) return 0;
  if (seconds < 60) return m_speedUpDiamondCost1Min;
  if (seconds < 3600) {
    // 3540 is 3600 − 60, the length of the first band in seconds; 82800 and 518400 below are
    // likewise the lengths of their bands.
    return interpolate(m_speedUpDiamondCost1Min, m_speedUpDiamondCost1Hour, seconds - 60, 0, 3540);
  }
  if (seconds < 86400) {
    return interpolate(m_speedUpDiamondCost1Hour, m_speedUpDiamondCost24Hours, seconds - 3600, 0,
                       82800);
  }
  return interpolate(m_speedUpDiamondCost24Hours, m_speedUpDiamondCost1Week, seconds - 86400, 0,
                     518400);
}

std::optional<int32_t> LogicGlobals::findAttackCost(int32_t townHallLevel) const {
  // Valid levels are 0 to count − 1. Any other level warns and returns nullopt, leaving the caller
  // to decide.
  if (townHallLevel < 0 || townHallLevel >= LogicDataTables::getTownHallLevelCount()) {
    Debugger::warning(String::format(
        "LogicGlobals::getAttackCost - town hall level %d is not in the table", townHallLevel));
    return std::nullopt;
  }
  return LogicDataTables::getTownHallLevel(townHallLevel)->getAttackCost();
}

const LogicResourceData* LogicGlobals::getAttackCostResource() const {
  // The resource is always the gold data, whatever the level.
  return LogicDataTables::getGoldData();
}

}  // namespace ostrel
