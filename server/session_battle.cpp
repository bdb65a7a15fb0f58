// The session's battles and visits (session_battle.h).
#include "server/session_battle.h"

#include <algorithm>
#include <memory>
#include <string>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_npc_data.h"
#include "logic/home/logic_client_home.h"
#include "logic/home/logic_home_change_listener.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/social_messages.h"
#include "server/alliances.h"
#include "server/session_alliance.h"
#include "server/session_home.h"

namespace varko::server {

using namespace ostrel;

namespace {

constexpr int32_t kNpcTableIndex = 16;
constexpr int32_t kAttackSourceRevenge = 2;
constexpr int32_t kAttackSourceMatched = 3;

// What the attacked home's change listener hears: the longest shield the defence earned.
class ShieldHeard : public LogicHomeChangeListener {
 public:
  void shieldActivated(int32_t seconds) override { longest = std::max(longest, seconds); }
  int32_t longest = 0;
};

// The real time, in microseconds, in which an honest client plays `seconds` of a game: those
// seconds plus the turn margin, at the pace turns may run (the turn speed).
int64_t realTimeUs(int32_t seconds, const ServerOptions& options) {
  const double real =
      static_cast<double>(seconds + options.turnMarginSeconds) / std::max(options.turnSpeed, 1e-6);
  return static_cast<int64_t>(std::min(real, 1e9) * 1e6);
}

// When a battle just loaded must be over: its preparation and fighting time (at least the
// estimate a waiting player is given) plus the turn margin, at the pace turns may run (the
// turn speed), from now. Past it the server settles the battle by itself.
int64_t battleDeadline(const LogicGameMode& game, const ServerOptions& options,
                       const SessionClock& now) {
  return now.steadyUs + realTimeUs(std::max(game.getRemainingAttackSeconds(),
                                            SessionBattle::kAttackEstimateSeconds),
                                   options);
}

}  // namespace

SessionBattle::SessionBattle(Session& session) : SessionPart(session) {}

SessionBattle::~SessionBattle() = default;

bool SessionBattle::isNewbieProtected() const {
  const std::optional<AvatarFacts>& avatar = home().avatar();
  return avatar && avatar->newbieProtected;
}

void SessionBattle::attackFailed(int32_t reason) {
  auto* failed = new AttackHomeFailedMessage();
  failed->setReason(reason);
  send(failed);
}

std::set<int64_t> SessionBattle::allianceMates() {
  std::set<int64_t> mates;
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  if (const Alliance* alliance = context().alliances.allianceOf(accountId())) {
    for (const AllianceMember& member : alliance->members) mates.insert(member.account);
  }
  return mates;
}

void SessionBattle::onAttackMatched(const SessionClock& now) {
  if (phase() == Session::Phase::kAttack) return onNextMatch(now);
  if (isNewbieProtected()) return attackFailed(AttackRefusal::kNewbieProtected);
  // The battle's load takes the search's cost and cuts it to the gold held: a player who cannot
  // pay is refused here, before a village is offered.
  const std::optional<AvatarFacts>& player = home().avatar();
  if (!player || player->gold < player->matchedAttackCost) {
    return attackFailed(AttackRefusal::kNoResources);
  }
  if (!startMatchedAttack(allianceMates(), home().player().avatar, now)) {
    attackFailed(AttackRefusal::kNoMatch);
  }
}

void SessionBattle::onNextMatch(const SessionClock& now) {
  // Only a matched opponent still being scouted is skipped, by the rule the client's button
  // follows, on the server's own game of it (at the turn the client sent before asking): in its
  // scouting time, no troop placed. The scouting time is also the real time's: a client that
  // sends no turn keeps the server's game at the load, and its defender locked, for as long as
  // it likes; past the scouting time plus the turn margin since the load, at the turn speed (as
  // long as an honest client's scouting may last), the battle has started.
  LogicGameMode* game = m_attack && !m_attack->settled ? home().game() : nullptr;
  LogicLevel* level = game != nullptr ? game->getLevel() : nullptr;
  auto* visitor =
      level != nullptr ? static_cast<LogicClientAvatar*>(level->getVisitorAvatar()) : nullptr;
  if (visitor == nullptr || !game->canSearchNextMatch() || now.steadyUs > m_attack->scoutingEndUs) {
    return attackFailed(AttackRefusal::kBattleStarted);
  }
  // The attacker as the scouted game holds it: its load took the first search's cost; the next
  // battle's load takes the next one.
  const AvatarFacts attacker = AvatarFacts::of(*visitor);
  if (attacker.gold < attacker.matchedAttackCost) return attackFailed(AttackRefusal::kNoResources);
  Bytes kept = encodeAvatar(visitor);
  const int64_t scouted = m_attack->defenderId;
  std::set<int64_t> skipped = allianceMates();
  if (scouted != 0) skipped.insert(scouted);
  // The scouted game is replaced only once the next battle has loaded.
  if (!startMatchedAttack(skipped, kept, now)) return attackFailed(AttackRefusal::kNoMatch);
  // The scouted match never happened for its defender: nothing of it is stored (no battle log,
  // report, shield, trophies or loot) and the home is free at once.
  if (scouted != 0) context().registry.unlockHome(scouted);
  // The attacker keeps the first search's cost, stored once, with this round.
  home().keepAvatar(std::move(kept), attacker);
  batch().putPlayer(home().player());
}

bool SessionBattle::startMatchedAttack(const std::set<int64_t>& skipped, const Bytes& visitor,
                                       const SessionClock& now) {
  MatchSearchCost cost;
  const bool found = context().matchmaker.search(
      storage(), context().registry, accountId(), skipped, now.unixSeconds,
      [&](int64_t id, const PlayerRecord& target, AvatarPtr owner) {
        return startPlayerAttack(target, std::move(owner), id, kAttackSourceMatched, -1, visitor,
                                 now);
      },
      &cost);
  ServerStats& stats = context().stats;
  stats.matchSearches.fetch_add(1, std::memory_order_relaxed);
  stats.matchIndexRows.fetch_add(cost.indexRows, std::memory_order_relaxed);
  stats.matchHomesLoaded.fetch_add(cost.homesLoaded, std::memory_order_relaxed);
  if (found) return true;
  // None offered: a generated village, the starting one with a default owner.
  PlayerRecord generated;
  generated.homeJson = context().content->startingHomeJson();
  AvatarPtr owner(LogicClientAvatar::getDefaultAvatar());
  owner->setName(new String("Wanderer"));
  generated.avatar = encodeAvatar(owner.get());
  generated.savedAt = now.unixSeconds;
  return startPlayerAttack(generated, AvatarPtr(decodeAvatar(generated.avatar)), 0,
                           kAttackSourceMatched, -1, visitor, now);
}

void SessionBattle::onAttackHome(int64_t target, int32_t source, int32_t streamEntryId,
                                 const SessionClock& now) {
  // The client names a player's home only for a revenge (the battle log's button). Any other
  // source would be an attack on a chosen player that costs nothing, has no rate and keeps
  // the attacker's shield: refused before anything is read or locked.
  if (source != kAttackSourceRevenge) {
    refuse("attack source refused", "an attack on a chosen home with source %d refused", source);
    return attackFailed(AttackRefusal::kSourceRefused);
  }
  if (target <= 0 || target == accountId()) {
    return attackFailed(AttackRefusal::kNoMatch);
  }
  if (isNewbieProtected()) return attackFailed(AttackRefusal::kNewbieProtected);
  // A revenge answers an attack that was made: on a member of the player's own alliance too.
  if (!context().registry.lockHome(target)) {
    return attackFailed(context().registry.isOnline(target) ? AttackRefusal::kOwnerOnline
                                                            : AttackRefusal::kUnderAttack);
  }
  // Unlocked on every way out (a load that throws among them) unless the battle takes it.
  HeldHome held(context().registry, target);
  std::optional<PlayerRecord> player = storage().loadPlayer(target);
  if (player && player->isProtectedAt(now.unixSeconds)) return attackFailed(AttackRefusal::kShielded);
  AvatarPtr owner(player ? decodeAvatar(player->avatar) : nullptr);
  if (owner && owner->isInNewbieProtection()) return attackFailed(AttackRefusal::kNewbieProtected);
  // A revenge names a battle report of the player's own stream, sent by the target, whose
  // revenge was not used yet; it is used with the battle's settlement.
  std::optional<StreamEntryRecord> report = storage().streamEntry(accountId(), streamEntryId);
  if (report && (report->type != BattleReportStreamEntry::kType || report->senderId != target ||
                 report->revengeUsed || m_revengesStarted.count(report->id) != 0)) {
    report.reset();
  }
  if (!player || !report ||
      !startPlayerAttack(*player, std::move(owner), target, kAttackSourceRevenge, streamEntryId,
                         home().player().avatar, now)) {
    return attackFailed(AttackRefusal::kNoMatch);
  }
  held.keep();
  // A battle the server never settles (it died, or the turns went out of sync) leaves the
  // revenge unused.
  m_revengesStarted.insert(report->id);
  m_attack->revengeEntry = report->id;
  // The game log takes the changed flag from a newer copy of the entry.
  report->revengeUsed = true;
  auto* changed = new AvatarStreamEntryMessage();
  changed->setStreamEntry(battleReportOf(*report, now));
  send(changed);
}

bool SessionBattle::startPlayerAttack(const PlayerRecord& target, AvatarPtr owner,
                                      int64_t defenderId, int32_t source, int32_t streamEntryId,
                                      const Bytes& visitorAvatar, const SessionClock& now) {
  const int32_t passed = clampSeconds(now.unixSeconds - target.savedAt);
  AvatarPtr visitor(decodeAvatar(visitorAvatar));
  if (owner == nullptr || visitor == nullptr) return false;
  // The client's copy is encoded first; then the server's game takes the home and the avatars
  // (a load owns what it was handed, loaded or not).
  MessagePtr message(new EnemyHomeDataMessage());
  auto& enemy = static_cast<EnemyHomeDataMessage&>(*message);
  enemy.setPassedTime(passed);
  enemy.setHome(makeHome(defenderId, target, now.unixSeconds));
  enemy.setHomeOwnerAvatar(owner.release());
  enemy.setVisitorAvatar(visitor.release());
  enemy.setAttackSource(source);
  enemy.setStreamEntryId(source == kAttackSourceRevenge ? streamEntryId : -1);
  enemy.encode();
  auto game = std::make_unique<LogicGameMode>();
  LogicClientHome* village = enemy.removeHome();
  village->setChangeListener(new ShieldHeard());
  LogicClientAvatar* ownerTaken = enemy.removeHomeOwnerAvatar();
  LogicClientAvatar* visitorTaken = enemy.removeVisitorAvatar();
  const bool loaded =
      source == kAttackSourceRevenge
          ? game->loadRevengeAttackState(village, ownerTaken, visitorTaken, passed, streamEntryId)
          : game->loadMatchedAttackState(village, ownerTaken, visitorTaken, passed);
  if (!loaded) return false;
  // The battle is made whole before it replaces the one before (its copy of the record may
  // fail to allocate): the defender's lock passes to m_attack only where nothing throws, so
  // that the caller's guard and the session's end never both unlock the home.
  Attack attack;
  attack.defenderId = defenderId;
  attack.defender = target;
  attack.loadedAt = now.unixSeconds;
  attack.deadlineUs = battleDeadline(*game, context().options, now);
  attack.scoutingEndUs =
      now.steadyUs +
      realTimeUs(LogicDataTables::getGlobals()->getAttackPreparationLengthSec(), context().options);
  sendEncoded(enemy);
  home().play(std::move(game), now);
  m_attack = std::move(attack);
  // Attacking a matched home gives up the player's shield (the client asks first); stored
  // with the battle's settlement.
  if (source == kAttackSourceMatched) home().giveUpShield();
  setPhase(Session::Phase::kAttack);
  return true;
}

void SessionBattle::onAttackNpc(int32_t npcId, const SessionClock& now) {
  const auto* npc =
      static_cast<const LogicNpcData*>(LogicDataTables::getDataByIdInTable(npcId, kNpcTableIndex));
  const std::string json =
      npc ? context().content->npcLevelJson(npc->getLevelFile().c_str()) : std::string();
  if (json.empty()) return attackFailed(AttackRefusal::kNoMatch);
  AvatarPtr visitor(decodeAvatar(home().player().avatar));
  if (visitor == nullptr) return attackFailed(AttackRefusal::kNoMatch);
  // The client's copy is encoded first; then the server's game takes the avatars.
  MessagePtr message(new NpcDataMessage());
  auto& data = static_cast<NpcDataMessage&>(*message);
  data.setPassedTime(0);
  data.setHomeJSON(new String(json.c_str(), static_cast<int32_t>(json.size())));
  data.setAvatar(visitor.release());
  data.setNpcAvatar(LogicNpcAvatar::create(npc));
  data.encode();
  auto game = std::make_unique<LogicGameMode>();
  if (!game->loadNpcAttackState(makeHome(0, json), data.removeNpcAvatar(), data.removeAvatar(),
                                0)) {
    return attackFailed(AttackRefusal::kNoMatch);
  }
  sendEncoded(data);
  home().play(std::move(game), now);
  m_attack = Attack();
  m_attack->npcId = npcId;
  m_attack->deadlineUs = battleDeadline(*home().game(), context().options, now);
  setPhase(Session::Phase::kAttack);
}

void SessionBattle::settle(const SessionClock& now) {
  LogicGameMode* game = home().game();
  if (!m_attack || m_attack->settled || !game) return;
  if (!game->isBattleOver()) game->endAttackState();
  LogicLevel* level = game->getLevel();
  const LogicBattleLog* log = level->getBattleLog();

  auto* attacker = static_cast<LogicClientAvatar*>(level->getVisitorAvatar());
  // The attacker's avatar, with the shield a matched attack gave up.
  Bytes attackerAvatar = encodeAvatar(attacker);
  const AvatarFacts attackerFacts = AvatarFacts::of(*attacker);

  if (m_attack->defenderId != 0 && !log->hasUnits()) {
    // No troop was placed on a player's home: the player went home (or let the time run out)
    // without a battle. Nothing of it is stored for the defender (no battle log, report,
    // shield, trophies or loot; a revenge stays unused) and the home is free at once; the
    // attacker keeps what the load took (a matched search's cost).
    m_attack->settled = true;
    if (m_attack->revengeEntry != 0) m_revengesStarted.erase(m_attack->revengeEntry);
    context().registry.unlockHome(m_attack->defenderId);
    home().keepAvatar(std::move(attackerAvatar), attackerFacts);
    batch().putPlayer(home().player());
    return;
  }

  BattleRecord battle;
  battle.attackerId = accountId();
  battle.defenderId = m_attack->defenderId;
  battle.npcId = m_attack->npcId;
  battle.stars = log->getStars();
  battle.destruction = log->getDestructionPercentage();
  battle.attackerScore = log->getAttackerScore();
  battle.defenderScore = log->getDefenderScore();
  std::unique_ptr<LogicJSONObject> json(log->save());
  battle.logJson = jsonText(json.get());
  battle.createdAt = now.unixSeconds;
  std::optional<StreamEntryRecord> entry;
  std::optional<PlayerRecord> defender;
  std::optional<AvatarFacts> defenderFacts;
  if (m_attack->defenderId != 0) {
    defender = defenderAfterBattle(now);
    defenderFacts = AvatarFacts::of(*static_cast<LogicClientAvatar*>(level->getHomeOwnerAvatar()));
    defender->standing = defenderFacts->standing();
    entry = StreamEntryRecord();
    entry->accountId = m_attack->defenderId;
    entry->type = BattleReportStreamEntry::kType;
    entry->senderId = accountId();
    entry->senderName = attackerFacts.name;
    entry->senderLevel = attackerFacts.expLevel;
    entry->body = battle.logJson;
    entry->createdAt = now.unixSeconds;
  }
  // Only a battle settled whole goes into the round: a fatal error in the game above leaves
  // nothing of it stored and the battle unsettled, so that the session's end frees the
  // defender's home.
  // Settled from here on: the defender's home is unlocked by the commit's action below, which
  // follows with nothing between that could fail but the round's own growth (the session's
  // end, which skips a settled battle, would otherwise leave the home locked for good).
  m_attack->settled = true;
  StorageBatch& round = batch();
  home().keepAvatar(std::move(attackerAvatar), attackerFacts);
  round.putPlayer(home().player());
  if (defender) {
    round.putPlayer(std::move(*defender));
    if (m_attack->revengeEntry != 0) round.revengeUsed.push_back(m_attack->revengeEntry);
    // The defender's home is free once its side of the battle is stored.
    const int64_t defenderId = m_attack->defenderId;
    ServerContext* shared = &context();
    host().afterCommit([shared, defenderId](bool) { shared->registry.unlockHome(defenderId); });
  }
  round.battles.emplace_back(std::move(battle), std::move(entry));
  // The alliances of both sides follow the trophies stored (the defender's owner is offline).
  alliances().refreshMember();
  if (defenderFacts) alliances().refreshMember(m_attack->defenderId, *defenderFacts);
}

void SessionBattle::afterTurn(const SessionClock& now) {
  const LogicGameMode* game = home().game();
  if (m_attack && !m_attack->settled &&
      (game->isBattleOver() || game->getRemainingAttackSeconds() == 0)) {
    settle(now);
  }
}

void SessionBattle::abandon() {
  if (m_attack && !m_attack->settled) {
    if (m_attack->defenderId != 0) context().registry.unlockHome(m_attack->defenderId);
    m_attack->settled = true;
  }
}

void SessionBattle::settleAtLeave(const SessionClock& now) {
  if (!m_attack || m_attack->settled) return;
  // A battle cut off by a lost connection is settled as it stands, on a player's village, a
  // computer village or the generated one alike: the troops placed are spent and the loot
  // taken is kept, so that quitting a losing battle keeps neither the army nor a search's cost.
  try {
    settle(now);
  } catch (...) {
    // Settled below as a battle that could not be.
  }
  // A battle that could not be settled (its game was cut off by a fatal error) still frees
  // the defender's home: nothing of it is stored, and the owner plays on.
  if (!m_attack->settled) {
    if (m_attack->defenderId != 0) context().registry.unlockHome(m_attack->defenderId);
    m_attack->settled = true;
  }
}

void SessionBattle::settleOverdue(const SessionClock& now) {
  if (!m_attack || m_attack->settled || now.steadyUs < m_attack->deadlineUs) return;
  // The client neither ended the battle nor went home in its time (nor may its turns reach
  // past it): settled as it stands, as for a lost connection, so that the defender's home is
  // not held. The battle's game is over; the client's next message of it is ignored until it
  // goes home.
  refuse("battle overdue", "a battle past its time settled by the server");
  settle(now);
  home().leaveGame();
  setPhase(Session::Phase::kOutOfSync);
  sendServerError("TID_BATTLE_SETTLED_BY_SERVER");
}

void SessionBattle::visitFailed() { sendServerError("TID_VISIT_FAILED"); }

void SessionBattle::onVisit(int64_t target, const SessionClock& now) {
  // From a visit the server holds no game (the visited home is only sent): the next one
  // replaces it. A refused visit leaves the player where it was.
  std::optional<PlayerRecord> player = target > 0 ? storage().loadPlayer(target) : std::nullopt;
  AvatarPtr owner(player ? decodeAvatar(player->avatar) : nullptr);
  if (owner == nullptr) return visitFailed();
  const int32_t passed = clampSeconds(now.unixSeconds - player->savedAt);
  MessagePtr message(new VisitedHomeDataMessage());
  auto& visited = static_cast<VisitedHomeDataMessage&>(*message);
  visited.setPassedTime(passed);
  visited.setHome(makeHome(target, *player, now.unixSeconds));
  visited.setHomeOwnerAvatar(owner.release());
  visited.setVisitorAvatar(decodeAvatar(home().player().avatar));
  visited.encode();
  // The client loads the home as a visit: one that does not load (damaged, or the content
  // changed under it) is refused rather than sent. The visit's rate bounds these loads.
  {
    LogicGameMode check;
    if (!check.loadVisitState(visited.removeHome(), visited.removeHomeOwnerAvatar(),
                              visited.removeVisitorAvatar(), passed)) {
      return visitFailed();
    }
  }
  sendEncoded(visited);
  home().leaveGame();
  setPhase(Session::Phase::kVisit);
}

bool SessionBattle::onGoHome(const SessionClock& now) {
  if (phase() == Session::Phase::kAttack) settle(now);
  // A home that cannot be sent (its avatar does not decode) ends the session, as it ends a
  // login: no phase is left without its game.
  return home().enterHome(now);
}

void SessionBattle::sendTargetHomeList(const SessionClock& now) {
  GameStorage& stored = storage();
  auto* list = new LogicArrayList<TargetHomeEntry*>();
  for (int64_t id : stored.listHomes(accountId(), 0, 10)) {
    std::optional<PlayerRecord> player = stored.loadPlayer(id);
    if (player && player->isProtectedAt(now.unixSeconds)) continue;  // not to be attacked
    const std::optional<AvatarFacts> avatar =
        player ? AvatarFacts::read(player->avatar) : std::nullopt;
    auto* entry = new TargetHomeEntry();
    entry->setNumber(0, avatar ? avatar->expLevel : 0);
    entry->setNumber(1, avatar ? avatar->score : 0);
    entry->setId(new LogicLong(0, static_cast<int32_t>(id)));
    entry->setText(new String(avatar ? avatar->name.c_str() : ""));
    list->add(entry);
  }
  auto* message = new TargetHomeListMessage();
  message->setHomes(list);
  send(message);
}

PlayerRecord SessionBattle::defenderAfterBattle(const SessionClock& now) const {
  const LogicGameMode* game = home().game();
  LogicLevel* level = game->getLevel();
  PlayerRecord defender = m_attack->defender;
  // The village as the battle left it (collectors looted, buildings damaged), saved as of the
  // battle's own time, so that the next load passes the rest.
  defender.homeJson = homeJsonOf(*game);
  auto* owner = static_cast<LogicClientAvatar*>(level->getHomeOwnerAvatar());
  defender.avatar = encodeAvatar(owner);
  defender.newbieProtected = owner->isInNewbieProtection();
  defender.savedAt = std::min<int64_t>(
      now.unixSeconds, m_attack->loadedAt + subTickOf(*game) / LogicTime::kSubTicksPerSecond);
  const auto* heard = dynamic_cast<const ShieldHeard*>(
      level->getHome() ? level->getHome()->getChangeListener() : nullptr);
  if (heard != nullptr && heard->longest > 0) {
    defender.shieldEnd = std::max(defender.shieldEnd, now.unixSeconds + heard->longest);
  }
  return defender;
}

}  // namespace varko::server
