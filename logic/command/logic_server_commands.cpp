/*
 * Carries out the server commands on the client player's avatar and on the level. Each execute
 * first gets the avatar through clientPlayerOf and stops when it is missing or a field it needs is
 * null. It then changes the avatar and informs the avatar's change listener and the level's game
 * listener. Leaving, badge and role changes act only when isInAllianceOf matches the command's id
 * to the avatar's current alliance. Troop donation and receipt touch the army camps or the castle
 * only at home or in a defence.
 */
#include "logic/command/logic_server_commands.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_helpers.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// The avatar is in an alliance and it is the one of that id (a null id never matches).
bool isInAllianceOf(const LogicClientAvatar* avatar, const LogicLong* allianceId) {
  // The avatar's id is tested first, so an avatar outside any alliance never reaches equals.
  return avatar->getAllianceId() && allianceId && avatar->getAllianceId()->equals(allianceId);
}

bool isHomeOrDefend(const LogicLevel* level) {
  const int32_t state = level->getState();
  return state == LogicLevelMode::kStateHome || state == LogicLevelMode::kStateDefend;
}

}  // namespace

// --- 1 Join alliance -------------------------------------------------------------------------

bool LogicJoinAllianceCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar || !m_allianceId || !m_allianceName) return false;
  if (m_createdAlliance) {
    const LogicGlobals* globals = LogicDataTables::getGlobals();
    const LogicResourceData* resource = globals->getAllianceCreateResource();
    if (resource) {
      // The founding cost is clamped to the avatar's cap for the resource, not to what it holds:
      // cost 40000 with cap 10000 deducts 10000, and cost 40000 with cap 100000 deducts 40000.
      const int32_t cap = avatar->getResourceCap(resource);
      const int32_t cost = globals->getAllianceCreateCost();
      avatar->commodityCountChangeHelper(0, resource, -(cost < cap ? cost : cap));
    }
  }
  // The avatar gets a clone of the id and a fresh copy of the name, so the command's owned fields
  // stay with the command.
  LogicLong* allianceId = m_allianceId->clone();
  avatar->setAllianceId(allianceId);
  avatar->setAllianceName(new String(*m_allianceName));
  avatar->setAllianceBadge(m_pAllianceBadge);
  avatar->setAllianceRole(m_createdAlliance ? 2 : 1);
  // The change listener receives the avatar's cloned id but the command's own name string.
  avatar->getChangeListener()->allianceJoined(allianceId, m_allianceName.get(), m_pAllianceBadge);
  if (m_createdAlliance) {
    level->getGameListener()->allianceCreated();
  } else {
    level->getGameListener()->allianceJoined();
  }
  return true;
}

void LogicJoinAllianceCommand::checkDecoded(ByteStream& stream) {
  // Runs after decoding. Only a null id or a null name sets the read error.
  if (m_allianceId && m_allianceName) return;
  Debugger::warning("LogicJoinAllianceCommand::decode - alliance id or name is NULL");
  stream.setReadError();
}

// --- 2 Leave alliance ------------------------------------------------------------------------

bool LogicLeaveAllianceCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  // A leave for another alliance's id changes nothing on the avatar, but the game listener below
  // still hears allianceStreamChanged, and the command still returns true.
  if (isInAllianceOf(avatar, m_allianceId.get())) {
    avatar->setAllianceId(nullptr);
    avatar->setAllianceName(nullptr);
    avatar->setAllianceBadge(nullptr);
    avatar->getChangeListener()->allianceLeft();
  }
  level->getGameListener()->allianceStreamChanged();
  return true;
}

// --- 3 Change avatar name --------------------------------------------------------------------

bool LogicChangeAvatarNameCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar || !m_name) return false;
  avatar->setName(new String(*m_name));
  avatar->setNameSetByUser(true);
  level->getGameListener()->avatarNameChanged();
  return true;
}

void LogicChangeAvatarNameCommand::checkDecoded(ByteStream& stream) {
  if (m_name) return;
  Debugger::warning("LogicChangeAvatarNameCommand::decode - name is NULL");
  stream.setReadError();
}

// --- 4 Donate alliance unit ------------------------------------------------------------------

bool LogicDonateAllianceUnitCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  // A missing avatar or unit row ends the command, yet it returns true here, unlike the other
  // server commands.
  if (!avatar || !m_pUnitData) return true;
  // Without a troop of the kind, counts and experience stay unchanged, only the change listener
  // hears of the failure, and the command still counts as done.
  if (avatar->getUnitCount(m_pUnitData) < 1) {
    avatar->getChangeListener()->allianceUnitDonateFailed(m_pUnitData, m_value);
    return true;
  }
  // One troop leaves the count and its housing space is added as experience: a troop of housing
  // space 5 lowers the count by 1 and gives 5 experience.
  avatar->commodityCountChangeHelper(0, m_pUnitData, -1);
  avatar->xpGained(m_pUnitData->getHousingSpace());
  avatar->getChangeListener()->allianceUnitDonated(m_pUnitData, m_value);
  level->getGameListener()->allianceUnitDonated(m_value, m_pUnitData);
  if (!isHomeOrDefend(level)) return true;
  const LogicArrayList<LogicComponent*>& camps =
      level->getComponentManager()->getComponents(LogicComponent::kTypeUnitStorage);
  // Camps are visited in the component manager's order. Only the first camp that knows the kind
  // (index not -1) and holds at least one gives a unit up. Its building's listener hears
  // unitDonated before the removal. If no camp holds one, only the avatar's count has fallen.
  for (int32_t i = 0; i < camps.size(); ++i) {
    auto* camp = static_cast<LogicUnitStorageComponent*>(camps.get(i));
    const int32_t index = camp->getUnitTypeIndex(m_pUnitData);
    if (index == -1 || camp->getUnitCount(index) < 1) continue;
    camp->getParent()->getListener()->unitDonated(m_pUnitData);
    camp->removeUnits(m_pUnitData, 1);
    break;
  }
  return true;
}

// --- 5 Alliance unit received ----------------------------------------------------------------

bool LogicAllianceUnitReceivedCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  // Refused when the castle has less than one free space.
  if (!avatar || !m_pUnitData || avatar->getAllianceCastleFreeCapacity() < 1) return false;
  // The avatar gains the troop in every state. The castle and the listeners are updated only at
  // home or in a defence.
  avatar->addAllianceUnit(m_pUnitData);
  if (isHomeOrDefend(level)) {
    level->getComponentManager()->addAvatarAllianceUnitsToCastle();
    // A sender without a name (a null string on the wire) is shown as an empty name.
    level->getGameListener()->allianceUnitReceived(m_senderName ? *m_senderName : String(),
                                                   m_pUnitData);
    // A level without an alliance castle skips only the unitAdded notice.
    if (LogicBuilding* castle = level->getGameObjectManager()->getAllianceCastle()) {
      castle->getListener()->unitAdded(m_pUnitData);
    }
  }
  return true;
}

// --- 6 Alliance settings changed -------------------------------------------------------------

bool LogicAllianceSettingsChangedCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  // The badge is replaced, and the listener told, only for the avatar's current alliance.
  if (isInAllianceOf(avatar, m_allianceId.get())) {
    avatar->setAllianceBadge(m_pAllianceBadge);
    level->getGameListener()->allianceSettingsChanged();
  }
  return true;
}

// --- 7 Diamonds added ------------------------------------------------------------------------

bool LogicDiamondsAddedCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  // The amount is added unchecked, so a negative amount lowers the balance. For example, 100
  // diamonds plus a free 50 gives 150, the free diamonds also rise by 50, and only free diamonds
  // bring gemBuyConfirmation.
  avatar->setDiamonds(avatar->getDiamonds() + m_amount);
  if (m_isFree) {
    avatar->setFreeDiamonds(avatar->getFreeDiamonds() + m_amount);
    level->getGameListener()->gemBuyConfirmation();
  }
  return true;
}

// --- 8 Change alliance role ------------------------------------------------------------------

bool LogicChangeAllianceRoleCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  // The role is stored without range check and no listener is told.
  if (isInAllianceOf(avatar, m_allianceId.get())) avatar->setAllianceRole(m_role);
  return true;
}

}  // namespace ostrel
