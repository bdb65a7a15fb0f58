// The table indexes of the data tables (class id = index + 1).
#pragma once

#include <cstdint>

namespace ostrel {

// Each constant is a zero-based table index, so kDeco = 17 corresponds to class id 18.
struct LogicDataType {
  static constexpr int32_t kBuilding = 0;
  static constexpr int32_t kLocale = 1;
  static constexpr int32_t kResource = 2;
  static constexpr int32_t kCharacter = 3;
  static constexpr int32_t kAnimation = 4;
  static constexpr int32_t kProjectile = 5;
  static constexpr int32_t kBuildingClass = 6;
  static constexpr int32_t kObstacle = 7;
  static constexpr int32_t kEffect = 8;
  static constexpr int32_t kParticleEmitter = 9;
  static constexpr int32_t kExperienceLevel = 10;
  static constexpr int32_t kTrap = 11;
  static constexpr int32_t kAllianceBadge = 12;
  static constexpr int32_t kGlobal = 13;
  static constexpr int32_t kTownHallLevel = 14;
  static constexpr int32_t kAlliancePortal = 15;
  static constexpr int32_t kNpc = 16;
  static constexpr int32_t kDeco = 17;
  static constexpr int32_t kResourcePack = 18;
  static constexpr int32_t kShield = 19;
  static constexpr int32_t kMission = 20;
  static constexpr int32_t kBillingPackage = 21;
  // One past the last index, so it equals the number of tables (22) and valid indexes run 0 to 21.
  static constexpr int32_t kTableCount = 22;
};

}  // namespace ostrel
