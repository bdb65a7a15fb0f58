// LogicAvatar: the player's or a computer player's avatar, as far as the data tables ask it.
//
// Only the queries that the data rows' rules make are declared here; the avatar kinds
// implement them.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicMissionData;
class LogicNpcData;
class LogicResourceData;

class LogicAvatar {
 public:
  LogicAvatar() = default;
  LogicAvatar(const LogicAvatar&) = delete;
  LogicAvatar& operator=(const LogicAvatar&) = delete;
  virtual ~LogicAvatar() = default;

  // The avatar's experience level.
  virtual int32_t getExpLevel() const { return 1; }
  // Current amount of a resource and the storage capacity for it.
  virtual int32_t getResourceCount(const LogicResourceData* resource) const = 0;
  virtual int32_t getResourceCap(const LogicResourceData* resource) const = 0;
  virtual bool isMissionCompleted(const LogicMissionData* mission) const = 0;
  // The stars recorded for a computer village, 0 when none.
  virtual int32_t getNpcStars(const LogicNpcData* npc) const = 0;
};

}  // namespace ostrel
