// OwnAlliance: the player's own alliance membership (id, name, badge) and role as the client
// knows them now: the one source every alliance page and menu and the game log's rows read
// (GameView::getOwnAlliance), at home as in a visit.
//
// At home it is the home avatar's values: a change there (a server command run) is taken at the
// next read. The server's answers set it at once, in a visit too, where the commands that change
// the avatar wait for the next home: a join's and a leave's answers (which carry their commands;
// a kicked player gets the leave's) and the member's own record when the role changes
// (AllianceMemberMessage). The alliance manager keeps one and feeds it the answers; while it
// lives it is its context's instance.
#pragma once

#include <cstdint>
#include <optional>

#include "common/ostrel/engine_context.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"

namespace ostrel {

class LogicClientAvatar;
class LogicData;

// The player's alliance as a value: in none, or its id, name, badge and the player's role in it
// (1 member, 2 leader, 3 admin).
struct OwnAllianceFacts {
  bool inAlliance = false;
  LogicLong allianceId;
  String name;
  const LogicData* badge = nullptr;
  int32_t role = 0;

  // The avatar's.
  static OwnAllianceFacts of(const LogicClientAvatar& avatar);
  // Whether the player is in the alliance of that id.
  bool isIn(const LogicLong* id) const { return inAlliance && id != nullptr && allianceId == *id; }
  // The alliance id while in one, else null (valid while the facts live).
  const LogicLong* id() const { return inAlliance ? &allianceId : nullptr; }
  bool sameAs(const OwnAllianceFacts& other) const {
    return inAlliance == other.inAlliance && allianceId == other.allianceId &&
           role == other.role && badge == other.badge && name == other.name;
  }
};

class OwnAlliance {
 public:
  OwnAlliance();
  OwnAlliance(const OwnAlliance&) = delete;
  OwnAlliance& operator=(const OwnAlliance&) = delete;

  // The current context's, or null (no alliance manager).
  static OwnAlliance* instance();

  // The facts now. `player` is the player's avatar; `atHome`: it is the home's own (no visit or
  // battle), so a change of its alliance or role since the last read at home is taken. Until an
  // avatar was read the facts are the avatar's.
  const OwnAllianceFacts& read(const LogicClientAvatar* player, bool atHome);

  // The server's word: joined (the role: 2 when the player created it, else 1), left the
  // alliance of that id (another id changes nothing), the player's role now.
  void joined(const LogicLong& allianceId, const String& name, const LogicData* badge,
              int32_t role);
  void left(const LogicLong& allianceId);
  void setRole(int32_t role);

 private:
  // What the client knows; none before the first read with an avatar.
  std::optional<OwnAllianceFacts> m_known;
  // The home avatar's values at the last read at home.
  std::optional<OwnAllianceFacts> m_seenAtHome;
  ContextInstance<OwnAlliance> m_instance{this};
};

}  // namespace ostrel
