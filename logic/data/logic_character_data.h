// LogicCharacterData: a row of "csv/characters.csv", one troop type.
//
// Per-level columns (one CSV line per upgrade level) are read with the clamped readers, as for
// buildings; every per-level accessor checks the level against its list.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class LogicBuildingClassData;
class LogicDataTable;
class LogicEffectData;
class LogicProjectileData;
class LogicResourceData;

class LogicCharacterData : public LogicData {
 public:
  LogicCharacterData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // Fatal errors: "TrainingResource is not defined for <name>", "UpgradeResource is not
  // defined for <name>".
  void createReferences() override;

  int32_t getHitpoints(int32_t level) const { return m_hitpoints.get(level); }
  int32_t getTrainingTime(int32_t level) const { return m_trainingTime.get(level); }
  int32_t getTrainingCost(int32_t level) const { return m_trainingCost.get(level); }
  // Seconds.
  int32_t getUpgradeTime(int32_t level) const { return m_upgradeTime.get(level); }
  int32_t getUpgradeCost(int32_t level) const { return m_upgradeCost.get(level); }
  // The laboratory level index needed for this level ("LaboratoryLevel" - 1).
  int32_t getRequiredLaboratoryLevel(int32_t level) const { return m_laboratoryLevel.get(level); }
  int32_t getDamage(int32_t level) const { return m_damage.get(level); }
  int32_t getAttackSpeed(int32_t level) const { return m_attackSpeed.get(level); }
  int32_t getAttackRange(int32_t level) const { return m_attackRange.get(level); }
  int32_t getDamageRadius(int32_t level) const { return m_damageRadius.get(level); }
  int32_t getAttackCount(int32_t level) const { return m_attackCount.get(level); }
  const LogicProjectileData* getProjectile(int32_t level) const { return m_projectile.get(level); }
  const LogicEffectData* getDeployEffect(int32_t level) const { return m_deployEffect.get(level); }
  const LogicEffectData* getHitEffect(int32_t level) const { return m_hitEffect.get(level); }
  const LogicEffectData* getAttackEffect(int32_t level) const { return m_attackEffect.get(level); }
  const LogicEffectData* getDieEffect(int32_t level) const { return m_dieEffect.get(level); }
  String getBigPicture(int32_t level) const { return m_bigPicture.get(level); }
  // Damage of one attack in hundredths of a hitpoint: damage * attack speed / 10.
  int32_t getDamagePerAttack(int32_t level) const;
  // The big pictures come from the icon's asset file.
  String getBigPictureSWF() const { return m_iconSWF; }

  // The barrack level index that unlocks the troop ("BarrackLevel" - 1; -1: none does).
  int32_t getRequiredBarrackLevel() const { return m_barrackLevel; }
  bool isUnlockedForBarrackLevel(int32_t barrackLevel) const {
    return m_barrackLevel != -1 && m_barrackLevel <= barrackLevel;
  }
  const LogicResourceData* getTrainingResource() const { return m_trainingResource; }
  const LogicResourceData* getUpgradeResource() const { return m_upgradeResource; }
  int32_t getSpeed() const { return m_speed; }
  int32_t getHousingSpace() const { return m_housingSpace; }
  int32_t getUpgradeLevelCount() const { return m_upgradeLevelCount; }
  // The troop's animation sub-table (of its own name), null when there is none.
  const LogicDataTable* getAnimations() const { return m_animations; }
  int32_t getMaxTrainingCount() const { return m_maxTrainingCount; }
  const LogicBuildingClassData* getPreferedTargetBuilding() const {
    return m_preferedTargetBuilding;
  }
  // Percent against the preferred target class; 100 when not given.
  int32_t getPreferedTargetDamageMod() const { return m_preferedTargetDamageMod; }
  const String& getSWF() const { return m_swf; }
  bool isFlying() const { return m_isFlying; }
  bool isBalloonGoblin() const { return m_balloonGoblin; }
  bool getAirTargets() const { return m_airTargets; }
  bool getGroundTargets() const { return m_groundTargets; }

 private:
  void clearFields();

  LogicArrayList<int32_t> m_hitpoints;
  LogicArrayList<int32_t> m_trainingTime;
  LogicArrayList<int32_t> m_trainingCost;
  LogicArrayList<int32_t> m_upgradeTime;
  LogicArrayList<int32_t> m_upgradeCost;
  LogicArrayList<int32_t> m_damage;
  LogicArrayList<int32_t> m_attackRange;
  LogicArrayList<int32_t> m_damageRadius;
  LogicArrayList<int32_t> m_attackSpeed;
  LogicArrayList<int32_t> m_laboratoryLevel;
  LogicArrayList<int32_t> m_attackCount;
  const LogicResourceData* m_trainingResource;
  const LogicResourceData* m_upgradeResource;
  LogicArrayList<const LogicProjectileData*> m_projectile;
  LogicArrayList<const LogicEffectData*> m_deployEffect;
  LogicArrayList<const LogicEffectData*> m_hitEffect;
  LogicArrayList<const LogicEffectData*> m_attackEffect;
  LogicArrayList<const LogicEffectData*> m_dieEffect;
  LogicArrayList<String> m_bigPicture;
  int32_t m_barrackLevel;
  int32_t m_housingSpace;
  int32_t m_maxTrainingCount;
  const LogicBuildingClassData* m_preferedTargetBuilding;
  int32_t m_preferedTargetDamageMod;
  int32_t m_upgradeLevelCount;
  int32_t m_speed;
  String m_swf;
  const LogicDataTable* m_animations;
  bool m_isFlying;
  bool m_balloonGoblin;
  bool m_airTargets;
  bool m_groundTargets;
};

}  // namespace ostrel
