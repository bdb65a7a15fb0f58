#include "logic/message/avatar_stream.h"

#include "common/ostrel/byte_stream.h"
#include "logic/data/logic_data_type.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

// --- Entries ---------------------------------------------------------------------------------

void AvatarStreamEntry::updateFrom(const AvatarStreamEntry&) {}

void BattleReportStreamEntry::updateFrom(const AvatarStreamEntry& other) {
  if (other.getStreamEntryType() == kType)
    m_revengeUsed = static_cast<const BattleReportStreamEntry&>(other).m_revengeUsed;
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
