/*
 * Owns the level and the command manager of one game session and drives it through its states:
 * none, home, attack, visit and defend. Each load method sets the state (and, for attacks, the
 * attack timer and match type) and then goes through finishLoad, which installs the home and its
 * avatars and fast-forwards the clock. On each update, queued commands run before the level's
 * sub-tick and full tick, then the attack timer may end the battle, and the sub-tick counter
 * always advances last. It also reports the timer and state countdowns, clones avatars through
 * their wire form, and sums a checksum over the clock, both avatars and the game objects.
 */
#include "logic/command/logic_game_mode.h"

#include <algorithm>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/debugger.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_npc_data.h"
#include "common/ostrel/string.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/home/logic_client_home.h"
#include "logic/level/logic_event_tracker.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/level/logic_timer.h"
#include "logic/wire/owned_record.h"

namespace ostrel {

namespace {

// Both lengths are read from the global data table on every call, so they follow whatever data is
// loaded.
int32_t attackLengthSec() { return LogicDataTables::getGlobals()->getAttackLengthSec(); }
int32_t preparationLengthSec() {
  return LogicDataTables::getGlobals()->getAttackPreparationLengthSec();
}

}  // namespace

// The manager's initializer reads m_pLevel, so the level member has to be declared before the
// manager member for the level to exist by then.
LogicGameMode::LogicGameMode()
    : m_pLevel(new LogicLevel()), m_pCommandManager(new LogicCommandManager(m_pLevel.get())) {
  m_pLevel->setGameMode(this, this);
}

LogicGameMode::~LogicGameMode() { destruct(); }

void LogicGameMode::destruct() {
  // Queued commands may refer to the level's rows and objects: the queue goes first.
  if (m_pCommandManager) {
    m_pCommandManager->destruct();
    releaseHeld(m_pCommandManager);
  }
  releaseHeld(m_pLevel);
}

// The level keeps its own copy of the state, so every state change goes through here to keep the
// two equal.
void LogicGameMode::setState(int32_t state) {
  m_state = state;
  m_pLevel->setState(state);
}

void LogicGameMode::releaseAttackTimer() {
  m_attackTimer.reset();
}

void LogicGameMode::restartAttackTimer(int32_t seconds) {
  // The timer is created the first time it is needed and restarted from the level's current time
  // after that.
  if (!m_attackTimer) m_attackTimer.emplace();
  m_attackTimer->startTimer(seconds, *m_pLevel->getTime());
}

bool LogicGameMode::finishLoad(LogicClientHome* home, LogicAvatar* homeOwner,
                               LogicAvatar* visitor, int32_t secondsSinceSave,
                               const LogicJSONObject* village) {
  // The owner and visitor are handed to the level even when the village is refused.
  const bool loaded = m_pLevel->setHome(home, village);
  m_pLevel->setHomeOwnerAvatar(homeOwner);
  if (visitor) m_pLevel->setVisitorAvatar(visitor);
  if (!loaded) {
    // A half-loaded village would be simulated and checksummed as if it were the real one.
    Debugger::warning("LogicGameMode - the home's village JSON is missing or refused");
    setState(kStateNone);
    releaseAttackTimer();
    return false;
  }
  // The clock is fast-forwarded only after a successful load, and then loadingFinished runs.
  m_pLevel->fastForwardTime(secondsSinceSave);
  m_pLevel->loadingFinished();
  return true;
}

bool LogicGameMode::loadHomeState(LogicClientHome* home, LogicAvatar* homeOwner,
                                  int32_t secondsSinceSave, const LogicJSONObject* village) {
  if (!home) {
    // Handed over all the same: freed here so that it does not leak.
    if (homeOwner) {
      homeOwner->destruct();
      delete homeOwner;
    }
    return false;
  }
  // The home state is set before the village is loaded, so the level loads in home state.
  setState(kStateHome);
  if (!finishLoad(home, homeOwner, nullptr, secondsSinceSave, village)) return false;
  // An absolute sub-tick: the clock of a freshly loaded level is still at 0.
  m_stateEndSubTick = home->getShieldDurationSeconds() * LogicTime::kSubTicksPerSecond;
  return true;
}

bool LogicGameMode::loadPlayerAttack(const char* name, int32_t matchType, int32_t revengeId,
                                     LogicClientHome* home, LogicAvatar* homeOwner,
                                     LogicAvatar* visitor, int32_t secondsSinceSave) {
  if (m_state != kStateNone) Debugger::error("loadAttackState called from invalid state");
  Debugger::hudPrint(name);
  // Attack state is set and any old timer dropped before the home is loaded.
  setState(kStateAttack);
  releaseAttackTimer();
  // The timer covers preparation plus attack. With a 180 s attack and 30 s of preparation it
  // starts at 210, and preparation lasts while more than 180 s remain.
  restartAttackTimer(attackLengthSec() + preparationLengthSec());
  if (!homeOwner || !homeOwner->isClientAvatar()) {
    Debugger::error(String::format("%s called and home owner is not client avatar", name));
  }
  m_matchType = matchType;
  m_revengeId = revengeId;
  return finishLoad(home, homeOwner, visitor, secondsSinceSave);
}

bool LogicGameMode::loadMatchedAttackState(LogicClientHome* home, LogicAvatar* homeOwner,
                                           LogicAvatar* visitor, int32_t secondsSinceSave) {
  return loadPlayerAttack("loadMatchedAttackState", kMatchTypeMatched, 0, home, homeOwner, visitor,
                          secondsSinceSave);
}

bool LogicGameMode::loadDirectAttackState(LogicClientHome* home, LogicAvatar* homeOwner,
                                          LogicAvatar* visitor, int32_t secondsSinceSave) {
  return loadPlayerAttack("loadDirectAttackState", kMatchTypeDirect, 0, home, homeOwner, visitor,
                          secondsSinceSave);
}

bool LogicGameMode::loadRevengeAttackState(LogicClientHome* home, LogicAvatar* homeOwner,
                                           LogicAvatar* visitor, int32_t secondsSinceSave,
                                           int32_t revengeId) {
  return loadPlayerAttack("loadRevengeAttackState", kMatchTypeRevenge, revengeId, home, homeOwner,
                          visitor, secondsSinceSave);
}

bool LogicGameMode::loadNpcAttackState(LogicClientHome* home, LogicAvatar* npcAvatar,
                                       LogicAvatar* visitor, int32_t secondsSinceSave) {
  // An NPC attack starts no timer, so update never ends it by time, and the remaining attack
  // seconds stay at 1.
  if (m_state != kStateNone) Debugger::error("loadAttackState called from invalid state");
  Debugger::hudPrint("loadNpcAttackState");
  setState(kStateAttack);
  releaseAttackTimer();
  if (!npcAvatar || !npcAvatar->isNpcAvatar()) {
    Debugger::error("loadNpcAttackState called and home owner is not npc avatar");
  }
  if (visitor) {
    const LogicNpcData* npc = static_cast<LogicNpcAvatar*>(npcAvatar)->getNpcData();
    const LogicResourceData* gold = LogicDataTables::getGoldData();
    const LogicResourceData* elixir = LogicDataTables::getElixirData();
    // Loot the visitor already took from this NPC is subtracted, with a floor of 0: 500 gold with
    // 800 looted leaves 0.
    npcAvatar->setResourceCount(
        gold, std::max(0, npcAvatar->getResourceCount(gold) - visitor->getNpcLootedGold(npc)));
    npcAvatar->setResourceCount(
        elixir,
        std::max(0, npcAvatar->getResourceCount(elixir) - visitor->getNpcLootedElixir(npc)));
  }
  m_matchType = kMatchTypeNpc;
  m_revengeId = 0;
  m_pLevel->setNpcVillage(true);
  return finishLoad(home, npcAvatar, visitor, secondsSinceSave);
}

bool LogicGameMode::loadVisitState(LogicClientHome* home, LogicAvatar* homeOwner,
                                   LogicAvatar* visitor, int32_t secondsSinceSave) {
  if (m_state != kStateNone) Debugger::error("loadVisitState called from invalid state");
  setState(kStateVisit);
  // The NPC flag follows the home owner; a null owner counts as not an NPC.
  m_pLevel->setNpcVillage(homeOwner && homeOwner->isNpcAvatar());
  return finishLoad(home, homeOwner, visitor, secondsSinceSave);
}

void LogicGameMode::startDefendState(LogicAvatar* npcAvatar) {
  // A defend can start from home or from another defend; battleOver is cleared so endAttackState
  // can act again.
  if (m_state != kStateHome && m_state != kStateDefend) {
    Debugger::error("startDefendState called from invalid state");
  }
  m_battleOver = false;
  setState(kStateDefend);
  m_pLevel->startNpcAttack(npcAvatar);
}

void LogicGameMode::endDefendState() {
  if (m_state != kStateDefend) Debugger::error("endDefendState called from invalid state");
  setState(kStateHome);
  m_pLevel->endNpcAttack();
}

void LogicGameMode::update() {
  LogicTime* time = m_pLevel->getTime();
  // Once an attack battle is over, commands are neither executed nor simulated, but the sub-tick
  // counter below still advances.
  if (!(m_state == kStateAttack && m_battleOver)) {
    m_pCommandManager->executeCommands();
    m_pLevel->subTick();
    if (time->isFullTick()) {
      // The player's properties are handed to the event tracker before each full tick.
      LogicEventTracker::setPlayerProperties(m_pLevel->getPlayerAvatar());
      m_pLevel->tick();
    }
  }
  // Because endAttackState returns at once once the battle is over, reaching 0 again on later
  // updates changes nothing.
  if (m_state == kStateAttack && m_attackTimer &&
      m_attackTimer->getRemainingSeconds(*time) == 0) {
    endAttackState();
  }
  time->increaseSubTick();
}

int32_t LogicGameMode::getRemainingAttackSeconds() const {
  if (m_state != kStateAttack || m_battleOver) return 0;
  // Without a timer (as in an NPC attack) the answer is 1. With a timer it never falls below 1, so
  // 0 means not attacking or the battle is over.
  if (!m_attackTimer) return 1;
  return std::max(1, m_attackTimer->getRemainingSeconds(*m_pLevel->getTime()));
}

bool LogicGameMode::isInAttackPreparationMode() const {
  const LogicAvatar* homeOwner = m_pLevel->getHomeOwnerAvatar();
  // Preparation applies only against a client home owner, and lasts while more than the attack
  // length remains: with 180 s attacks, 200 s left counts and 180 s does not.
  return m_state == kStateAttack && homeOwner && homeOwner->isClientAvatar() &&
         getRemainingAttackSeconds() > attackLengthSec();
}

bool LogicGameMode::isMatchedPlayerAttack() const {
  const LogicAvatar* homeOwner = m_pLevel->getHomeOwnerAvatar();
  return m_state == kStateAttack && m_matchType == kMatchTypeMatched && homeOwner &&
         homeOwner->isClientAvatar();
}

bool LogicGameMode::canSearchNextMatch() const {
  // Placing a troop ends the scouting time; a troop in the battle log says the same.
  const LogicBattleLog* log = m_pLevel->getBattleLog();
  return isMatchedPlayerAttack() && isInAttackPreparationMode() && !(log && log->hasUnits());
}

void LogicGameMode::endAttackPreparation() {
  // The timer only ever shortens: 200 s remaining restarts at 180, and 150 s remaining is left
  // alone.
  if (m_attackTimer &&
      m_attackTimer->getRemainingSeconds(*m_pLevel->getTime()) > attackLengthSec()) {
    restartAttackTimer(attackLengthSec());
  }
}

void LogicGameMode::endAttackState() {
  if (m_battleOver) return;
  // A defend ends through endDefendState and returns before battleOver is set.
  if (m_state == kStateDefend) {
    endDefendState();
    return;
  }
  LogicBattleLog* log = m_pLevel->getBattleLog();
  LogicAvatar* visitor = m_pLevel->getVisitorAvatar();
  LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar();
  // Only a battle that started (a unit was used) changes scores or map progress.
  if (log && log->hasUnits() && visitor && owner && visitor->isClientAvatar()) {
    auto* attacker = static_cast<LogicClientAvatar*>(visitor);
    if (owner->isClientAvatar()) {
      auto* defender = static_cast<LogicClientAvatar*>(owner);
      const int32_t attackerBefore = attacker->getScore();
      const int32_t defenderBefore = defender->getScore();
      LogicGameRules::updateScores(attacker, defender, log->getStars(), false);
      // The log receives each side's score change; for example, 1200 before and 1230 after records
      // +30.
      log->setAttackerScore(attacker->getScore() - attackerBefore);
      log->setDefenderScore(defender->getScore() - defenderBefore);
      log->trackAttackEnd(defender);
    } else if (owner->isNpcAvatar()) {
      const LogicNpcData* npc = static_cast<LogicNpcAvatar*>(owner)->getNpcData();
      const int32_t stars = log->getStars();
      // Map progress only rises: a lower star count than the stored one is ignored.
      if (stars > attacker->getNpcMapProgress(npc)) {
        attacker->setNpcMapProgress(npc, stars);
        if (LogicAvatarChangeListener* listener = attacker->getChangeListener()) {
          listener->commodityCountChanged(0, npc, stars);
        }
      }
    }
  }
  m_battleOver = true;
}

int32_t LogicGameMode::getRemainingStateSeconds() const {
  // Integer division truncates toward zero, and a past end gives 0 after the floor.
  const int32_t left = m_stateEndSubTick - m_pLevel->getTime()->getSubTick();
  return std::max(0, left / LogicTime::kSubTicksPerSecond);
}

void LogicGameMode::setRemainingStateSeconds(int32_t seconds) {
  // The end is stored as an absolute sub-tick counted from now.
  m_stateEndSubTick =
      m_pLevel->getTime()->getSubTick() + seconds * LogicTime::kSubTicksPerSecond;
}

LogicAvatar* LogicGameMode::cloneAvatar(const LogicAvatar* source) {
  if (!source) return nullptr;
  // A client avatar is copied as a client avatar, anything else as an NPC avatar.
  LogicAvatar* copy = source->isClientAvatar() ? static_cast<LogicAvatar*>(new LogicClientAvatar())
                                               : new LogicNpcAvatar();
  ByteStream stream;
  // encode does not change the source; it is not declared const because encoders are general.
  const_cast<LogicAvatar*>(source)->encode(stream);
  // The offset is rewound so the copy reads the bytes from their start. The copy is newly
  // allocated and handed to the caller.
  stream.resetOffset();
  copy->decode(stream);
  return copy;
}

LogicAvatar* LogicGameMode::cloneHomeOwnerAvatar() const {
  return cloneAvatar(m_pLevel->getHomeOwnerAvatar());
}

LogicAvatar* LogicGameMode::cloneVisitorAvatar() const {
  return cloneAvatar(m_pLevel->getVisitorAvatar());
}

void LogicGameMode::saveHomeToJSON(LogicJSONObject* root) const { m_pLevel->saveToJSON(root); }

int32_t LogicGameMode::calculateChecksum(LogicJSONObject* dump) const {
  ChecksumHelper checksum(dump);
  checksum.startObject("LogicGameMode");
  // The sub-tick, then the owner, the visitor and the game objects are written in this order. An
  // absent avatar writes nothing at all, not even its object.
  checksum.writeValue("subTick", m_pLevel->getTime()->getSubTick());
  if (const LogicAvatar* owner = m_pLevel->getHomeOwnerAvatar()) {
    checksum.startObject("homeOwnerAvatar");
    owner->writeChecksum(checksum);
    checksum.endObject();
  }
  if (const LogicAvatar* visitor = m_pLevel->getVisitorAvatar()) {
    checksum.startObject("visitorAvatar");
    visitor->writeChecksum(checksum);
    checksum.endObject();
  }
  m_pLevel->getGameObjectManager()->writeChecksum(&checksum);
  // The sum so far is the result; writing it adds it once more, which only the dump shows.
  const int32_t sum = checksum.getChecksum();
  checksum.writeValue("checksum", sum);
  checksum.endObject();
  return sum;
}

}  // namespace ostrel
