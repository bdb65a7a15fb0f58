// LogicAvatarChangeListener: hears the changes of an avatar's counts and state. Every callback
// does nothing here; each avatar creates one of these and owns it, and setChangeListener
// installs another. The logic never reads anything back from a listener.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicAllianceBadgeData;
class LogicCharacterData;
class LogicData;
class LogicLong;
class String;

class LogicAvatarChangeListener {
 public:
  LogicAvatarChangeListener() = default;
  LogicAvatarChangeListener(const LogicAvatarChangeListener&) = delete;
  LogicAvatarChangeListener& operator=(const LogicAvatarChangeListener&) = delete;
  virtual ~LogicAvatarChangeListener() = default;

  // Right before the avatar frees the listener.
  virtual void destruct() {}
  // Diamonds were spent. kind: 0 construction finished at once, 1 row bought with diamonds,
  // 2 training finished at once, 3 clearing finished at once, 4 unit upgrade finished at
  // once, 5 resources bought, 6 shield bought; id and value depend on the kind.
  virtual void diamondsSpent(int32_t /*kind*/, int32_t /*id*/, int32_t /*value*/,
                             int32_t /*diamonds*/) {}
  // Diamonds found in a cleared obstacle were added (also to the free diamonds).
  virtual void freeDiamondsAdded(int32_t /*amount*/) {}
  // A count of the row changed; commodity type as in LogicAvatar::setCommodityCount.
  virtual void commodityCountChanged(int32_t /*commodityType*/, const LogicData* /*data*/,
                                     int32_t /*value*/) {}
  // Reserved; never called.
  virtual void reservedNotificationA() {}
  // Experience points were added without a level-up.
  virtual void expPointsGained(int32_t /*amount*/) {}
  // The experience level rose by one; the argument is the amount minus the points needed.
  virtual void expLevelGained(int32_t /*amount*/) {}
  // Called before the new level is set.
  virtual void allianceCastleLevelChanged(int32_t /*level*/) {}
  virtual void townHallLevelChanged(int32_t /*level*/) {}
  virtual void allianceUnitDonated(const LogicCharacterData* /*unit*/, int32_t /*value*/) {}
  virtual void allianceUnitDonateFailed(const LogicCharacterData* /*unit*/, int32_t /*value*/) {}
  // Reserved; never called.
  virtual void reservedNotificationB() {}
  virtual void allianceUnitRemoved(const LogicCharacterData* /*unit*/) {}
  virtual void allianceJoined(const LogicLong* /*allianceId*/, const String* /*allianceName*/,
                              const LogicAllianceBadgeData* /*badge*/) {}
  virtual void allianceLeft() {}
  virtual void allianceUnitsRequested(int32_t /*castleLevel*/, int32_t /*usedCapacity*/,
                                      int32_t /*totalCapacity*/) {}
  // Reserved; never called.
  virtual void reservedNotificationC() {}
  // The avatar's score changed after an attack; allianceId is null outside an alliance.
  virtual void scoreChanged(const LogicLong* /*allianceId*/, int32_t /*change*/) {}
  virtual void revengeUsed(int32_t /*revengeId*/) {}
};

}  // namespace ostrel
