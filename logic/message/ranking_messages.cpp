#include "logic/message/ranking_messages.h"

#include "common/ostrel/byte_stream.h"
#include "logic/data/logic_data_type.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

void RankingEntry::encode(ChecksumEncoder& encoder) const {
  writeFields(*this, encoder, "RankingEntry");
}

void RankingEntry::decode(ByteStream& stream) { readFields(*this, stream); }

void RankingEntry::destruct() { releaseFields(*this); }

void AvatarRankingEntry::encode(ChecksumEncoder& encoder) const {
  RankingEntry::encode(encoder);
  encoder.writeInt(m_expLevel);
  writeRequiredId(encoder, m_homeId.get(), "AvatarRankingEntry");
  writeOptionalAlliance(encoder, m_allianceId.get(), m_allianceName.get(), m_allianceBadge);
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
