#include "logic/message/alliance_messages.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "logic/command/logic_command_factory.h"
#include "logic/data/logic_data_type.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

namespace {

const LogicData* readBadge(ByteStream& stream) {
  return readDataReferenceIn(stream, LogicDataType::kAllianceBadge);
}

}  // namespace

// --- AllianceHeaderEntry ---------------------------------------------------------------------

void AllianceHeaderEntry::encode(ByteStream& stream) const {
  writeRequiredId(stream, m_allianceId.get(), "AllianceHeaderEntry");
  stream.writeString(m_name.get());
  ByteStreamHelper::writeDataReference(stream, m_badge);
  stream.writeInt(m_allianceType);
  stream.writeInt(m_memberCount);
  stream.writeInt(m_score);
}

void AllianceHeaderEntry::decode(ByteStream& stream) {
  m_allianceId.reset(stream.readLong());
  m_name.reset(stream.readString());
  m_badge = readBadge(stream);
  m_allianceType = stream.readInt();
  m_memberCount = stream.readInt();
  m_score = stream.readInt();
}

void AllianceHeaderEntry::destruct() {
  m_allianceId.reset();
  m_name.reset();
  m_badge = nullptr;
  m_allianceType = 0;
  m_memberCount = 0;
  m_score = 0;
}

// --- AllianceMemberEntry ---------------------------------------------------------------------

void AllianceMemberEntry::encode(ByteStream& stream) const {
  writeRequiredId(stream, m_avatarId.get(), "AllianceMemberEntry");
  stream.writeString(m_extraText.get());
  stream.writeString(m_name.get());
  stream.writeInt(m_role);
  stream.writeInt(m_expLevel);
  stream.writeInt(m_score);
  writeRequiredId(stream, m_homeId.get(), "AllianceMemberEntry");
}

void AllianceMemberEntry::decode(ByteStream& stream) {
  m_avatarId.reset(stream.readLong());
  m_extraText.reset(stream.readString());
  m_name.reset(stream.readString());
  m_role = stream.readInt();
  m_expLevel = stream.readInt();
  m_score = stream.readInt();
  m_homeId.reset(stream.readLong());
}

void AllianceMemberEntry::destruct() {
  m_avatarId.reset();
  m_homeId.reset();
  m_extraText.reset();
  m_name.reset();
  m_role = 0;
  m_expLevel = 0;
  m_score = 0;
}

bool AllianceMemberEntry::canBeManagedBy(int32_t actorRole) const {
  if (actorRole == AllianceRole::kLeader) return m_role != AllianceRole::kLeader;
  if (actorRole == AllianceRole::kAdmin) return m_role == AllianceRole::kMember;
  return false;
}

// --- AllianceFullEntry -----------------------------------------------------------------------

void AllianceFullEntry::encode(ByteStream& stream) const {
  if (m_header) {
    m_header->encode(stream);
  } else {
    AllianceHeaderEntry().encode(stream);
  }
  stream.writeString(m_description.get());
  encodeRecordList(stream, m_members.get());
}

void AllianceFullEntry::decode(ByteStream& stream) {
  m_header.reset(new AllianceHeaderEntry());
  m_header->decode(stream);
  m_description.reset(stream.readString());
  m_members = decodeRecordList<AllianceMemberEntry>(
      stream, AllianceMemberEntry::kMinWireBytes,
      [](ByteStream&) { return new AllianceMemberEntry(); });
}

void AllianceFullEntry::destruct() {
  m_header.reset();
  m_members.reset();
  m_description.reset();
}

AllianceFullEntry* AllianceFullEntry::clone() const {
  ByteStream stream;
  encode(stream);
  stream.resetOffset();
  auto* copy = new AllianceFullEntry();
  copy->decode(stream);
  return copy;
}

// --- Client to server ------------------------------------------------------------------------

void CreateAllianceMessage::encodeBody(ByteStream& stream) {
  stream.writeString(m_name.get());
  stream.writeString(m_description.get());
  ByteStreamHelper::writeDataReference(stream, m_badge);
  stream.writeInt(m_allianceType);
}

void CreateAllianceMessage::decodeBody(ByteStream& stream) {
  m_name.reset(stream.readString());
  m_description.reset(stream.readString());
  m_badge = readBadge(stream);
  m_allianceType = stream.readInt();
}

void CreateAllianceMessage::destruct() {
  PelagonMessage::destruct();
  m_name.reset();
  m_description.reset();
  m_badge = nullptr;
  m_allianceType = 0;
}

void ChangeAllianceSettingsMessage::encodeBody(ByteStream& stream) {
  stream.writeString(m_description.get());
  ByteStreamHelper::writeDataReference(stream, m_badge);
  stream.writeInt(m_allianceType);
}

void ChangeAllianceSettingsMessage::decodeBody(ByteStream& stream) {
  m_description.reset(stream.readString());
  m_badge = readBadge(stream);
  m_allianceType = stream.readInt();
}

void ChangeAllianceSettingsMessage::destruct() {
  PelagonMessage::destruct();
  m_description.reset();
  m_badge = nullptr;
  m_allianceType = 0;
}

void RequestJoinAllianceMessage::encodeBody(ByteStream& stream) {
  writeRequiredId(stream, m_allianceId.get(), "RequestJoinAllianceMessage");
  stream.writeString(m_message.get());
}

void RequestJoinAllianceMessage::decodeBody(ByteStream& stream) {
  m_allianceId.reset(stream.readLong());
  m_message.reset(stream.readString());
}

void RequestJoinAllianceMessage::destruct() {
  PelagonMessage::destruct();
  m_allianceId.reset();
  m_message.reset();
}

// --- Server to client ------------------------------------------------------------------------

void AllianceDataMessage::encodeBody(ByteStream& stream) {
  if (m_entry) {
    m_entry->encode(stream);
  } else {
    AllianceFullEntry().encode(stream);
  }
}

void AllianceDataMessage::decodeBody(ByteStream& stream) {
  m_entry.reset(new AllianceFullEntry());
  m_entry->decode(stream);
}

void AllianceDataMessage::destruct() {
  PelagonMessage::destruct();
  m_entry.reset();
}

void JoinableAllianceListMessage::encodeBody(ByteStream& stream) {
  encodeRecordList(stream, m_alliances.get());
}

void JoinableAllianceListMessage::decodeBody(ByteStream& stream) {
  m_alliances = decodeRecordList<AllianceHeaderEntry>(
      stream, AllianceHeaderEntry::kMinWireBytes,
      [](ByteStream&) { return new AllianceHeaderEntry(); });
}

void JoinableAllianceListMessage::destruct() {
  PelagonMessage::destruct();
  m_alliances.reset();
}

void AllianceMemberMessage::encodeBody(ByteStream& stream) {
  if (m_member) {
    m_member->encode(stream);
  } else {
    AllianceMemberEntry().encode(stream);
  }
}

void AllianceMemberMessage::decodeBody(ByteStream& stream) {
  m_member.reset(new AllianceMemberEntry());
  m_member->decode(stream);
}

void AllianceMemberMessage::destruct() {
  PelagonMessage::destruct();
  m_member.reset();
}

LogicCommand* decodeCommandOfType(ByteStream& stream, int32_t commandType,
                                  const char* messageName) {
  if (stream.hasReadError()) return nullptr;
  OwnedRecord<LogicCommand> command(LogicCommandFactory::createCommand(commandType));
  if (command == nullptr) {
    Debugger::warning(
        String::format("%s: no command of type %d to decode", messageName, commandType));
    stream.setReadError();
    return nullptr;
  }
  command->decode(stream);
  return stream.hasReadError() ? nullptr : command.release();
}

void encodeHeldCommand(ByteStream& stream, LogicCommand* command, const char* messageName) {
  if (command == nullptr) {
    Debugger::warning(String::format("%s without a command: nothing written", messageName));
    return;
  }
  command->encode(stream);
}

}  // namespace ostrel
