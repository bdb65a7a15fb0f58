/*
 * A troop on the level built from a character row. The constructor creates hitpoint, combat and
 * movement components from level 0, and setUpgradeLevel then refills them with a chosen level's
 * values. Each sub-tick advances the movement system and copies its position onto the object,
 * while tick only counts time after death. shouldBeRemoved ends the unit once its limited attacks
 * are used, the level leaves combat, or it has been dead long enough. On destruction a castle
 * defender is taken from the owner and a tombstone may be placed.
 */
#include "logic/gameobject/logic_character.h"

#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "common/ostrel/arith32.h"
#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_movement_system.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

LogicCharacter::LogicCharacter(const LogicData* data, LogicLevel* level)
    : LogicGameObject(data, level) {
  const LogicCharacterData* row = getCharacterData();
  addComponent(new LogicHitpointComponent(this, row->getHitpoints(0), 0));
  addComponent(new LogicCombatComponent(this, row->getAttackSpeed(0), row->getAttackRange(0),
                                        row->getDamagePerAttack(0), false));
  addComponent(new LogicMovementComponent(this, row->getSpeed(), row->isFlying()));
  // This runs after the components exist, so the level-0 preferences, target types and die effect
  // reach them.
  setUpgradeLevel(0);
}

const LogicCharacterData* LogicCharacter::getCharacterData() const {
  return static_cast<const LogicCharacterData*>(m_pData);
}

LogicCombatComponent* LogicCharacter::getCombatComponent() const {
  return static_cast<LogicCombatComponent*>(getComponent(LogicComponent::kTypeCombat));
}

int32_t LogicCharacter::combatAttackCount() const {
  const LogicCombatComponent* combat = getCombatComponent();
  return combat ? combat->getHitCount() : 0;
}

LogicMovementComponent* LogicCharacter::getMovementComponent() const {
  return static_cast<LogicMovementComponent*>(getComponent(LogicComponent::kTypeMovement));
}

// Each call refills hitpoints to the level's maximum, so it also heals.
void LogicCharacter::setUpgradeLevel(int32_t level) {
  const LogicCharacterData* row = getCharacterData();
  m_upgradeLevel = level;
  LogicCombatComponent* combat = getCombatComponent();
  if (combat) {
    combat->setPreferredTarget(row->getPreferedTargetBuilding(),
                               WrapMul(row->getPreferedTargetDamageMod(), 100));
    combat->setTargetTypes(row->getAirTargets(), row->getGroundTargets());
  }
  if (LogicHitpointComponent* hitpoints = getHitpointComponent()) {
    hitpoints->setMaxHitpoints(row->getHitpoints(level));
    hitpoints->setHitpoints(row->getHitpoints(level));
    hitpoints->setDieEffect(row->getDieEffect(level));
  }
  if (combat) {
    combat->setAttackValues(row->getAttackSpeed(level), row->getAttackRange(level),
                            row->getDamagePerAttack(level));
    combat->setDamageRadius(row->getDamageRadius(level));
    combat->setProjectile(row->getProjectile(level));
    combat->setEffects(row->getAttackEffect(level), row->getHitEffect(level));
  }
}

// The movement system gets the same position; otherwise the next subTick would copy its old
// position back.
void LogicCharacter::setInitialPosition(int32_t x, int32_t y) {
  LogicGameObject::setInitialPosition(x, y);
  if (LogicMovementComponent* movement = getMovementComponent()) {
    movement->getMovementSystem()->setPosition(x, y);
  }
}

// While dead the counter grows by 64 per tick, and shouldBeRemoved compares it with
// kDeathTimeLimit.
void LogicCharacter::tick() {
  if (!isAlive()) m_deathTime += 64;
}

void LogicCharacter::subTick() {
  LogicMovementComponent* movement = getMovementComponent();
  if (!movement) return;
  movement->subTick();
  const LogicVector2& position = movement->getMovementSystem()->getPosition();
  setPositionXY(position.getX(), position.getY());
}

// An attack count below 1 means no limit. Leaving the combat state removes every character.
bool LogicCharacter::shouldBeRemoved() const {
  int32_t attackCount = getCharacterData()->getAttackCount(m_upgradeLevel);
  if (attackCount >= 1 && combatAttackCount() >= attackCount) return true;
  if (!m_pLevel->isInCombatState()) return true;
  return m_deathTime > kDeathTimeLimit;
}

void LogicCharacter::onDestroyed() {
  const LogicHitpointComponent* hitpoints = getHitpointComponent();
  // Only team 1 characters are taken from the owner's alliance units.
  if (hitpoints && hitpoints->getTeam() == 1) {
    // A defender that came out of the alliance castle.
    if (LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar()) {
      owner->removeAllianceUnit(getCharacterData());
      if (LogicAvatarChangeListener* listener = owner->getChangeListener()) {
        listener->allianceUnitRemoved(getCharacterData());
      }
    }
  }
  // The tombstone is placed before the base teardown, while tile and position still hold.
  placeTombStone();
  LogicGameObject::onDestroyed();
}

// No tombstone is placed for an ejected unit, at the level's cap, off a passable tile, or on a
// tile holding an obstacle or building. Its position is the tile's corner in 512-per-tile units,
// e.g. tile 3 becomes 1536.
void LogicCharacter::placeTombStone() {
  if (m_ejected || m_pLevel->getTombStoneCount() >= kMaxTombStones) return;
  int32_t tileX = getTileX();
  int32_t tileY = getTileY();
  const LogicTile* tile = m_pLevel->getTileMap()->getTile(tileX, tileY);
  if (!tile || !tile->isPassable()) return;
  const LogicTile::GameObjects objects = tile->getGameObjects();
  for (int32_t i = 0; i < objects.size(); ++i) {
    int32_t type = objects.get(i)->getType();
    if (type == kTypeObstacle || type == kTypeBuilding) return;
  }
  // Without a "TombStone" row the character leaves none.
  const LogicData* row = LogicDataTables::getTable(LogicDataType::kObstacle)
                             ->getDataByName(String("TombStone"), nullptr);
  LogicGameObject* tombStone = LogicGameObjectFactory::createGameObject(row, m_pLevel);
  if (!tombStone) return;
  tombStone->setInitialPosition(tileX * 512, tileY * 512);
  m_pLevel->getGameObjectManager()->addGameObject(tombStone);
}

void LogicCharacter::eject() {
  if (getCharacterData()->isFlying()) return;
  // The flag is set before the damage, so the onDestroyed that follows skips the tombstone.
  m_ejected = true;
  // Damage of the unit's own maximum hitpoints: the death runs its whole course (onDestroyed
  // without a tombstone, the battle status, the die effect); a dead unit takes none.
  if (LogicHitpointComponent* hitpoints = getHitpointComponent()) {
    hitpoints->causeDamage(hitpoints->getMaxHitpoints());
  }
}

// After the base teardown, the level, death counter and ejected flag return to their initial
// values.
void LogicCharacter::destruct() {
  LogicGameObject::destruct();
  m_upgradeLevel = 0;
  m_deathTime = 0;
  m_ejected = false;
}

int32_t LogicCharacter::getDirection() const {
  const LogicMovementComponent* movement = getMovementComponent();
  // Without a movement component the direction is 0.
  return movement ? movement->getMovementSystem()->getDirection() : 0;
}

}  // namespace ostrel
