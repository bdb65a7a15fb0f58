// LogicBuilding: a building of "csv/buildings.csv" on the level: its upgrade level, its
// construction timer and its locked flag as the village JSON holds them, its footprint and
// walkability, and the components its row gives it (hitpoints, team 1; resource storage and
// production; combat; army camp, alliance castle, barracks and laboratory). Its construction
// state machine and economy are in logic_building_economy.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "logic/gameobject/logic_game_object.h"
#include "logic/level/logic_timer.h"

namespace ostrel {

class LogicBuildingData;
class LogicCombatComponent;
class LogicBunkerComponent;
class LogicResourceData;
class LogicResourceProductionComponent;
class LogicResourceStorageComponent;
class LogicUnitProductionComponent;
class LogicUnitStorageComponent;
class LogicUnitUpgradeComponent;

class LogicBuilding : public LogicGameObject {
 public:
  LogicBuilding(const LogicData* data, LogicLevel* level);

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

  const LogicBuildingData* getBuildingData() const;
  LogicCombatComponent* getCombatComponent() const;
  // The turret's angle error towards the combat target in degrees (-180 to 179); 0 without
  // a target.
  int32_t getAngleToTarget() const;
  int32_t getUpgradeLevel() const { return m_upgradeLevel; }
  // Clamped to 0 .. level count - 1.
  void setUpgradeLevel(int32_t level);
  bool isConstructing() const { return m_constructionTimer.has_value(); }
  bool isUpgrading() const { return m_constructionTimer.has_value() && m_upgrading; }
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

  // The construction state machine and the economy (logic_building_economy.cpp).
  // Finishes the running work once its last second has passed (home state only) and keeps
  // the hitpoints regenerating in the home state only.
  void tick() override;
  // Hitpoints gone: the destroy effect, the battle log's record, the attacker's experience.
  void onDestroyed() override;
  bool isMaxUpgradeLevel() const;
  // Seconds and milliseconds left of the running work, 0 without one.
  int32_t getRemainingConstructionSeconds() const { return getRemainingConstructionTime(); }
  int32_t getRemainingConstructionMS() const;
  // The build time of the work that runs (the next level during an upgrade).
  int32_t getTotalConstructionSeconds() const;
  int32_t getRequiredTownHallLevelForUpgrade() const;
  // False while working or at the last level; the town hall may always; otherwise the town
  // hall must be high enough (with notify, the game listener hears townHallLevelTooLow).
  bool canUpgrade(bool notify) const;
  // Starts the current level's construction: a worker and a timer, or done at once when
  // the build time is 0.
  void startConstructing();
  // Starts the upgrade to the next level: collects and stops production, training and
  // research, takes a worker; done at once when the build time is 0.
  void startUpgrading();
  // Ends the running work (home state only): the worker back, the next level applied,
  // experience sqrt(build time), "Building Ready".
  void finishConstruction();
  // Stops the running work with a full refund; a cancelled first construction removes the
  // building from the level.
  void cancelConstruction();
  // Finishes the running work for the diamonds its remaining time costs; false without a
  // timer or without the diamonds.
  bool speedUpConstruction();
  const LogicResourceData* getBuildResource() const;
  // A fifth of the current level's cost; during an upgrade the next level's full cost plus
  // that; during a first construction the full cost.
  int32_t getSellPrice() const;
  // Never a worker's hut; a "CanNotSellLast" row only while another of it stands.
  bool canSell() const;
  // Before a sale: the storage's share leaves the owner's caps.
  void releaseStorage();
  bool isDamaged() const;
  LogicResourceProductionComponent* getResourceProductionComponent() const;
  LogicResourceStorageComponent* getResourceStorageComponent() const;

 private:
  // Deletes the running timer, if any.
  void deleteConstructionTimer();
  // The level's effects: the owner's town-hall or castle level, and, once the level is in
  // effect (not during a first construction), the components' values of the level.
  void applyUpgradeLevel();
  // After loading: the owner's town-hall or castle level follows this building's.
  void syncOwnerLevels();

  std::optional<LogicTimer> m_constructionTimer;  // while building or upgrading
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
