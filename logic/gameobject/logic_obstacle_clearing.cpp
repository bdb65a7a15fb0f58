// LogicObstacle's clearing: start, cancel, finish with experience and loot, speed-up.
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_math.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/level/logic_timer.h"
#include "logic/level/logic_tracking.h"
#include "logic/level/logic_worker_manager.h"

namespace ostrel {

// The same timer as getRemainingClearingTime, but in milliseconds; 0 without a clearing.
int32_t LogicObstacle::getRemainingClearingTimeMS() const {
  return m_clearTimer ? m_clearTimer->getRemainingMS(*m_pLevel->getTime()) : 0;
}

int32_t LogicObstacle::getClearingTime() const { return getObstacleData()->getClearTimeSeconds(); }

void LogicObstacle::startClearing() {
  // The same condition as canBeCleared, so a running or already finished clearing is left alone.
  if (m_clearTimer || m_fadeTime != 0) return;
  const LogicObstacleData* row = getObstacleData();
  // The effect and the started event fire before the zero-time check, so an obstacle that clears
  // at once still shows them.
  m_pListener->effectTriggered(row->getClearEffect());
  LogicTracking::sendEvent("Game", "nature", row->getName(), "started");
  const int32_t seconds = row->getClearTimeSeconds();
  if (seconds == 0) {
    clearingFinished();
    return;
  }
  // The worker is taken before the timer starts; cancelClearing and clearingFinished give it back.
  m_pLevel->getWorkerManager()->allocateWorker(this);
  m_clearTimer.emplace();
  m_clearTimer->startTimer(seconds, *m_pLevel->getTime());
  m_pListener->timerStarted(seconds);
}

void LogicObstacle::cancelClearing() {
  LogicTracking::sendEvent("Game", "nature", getObstacleData()->getName(), "cancelled");
  m_pLevel->getWorkerManager()->deallocateWorker(this);
  deleteTimer();
}

void LogicObstacle::clearingFinished() {
  LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar();
  // Outside the home state, or without a client home owner, the timer is kept, so tick calls this
  // again on later ticks.
  if (m_pLevel->getState() != LogicLevelMode::kStateHome || !owner || !owner->isClientAvatar()) {
    return;
  }
  const LogicObstacleData* row = getObstacleData();
  m_pLevel->getWorkerManager()->deallocateWorker(this);
  addExperience(LogicGameRules::getExperienceFromSeconds(row->getClearTimeSeconds()), owner);
  LogicTracking::sendEvent("Game", "nature", row->getName(), "finished");
  const LogicResourceData* loot = row->getLootResource();
  if (loot && row->getLootCount() >= 1) {
    // For diamonds the loot count only has to be at least 1. The amount comes from the manager's
    // table, and a 0 from it gives nothing.
    if (loot->isPremiumCurrency()) {
      const int32_t diamonds = m_pLevel->getGameObjectManager()->getNextObstacleDiamonds();
      if (diamonds >= 1) {
        auto* avatar = static_cast<LogicClientAvatar*>(owner);
        m_pLevel->getGameListener()->diamondsFound(row, diamonds);
        // Found diamonds raise both the total balance and the free balance.
        avatar->setDiamonds(avatar->getDiamonds() + diamonds);
        avatar->setFreeDiamonds(avatar->getFreeDiamonds() + diamonds);
        avatar->getChangeListener()->freeDiamondsAdded(diamonds);
        m_pListener->resourcesCollected(loot, diamonds, false);
        LogicTracking::trackGainFreePC("nature", row->getName(), diamonds);
      }
    } else {
      // Resources stop at the room left. A cap of 300 with a loot of 500 gives 300; a full store
      // gives nothing and the rest is lost.
      const int32_t amount = LogicMath::min(owner->getUnusedResourceCap(loot), row->getLootCount());
      if (amount >= 1) {
        owner->commodityCountChangeHelper(0, loot, amount);
        m_pListener->resourcesCollected(loot, amount, false);
      }
    }
  }
  // The timer goes before the fade starts, so isClearingOnGoing turns false and tick moves on to
  // growing the fade from 1.
  deleteTimer();
  m_fadeTime = 1;
}

bool LogicObstacle::speedUpClearing() {
  if (!m_clearTimer) return false;
  LogicAvatar* player = m_pLevel->getPlayerAvatar();
  // The payer is the player avatar, which can differ from the home owner that clearingFinished
  // checks.
  if (!player || !player->isClientAvatar()) return false;
  auto* avatar = static_cast<LogicClientAvatar*>(player);
  // The cost follows the whole seconds left, as getRemainingClearingTime reports them.
  const int32_t cost = LogicGameRules::getSpeedUpCost(getRemainingClearingTime());
  if (!avatar->hasEnoughDiamonds(cost, true, m_pLevel)) return false;
  // The free balance is read before paying so that the tracking call gets the change this cost
  // made to it.
  const int32_t freeBefore = avatar->getFreeDiamonds();
  avatar->useDiamonds(cost);
  // The item name is the system's own analytics text, misspelling included.
  LogicTracking::trackSpendPC("clear_ostacle", getObstacleData()->getName(), cost,
                              avatar->getFreeDiamonds() - freeBefore);
  avatar->getChangeListener()->diamondsSpent(3, m_globalId, 0, cost);
  clearingFinished();
  return true;
}

}  // namespace ostrel
