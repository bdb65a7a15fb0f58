/*
 * Keeps an army camp's troops as {character, count} slots in m_slots and checks additions against
 * m_maxCapacity in housing space, counting m_reservedSpace as already taken. canAddUnit and
 * getAddableUnitCount answer how much fits; addUnit checks for itself, while addUnits does not and
 * relies on the caller asking getAddableUnitCount first. getUsedCapacity is summed from the slots
 * on every call, so each count change shows at once. save and load write and read the "units"
 * array of [global id, count] pairs, and load expects an empty storage.
 */
#include "logic/component/logic_unit_storage_component.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_level.h"

namespace ostrel {

LogicUnitStorageComponent::LogicUnitStorageComponent(LogicGameObject* parent, int32_t capacity)
    : LogicComponent(parent), m_maxCapacity(capacity) {}

LogicUnitStorageComponent::~LogicUnitStorageComponent() { releaseSlots(); }

void LogicUnitStorageComponent::releaseSlots() { removeAllUnits(); }

// The base destruct runs first; the slots are then freed and both capacity and reservation are
// zeroed.
void LogicUnitStorageComponent::destruct() {
  LogicComponent::destruct();
  releaseSlots();
  m_maxCapacity = 0;
  m_reservedSpace = 0;
}

void LogicUnitStorageComponent::setMaxUnitCount(int32_t capacity) {
  // The units come from the village JSON, which is untrusted and not checked against the
  // capacity: more units than a new capacity holds is a warning, not the end of the game.
  if (capacity < getUsedCapacity()) {
    Debugger::warning(
        "LogicUnitStorageComponent::setMaxUnitCount failure! New max is lower than current total.");
  }
  m_maxCapacity = capacity;
}

int32_t LogicUnitStorageComponent::getUnitTypeCount() const { return slotCount(); }

const LogicCharacterData* LogicUnitStorageComponent::getUnitType(int32_t index) const {
  return static_cast<const LogicCharacterData*>(slotAt(index)->getData());
}

int32_t LogicUnitStorageComponent::getUnitCount(int32_t index) const {
  return slotAt(index)->getCount();
}

// An absent character gives 0 here instead of reaching slotAt with -1.
int32_t LogicUnitStorageComponent::getUnitCountByData(const LogicCharacterData* character) const {
  int32_t index = getUnitTypeIndex(character);
  return index == -1 ? 0 : slotAt(index)->getCount();
}

// Example: slots of housing space 1 x 10 and 5 x 2 give 10 + 10 = 20; a slot without a character
// adds nothing.
int32_t LogicUnitStorageComponent::getUsedCapacity() const {
  int32_t used = 0;
  for (int32_t i = 0; i < getUnitTypeCount(); ++i) {
    const LogicCharacterData* character = getUnitType(i);
    if (character) used += character->getHousingSpace() * getUnitCount(i);
  }
  return used;
}

// Matches by pointer, first slot wins; addUnit and addUnits merge into one slot per character, but
// load appends a slot per element, so a JSON list can hold the same character twice.
int32_t LogicUnitStorageComponent::getUnitTypeIndex(const LogicCharacterData* character) const {
  for (int32_t i = 0; i < slotCount(); ++i) {
    if (slotAt(i)->getData() == character) return i;
  }
  return -1;
}

// Slots can hold counts below 1 because load stores counts as read, so emptiness is tested per
// count rather than by the number of slots.
bool LogicUnitStorageComponent::isEmpty() const {
  for (int32_t i = 0; i < getUnitTypeCount(); ++i) {
    if (getUnitCount(i) >= 1) return false;
  }
  return true;
}

bool LogicUnitStorageComponent::canAddUnit(const LogicCharacterData* character) const {
  const LogicAvatar* owner = m_pParent->getLevel()->getHomeOwnerAvatar();
  // A computer village's home owner skips the capacity test entirely.
  if (owner && owner->isNpcAvatar()) return true;
  // Example: capacity 20, used 15, reserved 2; a unit of space 3 gives 2 + 3 + 15 = 20 and fits,
  // one of space 5 gives 22 and does not.
  return m_reservedSpace + character->getHousingSpace() + getUsedCapacity() <= m_maxCapacity;
}

void LogicUnitStorageComponent::addUnit(const LogicCharacterData* character) {
  if (!character) Debugger::error("LogicUnitStorageComponent::addUnit called with CharacterData NULL");
  if (!canAddUnit(character)) {
    Debugger::warning("LogicUnitStorageComponent::addUnit called and storage is full");
    return;
  }
  // An existing slot of the character is raised by one, so arrival order stays that of the first
  // unit.
  int32_t index = getUnitTypeIndex(character);
  if (index != -1) {
    LogicDataSlot* slot = slotAt(index);
    slot->setCount(slot->getCount() + 1);
  } else {
    m_slots.push_back(std::make_unique<LogicDataSlot>(character, 1));
  }
}

int32_t LogicUnitStorageComponent::getAddableUnitCount(const LogicCharacterData* character,
                                                       int32_t limit) const {
  // A limit below 1 gives 0 before the computer-village shortcut, so even those owners get 0.
  if (limit < 1) return 0;
  const LogicAvatar* owner = m_pParent->getLevel()->getHomeOwnerAvatar();
  if (owner && owner->isNpcAvatar()) return limit;
  const int32_t space = character->getHousingSpace();
  const int32_t used = getUsedCapacity();
  // A unit without housing space fits as long as the first one does.
  if (space <= 0) return m_reservedSpace + space + used <= m_maxCapacity ? limit : 0;
  // Example: capacity 20, reserved 2, used 9, space 3 gives room 9 and 9 / 3 = 3 units; a limit of
  // 2 gives 2. A room below one unit's space, including a negative room after a lowered capacity,
  // gives 0.
  const int32_t room = m_maxCapacity - m_reservedSpace - used;
  if (room < space) return 0;
  return room / space < limit ? room / space : limit;
}

// No capacity or null check happens here; a count below 1 stores nothing.
void LogicUnitStorageComponent::addUnits(const LogicCharacterData* character, int32_t count) {
  if (count < 1) return;
  int32_t index = getUnitTypeIndex(character);
  if (index != -1) {
    LogicDataSlot* slot = slotAt(index);
    slot->setCount(slot->getCount() + count);
  } else {
    m_slots.push_back(std::make_unique<LogicDataSlot>(character, count));
  }
}

void LogicUnitStorageComponent::removeUnits(const LogicCharacterData* character, int32_t count) {
  if (!character) {
    Debugger::error("LogicUnitStorageComponent::removeUnits called with CharacterData NULL");
  }
  int32_t index = getUnitTypeIndex(character);
  if (index == -1) {
    Debugger::error("LogicUnitStorageComponent::removeUnits No units with the given type found");
  }
  LogicDataSlot* slot = slotAt(index);
  // Only a slot holding more than count keeps its place; removing 4 of 4, or 6 of 4, erases the
  // slot.
  if (slot->getCount() > count) {
    slot->setCount(slot->getCount() - count);
    return;
  }
  m_slots.erase(m_slots.begin() + index);
}

void LogicUnitStorageComponent::removeAllUnits() { m_slots.clear(); }

// Accumulates until resetReservedSpace; canAddUnit and getAddableUnitCount treat it as taken
// space.
void LogicUnitStorageComponent::reserveSpace(const LogicCharacterData* character) {
  m_reservedSpace += character->getHousingSpace();
}

void LogicUnitStorageComponent::removeUnitsToCapacityRatio(int32_t numerator, int32_t denominator) {
  // A parent without maximum hitpoints would divide by zero: nothing is lost then.
  if (denominator == 0) return;
  // Integer division truncates: capacity 25 at 1 / 2 gives a target of 12.
  const int32_t target = m_maxCapacity * numerator / denominator;
  LogicAvatar* owner = m_pParent->getLevel()->getHomeOwnerAvatar();
  // Every pass either lowers slot 0's count or erases slot 0, so the loop ends once the target is
  // met or no slot is left.
  while (getUsedCapacity() > target && slotCount() > 0) {
    LogicDataSlot* slot = slotAt(0);
    const auto* character = static_cast<const LogicCharacterData*>(slot->getData());
    const int32_t count = slot->getCount();
    if (character && count >= 1) {
      slot->setCount(count - 1);
      // The owner's count is lowered only while it is at least 1, so this step never makes it
      // negative.
      if (owner && owner->getUnitCount(character) >= 1) {
        owner->commodityCountChangeHelper(0, character, -1);
      }
    }
    if (!character || slot->getCount() < 1) {
      m_slots.erase(m_slots.begin() + 0);
    }
  }
}

void LogicUnitStorageComponent::save(LogicJSONObject* json) const {
  // The size is only a starting capacity; skipped slots make the array shorter.
  auto* units = new LogicJSONArray(slotCount());
  for (int32_t i = 0; i < slotCount(); ++i) {
    const LogicDataSlot* slot = slotAt(i);
    if (!slot->getData() || slot->getCount() < 1) continue;
    auto* pair = new LogicJSONArray(2);
    pair->add(new LogicJSONNumber(slot->getData()->getGlobalID()));
    pair->add(new LogicJSONNumber(slot->getCount()));
    units->add(pair);
  }
  json->put("units", units);
}

void LogicUnitStorageComponent::load(LogicJSONObject* json) {
  // A village without "units" leaves the storage as it is.
  if (!json->get("units")) return;
  // Loading appends slots, so any units already held would be mixed with the saved ones.
  if (!isEmpty()) Debugger::error("LogicUnitStorageComponent::load - Unit array size > 0!");
  const LogicJSONArray* units = json->getJSONArray("units");
  if (!units) return;
  for (int32_t i = 0; i < units->size(); ++i) {
    const LogicJSONArray* pair = units->getJSONArray(i);
    // Both lookups require at least two elements, keeping indices 0 and 1 in range; extra elements
    // are ignored.
    const LogicJSONNumber* id = pair && pair->size() >= 2 ? pair->getJSONNumber(0) : nullptr;
    const LogicJSONNumber* count = pair && pair->size() >= 2 ? pair->getJSONNumber(1) : nullptr;
    if (!id || !count) {
      Debugger::warning("LogicUnitStorageComponent::load - malformed unit entry skipped");
      continue;
    }
    const LogicData* character =
        LogicDataTables::getDataByIdInTable(id->getIntValue(), LogicDataType::kCharacter);
    if (!character) {
      Debugger::warning("LogicUnitStorageComponent::load - Character data is NULL!");
      continue;
    }
    // The count is stored as read, without merging it into an earlier slot of the same character.
    m_slots.push_back(std::make_unique<LogicDataSlot>(character, count->getIntValue()));
  }
}

}  // namespace ostrel
