// LogicTargetList: the best few candidates (one to three) of one target search of a combat
// component, kept in ascending order of distance, empty places last. For a walking troop the
// final pick among them is the one with the cheapest planned path.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class LogicGameObject;
class LogicMovementComponent;

class LogicTargetList {
 public:
  static constexpr int32_t kEmptyDistance = 0x7FFFFFFF;

  // candidateCount places, all empty; outside 1 to 3 fatal ("Illegal candidate count").
  explicit LogicTargetList(int32_t candidateCount);
  LogicTargetList(const LogicTargetList&) = delete;
  LogicTargetList& operator=(const LogicTargetList&) = delete;
  virtual ~LogicTargetList() = default;

  // Every place empty.
  void clear();
  // Inserts before the first place with a strictly greater distance (equal distances keep
  // the earlier candidate first); the last entry drops out. Not kept when no place is further.
  void addCandidate(LogicGameObject* gameObject, int32_t distance);
  // Buildings (no movement component), flying troops and single-place lists take the closest;
  // walking troops the first with the smallest path cost below 2147483647 (null when none).
  LogicGameObject* getBestTarget(LogicMovementComponent* movementComponent) const;

  int32_t getCandidateCount() const { return m_candidateCount; }
  LogicGameObject* getTarget(int32_t index) const { return m_targets.get(index); }
  int32_t getDistance(int32_t index) const { return m_distances.get(index); }

 private:
  LogicArrayList<LogicGameObject*> m_targets;
  LogicArrayList<int32_t> m_distances;
  int32_t m_candidateCount;
};

}  // namespace ostrel
