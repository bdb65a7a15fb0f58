// Battles and visits (session_battle.cpp): attacks on a matched home (a generated village when
// none is stored), on a home by its id (a revenge; no other source is taken) and on computer
// villages; visits;
// the list of homes to attack; and the battle's settlement (by the client's end of it, by its
// turns running out of time, at going home, when the session ends, or by the server once its
// time has passed), which stores both sides and the defender's report and frees the defender's
// home.
//
// Each stored avatar a battle starts from is decoded once: the client's copy is encoded from
// it, and then the server's game takes it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "logic/message/refusals.h"
#include "server/session_helpers.h"
#include "server/session_part.h"

namespace varko::server {

class SessionBattle : public SessionPart {
 public:
  // A matched attack lasts at most this long (preparation and fighting), for the estimate a
  // player waiting for their home is given.
  static constexpr int32_t kAttackEstimateSeconds = 210;

  explicit SessionBattle(Session& session);
  ~SessionBattle();

  // The client's messages. A matched attack from home, or, in the attack phase, the next
  // opponent while a matched one is scouted (onNextMatch).
  void onAttackMatched(const SessionClock& now);
  void onAttackHome(int64_t target, int32_t source, int32_t streamEntryId, const SessionClock& now);
  void onAttackNpc(int32_t npcId, const SessionClock& now);
  // A visit, from home or from a visit (the visited game is left for the next one).
  void onVisit(int64_t target, const SessionClock& now);
  // A visit refused (no such home, one that does not load, or over its rate): the client ends
  // its wait for the visited home.
  void visitFailed();
  // Home from a battle (settled first), a visit, or a game out of sync.
  // False when the home cannot be sent (the session ends).
  bool onGoHome(const SessionClock& now);
  void sendTargetHomeList(const SessionClock& now);
  // An attack refused, with the reason the client knows.
  void attackFailed(int32_t reason);

  // A battle turn was accepted: the battle is settled once it is over.
  void afterTurn(const SessionClock& now);
  // The turns went out of sync: the battle is no longer the client's; nothing of it is
  // stored, and the defender's home is freed.
  void abandon();
  // The session ends or is displaced: a battle cut off is settled as it stands, whoever's the
  // village (or, when it cannot be, the defender's home is freed all the same).
  void settleAtLeave(const SessionClock& now);
  // Settles a battle whose time (preparation, fighting and the turn margin) has passed while
  // the client did not end it (poll), and tells the client, which ends its battle as when its
  // time runs out.
  void settleOverdue(const SessionClock& now);
  // The game was left: the battle with it.
  void reset() { m_attack.reset(); }
  // A battle is loaded and not settled yet.
  bool underWay() const { return m_attack && !m_attack->settled; }

 private:
  struct Attack {
    int64_t defenderId = 0;  // 0: a computer village or a generated home
    int32_t npcId = 0;
    bool settled = false;
    PlayerRecord defender;     // the stored home attacked, as loaded (defenderId != 0)
    int64_t loadedAt = 0;      // unix seconds at the load
    int64_t revengeEntry = 0;  // the battle report whose revenge this is, or 0
    int64_t deadlineUs = 0;    // steady time after which the server settles it by itself
    // Steady time after which no next opponent is searched from it (a player's village only).
    int64_t scoutingEndUs = 0;
  };

  // Loads the battle on the target's home (its owner's avatar decoded once, taken) and sends
  // it, the attacker as `visitor` (the player's stored avatar block, or the one a scouted
  // match left); false when it does not load.
  bool startPlayerAttack(const PlayerRecord& target, AvatarPtr owner, int64_t defenderId,
                         int32_t source, int32_t streamEntryId, const Bytes& visitor,
                         const SessionClock& now);
  // A matched battle for the attacker `visitor`: the next home the server's search offers
  // (never one of `skipped`), or the generated village when it offers none; false when none
  // loads.
  bool startMatchedAttack(const std::set<int64_t>& skipped, const Bytes& visitor,
                          const SessionClock& now);
  // The next opponent while a matched one is scouted: the scouted match is dropped as if it
  // never started, the attacker keeping the cost of its search.
  void onNextMatch(const SessionClock& now);
  void settle(const SessionClock& now);
  // The defender's record as the battle leaves it: the village and avatar of the battle's
  // level, saved at the battle's time, with the shield the defence earned.
  PlayerRecord defenderAfterBattle(const SessionClock& now) const;
  // Whether the player is under newbie protection (and attacks no player).
  bool isNewbieProtected() const;
  // The accounts of the player's alliance, the player's own included (none without one).
  std::set<int64_t> allianceMates();

  std::optional<Attack> m_attack;
  std::set<int64_t> m_revengesStarted;
};

}  // namespace varko::server
