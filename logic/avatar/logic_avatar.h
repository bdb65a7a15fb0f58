// LogicAvatar: the common base of the player's avatar (LogicClientAvatar) and a computer
// village's avatar (LogicNpcAvatar): resource counts and caps, trained units, unit upgrade
// levels, the alliance castle with its donated units, the town-hall level, completed missions
// and the progress and loot per computer village.
//
// Per-row quantities are lists of LogicDataSlot {row, count}. The setters keep one slot per
// row: they update the first slot of the row or append a new one, so slots stay in the order
// their rows were first set (the order on the wire); a count set to 0 keeps its slot. A getter
// of a row without a slot answers 0. Rows are identified by pointer. The avatar owns each list
// with its slots (a LogicDataSlots in a std::optional): init makes the lists, destruct drops
// them, and an avatar without its lists (before init, after destruct) answers null for a list,
// 0 for a count, and ignores a setter; its decode makes the lists first.
//
// Commodity types select which value of a row setCommodityCount and
// commodityCountChangeHelper touch: resources 0 count, 1 cap; characters 0 unit count,
// 1 upgrade level; computer villages 0 map progress, 1 looted gold, 2 looted elixir;
// missions 0 completed.
//
// Every operation the class uses on its own state goes through its virtual slot, so a
// subclass's override applies everywhere. Owners call destruct and then delete.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_base.h"
#include "logic/data/logic_data_slot.h"

namespace ostrel {

class ChecksumHelper;
class LogicAllianceBadgeData;
class LogicAvatarChangeListener;
class LogicCharacterData;
class LogicData;
class LogicLevel;
class LogicLong;
class LogicMissionData;
class LogicNpcData;
class LogicResourceData;

class LogicAvatar : public LogicBase {
 public:
  // Frees whatever destruct has not (nothing after destruct).
  ~LogicAvatar() override;

  // Drops the lists with their slots and the listener (after its destruct); castle level -1,
  // every other field 0 or null, the level binding included.
  void destruct() override;
  // Encodes this avatar into a stream and decodes it into target (no destruct of the target
  // first: an avatar's decode needs its lists). Copying onto itself does nothing.
  void copyTo(LogicBase& target) override;

  virtual LogicAvatarChangeListener* getChangeListener() const { return m_pChangeListener.get(); }
  // Takes ownership of listener (null keeps the one held); the one held before hears destruct
  // and is freed. Handing over the listener already held changes nothing.
  void setChangeListener(LogicAvatarChangeListener* listener);
  // The level the avatar is bound to (not owned); null unbinds.
  virtual void setLevel(LogicLevel* level) { m_pLevel = level; }
  LogicLevel* getLevel() const { return m_pLevel; }

  virtual const LogicLong* getAllianceId() const { return nullptr; }
  virtual bool isInAlliance() const { return false; }
  virtual const LogicAllianceBadgeData* getAllianceBadge() const { return nullptr; }
  virtual int32_t getAllianceRole() const { return 1; }
  virtual int32_t getExpLevel() const { return 1; }

  // The premium currency is refused with a warning. No clamping at 0 or at the cap.
  virtual void setResourceCount(const LogicResourceData* resource, int32_t count);
  // 0 with a warning for the premium currency.
  virtual int32_t getResourceCount(const LogicResourceData* resource) const;
  const LogicDataSlots* getResourceCounts() const { return held(m_pResourceCount); }
  virtual void setResourceCap(const LogicResourceData* resource, int32_t cap);
  virtual int32_t getResourceCap(const LogicResourceData* resource) const;
  const LogicDataSlots* getResourceCaps() const { return held(m_pResourceCap); }
  // Cap - count, 0 when that is below 1.
  virtual int32_t getUnusedResourceCap(const LogicResourceData* resource) const;

  virtual int32_t getUnitsTotalCount() const;
  // Sum of HousingSpace * count over the units.
  virtual int32_t getUnitsTotalHousingSpace() const;
  virtual void setUnitCount(const LogicCharacterData* unit, int32_t count);
  virtual int32_t getUnitCount(const LogicCharacterData* unit) const;
  const LogicDataSlots* getUnitCounts() const { return held(m_pUnitCount); }

  // Sets the value that the row's table and the commodity type select; an unknown type for a
  // resource or character row is fatal, other tables ignore types they do not have.
  virtual void setCommodityCount(int32_t commodityType, const LogicData* data, int32_t count);
  // Adds delta to the selected value with its clamping rules and answers the change applied.
  // Resource counts stay within 0 and (when rising) the cap; unit counts at least 0; upgrade
  // levels within the unit's levels. The premium currency changes nothing here (answer 0).
  virtual int32_t commodityCountChangeHelper(int32_t commodityType, const LogicData* data,
                                             int32_t delta);

  // -1 removes the castle; otherwise the castle's total capacity becomes its HousingSpace at
  // that level. The used capacity is not touched.
  virtual void setAllianceCastleLevel(int32_t level);
  virtual int32_t getAllianceCastleLevel() const { return m_allianceCastleLevel; }
  virtual bool hasAllianceCastle() const { return m_allianceCastleLevel != -1; }
  virtual int32_t getAllianceCastleTotalCapacity() const { return m_allianceCastleTotalCapacity; }
  virtual int32_t getAllianceCastleUsedCapacity() const { return m_allianceCastleUsedCapacity; }
  // Total - used, not clamped.
  virtual int32_t getAllianceCastleFreeCapacity() const;
  virtual bool canAddAllianceUnit(const LogicCharacterData* unit) const;
  // Keeps the used capacity equal to the sum of HousingSpace * count; no bound is checked.
  virtual void setAllianceUnitCount(const LogicCharacterData* unit, int32_t count);
  virtual void addAllianceUnit(const LogicCharacterData* unit);
  // Warns and changes nothing when the count is already 0.
  virtual void removeAllianceUnit(const LogicCharacterData* unit);
  virtual int32_t getAllianceUnitCount(const LogicCharacterData* unit) const;
  const LogicDataSlots* getAllianceUnits() const { return held(m_pAllianceUnitCount); }

  // Keeps each mission at most once; false removes it.
  virtual void setMissionCompleted(const LogicMissionData* mission, bool completed);
  virtual bool isMissionCompleted(const LogicMissionData* mission) const;
  const LogicArrayList<const LogicMissionData*>* getMissionsCompleted() const {
    return m_pMissionCompleted.get();
  }

  // The best star count reached against a computer village.
  virtual void setNpcMapProgress(const LogicNpcData* npc, int32_t progress);
  virtual int32_t getNpcMapProgress(const LogicNpcData* npc) const;
  // The data tables' name for getNpcMapProgress.
  virtual int32_t getNpcStars(const LogicNpcData* npc) const { return getNpcMapProgress(npc); }
  virtual void setNpcLootedGold(const LogicNpcData* npc, int32_t gold);
  virtual int32_t getNpcLootedGold(const LogicNpcData* npc) const;
  virtual void setNpcLootedElixir(const LogicNpcData* npc, int32_t elixir);
  virtual int32_t getNpcLootedElixir(const LogicNpcData* npc) const;
  const LogicDataSlots* getNpcMapProgressList() const { return held(m_pNpcMapProgress); }
  const LogicDataSlots* getNpcLootedGoldList() const { return held(m_pNpcLootedGold); }
  const LogicDataSlots* getNpcLootedElixirList() const { return held(m_pNpcLootedElixir); }

  // Experience from missions, buildings and donations; the base ignores it.
  virtual void xpGained(int32_t amount) { (void)amount; }
  virtual bool isClientAvatar() const { return false; }
  virtual bool isNpcAvatar() const { return false; }

  virtual int32_t getUnitUpgradeLevel(const LogicCharacterData* unit) const;
  // A level at or above the unit's level count warns and becomes the last level.
  virtual void setUnitUpgradeLevel(const LogicCharacterData* unit, int32_t level);
  const LogicDataSlots* getUnitUpgradeLevels() const { return held(m_pUnitUpgradeLevel); }
  virtual void setTownHallLevel(int32_t level) { m_townHallLevel = level; }
  virtual int32_t getTownHallLevel() const { return m_townHallLevel; }

  // An object "LogicAvatar": the arrays "m_pResourceCount", "m_pResourceCap", "m_pUnitCount",
  // "m_pAllianceUnitCount", "m_pUnitUpgradeLevel" of slots, then "m_townHallLevel".
  virtual void writeChecksum(ChecksumHelper& checksum) const;

 protected:
  // Castle level -1, everything else 0 or null; the subclass constructor then calls init.
  LogicAvatar();

  // A slot list the avatar owns with its slots: init makes it (empty), releaseAll drops it;
  // none before init and after destruct.
  using HeldSlots = std::optional<LogicDataSlots>;

  // Creates the default listener and the empty lists (dropping any held before).
  virtual void init();
  // The list, or null when the avatar holds none.
  static const LogicDataSlots* held(const HeldSlots& list) { return list ? &*list : nullptr; }
  // The first slot of the row, or null (also without a list).
  static LogicDataSlot* findSlot(const HeldSlots& list, const LogicData* data);
  static int32_t slotCount(const HeldSlots& list, const LogicData* data);
  // Updates the row's first slot, or appends a new one; nothing without a list.
  static void upsertSlot(HeldSlots& list, const LogicData* data, int32_t count);

  HeldSlots m_pResourceCount;
  HeldSlots m_pUnitCount;
  // Made by init; hears destruct before it goes (releaseAll, setChangeListener).
  std::unique_ptr<LogicAvatarChangeListener> m_pChangeListener;
  HeldSlots m_pResourceCap;
  HeldSlots m_pUnitUpgradeLevel;
  // Made by init; null before it and after destruct (a mission then counts as not completed).
  std::unique_ptr<LogicArrayList<const LogicMissionData*>> m_pMissionCompleted;
  HeldSlots m_pNpcMapProgress;
  HeldSlots m_pNpcLootedGold;
  HeldSlots m_pNpcLootedElixir;
  int32_t m_allianceCastleLevel = -1;
  int32_t m_allianceCastleTotalCapacity = 0;
  int32_t m_allianceCastleUsedCapacity = 0;
  LogicLevel* m_pLevel = nullptr;
  int32_t m_townHallLevel = 0;
  HeldSlots m_pAllianceUnitCount;

 private:
  void releaseAll();
};

}  // namespace ostrel
