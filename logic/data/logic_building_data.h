// LogicBuildingData: a row of "csv/buildings.csv", one building type.
//
// A row spans one CSV line per upgrade level (level 0 first). Per-level columns are read at
// each level with the clamped readers, so levels past a column's last value repeat it. Every
// per-level accessor checks the level against the list (the fatal "LogicArrayList.get out of
// bounds" outside 0..upgradeLevelCount - 1).
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class LogicBuildingClassData;
class LogicCharacterData;
class LogicEffectData;
class LogicLevel;
class LogicProjectileData;
class LogicResourceData;

class LogicBuildingData : public LogicData {
 public:
  LogicBuildingData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // Fatal errors: "Building class is not defined for <name>" and "Building <name> unit storage
  // space decreases by upgrade level!".
  void createReferences() override;
  // The building's own asset file, and its clip at that level.
  String getIconSWF(int32_t upgradeLevel) const override;
  String getIconExportName(int32_t upgradeLevel) const override;

  // The fatal error "Buildings can't produce premium currency!" when the produced resource is
  // the premium currency. Run by the registry once the resources have read their columns.
  void checkProducedResource() const;

  // For level 0, the first town-hall level index that allows this building (the stored value
  // when none does); for other levels the column "TownHallLevel" - 1, at least 0.
  int32_t getRequiredTownHallLevel(int32_t level) const;
  // The next worker's price for the worker building, else the level's build cost.
  int32_t getBuildCost(int32_t level, const LogicLevel* gameLevel) const;
  const LogicResourceData* getBuildResource(int32_t level) const {
    return m_buildResource.get(level);
  }
  // Seconds.
  int32_t getBuildTime(int32_t level) const { return m_buildTime.get(level); }
  // Damage of one attack in hundredths of a hitpoint: damage * attack speed / 10.
  int32_t getDamagePerAttack(int32_t level) const;
  String getExportName(int32_t level, bool npc) const;
  const String& getExportNameBase(bool npc) const;
  String getExportNameDamageAnim(int32_t level) const { return m_exportNameDamageAnim.get(level); }
  // The storage capacity per resource (by resource instance id) at that level.
  const LogicArrayList<int32_t>& getMaxStored(int32_t level) const {
    return m_maxStored.get(level);
  }
  // Whether the first level stores any resource.
  bool isStorage() const;
  bool isWorkerBuilding() const;
  bool isTownHall() const;
  bool isWall() const;

  int32_t getHitpoints(int32_t level) const { return m_hitpoints.get(level); }
  int32_t getRegenTime(int32_t level) const { return m_regenTime.get(level); }
  int32_t getHousingSpace(int32_t level) const { return m_housingSpace.get(level); }
  int32_t getUnitProduction(int32_t level) const { return m_unitProduction.get(level); }
  int32_t getResourcePerHour(int32_t level) const { return m_resourcePerHour.get(level); }
  int32_t getResourceMax(int32_t level) const { return m_resourceMax.get(level); }
  int32_t getDefenderCount(int32_t level) const { return m_defenderCount.get(level); }
  int32_t getDestructionXP(int32_t level) const { return m_destructionXP.get(level); }
  int32_t getDamage(int32_t level) const { return m_damage.get(level); }
  int32_t getAttackSpeed(int32_t level) const { return m_attackSpeed.get(level); }
  int32_t getAttackRange(int32_t level) const { return m_attackRange.get(level); }
  int32_t getDamageRadius(int32_t level) const { return m_damageRadius.get(level); }
  const LogicProjectileData* getProjectile(int32_t level) const { return m_projectile.get(level); }
  const LogicEffectData* getHitEffect(int32_t level) const { return m_hitEffect.get(level); }
  const LogicEffectData* getAttackEffect(int32_t level) const { return m_attackEffect.get(level); }
  const LogicEffectData* getDestroyEffect(int32_t level) const {
    return m_destroyEffect.get(level);
  }

  int32_t getWidth() const { return m_width; }
  int32_t getHeight() const { return m_height; }
  int32_t getUpgradeLevelCount() const { return m_upgradeLevelCount; }
  const LogicBuildingClassData* getBuildingClass() const { return m_buildingClass; }
  const String& getSWF() const { return m_swf; }
  const String& getExportNameBuildAnim() const { return m_exportNameBuildAnim; }
  const String& getExportNameConstruction() const { return m_exportNameConstruction; }
  const String& getExportNameDamaged() const { return m_exportNameDamaged; }
  bool isLocked() const { return m_locked; }
  bool isBunker() const { return m_bunker; }
  bool hasPushBack() const { return m_pushBack; }
  bool getUpgradesUnits() const { return m_upgradesUnits; }

  int32_t getBuildingWidth() const { return m_buildingWidth; }
  int32_t getBuildingHeight() const { return m_buildingHeight; }
  const LogicCharacterData* getDefenderCharacter() const { return m_defenderCharacter; }
  int32_t getDefenderZ() const { return m_defenderZ; }
  bool getAirTargets() const { return m_airTargets; }
  bool getGroundTargets() const { return m_groundTargets; }
  bool getCanNotSellLast() const { return m_canNotSellLast; }
  int32_t getMinAttackRange() const { return m_minAttackRange; }
  const LogicResourceData* getProducesResource() const { return m_producesResource; }
  const LogicEffectData* getPickUpEffect() const { return m_pickUpEffect; }
  const LogicEffectData* getPlacingEffect() const { return m_placingEffect; }

 private:
  void clearFields();

  bool m_locked;
  int32_t m_width;
  int32_t m_height;
  int32_t m_buildingWidth;
  int32_t m_buildingHeight;
  const LogicCharacterData* m_defenderCharacter;
  int32_t m_defenderZ;
  LogicArrayList<int32_t> m_housingSpace;
  int32_t m_upgradeLevelCount;
  bool m_bunker;
  bool m_airTargets;
  bool m_groundTargets;
  bool m_canNotSellLast;
  int32_t m_minAttackRange;
  String m_exportNameBase;
  String m_exportNameBaseNpc;
  String m_exportNameBuildAnim;
  String m_exportNameConstruction;
  String m_swf;
  String m_exportNameDamaged;
  const LogicResourceData* m_producesResource;
  LogicArrayList<String> m_exportNameDamageAnim;
  LogicArrayList<String> m_exportName;
  LogicArrayList<String> m_exportNameNpc;
  LogicArrayList<int32_t> m_buildTime;
  LogicArrayList<const LogicResourceData*> m_buildResource;
  LogicArrayList<int32_t> m_buildCost;
  LogicArrayList<int32_t> m_resourcePerHour;
  LogicArrayList<int32_t> m_resourceMax;
  LogicArrayList<int32_t> m_hitpoints;
  LogicArrayList<int32_t> m_attackRange;
  LogicArrayList<int32_t> m_attackSpeed;
  LogicArrayList<int32_t> m_damage;
  LogicArrayList<int32_t> m_damageRadius;
  LogicArrayList<LogicArrayList<int32_t>> m_maxStored;
  LogicArrayList<const LogicProjectileData*> m_projectile;
  LogicArrayList<const LogicEffectData*> m_hitEffect;
  LogicArrayList<const LogicEffectData*> m_attackEffect;
  LogicArrayList<const LogicEffectData*> m_destroyEffect;
  LogicArrayList<int32_t> m_regenTime;
  LogicArrayList<int32_t> m_townHallLevel;
  LogicArrayList<int32_t> m_defenderCount;
  LogicArrayList<int32_t> m_destructionXP;
  LogicArrayList<int32_t> m_unitProduction;
  bool m_pushBack;
  int32_t m_resourceCount;
  const LogicBuildingClassData* m_buildingClass;
  bool m_upgradesUnits;
  const LogicEffectData* m_pickUpEffect;
  const LogicEffectData* m_placingEffect;
};

}  // namespace ostrel
