/*
 * Keeps a building's stored output of one resource as a countdown timer. The timer starts at the
 * time needed to fill up, which is the max amount at the hourly rate, and the stored count comes
 * from how much of that time has passed. Collecting or looting restarts the timer so that the time
 * passed matches the amount left. A separate loot allowance limits what a visitor can steal and
 * shrinks as loot is taken. Saving and loading keep only the remaining seconds.
 */
#include "logic/component/logic_resource_production_component.h"

#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_math.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/level/logic_timer.h"

namespace ostrel {

LogicResourceProductionComponent::LogicResourceProductionComponent(
    LogicGameObject* parent, const LogicResourceData* resource)
    : LogicComponent(parent), m_pResourceData(resource), m_timer(std::in_place) {}

LogicResourceProductionComponent::~LogicResourceProductionComponent() = default;

// After this the timer is gone, so the remaining time reads 0 and the timer-driven methods do
// nothing.
void LogicResourceProductionComponent::destruct() {
  LogicComponent::destruct();
  m_timer.reset();
  m_pResourceData = nullptr;
  m_productionPerHour = 0;
  m_maxAmount = 0;
  m_availableLoot = 0;
}

// Seconds to fill from empty: max 1000 at 500 per hour gives 1000 * 3600 / 500 = 7200. It is 0
// when the rate is below 1.
int32_t LogicResourceProductionComponent::getFullTime() const {
  return m_productionPerHour >= 1 ? m_maxAmount * 3600 / m_productionPerHour : 0;
}

int32_t LogicResourceProductionComponent::getRemainingSeconds() const {
  return m_timer ? m_timer->getRemainingSeconds(*m_pParent->getLevel()->getTime()) : 0;
}

void LogicResourceProductionComponent::setProduction(int32_t perHour, int32_t maxAmount) {
  m_productionPerHour = perHour;
  m_maxAmount = maxAmount;
  restartTimer();
}

void LogicResourceProductionComponent::restartTimer() {
  if (m_timer) m_timer->startTimer(getFullTime(), *m_pParent->getLevel()->getTime());
}

// Remaining 0 means the timer has run out, so the store is full. Elapsed time is split into hours,
// minutes and seconds before scaling: rate 500 with 5430 s elapsed is 1 h, 30 min, 30 s, giving
// 500 + 250 + 4 = 754.
int32_t LogicResourceProductionComponent::getResourceCount() const {
  const int32_t full = getFullTime();
  if (m_productionPerHour < 1 || full < 1) return 0;
  const int32_t remaining = getRemainingSeconds();
  if (remaining == 0) return m_maxAmount;
  const int32_t elapsed = full - remaining;
  const int32_t hours = elapsed / 3600;
  const int32_t minutes = (elapsed % 3600) / 60;
  const int32_t seconds = elapsed % 60;
  const int32_t rate = m_productionPerHour;
  return rate * hours + rate * minutes / 60 + rate * seconds / 3600;
}

int32_t LogicResourceProductionComponent::getStealableResourceCount() const {
  return LogicMath::min(getResourceCount(), m_availableLoot);
}

// Reverses the count formula. At rate 500 with 754 left: hours 1, rest 254, minutes 254 * 60 / 500
// = 30, seconds (254 - 250) * 3600 / 500 = 28. So 5428 s have passed, and the timer restarts at
// full minus that.
void LogicResourceProductionComponent::decreaseResourceCount(int32_t amount) {
  if (!m_timer) return;
  const LogicTime& time = *m_pParent->getLevel()->getTime();
  const int32_t rate = m_productionPerHour;
  // With no production the count is always 0, so the timer is simply zeroed.
  if (rate < 1) {
    m_timer->startTimer(0, time);
    return;
  }
  const int32_t count = getResourceCount();
  const int32_t left = count - LogicMath::min(amount, count);
  const int32_t hours = left / rate;
  const int32_t rest = left - hours * rate;
  const int32_t minutes = rest * 60 / rate;
  const int32_t seconds = (rest - minutes * rate / 60) * 3600 / rate;
  m_timer->startTimer(getFullTime() - (hours * 3600 + minutes * 60 + seconds), time);
}

// Takes as much as the owner's unused capacity allows. A full store makes the game and object
// listeners report it only when notify is set. A clipped collection always reports storage full to
// the object listener.
void LogicResourceProductionComponent::collectResources(bool notify) {
  LogicLevel* level = m_pParent->getLevel();
  LogicAvatar* owner = level->getHomeOwnerAvatar();
  if (!owner)
    Debugger::error("ResourceProductionComponent::collectResources - Home owner avatar is NULL!");
  if (!owner->isClientAvatar()) {
    Debugger::error("LogicResourceProductionComponent::collectResources() called for Npc avatar");
  }
  int32_t count = getResourceCount();
  if (count < 1) return;
  const int32_t free = owner->getUnusedResourceCap(m_pResourceData);
  LogicGameObjectListener* listener = m_pParent->getListener();
  if (free == 0) {
    if (notify) {
      level->getGameListener()->resourceStorageFull(m_pResourceData);
      listener->storageFull();
    }
    return;
  }
  if (count > free) {
    listener->storageFull();
    count = free;
  }
  decreaseResourceCount(count);
  owner->commodityCountChangeHelper(0, m_pResourceData, count);
  listener->resourcesCollected(m_pResourceData, count, false);
  listener->resourcesChanged();
}

// Steals numerator/denominator of the stealable amount, e.g. 1/3 of 300 is 100. The amount lowers
// both the stored count and the loot allowance.
void LogicResourceProductionComponent::lootResources(int32_t numerator, int32_t denominator) {
  if (numerator < 1 || denominator < 1) return;
  LogicLevel* level = m_pParent->getLevel();
  // Without a visitor (a fight that outlived the defence ended in its tick) nobody loots.
  LogicAvatar* visitor = level->getVisitorAvatar();
  if (!visitor) return;
  const int32_t amount = getStealableResourceCount() * numerator / denominator;
  if (amount < 1) return;
  level->getBattleLog()->increaseLootCount(m_pResourceData, amount);
  decreaseResourceCount(amount);
  m_pParent->getListener()->resourcesCollected(m_pResourceData, amount, true);
  visitor->commodityCountChangeHelper(0, m_pResourceData, amount);
  m_availableLoot -= amount;
}

// A home owned by an NPC avatar yields no loot. Otherwise the allowance is the global loot
// percentage of the current count.
void LogicResourceProductionComponent::recalculateAvailableLoot() {
  const LogicAvatar* owner = m_pParent->getLevel()->getHomeOwnerAvatar();
  if (owner && owner->isNpcAvatar()) {
    m_availableLoot = 0;
    return;
  }
  m_availableLoot = getResourceCount() *
                    LogicDataTables::getGlobals()->getResourceProductionLootPercentage() / 100;
}

// Clamping the remaining time at 0 leaves the store full when skipping past the fill time.
void LogicResourceProductionComponent::fastForwardTime(int32_t seconds) {
  if (!m_timer) return;
  const int32_t remaining = LogicMath::max(getRemainingSeconds() - seconds, 0);
  m_timer->startTimer(remaining, *m_pParent->getLevel()->getTime());
}

void LogicResourceProductionComponent::save(LogicJSONObject* json) const {
  json->put("res_time", new LogicJSONNumber(getRemainingSeconds()));
}

// The saved remaining time is capped at the fill time at the current rate. When the key is
// missing, the timer starts at the full time, so the store begins empty.
void LogicResourceProductionComponent::load(LogicJSONObject* json) {
  if (!m_timer) return;
  const int32_t full = getFullTime();
  const LogicJSONNumber* time = json->getJSONNumber("res_time");
  const int32_t seconds = time ? LogicMath::min(time->getIntValue(), full) : full;
  m_timer->startTimer(seconds, *m_pParent->getLevel()->getTime());
}

void LogicResourceProductionComponent::getChecksum(ChecksumHelper* checksum) const {
  checksum->startObject("LogicResourceProductionComponent");
  checksum->writeValue("m_maxAmount", m_maxAmount);
  checksum->writeValue("m_productionPerHour", m_productionPerHour);
  checksum->writeValue("m_availableLoot", m_availableLoot);
  checksum->writeValue("m_pTimer", getRemainingSeconds());
  checksum->endObject();
}

}  // namespace ostrel
