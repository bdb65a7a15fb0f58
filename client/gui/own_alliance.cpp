#include "client/gui/own_alliance.h"

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_small_data.h"

namespace ostrel {

OwnAllianceFacts OwnAllianceFacts::of(const LogicClientAvatar& avatar) {
  OwnAllianceFacts facts;
  if (const LogicLong* id = avatar.getAllianceId()) {
    facts.inAlliance = true;
    facts.allianceId = *id;
    if (const String* name = avatar.getAllianceName()) facts.name = *name;
    facts.badge = avatar.getAllianceBadge();
    facts.role = avatar.getAllianceRole();
  }
  return facts;
}

OwnAlliance::OwnAlliance() = default;

OwnAlliance* OwnAlliance::instance() { return EngineContext::instance<OwnAlliance>(); }

const OwnAllianceFacts& OwnAlliance::read(const LogicClientAvatar* player, bool atHome) {
  if (player != nullptr) {
    OwnAllianceFacts avatar = OwnAllianceFacts::of(*player);
    if (atHome) {
      // A command ran on the home's avatar (or a new home came with other values; a new badge
      // too): it holds what the server stored since. Unchanged, the answers since stay (their
      // commands are yet to run).
      if (!m_seenAtHome || !m_seenAtHome->sameAs(avatar) || !m_known) m_known = avatar;
      m_seenAtHome = std::move(avatar);
    } else if (!m_known) {
      m_known = std::move(avatar);
    }
  }
  if (!m_known) m_known = OwnAllianceFacts();
  return *m_known;
}

void OwnAlliance::joined(const LogicLong& allianceId, const String& name, const LogicData* badge,
                         int32_t role) {
  OwnAllianceFacts facts;
  facts.inAlliance = true;
  facts.allianceId = allianceId;
  facts.name = name;
  facts.badge = badge;
  facts.role = role;
  m_known = std::move(facts);
}

void OwnAlliance::left(const LogicLong& allianceId) {
  if (m_known && m_known->isIn(&allianceId)) m_known = OwnAllianceFacts();
}

void OwnAlliance::setRole(int32_t role) {
  if (m_known && m_known->inAlliance) m_known->role = role;
}

}  // namespace ostrel
