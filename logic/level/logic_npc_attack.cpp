/*
 * Runs a computer village's raid on the home. The constructor takes the visitor avatar as attacker
 * and looks up the Defense building class. update meters units out on a cooldown counted in full
 * ticks. placeOneUnit picks the drop tile on its first call, then places the first unit kind the
 * attacker still has and aims it at defences. The drop tile, the first-unit flag and the finished
 * flag persist across calls until destruct resets them.
 */
#include "logic/level/logic_npc_attack.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/component/logic_combat_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_attacker_placement.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {

// The cooldown starts at 0, so the first update drops a unit at once. After each drop it is set to
// 200 and loses 64 per full tick: 136, 72 and 8 over the next three ticks, then -56 on the fourth,
// so there is a drop every four full ticks.
constexpr int32_t kCooldownPerFullTick = 64;
constexpr int32_t kCooldownPerUnit = 200;
constexpr int32_t kTileSize = 512;

}  // namespace

LogicNpcAttack::LogicNpcAttack(LogicLevel* level)
    : m_pNpcAvatar(level->getVisitorAvatar()), m_pLevel(level) {
  m_pDefenseClass = LogicDataTables::getBuildingClassByName(String("Defense"), nullptr);
  if (!m_pDefenseClass) Debugger::error("LogicNpcAttack - Unable to find Defense building class");
}

void LogicNpcAttack::destruct() {
  m_pDefenseClass = nullptr;
  m_pNpcAvatar = nullptr;
  m_pLevel = nullptr;
  m_placeCooldown = 0;
  m_finished = false;
  m_firstUnitPlaced = false;
  m_attackPositionX = -1;
  m_attackPositionY = -1;
}

void LogicNpcAttack::update() {
  if (m_finished) return;
  m_placeCooldown -= kCooldownPerFullTick;
  if (m_placeCooldown > 0) return;
  m_finished = !placeOneUnit();
  m_placeCooldown = kCooldownPerUnit;
}

void LogicNpcAttack::chooseAttackPosition() {
  const int32_t width = m_pLevel->getWidthInTiles();
  // Only the band of rows above the play area is searched, with y from 0 to kPlayAreaStart - 2,
  // and the target is the middle of that band and of the map width.
  const int32_t rows = LogicLevel::kPlayAreaStart - 1;
  const int32_t targetX = width / 2;
  const int32_t targetY = (LogicLevel::kPlayAreaStart - 1) / 2;
  const LogicTileMap* tileMap = m_pLevel->getTileMap();
  int32_t best = -1;
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t y = 0; y < rows; ++y) {
      const LogicTile* tile = tileMap->getTile(x, y);
      if (!tile || !tile->isPassable()) continue;
      // Squared distance keeps the comparison in integers: a tile two columns and one row from the
      // target scores 4 + 1 = 5.
      const int32_t distance = (x - targetX) * (x - targetX) + (y - targetY) * (y - targetY);
      // On equal distance the tile scanned first stays.
      if (best < 0 || distance < best) {
        best = distance;
        m_attackPositionX = x;
        m_attackPositionY = y;
      }
    }
  }
  // best stays -1 only when no tile in the band exists and is passable.
  if (best < 0) Debugger::error("LogicNpcAttack::placeOneUnit - No attack position found!");
}

bool LogicNpcAttack::placeOneUnit() {
  // -1, -1 marks a drop spot not chosen yet, so the search runs once per attack, or again after
  // destruct.
  if (m_attackPositionX == -1 && m_attackPositionY == -1) chooseAttackPosition();
  // An attacker without a unit list counts as out of units, and update turns that into the attack
  // finishing.
  if (!m_pNpcAvatar || !m_pNpcAvatar->getUnitCounts()) return false;
  const LogicCharacterData* unit = nullptr;
  for (const std::unique_ptr<LogicDataSlot>& slot : *m_pNpcAvatar->getUnitCounts()) {
    // Slots are taken in list order; the first with data and a count of at least 1 is used, and
    // empty or zero slots are skipped.
    if (slot->getData() && slot->getCount() >= 1) {
      unit = static_cast<const LogicCharacterData*>(slot->getData());
      break;
    }
  }
  if (!unit) return false;
  // Tile coordinates become map units at 512 per tile, so tile (22, 3) drops the unit at (11264,
  // 1536).
  LogicCharacter* character = placeAttacker(m_pNpcAvatar, unit, m_pLevel,
                                            m_attackPositionX * kTileSize,
                                            m_attackPositionY * kTileSize);
  // Only the first unit of the attack announces the raid.
  if (!m_firstUnitPlaced) character->getListener()->npcSpawned();
  // Every unit of the raid goes for the defences first, at full damage.
  if (LogicCombatComponent* combat = character->getCombatComponent()) {
    combat->setPreferredTarget(m_pDefenseClass, 100);
  }
  m_firstUnitPlaced = true;
  return true;
}

}  // namespace ostrel
