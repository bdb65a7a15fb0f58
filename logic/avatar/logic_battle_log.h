// LogicBattleLog: the record of one attack: loot taken, units used, destruction, stars, the
// players' score changes and the attacker's alliance and home id. The level fills it during a
// battle; the report screens rebuild it from the battle-log JSON the server sends back
// ("loot", "units", "stats"), which is untrusted: entries of the wrong kind, or naming no row of
// the expected table, are skipped.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_slot.h"

namespace ostrel {

class LogicAllianceBadgeData;
class LogicClientAvatar;
class LogicData;
class LogicJSONObject;
class LogicLevel;

class LogicBattleLog {
 public:
  LogicBattleLog();
  virtual ~LogicBattleLog();
  LogicBattleLog(const LogicBattleLog&) = delete;
  LogicBattleLog& operator=(const LogicBattleLog&) = delete;

  // Empties the slot lists; every field 0, false, empty or null, the home id 0.
  virtual void destruct();

  void increaseLootCount(const LogicData* resource, int32_t amount);
  void increaseUnitCount(const LogicData* character, int32_t amount);
  int32_t getLootCount(const LogicData* resource) const;
  int32_t getUnitCount(const LogicData* character) const;
  const LogicDataSlots& getLoot() const { return m_loot; }
  const LogicDataSlots& getUnits() const { return m_units; }
  bool hasUnits() const { return !m_units.empty(); }

  // The loot the defender's village offers now: one slot per resources row, in table order,
  // each the sum of the stealable amounts of the level's living, enabled producers of that
  // resource and storages.
  void calculateAvailableLoot(const LogicLevel* level);
  // The row's available loot less what was looted of it, never below 0. A row without an
  // available slot (before calculateAvailableLoot, or no resources row) has none: 0.
  int32_t getRemainingLoot(const LogicData* resource) const;
  const LogicDataSlots& getAvailableLoot() const { return m_availableLoot; }

  // Never decreases: a lower value is refused with a warning.
  void setDestructionPercentage(int32_t percent);
  int32_t getDestructionPercentage() const { return m_destructionPercentage; }
  // The town hall's fall is recorded; other buildings change nothing.
  void buildingDestroyed(const LogicData* building);
  bool isTownHallDestroyed() const { return m_townhallDestroyed; }
  void setBattleEnded(int32_t battleTime);
  bool isBattleEnded() const { return m_battleEnded; }
  int32_t getBattleTime() const { return m_battleTime; }
  void setAllianceUsed() { m_allianceUsed = true; }
  bool isAllianceUsed() const { return m_allianceUsed; }
  void setAttackerScore(int32_t change) { m_attackerScore = change; }
  void setDefenderScore(int32_t change) { m_defenderScore = change; }
  int32_t getAttackerScore() const { return m_attackerScore; }
  int32_t getDefenderScore() const { return m_defenderScore; }
  void setAllianceBadge(const LogicAllianceBadgeData* badge) { m_pAllianceBadge = badge; }
  const LogicAllianceBadgeData* getAllianceBadge() const { return m_pAllianceBadge; }
  void setAllianceName(const String& name) { m_allianceName = name; }
  const String& getAllianceName() const { return m_allianceName; }
  void setHomeId(const LogicLong& id);
  const LogicLong* getHomeId() const { return &m_homeId; }

  // Town hall destroyed (1), more than 49 % (1), 100 % (1).
  int32_t getStars() const;

  // The analytics event "attackEnd" of a settled player attack: the defender's town hall level
  // and score, the stars, the elixir and gold looted, the attacker's score change and the
  // global id of the troop that filled the most housing space (empty without one). Nothing
  // without an analytics session.
  void trackAttackEnd(const LogicClientAvatar* defender) const;

  // A new object owned by the caller: "loot", "units", "stats".
  LogicJSONObject* save() const;
  // Reads the layout of save into a freshly constructed log; missing sections warn.
  void load(const LogicJSONObject* json);

 private:
  // Adds amount to the row's slot, or appends a slot of the row with amount.
  static void increase(LogicDataSlots& list, const LogicData* data, int32_t amount);

  // Each in the order its rows were first counted (the available loot: resources rows in
  // table order).
  LogicDataSlots m_loot;
  LogicDataSlots m_availableLoot;
  LogicDataSlots m_units;
  bool m_allianceUsed = false;
  bool m_townhallDestroyed = false;
  int32_t m_destructionPercentage = 0;
  bool m_battleEnded = false;
  int32_t m_battleTime = 0;
  int32_t m_attackerScore = 0;
  int32_t m_defenderScore = 0;
  const LogicAllianceBadgeData* m_pAllianceBadge = nullptr;
  String m_allianceName;
  LogicLong m_homeId;
};

}  // namespace ostrel
