/*
 * Carries out the home unit commands against a building found by its game object id. buildingOf
 * turns the id into a building or null, and clientPlayerOf gives the paying avatar. Each execute
 * checks both before it uses the building's unit production or unit upgrade component. Training
 * and research pay the troop's resource through hasEnoughResources and commodityCountChangeHelper,
 * and the training speed-up pays diamonds. For training and cancelling, checkDecoded runs
 * checkCount, which sets the stream's read error for a count above kMaxCount, and execute checks
 * the same bound again. Returning false refuses a command.
 */
#include "logic/command/logic_unit_commands.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/string.h"
#include "common/ostrel/track.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_helpers.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/component/logic_unit_level.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/component/logic_unit_upgrade_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/wire/byte_stream_helper.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// The building of that id; null for no object or an object of another type.
LogicBuilding* buildingOf(const LogicLevel* level, int32_t gameObjectId) {
  LogicGameObject* object = level->getGameObjectManager()->getGameObjectByID(gameObjectId);
  // The type is checked before the static_cast, because the id may name an object that is not a
  // building. Null then stops the command.
  if (!object || object->getType() != LogicGameObject::kTypeBuilding) return nullptr;
  return static_cast<LogicBuilding*>(object);
}

// A count read from the wire: above the largest queue it can only be forged.
void checkCount(ByteStream& stream, int32_t count, int32_t maxCount, const char* command) {
  // The bound is inclusive: 100 passes and 101 fails. A zero or negative count passes here, and
  // execute refuses counts below 1.
  if (count <= maxCount) return;
  Debugger::warning(String::format("%s::decode - count %d is too high", command, count));
  stream.setReadError();
}

}  // namespace

// --- 508 Train unit --------------------------------------------------------------------------

bool LogicTrainUnitCommand::execute(LogicLevel* level) {
  LogicBuilding* barracks = buildingOf(level, m_gameObjectId);
  // Only a forged command gets here (decode refuses it): refused instead of ending the game.
  if (m_count > kMaxCount) {
    Debugger::warning("LogicTraingUnitCommand - Count is too hight");
    return false;
  }
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!barracks || !m_pUnitData || m_count < 1 || !avatar) return false;
  const LogicResourceData* resource = m_pUnitData->getTrainingResource();
  if (!resource) return false;
  // The cost is computed once, at the troop's current level, so every unit in the loop costs the
  // same. For example, count 5 at cost 25 with 60 of the resource queues 2 units for 50, and the
  // third fails the resource check.
  const int32_t cost = m_pUnitData->getTrainingCost(unitLevelOf(avatar, m_pUnitData));
  int32_t queued = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    LogicUnitProductionComponent* production = barracks->getUnitProductionComponent();
    // Room in the queue is checked before payment, so a full queue never charges.
    if (!production || !production->canAddUnit(m_pUnitData)) break;
    // The player hears of missing resources only when not even the first unit is paid.
    if (!avatar->hasEnoughResources(resource, cost, queued == 0, this)) break;
    avatar->commodityCountChangeHelper(0, resource, -cost);
    production->addUnit(m_pUnitData);
    ++queued;
  }
  // Partial training counts as success: true as soon as one unit was queued and paid.
  return queued > 0;
}

void LogicTrainUnitCommand::checkDecoded(ByteStream& stream) {
  checkCount(stream, m_count, kMaxCount, "LogicTrainUnitCommand");
}

// --- 509 Cancel unit production --------------------------------------------------------------

bool LogicCancelUnitProductionCommand::execute(LogicLevel* level) {
  LogicBuilding* barracks = buildingOf(level, m_gameObjectId);
  if (!barracks) return false;
  LogicUnitProductionComponent* production = barracks->getUnitProductionComponent();
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!production || !m_pUnitData || m_count < 1 || m_count > kMaxCount || !avatar) return false;
  const LogicResourceData* resource = m_pUnitData->getTrainingResource();
  // Only a unit that was queued is refunded: cancelling more than the queue holds (or a kind
  // never queued) must not make resources.
  for (int32_t i = 0; i < m_count; ++i) {
    // The loop stops at the first unit removeUnit cannot take: count 3 with two queued refunds
    // two. Each refund uses the cost at the troop's current level.
    if (!production->removeUnit(m_pUnitData)) break;
    const int32_t cost = m_pUnitData->getTrainingCost(unitLevelOf(avatar, m_pUnitData));
    // A troop without a training resource is removed without refund.
    if (resource) avatar->commodityCountChangeHelper(0, resource, cost);
  }
  // Returns true even when no unit was removed.
  return true;
}

void LogicCancelUnitProductionCommand::checkDecoded(ByteStream& stream) {
  checkCount(stream, m_count, kMaxCount, "LogicCancelUnitProductionCommand");
}

// --- 511 Request alliance units --------------------------------------------------------------

bool LogicRequestAllianceUnitsCommand::execute(LogicLevel* level) {
  LogicBuilding* castle = level->getGameObjectManager()->getAllianceCastle();
  if (!castle) return false;
  LogicBunkerComponent* bunker = castle->getBunkerComponent();
  // Any cooldown left refuses the request.
  if (!bunker || bunker->getUnitRequestCooldownSeconds() != 0) return false;
  // The cooldown starts even when the level has no home owner to notify.
  if (LogicAvatar* owner = level->getHomeOwnerAvatar()) {
    owner->getChangeListener()->allianceUnitsRequested(
        castle->getUpgradeLevel(), bunker->getUsedCapacity(), bunker->getMaxCapacity());
  }
  bunker->startUnitRequestCooldown();
  return true;
}

// --- 513 Speed up training -------------------------------------------------------------------

bool LogicSpeedUpTrainingCommand::execute(LogicLevel* level) {
  LogicBuilding* barracks = buildingOf(level, m_gameObjectId);
  if (!barracks) return false;
  LogicUnitProductionComponent* production = barracks->getUnitProductionComponent();
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!production || !avatar) return false;
  // The price comes from the remaining seconds of the whole queue, not of one slot.
  const int32_t cost = LogicGameRules::getSpeedUpCost(production->getTotalRemainingSeconds());
  // Diamonds are checked before housing space. Without enough diamonds the command is refused.
  if (!avatar->hasEnoughDiamonds(cost, true, level)) return false;
  // Without housing for every queued unit, only a message is shown. No diamonds are spent, nothing
  // is sped up, and the command still returns true.
  if (!production->canStoreAllUnits()) {
    level->getGameListener()->showMessage(String("TID_NOT_ENOUGH_HOUSING_SPACE"), true);
    return true;
  }
  int32_t units = 0;
  // The units of all slots are summed before the speed-up, and the total is reported to
  // diamondsSpent below.
  for (int32_t i = 0; i < production->getSlotCount(); ++i) units += production->getSlotUnitCount(i);
  // The tracked amount is the free-diamond balance after useDiamonds minus before, so it shows how
  // the free diamonds moved.
  const int32_t freeBefore = avatar->getFreeDiamonds();
  avatar->useDiamonds(cost);
  if (Track::hasSession()) {
    EventTracker::trackSpendPC(String("speedup_training"), String(""), cost,
                               avatar->getFreeDiamonds() - freeBefore);
  }
  production->speedUp();
  avatar->getChangeListener()->diamondsSpent(2, barracks->getGlobalID(), units, cost);
  level->getGameListener()->unitSpeedUpSucceeded();
  return true;
}

// --- 515 Cancel upgrade unit -----------------------------------------------------------------

bool LogicCancelUpgradeUnitCommand::execute(LogicLevel* level) {
  LogicBuilding* laboratory = buildingOf(level, m_gameObjectId);
  if (!laboratory) return false;
  LogicUnitUpgradeComponent* upgrade = laboratory->getUnitUpgradeComponent();
  // Refused when no troop is being researched.
  if (!upgrade || !upgrade->getCurrentlyUpgradedUnit()) return false;
  upgrade->cancelUpgrade();
  return true;
}

// --- 516 Upgrade unit ------------------------------------------------------------------------

bool LogicUpgradeUnitCommand::execute(LogicLevel* level) {
  LogicBuilding* laboratory = buildingOf(level, m_gameObjectId);
  if (!laboratory || !m_pUnitData) return false;
  LogicUnitUpgradeComponent* upgrade = laboratory->getUnitUpgradeComponent();
  LogicClientAvatar* avatar = clientPlayerOf(level);
  // canStartUpgrading is asked before any price is looked up or paid.
  if (!upgrade || !avatar || !upgrade->canStartUpgrading(m_pUnitData)) return false;
  const LogicResourceData* resource = m_pUnitData->getUpgradeResource();
  // The price is that of the current level, and the listener hears the next one: a troop at level
  // 3 costs getUpgradeCost(3) and reports 4.
  const int32_t unitLevel = unitLevelOf(avatar, m_pUnitData);
  const int32_t cost = m_pUnitData->getUpgradeCost(unitLevel);
  // A troop without an upgrade resource, or a player short of it, is refused before anything is
  // paid or started.
  if (!resource || !avatar->hasEnoughResources(resource, cost, true, this)) return false;
  avatar->commodityCountChangeHelper(0, resource, -cost);
  upgrade->startUpgrading(m_pUnitData);
  level->getGameListener()->unitUpgradeStarted(m_pUnitData, unitLevel + 1);
  return true;
}

// --- 517 Speed up upgrade unit ---------------------------------------------------------------

bool LogicSpeedUpUpgradeUnitCommand::execute(LogicLevel* level) {
  LogicBuilding* laboratory = buildingOf(level, m_gameObjectId);
  if (!laboratory) return false;
  LogicUnitUpgradeComponent* upgrade = laboratory->getUnitUpgradeComponent();
  if (!upgrade || !upgrade->getCurrentlyUpgradedUnit()) return false;
  // No diamonds are checked here: the command's result is whatever speedUp returns.
  return upgrade->speedUp();
}

}  // namespace ostrel
