#include "logic/level/logic_mission.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/string.h"
#include "common/ostrel/track.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_tracking.h"

namespace ostrel {

LogicMission::LogicMission(const LogicMissionData* data, LogicLevel* level)
    : m_pMissionData(data), m_pLevel(level) {
  if (!data) Debugger::error("LogicMission::constructor - pData is NULL!");
  switch (data->getMissionType()) {
    case LogicMissionData::kBuildBuilding:
    case LogicMissionData::kUpgradeBuilding:
      m_required = data->getBuildBuildingCount();
      break;
    case LogicMissionData::kDefendNpc:
      // Progress 1: the attack has started; the defence counts once it is over.
      m_required = 2;
      break;
    case LogicMissionData::kTrainTroops:
      m_required = data->getTrainTroops();
      break;
    default:
      m_required = 1;
      break;
  }
}

LogicMission::~LogicMission() {
  m_finished = false;
  m_pMissionData = nullptr;
  m_progress = 0;
  m_required = 0;
  m_pLevel = nullptr;
}

int32_t LogicMission::getMissionType() const { return m_pMissionData->getMissionType(); }

void LogicMission::update() {
  const LogicAvatar* player = m_pLevel->getPlayerAvatar();
  switch (getMissionType()) {
    case LogicMissionData::kBuildBuilding:
    case LogicMissionData::kUpgradeBuilding: {
      m_progress = 0;
      if (m_pLevel->getState() != LogicLevelMode::kStateHome) break;
      const LogicArrayList<LogicGameObject*>& buildings =
          m_pLevel->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
      for (int32_t i = 0; i < buildings.size(); ++i) {
        const auto* building = static_cast<const LogicBuilding*>(buildings.get(i));
        if (building->getData() != static_cast<const LogicData*>(m_pMissionData->getBuildBuilding())) {
          continue;
        }
        // A first construction does not count yet; an upgrade keeps the level it had.
        if (building->isConstructing() && !building->isUpgrading()) continue;
        if (building->getUpgradeLevel() >= m_pMissionData->getBuildBuildingLevel()) ++m_progress;
      }
      break;
    }
    case LogicMissionData::kTrainTroops:
      if (player) m_progress = player->getUnitsTotalHousingSpace();
      break;
    case LogicMissionData::kChangeName:
      if (player && player->isClientAvatar() &&
          static_cast<const LogicClientAvatar*>(player)->getNameSetByUser()) {
        m_progress = 1;
      }
      break;
    default:
      break;
  }
  if (m_progress >= m_required) {
    m_progress = m_required;
    finish();
  }
}

void LogicMission::finish() {
  LogicAvatar* player = m_pLevel->getPlayerAvatar();
  // A row completed before (or no player to pay) pays nothing twice.
  if (!player || player->isMissionCompleted(m_pMissionData)) {
    m_finished = true;
    return;
  }
  if (Track::hasSession()) {
    const EventTracker::Words& words = EventTracker::words();
    EventTracker::sendEvent(words.game, words.tutorial, m_pMissionData->getName(), words.finished);
  }
  player->setMissionCompleted(m_pMissionData, true);
  if (LogicAvatarChangeListener* listener = player->getChangeListener()) {
    listener->commodityCountChanged(0, m_pMissionData, 1);
  }
  addRewardUnits();
  if (m_pMissionData->getRewardResource() && player->isClientAvatar()) {
    addRewardResource(static_cast<LogicClientAvatar*>(player));
  }
  if (m_pMissionData->getRewardXp() >= 1) player->xpGained(m_pMissionData->getRewardXp());
  m_finished = true;
}

void LogicMission::addRewardResource(LogicClientAvatar* player) {
  const LogicResourceData* resource = m_pMissionData->getRewardResource();
  const int32_t count = m_pMissionData->getRewardResourceCount();
  if (!resource->isPremiumCurrency()) {
    player->addResourceCount(resource, count);
    return;
  }
  // The premium currency is no resource count (the count's setter refuses it): the reward goes
  // to the diamond balance, free diamonds as the ones found under obstacles are. The server
  // runs this same step, and the avatar's checksum holds both balances.
  if (count < 1) return;
  player->setDiamonds(WrapAdd(player->getDiamonds(), count));
  player->setFreeDiamonds(WrapAdd(player->getFreeDiamonds(), count));
  if (LogicAvatarChangeListener* listener = player->getChangeListener()) {
    listener->freeDiamondsAdded(count);
  }
  LogicTracking::trackGainFreePC("mission", m_pMissionData->getName(), count);
}

void LogicMission::addRewardUnits() {
  const LogicCharacterData* troop = m_pMissionData->getRewardTroop();
  const int32_t count = m_pMissionData->getRewardTroopCount();
  if (!troop || count < 1) return;
  Debugger::hudPrint(String::format("Adding mission reward troops: %d x %s", count,
                                    troop->getName().c_str()));
  LogicAvatar* player = m_pLevel->getPlayerAvatar();
  LogicComponentManager* components = m_pLevel->getComponentManager();
  for (int32_t i = 0; i < count; ++i) {
    // Every troop searches afresh from the camp closest to the map origin.
    LogicUnitStorageComponent* camp = components->getClosestUnitStorageWithRoom(0, 0, troop);
    // A troop that fits in no camp is dropped: it goes nowhere and the avatar's count stays.
    // The troops after it are the same kind and nothing has freed room, so they are dropped too.
    if (!camp) break;
    if (player) player->commodityCountChangeHelper(0, troop, 1);
    camp->addUnit(troop);
    const int32_t state = m_pLevel->getState();
    if (state == LogicLevelMode::kStateHome || state == LogicLevelMode::kStateDefend) {
      camp->getParent()->getListener()->unitArrived(troop, nullptr);
    }
  }
}

void LogicMission::checkCompletion() {
  switch (getMissionType()) {
    case LogicMissionData::kDefendNpc:
      if (m_pLevel->getState() == LogicLevelMode::kStateHome && m_progress == 1) finish();
      break;
    case LogicMissionData::kAttackNpc: {
      // Any computer village counts, as soon as its attack is loaded.
      const LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar();
      if (owner && owner->isNpcAvatar() && m_pLevel->getState() == LogicLevelMode::kStateAttack) {
        finish();
      }
      break;
    }
    default:
      break;
  }
}

void LogicMission::confirmProgress() {
  if (getMissionType() != LogicMissionData::kDefendNpc || m_progress != 0) return;
  LogicLevelMode* gameMode = m_pLevel->getLevelMode();
  if (!gameMode || !m_pMissionData->getDefendNpc()) return;
  gameMode->startDefendState(LogicNpcAvatar::create(m_pMissionData->getDefendNpc()));
  m_progress = 1;
}

}  // namespace ostrel
