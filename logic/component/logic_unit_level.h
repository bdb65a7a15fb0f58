// The per-level columns of a troop (training time and cost, research time and cost, the
// laboratory level needed) are read at the owner's upgrade level of the troop. That level
// comes from the server's avatar block, which is untrusted: it is held within the troop's
// levels here, so a level the data does not have reads the nearest one instead of failing
// the bounds check of the row.
#pragma once

#include <cstdint>

#include "logic/avatar/logic_avatar.h"
#include "logic/data/logic_character_data.h"

namespace ostrel {

inline int32_t clampUnitLevel(const LogicCharacterData* character, int32_t level) {
  const int32_t top = character->getUpgradeLevelCount() - 1;
  if (level > top) level = top;
  return level < 0 ? 0 : level;
}

// The avatar's upgrade level of the troop (0 without an avatar), held within its levels.
inline int32_t unitLevelOf(const LogicAvatar* avatar, const LogicCharacterData* character) {
  return clampUnitLevel(character, avatar ? avatar->getUnitUpgradeLevel(character) : 0);
}

}  // namespace ostrel
