// The session's login and home (session_home.h).
#include "server/session_home.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/data/logic_npc_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/command/logic_replay.h"
#include "logic/level/logic_time.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"
#include "server/alliances.h"
#include "server/server_log.h"
#include "server/session_alliance.h"
#include "server/session_battle.h"
#include "server/session_billing.h"
#include "server/session_commands.h"

namespace varko::server {

using namespace ostrel;

namespace {

// The seconds left of the castle's troop-request cooldown (0 without a castle).
int32_t troopRequestCooldown(const LogicGameMode& game) {
  LogicBuilding* castle = game.getLevel()->getGameObjectManager()->getAllianceCastle();
  LogicBunkerComponent* bunker = castle ? castle->getBunkerComponent() : nullptr;
  return bunker ? bunker->getUnitRequestCooldownSeconds() : 0;
}

std::string randomToken() {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string token;
  for (int i = 0; i < 40; ++i) token += kDigits[device() % (sizeof kDigits - 1)];
  return token;
}

}  // namespace

SessionHome::SessionHome(Session& session) : SessionPart(session) {}

SessionHome::~SessionHome() = default;

LogicGameMode* SessionHome::game() const {
  if (!m_game && m_waitingHome) {
    auto game = std::make_unique<LogicGameMode>();
    // A load owns what it was handed, refused or not. A home that does not load ends the
    // session (the frame that asked for the game ends it: handleFrame's catch).
    if (!game->loadHomeState(m_waitingHome.release(), m_waitingAvatar.release(), m_waitingPassed,
                             m_waitingStarting ? context().content->startingVillage() : nullptr)) {
      serverLog("account %lld: the stored home does not load", static_cast<long long>(m_accountId));
      throw std::runtime_error("the stored home does not load");
    }
    m_game = std::move(game);
  }
  return m_game.get();
}

void SessionHome::abandonGame() {
  // Cut off mid-update: its game is not walked again (not even to destroy it), and what its
  // unstored turns did is not stored. A home still waiting was never loaded: freed.
  m_homeUnstored = false;
  m_raidEnded = nullptr;
  (void)m_game.release();
  m_waitingHome.reset();
  m_waitingAvatar.reset();
}

void SessionHome::storeHome(const SessionClock& now) {
  if (!m_homeUnstored || !m_game) return;
  m_homeUnstored = false;
  if (m_raidEnded != nullptr) recordRaidReport(m_raidEnded, now);
  m_raidEnded = nullptr;
  keepShield();
  m_player.homeJson = homeJsonOf(*m_game);
  auto* owner = static_cast<LogicClientAvatar*>(m_game->getLevel()->getHomeOwnerAvatar());
  m_player.avatar = encodeAvatar(owner);
  m_avatar = AvatarFacts::of(*owner);
  m_player.newbieProtected = m_avatar->newbieProtected;
  m_player.standing = m_avatar->standing();
  m_player.savedAt = m_homeTurnUnixSeconds;
  // One record of the account per round, the newest: a turn followed by another message, over
  // and over, would otherwise write the whole home once per pair in the round's commit (work
  // outside the session's share of the round).
  batch().putPlayer(m_player);
  // Each server command the turns sent back is done in the commit of the home that holds it.
  serverCommands().storeDone();
}

void SessionHome::onRemoveStreamEntry(int32_t entryId) {
  bool done = false;
  {
    WritersHold lock(context().writeMutex, context().stats);
    done = storage().removeStreamEntry(m_accountId, entryId);
  }
  if (done) {
    auto* removed = new AvatarStreamEntryRemovedMessage();
    removed->setStreamEntryId(entryId);
    send(removed);
  }
}

bool SessionHome::onLogin(LoginMessage& login, const SessionClock& now) {
  const GameContent& content = *context().content;
  // A stopping server takes no one in: the client shows its maintenance popup.
  if (context().shuttingDown.load(std::memory_order_relaxed)) {
    auto* failed = new LoginFailedMessage();
    failed->setErrorCode(Session::kLoginMaintenance);
    send(failed);
    return true;
  }
  if (login.getClientMajorVersion() != 1) {
    auto* failed = new LoginFailedMessage();
    failed->setErrorCode(Session::kLoginClientOutdated);
    failed->setUpdateUrl(new String(""));
    send(failed);
    return true;
  }
  const String* clientHash = login.getMasterHash();
  if (!content.masterHash().empty() && clientHash != nullptr && clientHash->length() > 0 &&
      content.masterHash() != clientHash->c_str()) {
    auto* failed = new LoginFailedMessage();
    failed->setErrorCode(Session::kLoginContentOutdated);
    failed->setResourceFingerprintData(new String(content.fingerprintJson().c_str()));
    failed->setContentUrl(new String(context().contentUrl.c_str()));
    send(failed);
    return true;
  }

  GameStorage& stored = storage();
  const LogicLong* id = login.getAccountId();
  const String* token = login.getPassToken();
  std::optional<AccountRecord> account;
  if ((id == nullptr || id->isZero()) &&
      !context().newAccounts.allow(peerAddress(), now.unixSeconds,
                                   context().options.newAccountsPerAddress,
                                   context().options.newAccountWindowSeconds)) {
    {
      // Logged by address for the whole server: a flood comes on new connections.
      std::lock_guard<std::mutex> lock(context().refusals.mutex);
      context().refusals.log.refuse("new account refused", now.steadyUs,
                                    "a new account from %s refused: %d in %d s made already",
                                    peerAddress().c_str(), context().options.newAccountsPerAddress,
                                    context().options.newAccountWindowSeconds);
    }
    auto* failed = new LoginFailedMessage();
    failed->setErrorCode(Session::kLoginTooManyAccounts);
    send(failed);
    return true;
  }
  if (id == nullptr || id->isZero()) {
    const std::string newToken = randomToken();
    WritersHold lock(context().writeMutex, context().stats);
    std::optional<int64_t> created = stored.createAccount(
        newToken, now.unixSeconds, content.startingHomeJson(), [](int64_t newId) {
          std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> avatar(
              LogicClientAvatar::getDefaultAvatar());
          avatar->setAvatarId(new LogicLong(0, static_cast<int32_t>(newId)));
          avatar->setHomeId(new LogicLong(0, static_cast<int32_t>(newId)));
          return encodeAvatar(avatar.get());
        });
    if (!created) {
      serverLog("a new account could not be stored; login dropped");
      return false;
    }
    account = AccountRecord{*created, newToken, now.unixSeconds, 0, 0};
  } else if (id->getHigherInt() == 0 && id->getLowerInt() > 0) {
    account = stored.findAccount(id->getLowerInt());
    if (account && (token == nullptr || account->passToken != token->c_str())) account.reset();
  }
  if (!account) {
    auto* failed = new LoginFailedMessage();
    failed->setErrorCode(Session::kLoginUnknownAccount);
    send(failed);
    return true;
  }

  m_accountId = account->id;
  refusals().setSubject("account " + std::to_string(m_accountId));
  m_loginUnixSeconds = now.unixSeconds;
  auto* ok = new LoginOkMessage();
  ok->setAccountId(new LogicLong(0, static_cast<int32_t>(account->id)));
  ok->setSecondaryId(new LogicLong(0, static_cast<int32_t>(account->id)));
  ok->setPassToken(new String(account->passToken.c_str()));
  ok->setServerMajorVersion(1);
  ok->setServerBuild(70);
  ok->setContentVersion(content.contentVersion());
  ok->setEnvironment(new String("local"));
  for (SocialKind kind : {SocialKind::kFacebook, SocialKind::kGamecenter}) {
    const std::string bound = stored.boundSocialId(account->id, kind);
    if (bound.empty()) continue;
    auto* text = new String(bound.c_str(), static_cast<int32_t>(bound.size()));
    if (kind == SocialKind::kFacebook) {
      ok->setFacebookId(text);
    } else {
      ok->setGamecenterId(text);
    }
  }
  ok->setSessionCount(account->sessionCount + 1);
  ok->setPlayTimeSeconds(clampSeconds(account->playSeconds));
  ok->setDaysSinceStartedPlaying(clampSeconds((now.unixSeconds - account->createdAt) / 86400));
  send(ok);

  setPhase(Session::Phase::kWaitingForHome);
  if (!context().registry.claimOnline(m_accountId, sessionKey())) {
    // Online in another session (asked to leave) or under attack: the home follows when free.
    if (context().registry.isLocked(m_accountId)) {
      auto* waiting = new WaitingToGoHomeMessage();
      waiting->setEstimatedSeconds(SessionBattle::kAttackEstimateSeconds);
      send(waiting);
    }
    return true;
  }
  goOnline();
  return enterHome(now);
}

void SessionHome::goOnline() {
  m_online = true;
  context().mailbox.attach(m_accountId, sessionKey(), host().mailWaker());
}

bool SessionHome::enterHome(const SessionClock& now) {
  const bool atLogin = phase() == Session::Phase::kWaitingForHome;
  if (atLogin) {
    std::optional<PlayerRecord> player = storage().loadPlayer(m_accountId);
    if (!player) {
      serverLog("account %lld has no home", static_cast<long long>(m_accountId));
      return false;
    }
    m_player = std::move(*player);
    // The reports not yet listed go once the home is shown (the client has no HUD before it):
    // with the answer to the home's first turn.
    m_attackReportsDue = true;
  }
  leaveGame();
  const int32_t passed = clampSeconds(now.unixSeconds - m_player.savedAt);
  // The stored avatar is decoded once: the client's copy is encoded from it, and then the
  // server's game takes it with the home record.
  AvatarPtr avatar(decodeAvatar(m_player.avatar));
  m_avatar = avatar ? std::optional<AvatarFacts>(AvatarFacts::of(*avatar)) : std::nullopt;
  m_player.newbieProtected =
      m_avatar ? std::optional<bool>(m_avatar->newbieProtected) : std::nullopt;
  m_player.standing =
      m_avatar ? std::optional<AvatarStanding>(m_avatar->standing()) : std::nullopt;
  if (!avatar) {
    serverLog("account %lld: the stored home does not load", static_cast<long long>(m_accountId));
    return false;
  }
  MessagePtr message(new OwnHomeDataMessage());
  auto& ownHome = static_cast<OwnHomeDataMessage&>(*message);
  ownHome.setPassedTime(passed);
  ownHome.setHome(makeHome(m_accountId, m_player, now.unixSeconds));
  ownHome.setAvatar(avatar.release());
  ownHome.encode();
  // The home game loads at its first use (game()). A home as it started (a new player's) loads
  // from the village the content parsed once.
  m_waitingHome.reset(ownHome.removeHome());
  m_waitingAvatar.reset(ownHome.removeAvatar());
  m_waitingPassed = passed;
  m_waitingStarting = m_player.homeJson == context().content->startingHomeJson();
  sendEncoded(ownHome);
  m_gameStartUs = now.steadyUs;
  m_homeLoadedAt = now.unixSeconds;
  setPhase(Session::Phase::kHome);
  // The client never asks for its stream: at the login it follows the home, so the game log
  // (and the battle briefing over reports that are still new) has it.
  if (atLogin) sendAvatarStream(now);
  // The home is the stored one: every server command not yet sent back is given again (with
  // the diamonds of purchases an older server stored without one), and a member hears the
  // alliance stream.
  serverCommands().sendPending();
  billing().issueUnissuedPurchases();
  alliances().refreshMember();
  {
    std::unique_lock<std::mutex> lock = context().alliances.lock();
    if (Alliance* alliance = context().alliances.allianceOf(m_accountId)) {
      alliances().sendAllianceStream(*alliance, now);
    }
  }
  return true;
}

bool SessionHome::onTurn(EndClientTurnMessage& turn, const SessionClock& now) {
  std::unique_ptr<LogicArrayList<LogicCommand*>, LogicCommandManager::ListRelease> commands(
      turn.removeCommands());
  // The client sends a turn only once its game mode runs, so its HUD shows the list.
  if (m_attackReportsDue && phase() == Session::Phase::kHome) {
    m_attackReportsDue = false;
    sendAttackReports(now);
  }
  const int32_t current = subTickOf(*game());
  const int32_t subTick = turn.getSubTick();
  // The sub-tick may not run backwards nor ahead of the real time since the game was loaded
  // (times the speed factor) plus the margin, so no client can make the server simulate more.
  const double elapsedSeconds = static_cast<double>(now.steadyUs - m_gameStartUs) / 1e6;
  const double allowed =
      (elapsedSeconds * context().options.turnSpeed + context().options.turnMarginSeconds) *
      LogicTime::kSubTicksPerSecond;
  const int32_t maxSubTick = allowed >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(allowed);
  bool inBounds =
      commands == nullptr || LogicReplay::isTurnInBounds(current, subTick, maxSubTick, *commands);
  // Commands only the server issues come back only from a client that was given them, and
  // what runs is the server's own copy.
  std::vector<int32_t> serverCommandIds;
  if (commands && inBounds) inBounds = serverCommands().take(*commands, &serverCommandIds);
  bool troopRequest = false;
  bool missionProgress = false;
  for (int32_t i = 0; commands && inBounds && i < commands->size(); ++i) {
    const int32_t commandType = commands->get(i)->getCommandType();
    if (commandType == LogicRequestAllianceUnitsCommand::kType) troopRequest = true;
    if (commandType == LogicMissionProgressCommand::kType) missionProgress = true;
  }
  // The game is still as the turns before left it: their home is stored before a refusal, and
  // before a turn that may start a raid on the home (only a mission's progress starts one),
  // whose turns store nothing until it is over.
  if (!inBounds || missionProgress) storeHome(now);
  if (!inBounds) {
    refuse("turn refused",
           "turn at sub-tick %d refused (game at %d, at most %.0f allowed, or a command out of "
           "the turn)",
           subTick, current, allowed);
    refuseTurn(subTick, turn.getChecksum(), m_game->calculateChecksum());
    return true;
  }
  const int32_t cooldownBefore = troopRequest ? troopRequestCooldown(*m_game) : 0;
  // A computer raid on the home that ends in this turn leaves a battle report (once the turn
  // is accepted); watched update by update, as a raid may start and end inside one turn.
  const LogicNpcData* raider = raiderOf(*m_game);
  const LogicNpcData* raidEnded = nullptr;
  if (commands) {
    LogicReplay::playTurn(m_game.get(), commands.get(), subTick, [&] {
      const LogicNpcData* raiding = raiderOf(*m_game);
      if (raider != nullptr && raiding == nullptr) raidEnded = raider;
      raider = raiding;
    });
  }
  // A troop request ran when the castle's request cooldown started over.
  troopRequest = troopRequest && phase() == Session::Phase::kHome &&
                 troopRequestCooldown(*m_game) > cooldownBefore;
  const int32_t checksum = m_game->calculateChecksum();
  if (checksum != turn.getChecksum()) {
    // The dump (a couple of kilobytes) is made and logged for the session's first one only.
    std::string dumpText;
    if (!m_checksumDumped) {
      m_checksumDumped = true;
      LogicJSONObject dump;
      m_game->calculateChecksum(&dump);
      dumpText = "; the server's checksum dump: " + jsonText(&dump);
    }
    refuse("out of sync", "out of sync at sub-tick %d: client %d, server %d%s", subTick,
           turn.getChecksum(), checksum, dumpText.c_str());
    refuseTurn(subTick, turn.getChecksum(), checksum);
    return true;
  }

  if (!m_homeUnstored) {
    m_storedTurns = m_player.turns;
    m_storedSubTick = m_player.subTick;
    m_storedChecksum = m_player.checksum;
  }
  ++m_player.turns;
  m_player.subTick = subTick;
  m_player.checksum = checksum;
  // Each returned server command is done once: a purchase's credit is marked with it in the
  // same commit as the home that holds the diamonds.
  serverCommands().accepted(serverCommandIds);
  if (troopRequest) alliances().onTroopRequest(now);
  // A raid on the home (the tutorial's defence) is stored only once it is over, in one commit
  // with its losses, its reward, its mission done and its battle report: a player who goes
  // away during it finds the village as it was before the raid, and the raid offered again.
  const bool raidUnderWay = phase() == Session::Phase::kHome && isRaidUnderWay(*m_game);
  if (raidEnded != nullptr && phase() == Session::Phase::kHome) m_raidEnded = raidEnded;
  if (phase() == Session::Phase::kHome && !raidUnderWay) {
    // Stored once, after the round's last turn (storeHome), with the done marks and the raid
    // report of every turn before it.
    m_homeUnstored = true;
    m_homeTurnUnixSeconds = now.unixSeconds;
  } else if (phase() == Session::Phase::kAttack) {
    battle().afterTurn(now);
  }
  // The alliance hears of a troop request in the commit of the home whose castle made it.
  if (troopRequest) storeHome(now);
  context().stats.turns.fetch_add(1, std::memory_order_relaxed);
  host().turnAccepted(frameReceivedUs());
  return true;
}

void SessionHome::refuseTurn(int32_t subTick, int32_t clientChecksum, int32_t serverChecksum) {
  context().stats.refusedTurns.fetch_add(1, std::memory_order_relaxed);
  if (m_homeUnstored) {
    // The refused turn has run in the game after turns whose home was not stored yet: that
    // home is gone, so their turn fields are too, and the server commands they ran are not
    // done (leaveGame gives them back).
    m_homeUnstored = false;
    m_player.turns = m_storedTurns;
    m_player.subTick = m_storedSubTick;
    m_player.checksum = m_storedChecksum;
  }
  auto* message = new OutOfSyncMessage();
  message->setValue(0, serverChecksum);
  message->setValue(1, clientChecksum);
  message->setValue(2, subTick);
  send(message);
  // The game is no longer the client's: nothing more of it is re-run or saved. The client
  // logs in again (or goes home) and both start from the stored home.
  battle().abandon();
  leaveGame();
  setPhase(Session::Phase::kOutOfSync);
}

void SessionHome::leaveGame() {
  m_game.reset();
  m_waitingHome.reset();
  m_waitingAvatar.reset();
  battle().reset();
  // Commands run in a raid never stored are not done: the next home load gives them again.
  serverCommands().forgetUnstoredDone();
  m_raidEnded = nullptr;
}

void SessionHome::keepShield() {
  // The state's end is a sub-tick of the game loaded at m_homeLoadedAt: the stored shield ends
  // that many seconds after the load (a bought shield moved it on).
  const int32_t end = m_game->getStateEndSubTick();
  if (end > 0) m_player.shieldEnd = m_homeLoadedAt + end / LogicTime::kSubTicksPerSecond;
}

void SessionHome::sendAvatarStream(const SessionClock& now) {
  auto* entries = new LogicArrayList<AvatarStreamEntry*>();
  // The newest fifty, sent oldest first: the client keeps them in arrival order and shows the
  // last on top, as it does an entry that arrives later on its own.
  const std::vector<StreamEntryRecord> newestFirst = storage().streamOf(m_accountId, 50);
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
    const StreamEntryRecord& record = *it;
    if (record.type == AllianceInvitationAvatarStreamEntry::kType ||
        record.type == JoinAllianceResponseAvatarStreamEntry::kType) {
      AvatarStreamEntry* entry = alliances().allianceAvatarEntry(record, now);
      if (entry == nullptr) continue;
      entries->add(entry);
      // Shown once: a battle report is seen when the attack reports list it, an alliance
      // entry when a stream has brought it (the game log's badge counts it once).
      if (!record.seen) batch().seenReports.push_back(record.id);
      continue;
    }
    if (record.type != BattleReportStreamEntry::kType) continue;
    entries->add(battleReportOf(record, now));
  }
  auto* message = new AvatarStreamMessage();
  message->setStreamEntries(entries);
  send(message);
}

void SessionHome::sendAttackReports(const SessionClock& now) {
  auto* reports = new LogicArrayList<AttackReportEntry*>();
  for (const StreamEntryRecord& record : storage().streamOf(m_accountId, 50)) {
    if (record.seen || record.type != BattleReportStreamEntry::kType) continue;
    auto* report = new AttackReportEntry();
    report->setTime(clampSeconds(now.unixSeconds - record.createdAt));
    report->setName(new String(record.senderName.c_str()));
    reports->add(report);
    batch().seenReports.push_back(record.id);
  }
  if (reports->size() == 0) {
    delete reports;
    return;
  }
  auto* message = new AttackReportListMessage();
  message->setReports(reports);
  send(message);
}

bool SessionHome::pollWaitingForHome(const SessionClock& now) {
  if (!context().registry.claimOnline(m_accountId, sessionKey())) return true;
  goOnline();
  try {
    return enterHome(now);
  } catch (const std::exception& error) {
    serverLog("account %lld: error loading the home (%s)", static_cast<long long>(m_accountId),
              error.what());
  } catch (...) {
    serverLog("account %lld: error loading the home", static_cast<long long>(m_accountId));
  }
  abandonGame();
  return false;
}

void SessionHome::goOffline(const SessionClock& now) {
  if (!m_online) return;
  context().mailbox.detach(m_accountId, sessionKey());
  WritersHold lock(context().writeMutex, context().stats);
  storage().recordSession(m_accountId, now.unixSeconds - m_loginUnixSeconds);
  // The account is free only once this session's last writes (a settled battle among them)
  // are stored: a login claiming it earlier would load the record from before them.
  ServerContext* shared = &context();
  const int64_t account = m_accountId;
  const uint64_t key = sessionKey();
  host().afterCommit(
      [shared, account, key](bool) { shared->registry.releaseOnline(account, key); });
  m_online = false;
}

void SessionHome::play(std::unique_ptr<LogicGameMode> game, const SessionClock& now) {
  m_game = std::move(game);
  m_waitingHome.reset();
  m_waitingAvatar.reset();
  m_gameStartUs = now.steadyUs;
}

void SessionHome::keepAvatar(Bytes encoded, const AvatarFacts& facts) {
  m_player.avatar = std::move(encoded);
  m_avatar = facts;
  m_player.newbieProtected = facts.newbieProtected;
  m_player.standing = facts.standing();
}

}  // namespace varko::server
