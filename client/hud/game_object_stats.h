// The statistics of the object information window: which lines a building shows and in what
// order, their texts and bar frames, the defence's range text, and the town hall's unlock list.
// Pure functions over the logic, so the window and its tests share them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/ostrel/string.h"

namespace ostrel {

class LogicBuilding;
class LogicData;

// Statistics kinds (at most one line each).
enum StatKind : int32_t {
  kStatHitpoints = 0,
  kStatHousing = 1,
  kStatDamage = 2,
  kStatElixirRate = 3,
  kStatElixirCapacity = 4,
  kStatGoldRate = 5,
  kStatGoldCapacity = 6,
  kStatGoldStorage = 7,
  kStatElixirStorage = 8,
  kStatKindCount = 9
};

// The label text id and icon export of a kind.
const char* statLabel(int32_t kind);
const char* statIcon(int32_t kind);

// The lines of a building in creation (display) order.
std::vector<int32_t> buildingStatKinds(const LogicBuilding& building);

struct StatValues {
  int32_t current = 0;
  int32_t next = 0;
  int32_t maximum = 0;
  bool fraction = false;
};
// The values of a line: upgrade mode (infoMode false) current / next / last-level values;
// information mode the live state against the capacity.
StatValues statValues(const LogicBuilding& building, int32_t kind, bool infoMode);
// "%i" when next equals current, else "%i+%i" (upgrade); "%i/%i" or "%i" (information).
String statValueText(const StatValues& values, bool infoMode);
// The bar scale: min(10 * next, maximum) in upgrade mode, the maximum in information mode.
int32_t statBarScale(const StatValues& values, bool infoMode);
// Frames of "green_bar" and "extra_bar" for bars of frameCount frames (0 for a 0 scale).
std::pair<int32_t, int32_t> statBarFrames(const StatValues& values, bool infoMode,
                                          int32_t frameCount);
// The range value of a defence: "%i - %i" (minimum range of 1 unit or more) or "%i", in whole
// tiles of the logic units (512 a tile).
String defenceRangeText(int32_t minRangeUnits, int32_t rangeUnits);
// Damage type and target type text ids of a defence at a level.
const char* defenceDamageTypeText(const LogicBuilding& building);
const char* defenceTargetTypeText(const LogicBuilding& building);

// One unlock item of the town hall's next level: the row, and "TID_NEW" (count 0 before) or
// "x" with the added count.
struct UnlockItem {
  const LogicData* row;
  bool isNew;
  int32_t added;
};
// The buildings, then the traps, that town-hall level index `level` + 1 allows more of.
std::vector<UnlockItem> townHallUnlocks(int32_t level);

}  // namespace ostrel
