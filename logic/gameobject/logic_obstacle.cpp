/*
 * Gives LogicObstacle its size and passability from its obstacle row, runs its clearing timer and
 * fade-out each tick, and carries the clearing through save, load and fast-forward. LogicDeco
 * takes only its size from its decoration row. The timer lives in an optional: while it is present
 * a clearing runs. Once clearingFinished sets the fade time to 1, tick grows it until
 * shouldBeRemoved reports true.
 */
#include "logic/gameobject/logic_obstacle.h"

#include "common/ostrel/logic_json_node.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/level/logic_timer.h"
#include "logic/level/logic_worker_manager.h"

namespace ostrel {

LogicObstacle::LogicObstacle(const LogicData* data, LogicLevel* level)
    : LogicGameObject(data, level) {}

const LogicObstacleData* LogicObstacle::getObstacleData() const {
  return static_cast<const LogicObstacleData*>(m_pData);
}

int32_t LogicObstacle::getWidthInTiles() const { return getObstacleData()->getWidth(); }
int32_t LogicObstacle::getHeightInTiles() const { return getObstacleData()->getHeight(); }
bool LogicObstacle::isPassable() const { return getObstacleData()->isPassable(); }
bool LogicObstacle::blocksBuilding() const { return getObstacleData()->isPassable(); }

// Whole seconds left on the clearing timer, or 0 when no clearing runs.
int32_t LogicObstacle::getRemainingClearingTime() const {
  return m_clearTimer ? m_clearTimer->getRemainingSeconds(*m_pLevel->getTime()) : 0;
}

void LogicObstacle::tick() {
  // A fade time of 0 means not yet cleared, and only then is the timer checked. A timer at 0 calls
  // clearingFinished on every tick until it really finishes, since it can return early outside the
  // home state.
  if (m_fadeTime < 1) {
    if (m_clearTimer && m_clearTimer->getRemainingSeconds(*m_pLevel->getTime()) == 0) {
      clearingFinished();
    }
    return;
  }
  // From 1 the fade takes 32 ticks: 1 + 31*64 = 1985, and the next step, 2049, is capped to 2000.
  int32_t grown = m_fadeTime + 64;
  m_fadeTime = grown < kFadeTimeEnd ? grown : kFadeTimeEnd;
}

void LogicObstacle::save(LogicJSONObject* json) const {
  LogicGameObject::save(json);
  if (m_clearTimer) json->put("clear_t", new LogicJSONNumber(getRemainingClearingTime()));
}

void LogicObstacle::load(LogicJSONObject* json) {
  LogicGameObject::load(json);
  if (const LogicJSONNumber* time = json->getJSONNumber("clear_t")) {
    // Any timer already present is dropped before the fresh one starts from the saved seconds. A
    // saved 0 still starts a timer, and the next tick finishes it.
    deleteTimer();
    m_clearTimer.emplace();
    m_clearTimer->startTimer(time->getIntValue(), *m_pLevel->getTime());
    m_pLevel->getWorkerManager()->allocateWorker(this);
  }
}

void LogicObstacle::loadingFinished() {
  LogicGameObject::loadingFinished();
  m_pListener->loadingFinished();
}

void LogicObstacle::fastForwardTime(int32_t seconds) {
  LogicGameObject::fastForwardTime(seconds);
  // Shortens the timer by the skipped seconds, floored at 0. With 300 left, skipping 100 leaves
  // 200 and skipping 400 leaves 0. Finishing is left to the next tick.
  if (!m_clearTimer) return;
  const LogicTime& time = *m_pLevel->getTime();
  int32_t remaining = m_clearTimer->getRemainingSeconds(time);
  m_clearTimer->startTimer(remaining <= seconds ? 0 : remaining - seconds, time);
}

void LogicObstacle::deleteTimer() {
  m_clearTimer.reset();
}

void LogicObstacle::destruct() {
  // The fields die with the object.
  LogicGameObject::destruct();
}

int32_t LogicDeco::getWidthInTiles() const {
  return static_cast<const LogicDecoData*>(m_pData)->getWidth();
}

int32_t LogicDeco::getHeightInTiles() const {
  return static_cast<const LogicDecoData*>(m_pData)->getHeight();
}

}  // namespace ostrel
