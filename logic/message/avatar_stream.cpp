/*
 * Avatar stream entries and the factory that makes an empty one from its type number. updateFrom
 * carries state from another entry into an existing one, and the base version carries nothing.
 */
#include "logic/message/avatar_stream.h"

namespace ostrel {

// --- Entries ---------------------------------------------------------------------------------

void AvatarStreamEntry::updateFrom(const AvatarStreamEntry&) {}

void BattleReportStreamEntry::updateFrom(const AvatarStreamEntry& other) {
  // The type check guards the static_cast; only the revenge flag is taken over.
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

}  // namespace ostrel
