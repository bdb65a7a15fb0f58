// LogicUnitProductionComponent: the training queue of a barracks. Slots {character, count}
// in order of first queueing (one slot per kind); the head slot's unit trains on a timer and,
// when done, moves into the closest army camp with room, raising the home owner's unit count.
// Without room the finished unit waits and the queue retries every 2000 ms (64 ms a full
// tick). Saved in the building's JSON object as "unit_prod": {"t": seconds left of the head,
// "slots": [{"id": character global id, "cnt": count}, ...]}.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/ostrel/logic_array_list.h"
#include "logic/component/logic_component.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_timer.h"

namespace ostrel {

class LogicCharacterData;
class LogicDataSlot;

class LogicUnitProductionComponent : public LogicComponent {
 public:
  // Owned housing space plus queued units stays below this while a mission is open.
  static constexpr int32_t kTutorialUnitLimit = 20;
  // Milliseconds between attempts to house a finished unit when the army camps are full.
  static constexpr int32_t kSpaceWaitMs = 2000;

  explicit LogicUnitProductionComponent(LogicGameObject* parent);
  ~LogicUnitProductionComponent() override;

  void destruct() override;
  void tick() override;
  int32_t getComponentType() const override { return kTypeUnitProduction; }
  // Trains through the seconds, housing each finished unit, until the time is used up, the
  // queue is empty or the army camps are full.
  void fastForwardTime(int32_t seconds) override;
  void save(LogicJSONObject* json) const override;
  // The village JSON is untrusted: slots of no character row or with a count below 1 are
  // skipped; a missing "unit_prod" warns.
  void load(LogicJSONObject* json) override;

  // Queues one unit; the index of its slot, or -1 when canAddUnit refuses.
  int32_t addUnit(const LogicCharacterData* character);
  // Unlocked at the barracks' level, within the tutorial limit while a mission is open, and
  // fewer queued units than the barracks' training capacity.
  bool canAddUnit(const LogicCharacterData* character) const;
  // One queued unit of the kind leaves the queue (nothing is refunded here); false when none
  // of that kind was queued.
  bool removeUnit(const LogicCharacterData* character);
  // Moves the head unit into the closest army camp with room; false when none has room.
  bool productionCompleted();
  // Completes the whole queue at once, as far as the army camps have room.
  void speedUp();
  // Whether every queued unit would fit into the army camps (a dry run reserving space).
  bool canStoreAllUnits() const;

  const LogicCharacterData* getCurrentlyTrainedUnit() const;
  int32_t getSlotCount() const { return slotCount(); }
  int32_t getSlotUnitCount(int32_t index) const;
  const LogicCharacterData* getSlotCharacter(int32_t index) const;
  int32_t getTotalCount() const;
  // The barracks' UnitProduction at its level; 0 for a parent that is not a building.
  int32_t getMaxTrainingCapacity() const;
  int32_t getRemainingSeconds() const;
  int32_t getRemainingMS() const;
  int32_t getCurrentUnitTrainingSeconds() const;
  int32_t getTotalRemainingSeconds() const;
  bool isWaitingForSpace() const;
  int32_t getTutorialUnitLimit() const { return kTutorialUnitLimit; }
  // The home owner's housing space in use plus the queued units.
  int32_t getQueuedAndOwnedUnitCount() const;
  bool exceedsTutorialUnitLimit() const { return getQueuedAndOwnedUnitCount() > kTutorialUnitLimit - 1; }

 private:
  // The head character's training time at the home owner's level of it.
  int32_t getTrainingSeconds(const LogicCharacterData* character) const;
  void startHeadTimer();
  void releaseTimer();
  void releaseSlots();

  int32_t slotCount() const { return static_cast<int32_t>(m_slots.size()); }
  // The slot at `index`; an index out of range is the list's out-of-bounds error.
  LogicDataSlot* slotAt(int32_t index) const { return ownedAt(m_slots, index); }

  // The queued or stored units, a slot a kind, in order; a slot emptied in play goes.
  LogicDataSlots m_slots;
  std::optional<LogicTimer> m_timer;  // while a unit is being made
  int32_t m_spaceWaitTime = 0;
};

}  // namespace ostrel
