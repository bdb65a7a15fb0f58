/*
 * Holds the simulation world: time, workers, game objects, tile map, listener, battle log and
 * missions. It also holds the optional home record, computer attack and avatars. Loading runs
 * setHome, then loadFromJSON and recountBuildings, then loadingFinished; after that tick and
 * subTick drive the objects. The state decides whether the owner or the visitor is the player.
 * Destruction releases parts in a fixed order.
 */
#include "logic/level/logic_level.h"

#include <optional>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/gameobject/logic_obstacle.h"
#include "common/ostrel/debugger.h"
#include "logic/home/logic_client_home.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_level_mode.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/level/logic_npc_attack.h"
#include "logic/level/logic_time.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

// The home, the computer attack and both avatars start empty. The tile map is a square of
// kMapSizeInTiles on each side.
LogicLevel::LogicLevel()
    : m_pTime(new LogicTime()),
      m_workerManager(this),
      m_pGameObjectManager(new LogicGameObjectManager(this)),
      m_pTileMap(new LogicTileMap(kMapSizeInTiles, kMapSizeInTiles)),
      m_pGameListener(new LogicGameListener()),
      m_pBattleLog(new LogicBattleLog()),
      m_pMissionManager(new LogicMissionManager(this)) {}

LogicLevel::~LogicLevel() {
  // The parts go in this order, each still held while it is released: objects reach back
  // through the level as they are destroyed.
  releaseHeld(m_pMissionManager);
  releaseHeld(m_pBattleLog);
  // Objects leave the tile map as they are destroyed: the map goes after them.
  releaseHeld(m_pGameObjectManager);
  releaseHeld(m_pTileMap);
  releaseHeld(m_pTime);
  releaseHeld(m_pGameListener);
  // The home, computer attack and avatars are released only after every object is gone.
  releaseHeld(m_pHome);
  releaseHeld(m_pNpcAttack);
  releaseHeld(m_pHomeOwnerAvatar);
  releaseHeld(m_pVisitorAvatar);
}

void LogicLevel::recountBuildings() {
  // Walls and buildings without a hitpoint component count in neither total. The alive total skips
  // buildings at 0 hitpoints.
  m_aliveBuildingCount = getBuildingCount(false);
  m_buildingCount = getBuildingCount(true);
}

void LogicLevel::startNpcAttack(LogicAvatar* npcAvatar) {
  // setVisitorAvatar already releases any earlier computer attack, so the new one replaces it
  // cleanly.
  setVisitorAvatar(npcAvatar);
  releaseHeld(m_pNpcAttack);
  m_pNpcAttack.reset(new LogicNpcAttack(this));
  recountBuildings();
  releaseHeld(m_pBattleLog);
  // A fresh battle log for each computer attack; its loot is computed from the level as it stands.
  m_pBattleLog.reset(new LogicBattleLog());
  m_pBattleLog->calculateAvailableLoot(this);
}

void LogicLevel::endNpcAttack() {
  // The attack goes first, because it places the visitor's units.
  releaseHeld(m_pNpcAttack);
  releaseHeld(m_pVisitorAvatar);
}

void LogicLevel::battleStarted() {
  Debugger::hudPrint("LogicLevel - battleStarted");
  m_battleStarted = true;
  // Only a revenge match reports its id, and only to the current player's listener when one
  // exists.
  if (m_pLevelMode && m_pLevelMode->getMatchType() == LogicLevelMode::kMatchTypeRevenge) {
    const int32_t revengeId = m_pLevelMode->getRevengeId();
    if (LogicAvatar* player = getPlayerAvatar()) {
      if (LogicAvatarChangeListener* listener = player->getChangeListener()) {
        listener->revengeUsed(revengeId);
      }
    }
    Debugger::hudPrint(String::format("Revenge used %d", revengeId));
  }
}

int32_t LogicLevel::getWidthInTiles() const { return m_pTileMap->getWidth(); }
int32_t LogicLevel::getHeightInTiles() const { return m_pTileMap->getHeight(); }

LogicComponentManager* LogicLevel::getComponentManager() const {
  return m_pGameObjectManager->getComponentManager();
}

void LogicLevel::setGameListener(LogicGameListener* listener) {
  // Handing in the held listener changes nothing.
  if (listener == m_pGameListener.get()) return;
  releaseHeld(m_pGameListener);
  // Null installs a default listener, so m_pGameListener is never null afterwards.
  m_pGameListener.reset(listener ? listener : new LogicGameListener());
}

void LogicLevel::setHomeOwnerAvatar(LogicAvatar* avatar) {
  // Setting the same avatar returns early, so its units are not divided into storages a second
  // time.
  if (avatar == m_pHomeOwnerAvatar.get()) return;
  releaseHeld(m_pHomeOwnerAvatar);
  m_pHomeOwnerAvatar.reset(avatar);
  if (!avatar) return;
  // The avatar learns its level before its units are placed in camps and the castle.
  avatar->setLevel(this);
  // The army camps and the alliance castle hold the avatar's troops.
  getComponentManager()->divideAvatarUnitsToStorages();
  getComponentManager()->addAvatarAllianceUnitsToCastle();
}

void LogicLevel::setVisitorAvatar(LogicAvatar* avatar) {
  // The identity check comes first: setting the same visitor keeps a running computer attack.
  if (avatar == m_pVisitorAvatar.get()) return;
  // A computer attack places the units of the visitor it was made with: it goes with it.
  releaseHeld(m_pNpcAttack);
  releaseHeld(m_pVisitorAvatar);
  m_pVisitorAvatar.reset(avatar);
  if (!avatar) return;
  avatar->setLevel(this);
  // Only a client avatar's home id and alliance details go into the battle log; a computer visitor
  // leaves them unset.
  if (avatar->isClientAvatar()) {
    const auto* attacker = static_cast<const LogicClientAvatar*>(avatar);
    if (attacker->getHomeId()) m_pBattleLog->setHomeId(*attacker->getHomeId());
    if (attacker->isInAlliance()) {
      m_pBattleLog->setAllianceBadge(attacker->getAllianceBadge());
      if (attacker->getAllianceName()) m_pBattleLog->setAllianceName(*attacker->getAllianceName());
    }
  }
}

LogicAvatar* LogicLevel::getPlayerAvatar() const {
  const bool ownHome =
      m_state == LogicLevelMode::kStateHome || m_state == LogicLevelMode::kStateDefend;
  // Any state other than home or defend makes the visitor the player.
  return ownHome ? m_pHomeOwnerAvatar.get() : m_pVisitorAvatar.get();
}

bool LogicLevel::setHome(LogicClientHome* home, const LogicJSONObject* village) {
  // The home is kept even when this returns false.
  if (home != m_pHome.get()) {
    releaseHeld(m_pHome);
    m_pHome.reset(home);
  }
  // A null home, or one without JSON, returns false with nothing loaded.
  if (!home || !home->getHomeJSON()) return false;
  // A supplied village object is used instead of parsing the home's text, and it is not freed
  // here.
  if (village) {
    const bool loaded = loadFromJSON(village);
    recountBuildings();
    return loaded;
  }
  LogicJSONObject* root = LogicJSONParser::parseObject(*home->getHomeJSON());
  // On a parse failure the counts are not recomputed.
  if (!root) {
    Debugger::warning("LogicLevel::setHome - village JSON is not an object");
    return false;
  }
  bool loaded = loadFromJSON(root);
  // The parsed tree belongs to this call and is freed once loading is done.
  root->destruct();
  delete root;
  recountBuildings();
  return loaded;
}

bool LogicLevel::loadFromJSON(const LogicJSONObject* root) {
  const LogicJSONNumber* wave = root->getJSONNumber("wave_num");
  // In the home state the wave is always 0; a missing key also gives 0.
  m_waveNumber = wave && m_state != LogicLevelMode::kStateHome ? wave->getIntValue() : 0;
  return m_pGameObjectManager->loadFromJSON(root);
}

void LogicLevel::saveToJSON(LogicJSONObject* root) const {
  // A wave of 0 is not written, so loading it back gives 0 again.
  if (m_waveNumber >= 1) root->put("wave_num", new LogicJSONNumber(m_waveNumber));
  m_pGameObjectManager->saveToJSON(root);
}

void LogicLevel::fastForwardTime(int32_t seconds) { m_pGameObjectManager->fastForwardTime(seconds); }

void LogicLevel::loadingFinished() {
  LogicComponentManager* components = getComponentManager();
  // Resources go into storages before the caps and loot are computed from them. The battle log's
  // loot follows the component loot.
  components->divideAvatarResourcesToStorages();
  components->calculateAvatarResourceCaps();
  components->calculateLoot(true);
  if (m_pBattleLog) m_pBattleLog->calculateAvailableLoot(this);
  if (m_state == LogicLevelMode::kStateAttack) {
    // A matched attack costs the attacker the gold of its own town hall level's row.
    if (m_pLevelMode && m_pLevelMode->getMatchType() == LogicLevelMode::kMatchTypeMatched &&
        m_pVisitorAvatar) {
      // The level comes from the server's avatar block: one the table lacks costs nothing and
      // is reported (the globals' checked price), instead of ending the game.
      if (const std::optional<int32_t> cost =
              LogicDataTables::getGlobals()->findAttackCost(m_pVisitorAvatar->getTownHallLevel())) {
        m_pVisitorAvatar->commodityCountChangeHelper(0, LogicDataTables::getGoldData(), -*cost);
      }
    }
    // Each attack load advances the wave, so a saved wave of 2 is played as wave 3.
    ++m_waveNumber;
    Debugger::hudPrint(String::format("Wave number %d", m_waveNumber));
  }
  // Objects finish loading after the level's own accounting; missions are refreshed last.
  m_pGameObjectManager->loadingFinished();
  m_pMissionManager->refresh();
}

void LogicLevel::tick() {
  // The battle starts on the first attack tick whose log has units. The flag keeps it from
  // starting twice.
  if (m_state == LogicLevelMode::kStateAttack && !m_battleStarted && m_pBattleLog->hasUnits()) {
    battleStarted();
  }
  m_pGameObjectManager->tick();
  m_pMissionManager->tick();
  // The computer attack updates after objects and missions have ticked.
  if (m_pNpcAttack) m_pNpcAttack->update();
}

bool LogicLevel::hasOpenMission() const { return !m_pMissionManager->hasNoCurrentMission(); }

void LogicLevel::subTick() { m_pGameObjectManager->subTick(); }

bool LogicLevel::isBuildingCapReached(const LogicBuildingData* building, bool notify) const {
  const LogicTownHallLevelData* row = LogicDataTables::getTownHallLevel(getTownHallLevel());
  // With no town hall the level used is 0. The cap is reached when there are at least as many
  // objects of the row as the town hall row unlocks.
  bool reached = m_pGameObjectManager->getGameObjectCountByData(building) >=
                 row->getUnlockedBuildingCount(building);
  if (reached && notify) m_pGameListener->buildingCapReached(building);
  return reached;
}

bool LogicLevel::isTrapCapReached(const LogicTrapData* trap, bool notify) const {
  const LogicTownHallLevelData* row = LogicDataTables::getTownHallLevel(getTownHallLevel());
  bool reached = m_pGameObjectManager->getGameObjectCountByData(trap) >=
                 row->getUnlockedTrapCount(trap);
  if (reached && notify) m_pGameListener->trapCapReached(trap);
  return reached;
}

bool LogicLevel::isDecoCapReached(const LogicDecoData* deco, bool notify) const {
  // With no owner, or an experience level below the row's, the cap stays 0 and counts as reached
  // even with no decos placed.
  int32_t cap = 0;
  if (m_pHomeOwnerAvatar && m_pHomeOwnerAvatar->getExpLevel() >= deco->getRequiredExpLevel()) {
    cap = deco->getMaxCount();
  }
  bool reached = m_pGameObjectManager->getGameObjectCountByData(deco) >= cap;
  if (reached && notify) m_pGameListener->decoCapReached(deco);
  return reached;
}

bool LogicLevel::isValidPlaceForBuilding(int32_t x, int32_t y, int32_t width, int32_t height,
                                         const LogicGameObject* ignored) const {
  // 64-bit ends: a huge size must not wrap back into the play area.
  if (x < kPlayAreaStart || y < kPlayAreaStart ||
      static_cast<int64_t>(x) + width > kPlayAreaEnd ||
      static_cast<int64_t>(y) + height > kPlayAreaEnd) {
    return false;
  }
  // A size of zero or below that lies inside the play area passes without any tile checks.
  if (width < 1 || height < 1) return true;
  for (int32_t ty = y; ty < y + height; ++ty) {
    for (int32_t tx = x; tx < x + width; ++tx) {
      const LogicTile* tile = m_pTileMap->getTile(tx, ty);
      // A missing tile rejects the place.
      if (!tile || !tile->isBuildable(ignored)) return false;
    }
  }
  return true;
}

bool LogicLevel::isValidPlaceForObstacle(int32_t x, int32_t y, int32_t width, int32_t height) const {
  if (x < 0 || y < 0 || static_cast<int64_t>(x) + width > m_pTileMap->getWidth() ||
      static_cast<int64_t>(y) + height > m_pTileMap->getHeight()) {
    return false;
  }
  // A one-tile ring around the area is checked too. For a 2x2 obstacle at (5, 5) that covers tiles
  // 4 to 7 on each axis, 16 tiles. Ring tiles outside the map are skipped.
  for (int32_t ty = y - 1; ty <= y + height; ++ty) {
    for (int32_t tx = x - 1; tx <= x + width; ++tx) {
      const LogicTile* tile = m_pTileMap->getTile(tx, ty);
      if (tile && !tile->isBuildable(nullptr)) return false;
    }
  }
  return true;
}

int32_t LogicLevel::getTownHallLevel() const {
  const LogicBuilding* townHall = m_pGameObjectManager->getTownHall();
  // 0 when the level has no town hall.
  return townHall ? townHall->getUpgradeLevel() : 0;
}

int32_t LogicLevel::getBuildingCount(bool includeDestroyed) const {
  const LogicArrayList<LogicGameObject*>& buildings =
      m_pGameObjectManager->getGameObjects(LogicGameObject::kTypeBuilding);
  int32_t count = 0;
  for (int32_t i = 0; i < buildings.size(); ++i) {
    const LogicGameObject* building = buildings.get(i);
    const LogicHitpointComponent* hitpoints = building->getHitpointComponent();
    if (building->isWall() || !hitpoints) continue;
    if (includeDestroyed || hitpoints->getHitpoints() > 0) ++count;
  }
  return count;
}

int32_t LogicLevel::getTombStoneCount() const {
  const LogicArrayList<LogicGameObject*>& obstacles =
      m_pGameObjectManager->getGameObjects(LogicGameObject::kTypeObstacle);
  int32_t count = 0;
  for (int32_t i = 0; i < obstacles.size(); ++i) {
    // Each obstacle in the list is treated as a LogicObstacle; those whose row is passable count
    // as tombstones.
    if (static_cast<const LogicObstacle*>(obstacles.get(i))->getObstacleData()->isPassable()) ++count;
  }
  return count;
}

bool LogicLevel::hasFreeWorkers(LogicCommand* command) const {
  if (m_workerManager.getFreeWorkers() > 0) return true;
  // When no worker is free, the listener hears noFreeWorker with the command (null allowed), and
  // the call answers false.
  m_pGameListener->noFreeWorker(command);
  return false;
}

}  // namespace ostrel
