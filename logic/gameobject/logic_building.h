// LogicBuilding: a building of "csv/buildings.csv" on the level. So far it is a plain
// building: its upgrade level, its construction timer and its locked flag as the village JSON
// holds them, its footprint and walkability, its hitpoint component (team 1) and, for a
// storage, its resource storage component. The components of production, combat and troops,
// and the construction state machine, come with the buildings' own behaviour.
#pragma once

#include <cstdint>

#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

class LogicBuildingData;
class LogicCombatComponent;
class LogicBunkerComponent;
class LogicTimer;
class LogicUnitProductionComponent;
class LogicUnitStorageComponent;
class LogicUnitUpgradeComponent;

class LogicBuilding : public LogicGameObject {
 public:
  LogicBuilding(LogicData* data, LogicLevel* level);

  // "lvl" (-1 during a first construction), "const_t" while a timer runs, "locked" when
  // locked, then the base members.
  void save(LogicJSONObject* json) const override;
  // "lvl" is required ("LogicBuilding::load - Upgrade level was not found!"); below -1 it is
  // fatal ("LogicBuilding::load() - Loaded an illegal upgrade level!"); over the top it warns
  // and is clamped. A "lvl" or "const_t" of another JSON kind warns and counts as 0 / absent.
  void load(LogicJSONObject* json) override;
  void loadingFinished() override;
  void fastForwardTime(int32_t seconds) override;
  int32_t getWidthInTiles() const override;
  int32_t getHeightInTiles() const override;
  // 0 for a wall; otherwise max(1, "Width" - "BuildingW").
  int32_t getPassableBorder() const override;
  int32_t getType() const override { return kTypeBuilding; }
  // Only a destroyed building outside the home and visit states can be walked over.
  bool isPassable() const override;
  bool blocksBuilding() const override { return true; }
  // A wall: hitpoints * 4000 / maximum hitpoints; 0 otherwise.
  int32_t getPathCost() const override;
  bool isWall() const override;
  void destruct() override;
  // Turns the turret 8 degrees towards the combat target (logic_building_combat.cpp).
  void subTick() override;
  int32_t getDirection() const override { return m_direction / 1000; }

  LogicBuildingData* getBuildingData() const;
  LogicCombatComponent* getCombatComponent() const;
  // The turret's angle error towards the combat target in degrees (-180 to 179); 0 without
  // a target.
  int32_t getAngleToTarget() const;
  int32_t getUpgradeLevel() const { return m_upgradeLevel; }
  // Clamped to 0 .. level count - 1.
  void setUpgradeLevel(int32_t level);
  bool isConstructing() const { return m_pConstructionTimer != nullptr; }
  bool isUpgrading() const { return m_pConstructionTimer != nullptr && m_upgrading; }
  bool isLocked() const { return m_locked; }
  // Seconds left of the running construction, 0 without one.
  int32_t getRemainingConstructionTime() const;
  bool isTownHall() const;
  bool isWorkerBuilding() const;
  bool isAllianceCastle() const;
  // The troop components (null when absent or disabled): army camp, barracks, laboratory,
  // alliance castle.
  LogicUnitStorageComponent* getUnitStorageComponent() const;
  LogicUnitProductionComponent* getUnitProductionComponent() const;
  LogicUnitUpgradeComponent* getUnitUpgradeComponent() const;
  LogicBunkerComponent* getBunkerComponent() const;

 private:
  LogicTimer* m_pConstructionTimer = nullptr;
  int32_t m_upgradeLevel = 0;
  // A combat component when level 0 deals damage (disabled until the building is built), and
  // its values of the current level.
  void addCombatComponent();
  void applyCombatLevel();

  int32_t m_direction = 0;
  bool m_upgrading = false;
  bool m_locked = false;
};

}  // namespace ostrel
