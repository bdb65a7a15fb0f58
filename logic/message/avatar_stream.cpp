#include "logic/message/avatar_stream.h"

#include "common/ostrel/byte_stream.h"
#include "logic/data/logic_data_type.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

// --- Entries ---------------------------------------------------------------------------------

void AvatarStreamEntry::encode(ByteStream& stream) const {
  stream.writeInt(m_id);
  writeRequiredId(stream, m_senderAvatarId.get(), "AvatarStreamEntry");
  stream.writeString(m_senderName.get());
  stream.writeInt(m_senderLevel);
  stream.writeInt(m_ageSeconds);
  stream.writeBoolean(m_removed);
  stream.writeBoolean(m_new);
}

void AvatarStreamEntry::decode(ByteStream& stream) {
  m_id = stream.readInt();
  m_senderAvatarId.reset(stream.readLong());
  m_senderName.reset(stream.readString());
  m_senderLevel = stream.readInt();
  m_ageSeconds = stream.readInt();
  m_removed = stream.readBoolean();
  m_new = stream.readBoolean();
}

void AvatarStreamEntry::updateFrom(const AvatarStreamEntry&) {}

void AvatarStreamEntry::destruct() {
  m_id = 0;
  m_senderAvatarId.reset();
  m_senderName.reset();
  m_senderLevel = 0;
  m_ageSeconds = 0;
  m_removed = false;
  m_new = true;
}

void BattleReportStreamEntry::encode(ByteStream& stream) const {
  AvatarStreamEntry::encode(stream);
  stream.writeString(m_battleLog.get());
  stream.writeBoolean(m_revengeUsed);
}

void BattleReportStreamEntry::decode(ByteStream& stream) {
  AvatarStreamEntry::decode(stream);
  m_battleLog.reset(stream.readString());
  m_revengeUsed = stream.readBoolean();
}

void BattleReportStreamEntry::updateFrom(const AvatarStreamEntry& other) {
  if (other.getStreamEntryType() == kType)
    m_revengeUsed = static_cast<const BattleReportStreamEntry&>(other).m_revengeUsed;
}

void BattleReportStreamEntry::destruct() {
  AvatarStreamEntry::destruct();
  m_battleLog.reset();
  m_revengeUsed = false;
}

void AllianceAvatarStreamEntry::encode(ByteStream& stream) const {
  AvatarStreamEntry::encode(stream);
  writeRequiredId(stream, m_allianceId.get(), "AvatarStreamEntry");
  stream.writeString(m_allianceName.get());
  ByteStreamHelper::writeDataReference(stream, m_allianceBadge);
}

void AllianceAvatarStreamEntry::decode(ByteStream& stream) {
  AvatarStreamEntry::decode(stream);
  m_allianceId.reset(stream.readLong());
  m_allianceName.reset(stream.readString());
  m_allianceBadge = readDataReferenceIn(stream, LogicDataType::kAllianceBadge);
}

void AllianceAvatarStreamEntry::destruct() {
  AvatarStreamEntry::destruct();
  m_allianceId.reset();
  m_allianceName.reset();
  m_allianceBadge = nullptr;
}

AvatarStreamEntry* AvatarStreamEntryFactory::createStreamEntryByType(int32_t type) {
  switch (type) {
    case BattleReportStreamEntry::kType:
      return new BattleReportStreamEntry();
    case JoinAllianceResponseAvatarStreamEntry::kType:
      return new JoinAllianceResponseAvatarStreamEntry();
    case AllianceInvitationAvatarStreamEntry::kType:
      return new AllianceInvitationAvatarStreamEntry();
    default:
      return nullptr;
  }
}

// --- Messages --------------------------------------------------------------------------------

void ChangeAvatarNameMessage::encodeBody(ByteStream& stream) {
  stream.writeString(m_name.get());
  stream.writeBoolean(m_flag);
}

void ChangeAvatarNameMessage::decodeBody(ByteStream& stream) {
  m_name.reset(stream.readString());
  m_flag = stream.readBoolean();
}

void ChangeAvatarNameMessage::destruct() {
  PelagonMessage::destruct();
  m_name.reset();
  m_flag = false;
}

void AvatarStreamMessage::encodeBody(ByteStream& stream) {
  encodeTypedEntryList(stream, m_entries.get());
}

void AvatarStreamMessage::decodeBody(ByteStream& stream) {
  m_entries = decodeRecordList<AvatarStreamEntry>(
      stream, 4 + AvatarStreamEntry::kMinWireBytes, [](ByteStream& in) {
        return makeTypedEntry(in, &AvatarStreamEntryFactory::createStreamEntryByType,
                              "avatar stream entry");
      });
}

void AvatarStreamMessage::destruct() {
  PelagonMessage::destruct();
  m_entries.reset();
}

void AvatarStreamEntryMessage::encodeBody(ByteStream& stream) {
  if (!m_entry) {
    stream.writeInt(0);
    return;
  }
  stream.writeInt(m_entry->getStreamEntryType());
  m_entry->encode(stream);
}

void AvatarStreamEntryMessage::decodeBody(ByteStream& stream) {
  m_entry.reset(makeTypedEntry(stream, &AvatarStreamEntryFactory::createStreamEntryByType,
                               "avatar stream entry"));
  if (m_entry)
    m_entry->decode(stream);
  else
    stream.setReadError();
}

void AvatarStreamEntryMessage::destruct() {
  PelagonMessage::destruct();
  m_entry.reset();
}

}  // namespace ostrel
