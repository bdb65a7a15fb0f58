// LogicUnitStorageComponent: the troops an army camp houses, as {character, count} slots in
// order of first arrival, and its capacity in housing space. A unit takes its character's
// HousingSpace; the used capacity is the sum over the slots. A computer village's storages
// take any number of units. Saved in the building's JSON object as "units":
// [[character global id, count], ...].
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/logic_array_list.h"
#include "logic/component/logic_component.h"
#include "logic/data/logic_data_slot.h"

namespace ostrel {

class LogicCharacterData;
class LogicDataSlot;

class LogicUnitStorageComponent : public LogicComponent {
 public:
  LogicUnitStorageComponent(LogicGameObject* parent, int32_t capacity);
  ~LogicUnitStorageComponent() override;

  // Frees the slots and leaves the component manager; capacity and reserved space 0.
  void destruct() override;
  int32_t getComponentType() const override { return kTypeUnitStorage; }
  // "units": one [global id, count] pair per slot with a character and a count of 1 or more.
  void save(LogicJSONObject* json) const override;
  // Appends a slot per well-formed "units" element. The village JSON is untrusted: elements
  // that are not arrays of two numbers, or whose id names no character row, are skipped with
  // a warning.
  void load(LogicJSONObject* json) override;

  // A capacity below the used capacity warns (the units stay).
  virtual void setMaxUnitCount(int32_t capacity);
  virtual int32_t getUnitTypeCount() const;
  virtual const LogicCharacterData* getUnitType(int32_t index) const;
  virtual int32_t getUnitCount(int32_t index) const;
  // The count of the first slot of the character, 0 without one.
  virtual int32_t getUnitCountByData(const LogicCharacterData* character) const;

  int32_t getMaxCapacity() const { return m_maxCapacity; }
  int32_t getUsedCapacity() const;
  // The first slot of the character, -1 without one.
  int32_t getUnitTypeIndex(const LogicCharacterData* character) const;
  // No slot holds a count of 1 or more.
  bool isEmpty() const;
  // Always for a computer village's home owner; otherwise the reserved and used space plus the
  // character's housing space fit into the capacity.
  bool canAddUnit(const LogicCharacterData* character) const;
  // One unit into the character's slot (a new slot when none); a warning and nothing stored
  // when it does not fit.
  void addUnit(const LogicCharacterData* character);
  // How many units of the character addUnit would store one after another, at most limit;
  // answered without trying them one by one, since limit may come from the server.
  int32_t getAddableUnitCount(const LogicCharacterData* character, int32_t limit) const;
  // count units at once, as count calls of addUnit would store them; the caller asks
  // getAddableUnitCount first.
  void addUnits(const LogicCharacterData* character, int32_t count);
  // Removes count units of the character; a count at or above the slot's removes the slot.
  // Fatal when no slot holds the character.
  void removeUnits(const LogicCharacterData* character, int32_t count);
  void removeAllUnits();
  void reserveSpace(const LogicCharacterData* character);
  void resetReservedSpace() { m_reservedSpace = 0; }
  int32_t getReservedSpace() const { return m_reservedSpace; }
  // Drops units from the first slot on, one at a time (the home owner's count with them),
  // until the used capacity fits into capacity * numerator / denominator.
  void removeUnitsToCapacityRatio(int32_t numerator, int32_t denominator);

 protected:
  void releaseSlots();

  int32_t slotCount() const { return static_cast<int32_t>(m_slots.size()); }
  // The slot at `index`; an index out of range is the list's out-of-bounds error.
  LogicDataSlot* slotAt(int32_t index) const { return ownedAt(m_slots, index); }

  // The queued or stored units, a slot a kind, in order; a slot emptied in play goes.
  LogicDataSlots m_slots;
  int32_t m_maxCapacity;
  int32_t m_reservedSpace = 0;
};

}  // namespace ostrel
