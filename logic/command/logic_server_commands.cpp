#include "logic/command/logic_server_commands.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"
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
#include "logic/home/byte_stream_helper.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// The avatar is in an alliance and it is the one of that id (a null id never matches).
bool isInAllianceOf(const LogicClientAvatar* avatar, const LogicLong* allianceId) {
  return avatar->getAllianceId() && allianceId && avatar->getAllianceId()->equals(allianceId);
}

bool isHomeOrDefend(const LogicLevel* level) {
  return level->getState() == LogicLevel::kStateHome || level->getState() == LogicLevel::kStateDefend;
}

template <typename T>
void freeOwned(T*& owned) {
  delete owned;
  owned = nullptr;
}

void writeLong(ChecksumEncoder& encoder, const LogicLong* value) {
  encoder.writeLong(value ? *value : LogicLong());
}

const LogicAllianceBadgeData* readBadge(ByteStream& stream) {
  return static_cast<const LogicAllianceBadgeData*>(
      ByteStreamHelper::readDataReference(stream, LogicDataType::kAllianceBadge));
}

}  // namespace

// --- LogicServerCommand ----------------------------------------------------------------------

void LogicServerCommand::destruct() {
  LogicCommand::destruct();
  m_id = -1;
}

void LogicServerCommand::encode(ChecksumEncoder& encoder) {
  encoder.writeInt(m_id);
  LogicCommand::encode(encoder);
}

void LogicServerCommand::decode(ByteStream& stream) {
  m_id = stream.readInt();
  LogicCommand::decode(stream);
}

// --- 1 Join alliance -------------------------------------------------------------------------

LogicJoinAllianceCommand::~LogicJoinAllianceCommand() {
  freeOwned(m_pAllianceId);
  freeOwned(m_pAllianceName);
}

void LogicJoinAllianceCommand::destruct() {
  LogicServerCommand::destruct();
  freeOwned(m_pAllianceId);
  freeOwned(m_pAllianceName);
  m_pAllianceBadge = nullptr;
  m_createdAlliance = false;
}

bool LogicJoinAllianceCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar || !m_pAllianceId || !m_pAllianceName) return false;
  if (m_createdAlliance) {
    const LogicGlobals* globals = LogicDataTables::getGlobals();
    const LogicResourceData* resource = globals->getAllianceCreateResource();
    if (resource) {
      const int32_t cap = avatar->getResourceCap(resource);
      const int32_t cost = globals->getAllianceCreateCost();
      avatar->commodityCountChangeHelper(0, resource, -(cost < cap ? cost : cap));
    }
  }
  LogicLong* allianceId = m_pAllianceId->clone();
  avatar->setAllianceId(allianceId);
  avatar->setAllianceName(new String(*m_pAllianceName));
  avatar->setAllianceBadge(m_pAllianceBadge);
  avatar->setAllianceRole(m_createdAlliance ? 2 : 1);
  avatar->getChangeListener()->allianceJoined(allianceId, m_pAllianceName, m_pAllianceBadge);
  if (m_createdAlliance) {
    level->getGameListener()->allianceCreated();
  } else {
    level->getGameListener()->allianceJoined();
  }
  return true;
}

void LogicJoinAllianceCommand::encode(ChecksumEncoder& encoder) {
  writeLong(encoder, m_pAllianceId);
  encoder.writeString(m_pAllianceName);
  ByteStreamHelper::writeDataReference(encoder, m_pAllianceBadge);
  encoder.writeBoolean(m_createdAlliance);
  LogicServerCommand::encode(encoder);
}

void LogicJoinAllianceCommand::decode(ByteStream& stream) {
  freeOwned(m_pAllianceId);
  freeOwned(m_pAllianceName);
  m_pAllianceId = stream.readLong();
  m_pAllianceName = stream.readString();
  m_pAllianceBadge = readBadge(stream);
  m_createdAlliance = stream.readBoolean();
  LogicServerCommand::decode(stream);
  // Executing copies the id and the name: a join without them is no join.
  if (!m_pAllianceId || !m_pAllianceName) {
    Debugger::warning("LogicJoinAllianceCommand::decode - alliance id or name is NULL");
    stream.setReadError();
  }
}

// --- 2 Leave alliance ------------------------------------------------------------------------

LogicLeaveAllianceCommand::~LogicLeaveAllianceCommand() { freeOwned(m_pAllianceId); }

void LogicLeaveAllianceCommand::destruct() {
  LogicServerCommand::destruct();
  freeOwned(m_pAllianceId);
}

bool LogicLeaveAllianceCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  if (isInAllianceOf(avatar, m_pAllianceId)) {
    avatar->setAllianceId(nullptr);
    avatar->setAllianceName(nullptr);
    avatar->setAllianceBadge(nullptr);
    avatar->getChangeListener()->allianceLeft();
  }
  level->getGameListener()->allianceStreamChanged();
  return true;
}

void LogicLeaveAllianceCommand::encode(ChecksumEncoder& encoder) {
  writeLong(encoder, m_pAllianceId);
  LogicServerCommand::encode(encoder);
}

void LogicLeaveAllianceCommand::decode(ByteStream& stream) {
  freeOwned(m_pAllianceId);
  m_pAllianceId = stream.readLong();
  LogicServerCommand::decode(stream);
}

// --- 3 Change avatar name --------------------------------------------------------------------

LogicChangeAvatarNameCommand::~LogicChangeAvatarNameCommand() { freeOwned(m_pName); }

void LogicChangeAvatarNameCommand::destruct() {
  LogicServerCommand::destruct();
  freeOwned(m_pName);
}

void LogicChangeAvatarNameCommand::setName(String* name) {
  if (name == m_pName) return;
  delete m_pName;
  m_pName = name;
}

bool LogicChangeAvatarNameCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar || !m_pName) return false;
  avatar->setName(new String(*m_pName));
  avatar->setNameSetByUser(true);
  level->getGameListener()->avatarNameChanged();
  return true;
}

void LogicChangeAvatarNameCommand::encode(ChecksumEncoder& encoder) {
  encoder.writeString(m_pName);
  LogicServerCommand::encode(encoder);
}

void LogicChangeAvatarNameCommand::decode(ByteStream& stream) {
  freeOwned(m_pName);
  m_pName = stream.readString();
  LogicServerCommand::decode(stream);
  if (!m_pName) {
    Debugger::warning("LogicChangeAvatarNameCommand::decode - name is NULL");
    stream.setReadError();
  }
}

// --- 4 Donate alliance unit ------------------------------------------------------------------

void LogicDonateAllianceUnitCommand::destruct() {
  LogicServerCommand::destruct();
  m_value = 0;
  m_pUnitData = nullptr;
}

bool LogicDonateAllianceUnitCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar || !m_pUnitData) return true;
  if (avatar->getUnitCount(m_pUnitData) < 1) {
    avatar->getChangeListener()->allianceUnitDonateFailed(m_pUnitData, m_value);
    return true;
  }
  avatar->commodityCountChangeHelper(0, m_pUnitData, -1);
  avatar->xpGained(m_pUnitData->getHousingSpace());
  avatar->getChangeListener()->allianceUnitDonated(m_pUnitData, m_value);
  level->getGameListener()->allianceUnitDonated(m_value, m_pUnitData);
  if (!isHomeOrDefend(level)) return true;
  const LogicArrayList<LogicComponent*>& camps =
      level->getComponentManager()->getComponents(LogicComponent::kTypeUnitStorage);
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

void LogicDonateAllianceUnitCommand::encode(ChecksumEncoder& encoder) {
  encoder.writeInt(m_value);
  ByteStreamHelper::writeDataReference(encoder, m_pUnitData);
  LogicServerCommand::encode(encoder);
}

void LogicDonateAllianceUnitCommand::decode(ByteStream& stream) {
  m_value = stream.readInt();
  m_pUnitData = readCharacterReference(stream);
  LogicServerCommand::decode(stream);
}

// --- 5 Alliance unit received ----------------------------------------------------------------

LogicAllianceUnitReceivedCommand::~LogicAllianceUnitReceivedCommand() { freeOwned(m_pSenderName); }

void LogicAllianceUnitReceivedCommand::destruct() {
  LogicServerCommand::destruct();
  freeOwned(m_pSenderName);
  m_pUnitData = nullptr;
}

void LogicAllianceUnitReceivedCommand::setData(String* senderName, const LogicCharacterData* unit) {
  if (senderName != m_pSenderName) {
    delete m_pSenderName;
    m_pSenderName = senderName;
  }
  m_pUnitData = unit;
}

bool LogicAllianceUnitReceivedCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar || !m_pUnitData || avatar->getAllianceCastleFreeCapacity() < 1) return false;
  avatar->addAllianceUnit(m_pUnitData);
  if (isHomeOrDefend(level)) {
    level->getComponentManager()->addAvatarAllianceUnitsToCastle();
    // A sender without a name (a null string on the wire) is shown as an empty name.
    level->getGameListener()->allianceUnitReceived(m_pSenderName ? *m_pSenderName : String(),
                                                   m_pUnitData);
    if (LogicBuilding* castle = level->getGameObjectManager()->getAllianceCastle()) {
      castle->getListener()->unitAdded(m_pUnitData);
    }
  }
  return true;
}

void LogicAllianceUnitReceivedCommand::encode(ChecksumEncoder& encoder) {
  encoder.writeString(m_pSenderName);
  ByteStreamHelper::writeDataReference(encoder, m_pUnitData);
  LogicServerCommand::encode(encoder);
}

void LogicAllianceUnitReceivedCommand::decode(ByteStream& stream) {
  freeOwned(m_pSenderName);
  m_pSenderName = stream.readString();
  m_pUnitData = readCharacterReference(stream);
  LogicServerCommand::decode(stream);
}

// --- 6 Alliance settings changed -------------------------------------------------------------

LogicAllianceSettingsChangedCommand::~LogicAllianceSettingsChangedCommand() {
  freeOwned(m_pAllianceId);
}

void LogicAllianceSettingsChangedCommand::destruct() {
  LogicServerCommand::destruct();
  freeOwned(m_pAllianceId);
  m_pAllianceBadge = nullptr;
}

bool LogicAllianceSettingsChangedCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  if (isInAllianceOf(avatar, m_pAllianceId)) {
    avatar->setAllianceBadge(m_pAllianceBadge);
    level->getGameListener()->allianceSettingsChanged();
  }
  return true;
}

void LogicAllianceSettingsChangedCommand::encode(ChecksumEncoder& encoder) {
  writeLong(encoder, m_pAllianceId);
  ByteStreamHelper::writeDataReference(encoder, m_pAllianceBadge);
  LogicServerCommand::encode(encoder);
}

void LogicAllianceSettingsChangedCommand::decode(ByteStream& stream) {
  freeOwned(m_pAllianceId);
  m_pAllianceId = stream.readLong();
  m_pAllianceBadge = readBadge(stream);
  LogicServerCommand::decode(stream);
}

// --- 7 Diamonds added ------------------------------------------------------------------------

LogicDiamondsAddedCommand::~LogicDiamondsAddedCommand() { freeOwned(m_text); }

void LogicDiamondsAddedCommand::destruct() {
  LogicServerCommand::destruct();
  freeOwned(m_text);
  m_isFree = false;
  m_amount = 0;
}

void LogicDiamondsAddedCommand::setData(bool isFree, int32_t amount, String* text) {
  if (text != m_text) freeOwned(m_text);
  m_text = text;
  m_isFree = isFree;
  m_amount = amount;
}

bool LogicDiamondsAddedCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  avatar->setDiamonds(avatar->getDiamonds() + m_amount);
  if (m_isFree) {
    avatar->setFreeDiamonds(avatar->getFreeDiamonds() + m_amount);
    level->getGameListener()->gemBuyConfirmation();
  }
  return true;
}

void LogicDiamondsAddedCommand::encode(ChecksumEncoder& encoder) {
  encoder.writeBoolean(m_isFree);
  encoder.writeInt(m_amount);
  encoder.writeString(m_text);
  LogicServerCommand::encode(encoder);
}

void LogicDiamondsAddedCommand::decode(ByteStream& stream) {
  freeOwned(m_text);
  m_isFree = stream.readBoolean();
  m_amount = stream.readInt();
  m_text = stream.readString();
  LogicServerCommand::decode(stream);
}

// --- 8 Change alliance role ------------------------------------------------------------------

LogicChangeAllianceRoleCommand::~LogicChangeAllianceRoleCommand() { freeOwned(m_pAllianceId); }

void LogicChangeAllianceRoleCommand::destruct() {
  LogicServerCommand::destruct();
  freeOwned(m_pAllianceId);
  m_role = 0;
}

void LogicChangeAllianceRoleCommand::setData(LogicLong* allianceId, int32_t role) {
  if (allianceId != m_pAllianceId) {
    delete m_pAllianceId;
    m_pAllianceId = allianceId;
  }
  m_role = role;
}

bool LogicChangeAllianceRoleCommand::execute(LogicLevel* level) {
  LogicClientAvatar* avatar = clientPlayerOf(level);
  if (!avatar) return false;
  if (isInAllianceOf(avatar, m_pAllianceId)) avatar->setAllianceRole(m_role);
  return true;
}

void LogicChangeAllianceRoleCommand::encode(ChecksumEncoder& encoder) {
  writeLong(encoder, m_pAllianceId);
  encoder.writeInt(m_role);
  LogicServerCommand::encode(encoder);
}

void LogicChangeAllianceRoleCommand::decode(ByteStream& stream) {
  freeOwned(m_pAllianceId);
  m_pAllianceId = stream.readLong();
  m_role = stream.readInt();
  LogicServerCommand::decode(stream);
}

}  // namespace ostrel
