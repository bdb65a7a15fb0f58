/*
 * Gives RankingEntry its encode, decode and destruct as walks of its field list, naming the class
 * in missing-id warnings.
 */
#include "logic/message/ranking_messages.h"

namespace ostrel {

void RankingEntry::encode(ChecksumEncoder& encoder) const {
  writeFields(*this, encoder, "RankingEntry");
}

void RankingEntry::decode(ByteStream& stream) { readFields(*this, stream); }

void RankingEntry::destruct() { releaseFields(*this); }

}  // namespace ostrel
