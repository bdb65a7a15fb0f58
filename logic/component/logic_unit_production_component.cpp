/*
 * Keeps a training queue of slots, each one character with a count, in the order they were first
 * added. Only the head slot has a timer. startHeadTimer creates that timer with the full training
 * time when none exists, after add, remove and load. tick, fastForwardTime and speedUp finish the
 * head through productionCompleted. That call houses one unit in the closest camp with room, drops
 * the timer and removes the unit, which starts a new timer for whatever is next. If no camp has
 * room, the timer stays at zero and m_spaceWaitTime holds off retries in tick.
 */
#include "logic/component/logic_unit_production_component.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/component/logic_component_filter.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_unit_level.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_timer.h"

namespace ostrel {

LogicUnitProductionComponent::LogicUnitProductionComponent(LogicGameObject* parent)
    : LogicComponent(parent) {}

LogicUnitProductionComponent::~LogicUnitProductionComponent() {
  releaseSlots();
  releaseTimer();
}

void LogicUnitProductionComponent::releaseSlots() { m_slots.clear(); }

void LogicUnitProductionComponent::releaseTimer() {
  m_timer.reset();
}

void LogicUnitProductionComponent::destruct() {
  LogicComponent::destruct();
  releaseSlots();
  releaseTimer();
  // After destruct, the queue is empty, no timer runs and there is no wait.
  m_spaceWaitTime = 0;
}

int32_t LogicUnitProductionComponent::getTrainingSeconds(const LogicCharacterData* character) const {
  const LogicAvatar* owner = m_pParent->getLevel()->getHomeOwnerAvatar();
  // Uses the owner's level held within the troop's levels, so the training-time column is never
  // read outside its row.
  return character->getTrainingTime(unitLevelOf(owner, character));
}

void LogicUnitProductionComponent::startHeadTimer() {
  // A running timer is never restarted, so the head keeps its remaining time when units are added
  // or removed behind it.
  if (slotCount() == 0 || m_timer) return;
  const LogicCharacterData* head = getSlotCharacter(0);
  if (!head) return;
  m_timer.emplace();
  m_timer->startTimer(getTrainingSeconds(head), *m_pParent->getLevel()->getTime());
}

const LogicCharacterData* LogicUnitProductionComponent::getCurrentlyTrainedUnit() const {
  return slotCount() == 0 ? nullptr : getSlotCharacter(0);
}

int32_t LogicUnitProductionComponent::getSlotUnitCount(int32_t index) const {
  return slotAt(index)->getCount();
}

const LogicCharacterData* LogicUnitProductionComponent::getSlotCharacter(int32_t index) const {
  return static_cast<const LogicCharacterData*>(slotAt(index)->getData());
}

int32_t LogicUnitProductionComponent::getTotalCount() const {
  int32_t total = 0;
  for (int32_t i = 0; i < slotCount(); ++i) total += slotAt(i)->getCount();
  return total;
}

int32_t LogicUnitProductionComponent::getMaxTrainingCapacity() const {
  if (m_pParent->getType() != LogicGameObject::kTypeBuilding) return 0;
  const auto* building = static_cast<const LogicBuilding*>(m_pParent);
  // A parent that is not a building has capacity 0, so canAddUnit always fails for it.
  return building->getBuildingData()->getUnitProduction(building->getUpgradeLevel());
}

int32_t LogicUnitProductionComponent::getRemainingSeconds() const {
  return m_timer ? m_timer->getRemainingSeconds(*m_pParent->getLevel()->getTime()) : 0;
}

int32_t LogicUnitProductionComponent::getRemainingMS() const {
  return m_timer ? m_timer->getRemainingMS(*m_pParent->getLevel()->getTime()) : 0;
}

int32_t LogicUnitProductionComponent::getCurrentUnitTrainingSeconds() const {
  const LogicCharacterData* head = getCurrentlyTrainedUnit();
  return head ? getTrainingSeconds(head) : 0;
}

int32_t LogicUnitProductionComponent::getTotalRemainingSeconds() const {
  int32_t total = 0;
  for (int32_t i = 0; i < slotCount(); ++i) {
    const LogicCharacterData* character = getSlotCharacter(i);
    const int32_t count = getSlotUnitCount(i);
    if (!character || count < 1) continue;
    const int32_t seconds = getTrainingSeconds(character);
    if (i == 0) {
      // Example: a head slot of 3 units at 20 s each with 7 s left, then a slot of 2 units at 30
      // s, gives 7 + 40 + 60 = 107.
      total += getRemainingSeconds() + (count - 1) * seconds;
    } else {
      total += count * seconds;
    }
  }
  return total;
}

bool LogicUnitProductionComponent::isWaitingForSpace() const {
  if (!getCurrentlyTrainedUnit()) return false;
  // The head is finished (no timer, or zero seconds left) and a retry is still pending.
  return (!m_timer || getRemainingSeconds() == 0) && m_spaceWaitTime > 0;
}

int32_t LogicUnitProductionComponent::getQueuedAndOwnedUnitCount() const {
  const LogicAvatar* owner = m_pParent->getLevel()->getHomeOwnerAvatar();
  return (owner ? owner->getUnitsTotalHousingSpace() : 0) + getTotalCount();
}

bool LogicUnitProductionComponent::canAddUnit(const LogicCharacterData* character) const {
  if (!character) Debugger::error("Trying to add NULL troop to UnitProductionComponent");
  if (m_pParent->getType() == LogicGameObject::kTypeBuilding) {
    const auto* building = static_cast<const LogicBuilding*>(m_pParent);
    if (!character->isUnlockedForBarrackLevel(building->getUpgradeLevel())) return false;
  }
  if (m_pParent->getLevel()->hasOpenMission() && exceedsTutorialUnitLimit()) return false;
  // Capacity counts queued units, not housing space. Example: capacity 20 with 20 queued refuses.
  return getMaxTrainingCapacity() > getTotalCount();
}

int32_t LogicUnitProductionComponent::addUnit(const LogicCharacterData* character) {
  if (!character) Debugger::error("LogicUnitProductionComponent - Trying to add NULL character!");
  if (!canAddUnit(character)) return -1;
  // A character already queued anywhere is merged into its slot, and that slot's index is
  // returned; -1 means refused.
  for (int32_t i = 0; i < slotCount(); ++i) {
    LogicDataSlot* slot = slotAt(i);
    if (slot->getData() == character) {
      slot->setCount(slot->getCount() + 1);
      return i;
    }
  }
  m_slots.push_back(std::make_unique<LogicDataSlot>(character, 1));
  // Starts the timer only when none runs, as for a queue that was empty.
  startHeadTimer();
  return slotCount() - 1;
}

bool LogicUnitProductionComponent::removeUnit(const LogicCharacterData* character) {
  bool removed = false;
  for (int32_t i = 0; i < slotCount(); ++i) {
    LogicDataSlot* slot = slotAt(i);
    if (slot->getData() != character) continue;
    // Only the first slot with this character is touched; the loop stops there either way.
    if (slot->getCount() >= 1) {
      removed = true;
      slot->setCount(slot->getCount() - 1);
      if (slot->getCount() == 0) {
        // The head's timer goes with its last unit, so the next head starts with its own full
        // time.
        if (i == 0) releaseTimer();
        m_slots.erase(m_slots.begin() + i);
      }
    }
    break;
  }
  // Called on every path, so a new head gets its timer whether or not anything was removed.
  startHeadTimer();
  return removed;
}

bool LogicUnitProductionComponent::productionCompleted() {
  const LogicCharacterData* character = getCurrentlyTrainedUnit();
  // Nothing to house: only a queue emptied from outside gets here.
  if (!character) return false;
  LogicLevel* level = m_pParent->getLevel();
  LogicUnitStorageComponent* camp = level->getComponentManager()->getClosestUnitStorageWithRoom(
      m_pParent->getX(), m_pParent->getY(), character);
  if (camp) {
    if (LogicAvatar* owner = level->getHomeOwnerAvatar()) {
      // The owner's count rises before the unit is placed in the camp.
      owner->commodityCountChangeHelper(0, character, 1);
    }
    camp->addUnit(character);
    const int32_t state = level->getState();
    if (state == LogicLevelMode::kStateHome || state == LogicLevelMode::kStateDefend) {
      // Only home and defend states report the arrival.
      camp->getParent()->getListener()->unitArrived(character, m_pParent);
    }
    // Releasing first lets removeUnit's startHeadTimer give the next unit a full timer, even when
    // it is the same character.
    releaseTimer();
    if (const LogicCharacterData* head = getCurrentlyTrainedUnit()) removeUnit(head);
  }
  // The listener hears this on every completion attempt: true when no camp had room, false on
  // success.
  m_pParent->getListener()->productionBlocked(camp == nullptr);
  return camp != nullptr;
}

void LogicUnitProductionComponent::tick() {
  if (!m_timer) {
    // Without a timer there is nothing to wait for.
    if (m_spaceWaitTime > 0) m_spaceWaitTime = 0;
    return;
  }
  const int32_t remaining = getRemainingSeconds();
  if (m_spaceWaitTime > 0) {
    // Time showing on the timer again ends the wait without a retry.
    if (remaining != 0) {
      m_spaceWaitTime = 0;
      return;
    }
    // 64 is taken off per tick. Example: a wait of 100 becomes 36 and returns; the next tick
    // reaches 0 and retries on that same tick.
    m_spaceWaitTime = m_spaceWaitTime - 64 > 0 ? m_spaceWaitTime - 64 : 0;
    if (m_spaceWaitTime != 0) return;
  } else if (remaining != 0) {
    return;
  }
  // Each failed retry starts a fresh wait.
  if (!productionCompleted()) m_spaceWaitTime = kSpaceWaitMs;
}

void LogicUnitProductionComponent::fastForwardTime(int32_t seconds) {
  const LogicTime& time = *m_pParent->getLevel()->getTime();
  // Example: head 10 s left, next unit 30 s, 25 s given. The head completes and 15 s remain. The
  // new 30 s timer from removeUnit is then set to 15.
  while (seconds >= 1 && getCurrentlyTrainedUnit()) {
    // Makes sure the head has a timer, for example after load left the head without one.
    startHeadTimer();
    const int32_t remaining = m_timer->getRemainingSeconds(time);
    if (remaining > seconds) {
      m_timer->startTimer(remaining - seconds, time);
      return;
    }
    // The head is set to zero before the attempt, so on a failure it stays finished and waiting,
    // and the leftover seconds are dropped.
    m_timer->startTimer(0, time);
    seconds -= remaining;
    if (!productionCompleted()) return;
  }
}

void LogicUnitProductionComponent::speedUp() {
  while (getCurrentlyTrainedUnit()) {
    if (!productionCompleted()) break;
  }
  if (getCurrentlyTrainedUnit()) {
    // Reached when a camp ran out of room; the remaining units stay queued.
    Debugger::warning("Bug in training speed up: Training speed up done, but unit still in training!!!");
  }
}

// Simulates housing every queued unit by reserving space in the closest camps, then drops all
// reservations so no camp changes.
bool LogicUnitProductionComponent::canStoreAllUnits() const {
  if (slotCount() == 0) return true;
  LogicComponentManager* manager = m_pParent->getLevel()->getComponentManager();
  LogicComponentFilter filter(kTypeUnitStorage);
  int32_t slot = 0;
  int32_t placed = 0;
  bool result = false;
  for (;;) {
    auto* camp = static_cast<LogicUnitStorageComponent*>(
        manager->getClosestComponent(m_pParent->getX(), m_pParent->getY(), filter));
    if (!camp) break;
    const LogicCharacterData* character = getSlotCharacter(slot);
    if (!character) {
      result = true;
      break;
    }
    if (camp->canAddUnit(character)) {
      camp->reserveSpace(character);
      // After a success the ignore list is cleared, so the next unit starts again from the closest
      // camp.
      filter.removeAllIgnoreObjects();
      // At or above the count: a slot's count below 1 (never made here) cannot loop forever.
      if (++placed >= getSlotUnitCount(slot)) {
        ++slot;
        placed = 0;
      }
      if (slot >= slotCount()) {
        result = true;
        break;
      }
    } else {
      // A camp without room is skipped for the next unit of this attempt. When no camp is left,
      // the loop ends with false.
      filter.addIgnoreObject(camp->getParent());
    }
  }
  // Runs on every exit, so a false result leaves no reservations behind.
  manager->resetReservedUnitSpace();
  return result;
}

void LogicUnitProductionComponent::save(LogicJSONObject* json) const {
  auto* production = new LogicJSONObject();
  // Stores the seconds left, not the full time, so load resumes the head where it was.
  if (m_timer) production->put("t", new LogicJSONNumber(getRemainingSeconds()));
  if (slotCount() > 0) {
    auto* slots = new LogicJSONArray(slotCount());
    for (int32_t i = 0; i < slotCount(); ++i) {
      const LogicCharacterData* character = getSlotCharacter(i);
      // A slot without a character is left out of the array.
      if (!character) continue;
      auto* entry = new LogicJSONObject();
      entry->put("id", new LogicJSONNumber(character->getGlobalID()));
      entry->put("cnt", new LogicJSONNumber(getSlotUnitCount(i)));
      slots->add(entry);
    }
    production->put("slots", slots);
  }
  json->put("unit_prod", production);
}

void LogicUnitProductionComponent::load(LogicJSONObject* json) {
  // Slots already in the queue are not cleared; loaded ones are appended after them.
  releaseTimer();
  const LogicJSONObject* production = json->getJSONObject("unit_prod");
  if (!production) {
    Debugger::warning("LogicUnitProductionComponent::load - Component wasn't found from the JSON");
    return;
  }
  if (const LogicJSONArray* slots = production->getJSONArray("slots")) {
    for (int32_t i = 0; i < slots->size(); ++i) {
      const LogicJSONObject* entry = slots->getJSONObject(i);
      if (!entry) continue;
      const LogicJSONNumber* id = entry->getJSONNumber("id");
      const LogicJSONNumber* count = entry->getJSONNumber("cnt");
      // Entries with a missing id or count, a count below 1, or an id not in the character table
      // are skipped. Repeated ids become separate slots, unlike addUnit's merge.
      if (!id || !count || count->getIntValue() < 1) continue;
      const LogicData* character =
          LogicDataTables::getDataByIdInTable(id->getIntValue(), LogicDataType::kCharacter);
      if (!character) continue;
      m_slots.push_back(std::make_unique<LogicDataSlot>(character, count->getIntValue()));
    }
  }
  const LogicCharacterData* head = getCurrentlyTrainedUnit();
  if (!head) return;
  m_timer.emplace();
  const LogicJSONNumber* seconds = production->getJSONNumber("t");
  // Without "t", the head starts its full training time. A stored value is used as it is.
  m_timer->startTimer(seconds ? seconds->getIntValue() : getTrainingSeconds(head),
                       *m_pParent->getLevel()->getTime());
}

}  // namespace ostrel
