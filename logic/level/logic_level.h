// LogicLevel: the world of one game, as far as it exists so far: the clock, the workers, the
// tile map, the game objects with their components, the game listener, the home record and
// the two avatars, with the state the game mode reports; and the placement and cap questions
// that commands and objects ask of the world.
#pragma once

#include <cstdint>
#include <memory>

#include "logic/level/logic_level_mode.h"
#include "logic/level/logic_worker_manager.h"
#include "logic/wire/owned_record.h"

namespace ostrel {

class LogicAvatar;
class LogicBattleLog;
class LogicBuildingClassData;
class LogicBuildingData;
class LogicCommand;
class LogicClientHome;
class LogicComponentManager;
class LogicDecoData;
class LogicGameListener;
class LogicGameMode;
class LogicLevelMode;
class LogicGameObject;
class LogicGameObjectManager;
class LogicJSONObject;
class LogicMissionManager;
class LogicNpcAttack;
class LogicTileMap;
class LogicTime;
class LogicTrapData;

class LogicLevel {
 public:
  // Map size in tiles, and the play area where buildings may stand (ends exclusive).
  static constexpr int32_t kMapSizeInTiles = 44;
  static constexpr int32_t kPlayAreaStart = 4;
  static constexpr int32_t kPlayAreaEnd = 40;

  // A clock at sub-tick 0, an empty 44 x 44 map, no avatars, the default game listener.
  LogicLevel();
  // Releases the game objects, the tile map, the clock, the listener, the home and both
  // avatars (each through its destruct).
  ~LogicLevel();
  LogicLevel(const LogicLevel&) = delete;
  LogicLevel& operator=(const LogicLevel&) = delete;

  LogicWorkerManager* getWorkerManager() { return &m_workerManager; }
  const LogicWorkerManager* getWorkerManager() const { return &m_workerManager; }

  LogicTime* getTime() const { return m_pTime.get(); }
  LogicTileMap* getTileMap() const { return m_pTileMap.get(); }
  int32_t getWidthInTiles() const;
  int32_t getHeightInTiles() const;
  LogicGameObjectManager* getGameObjectManager() const { return m_pGameObjectManager.get(); }
  LogicComponentManager* getComponentManager() const;
  LogicClientHome* getHome() const { return m_pHome.get(); }
  // The record of the attack the level runs (one from construction on).
  LogicBattleLog* getBattleLog() const { return m_pBattleLog.get(); }
  int32_t getWaveNumber() const { return m_waveNumber; }
  bool isInCombatState() const {
    return m_state == LogicLevelMode::kStateAttack || m_state == LogicLevelMode::kStateDefend;
  }

  // Takes ownership of home and loads its village JSON. A text that does not parse to an
  // object, or a village the object manager refuses, leaves the level without objects and
  // answers false (the home is kept). village, when given, is that JSON parsed already (only
  // read, and kept by the caller, who may share it between levels): the text is not parsed
  // again.
  bool setHome(LogicClientHome* home, const LogicJSONObject* village = nullptr);
  // Loads a parsed village: "wave_num" (0 in the home state or when absent), then the objects.
  // The tree is only read.
  bool loadFromJSON(const LogicJSONObject* root);
  // "wave_num" when at least 1, then the village.
  void saveToJSON(LogicJSONObject* root) const;
  void fastForwardTime(int32_t seconds);
  void loadingFinished();
  void tick();
  void subTick();

  // The count of objects with this row has reached the current town-hall level's allowance
  // (the listener hears it when notify is set).
  bool isBuildingCapReached(const LogicBuildingData* building, bool notify) const;
  bool isTrapCapReached(const LogicTrapData* trap, bool notify) const;
  // The cap is 0 below the row's required experience level, else its "MaxCount".
  bool isDecoCapReached(const LogicDecoData* deco, bool notify) const;
  // In tiles: inside the play area and every tile free for building, ignoring `ignored`.
  bool isValidPlaceForBuilding(int32_t x, int32_t y, int32_t width, int32_t height,
                               const LogicGameObject* ignored) const;
  // In tiles: inside the map and every tile of the rectangle grown by one free for building.
  bool isValidPlaceForObstacle(int32_t x, int32_t y, int32_t width, int32_t height) const;
  // The town hall's upgrade level, 0 without one.
  int32_t getTownHallLevel() const;
  // Non-wall buildings with a hitpoint component; only the standing ones unless
  // includeDestroyed.
  int32_t getBuildingCount(bool includeDestroyed) const;
  // Obstacles whose row is passable (tombstones).
  int32_t getTombStoneCount() const;
  // A worker is free; otherwise the game listener hears noFreeWorker with the command.
  bool hasFreeWorkers(LogicCommand* command) const;

  // The game mode's state (0 none, 1 home, 2 attack, 3 defend, 4 visit). Set by the game
  // mode that drives the level.
  int32_t getState() const { return m_state; }
  void setState(int32_t state) { m_state = state; }

  // Whether the village belongs to a computer opponent (NPC attacks and visits of one).
  bool isNpcVillage() const { return m_npcVillage; }
  void setNpcVillage(bool npcVillage) { m_npcVillage = npcVillage; }

  // The game mode that drives the level (not owned); null for a level on its own. The level
  // itself asks it only what LogicLevelMode declares (the game mode sits above the level).
  LogicGameMode* getGameMode() const { return m_pGameMode; }
  LogicLevelMode* getLevelMode() const { return m_pLevelMode; }
  // The game mode, once as itself and once as the level sees it (the same object).
  void setGameMode(LogicGameMode* gameMode, LogicLevelMode* levelMode) {
    m_pGameMode = gameMode;
    m_pLevelMode = levelMode;
  }

  LogicGameListener* getGameListener() const { return m_pGameListener.get(); }
  // Takes ownership of listener; the listener held before hears destruct and is freed.
  // Handing over the listener the level already holds changes nothing.
  void setGameListener(LogicGameListener* listener);

  LogicAvatar* getHomeOwnerAvatar() const { return m_pHomeOwnerAvatar.get(); }
  LogicAvatar* getVisitorAvatar() const { return m_pVisitorAvatar.get(); }
  // The level owns the avatar from now on and binds it (LogicAvatar::setLevel). A different
  // avatar held before is destructed and freed. A client visitor is recorded in the battle
  // log as the attacker (home id; alliance badge and name when in an alliance).
  void setHomeOwnerAvatar(LogicAvatar* avatar);
  void setVisitorAvatar(LogicAvatar* avatar);
  // The local player: the home owner in the home and defend states, the visitor otherwise.
  LogicAvatar* getPlayerAvatar() const;

  // The missions of the player (created last, released first).
  LogicMissionManager* getMissionManager() const { return m_pMissionManager.get(); }
  // True while the mission manager has a current mission.
  bool hasOpenMission() const;

  // Defend state: the computer avatar becomes the visitor, its attack starts placing units,
  // the buildings are recounted and a new battle log starts. endNpcAttack frees the attack and
  // the computer visitor.
  void startNpcAttack(LogicAvatar* npcAvatar);
  void endNpcAttack();
  LogicNpcAttack* getNpcAttack() const { return m_pNpcAttack.get(); }
  // Non-wall buildings as last counted (at the load and at each defence's start), with and
  // without the destroyed ones.
  int32_t getBuildingCountAtStart() const { return m_buildingCount; }
  int32_t getAliveBuildingCount() const { return m_aliveBuildingCount; }
  // The attack's first unit has been used (seen at a full tick in the attack state).
  bool isBattleStarted() const { return m_battleStarted; }
  void battleStarted();
  // Damages (damage above 0) the living objects of the other teams, or heals (below 0) those
  // of team, whose centre lies strictly within radius of (x, y), ground or flying as
  // airTargets says (buildings count as ground). A building of preferredClass takes
  // damage * preferredPercent / 100. Splash attacks, projectiles and traps call it.
  void areaDamage(int32_t x, int32_t y, int32_t radius, int32_t damage,
                  const LogicBuildingClassData* preferredClass, int32_t preferredPercent,
                  int32_t team, bool airTargets, bool pushBack);
  // After a death: the destruction percentage and the defender's shields in an attack, the
  // standing buildings recounted, and the battle's end when no non-wall building stands or
  // the visitor has deployed everything and no attacking troop lives. Outside the attack and
  // defend states only a warning.
  void updateBattleStatus();
  // Settles the attack (or ends the defence) and records the battle's length in the log;
  // only the first call of a battle counts.
  void endBattle();
  // Team-0 characters with at least one hitpoint.
  int32_t getLivingAttackerCount() const;

 private:
  void activateShieldIfCrossed(int32_t before, int32_t now, int32_t limit, int32_t hours);
  void recountBuildings();

  // The destructor releases the owned parts in an order of its own (the objects leave the tile
  // map as they are destroyed), each still held while it goes.
  std::unique_ptr<LogicTime> m_pTime;
  LogicWorkerManager m_workerManager;
  std::unique_ptr<LogicGameObjectManager> m_pGameObjectManager;
  std::unique_ptr<LogicTileMap> m_pTileMap;
  OwnedRecord<LogicGameListener> m_pGameListener;
  OwnedRecord<LogicClientHome> m_pHome;
  OwnedRecord<LogicBattleLog> m_pBattleLog;
  int32_t m_waveNumber = 0;
  OwnedRecord<LogicAvatar> m_pHomeOwnerAvatar;
  OwnedRecord<LogicAvatar> m_pVisitorAvatar;
  int32_t m_state = 0;
  LogicGameMode* m_pGameMode = nullptr;  // borrowed: the game mode owns the level
  LogicLevelMode* m_pLevelMode = nullptr;  // the same game mode, as the level asks it
  bool m_npcVillage = false;
  std::unique_ptr<LogicMissionManager> m_pMissionManager;
  OwnedRecord<LogicNpcAttack> m_pNpcAttack;
  int32_t m_buildingCount = 0;
  int32_t m_aliveBuildingCount = 0;
  bool m_battleStarted = false;
};

}  // namespace ostrel
