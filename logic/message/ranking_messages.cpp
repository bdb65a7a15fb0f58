#include "logic/message/ranking_messages.h"

#include "common/ostrel/byte_stream.h"
#include "logic/data/logic_data_type.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

void RankingEntry::encode(ByteStream& stream) const {
  writeRequiredId(stream, m_id.get(), "RankingEntry");
  stream.writeString(m_name.get());
  stream.writeInt(m_rank);
  stream.writeInt(m_score);
}

void RankingEntry::decode(ByteStream& stream) {
  m_id.reset(stream.readLong());
  m_name.reset(stream.readString());
  m_rank = stream.readInt();
  m_score = stream.readInt();
}

void RankingEntry::destruct() {
  m_id.reset();
  m_name.reset();
  m_rank = 0;
  m_score = 0;
}

void AllianceRankingEntry::encode(ByteStream& stream) const {
  RankingEntry::encode(stream);
  ByteStreamHelper::writeDataReference(stream, m_allianceBadge);
}

void AllianceRankingEntry::decode(ByteStream& stream) {
  RankingEntry::decode(stream);
  m_allianceBadge = readDataReferenceIn(stream, LogicDataType::kAllianceBadge);
}

void AllianceRankingEntry::destruct() {
  RankingEntry::destruct();
  m_allianceBadge = nullptr;
}

void AvatarRankingEntry::encode(ByteStream& stream) const {
  RankingEntry::encode(stream);
  stream.writeInt(m_expLevel);
  writeRequiredId(stream, m_homeId.get(), "AvatarRankingEntry");
  writeOptionalAlliance(stream, m_allianceId.get(), m_allianceName.get(), m_allianceBadge);
}

void AvatarRankingEntry::decode(ByteStream& stream) {
  RankingEntry::decode(stream);
  m_expLevel = stream.readInt();
  m_homeId.reset(stream.readLong());
  readOptionalAlliance(stream, m_allianceId, m_allianceName, m_allianceBadge);
}

void AvatarRankingEntry::destruct() {
  RankingEntry::destruct();
  m_expLevel = 0;
  m_homeId.reset();
  m_allianceId.reset();
  m_allianceName.reset();
  m_allianceBadge = nullptr;
}

}  // namespace ostrel
