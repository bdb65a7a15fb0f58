#include "server/session.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_factory.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_npc_data.h"
#include "logic/home/logic_client_home.h"
#include "logic/home/logic_home_change_listener.h"
#include "logic/level/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_replay.h"
#include "logic/level/logic_time.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"
#include "server/server_log.h"
#include "server/session_helpers.h"

namespace varko::server {

using namespace ostrel;

namespace {

constexpr int32_t kNpcTableIndex = 16;
constexpr int32_t kAttackSourceDirect = 1;
constexpr int32_t kAttackSourceRevenge = 2;
constexpr int32_t kAttackSourceMatched = 3;
// Attack refusals the client knows.
constexpr int32_t kAttackOwnerOnline = 1;
constexpr int32_t kAttackUnderAttack = 2;
constexpr int32_t kAttackProtected = 4;
constexpr int32_t kAttackNewbieProtected = 6;
constexpr int32_t kAttackNoMatch = 7;
// A matched attack lasts at most this long (preparation and fighting), for the estimate a
// player waiting for their home is given.
constexpr int32_t kAttackEstimateSeconds = 210;

// A home record: the home id, the village JSON, the seconds of shield and of guard it has left
// (its last value, which nothing reads, stays 0).
LogicClientHome* makeHome(int64_t accountId, const std::string& json, int32_t shieldSeconds = 0,
                          int32_t guardSeconds = 0) {
  auto* home = new LogicClientHome();
  home->setHomeId(new LogicLong(0, static_cast<int32_t>(accountId)));
  home->setHomeJSON(newString(json));
  home->setShieldDurationSeconds(shieldSeconds);
  home->setHomeValue2(guardSeconds);
  return home;
}

// The player's stored home as a home record, with the protection it has left now.
LogicClientHome* makeHome(int64_t accountId, const PlayerRecord& player, int64_t now) {
  return makeHome(accountId, player.homeJson, player.shieldSecondsAt(now),
                  player.guardSecondsAt(now));
}

// What the attacked home's change listener hears: the longest shield the defence earned.
class ShieldHeard : public LogicHomeChangeListener {
 public:
  void shieldActivated(int32_t seconds) override { longest = std::max(longest, seconds); }
  int32_t longest = 0;
};

// The node as JSON text: all of its bytes (a character may take several).
std::string jsonText(const LogicJSONNode* node) {
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(node, 8192));
  return textOf(text.get());
}

std::string homeJsonOf(const LogicGameMode& game) {
  LogicJSONObject root;
  game.saveHomeToJSON(&root);
  return jsonText(&root);
}

// Whether a stored avatar's owner is under newbie protection (a town hall at most the globals'
// newbie protection level): such a village is not attacked, and its owner attacks no player.
bool isNewbieProtected(const Bytes& avatarBytes) {
  std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> avatar(
      decodeAvatar(avatarBytes));
  return avatar != nullptr && avatar->isInNewbieProtection();
}

int32_t subTickOf(const LogicGameMode& game) { return game.getLevel()->getTime()->getSubTick(); }

// The seconds left of the castle's troop-request cooldown (0 without a castle).
int32_t troopRequestCooldown(const LogicGameMode& game) {
  LogicBuilding* castle = game.getLevel()->getGameObjectManager()->getAllianceCastle();
  LogicBunkerComponent* bunker = castle ? castle->getBunkerComponent() : nullptr;
  return bunker ? bunker->getUnitRequestCooldownSeconds() : 0;
}

// When a battle just loaded must be over: its preparation and fighting time (at least the
// estimate a waiting player is given) plus the turn margin, at the pace turns may run (the
// turn speed), from now. Past it the server settles the battle by itself.
int64_t battleDeadline(const LogicGameMode& game, const ServerOptions& options,
                       const SessionClock& now) {
  const double seconds =
      static_cast<double>(std::max(game.getRemainingAttackSeconds(), kAttackEstimateSeconds) +
                          options.turnMarginSeconds) /
      std::max(options.turnSpeed, 1e-6);
  return now.steadyUs + static_cast<int64_t>(std::min(seconds, 1e9) * 1e6);
}

std::string randomToken() {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string token;
  for (int i = 0; i < 40; ++i) token += kDigits[device() % (sizeof kDigits - 1)];
  return token;
}

}  // namespace

BattleReportStreamEntry* battleReportOf(const StreamEntryRecord& record, const SessionClock& now) {
  auto* entry = new BattleReportStreamEntry();
  entry->setId(static_cast<int32_t>(record.id));
  entry->setSenderAvatarId(new LogicLong(0, static_cast<int32_t>(record.senderId)));
  entry->setSenderName(new String(record.senderName.c_str()));
  entry->setSenderLevel(record.senderLevel);
  entry->setAgeSeconds(clampSeconds(now.unixSeconds - record.createdAt));
  entry->setBattleLog(new String(record.body.c_str()));
  entry->setNew(!record.seen);
  // A computer's raid (no sender account) has no village to take revenge on.
  entry->setRevengeUsed(record.revengeUsed || record.senderId == 0);
  return entry;
}

void release(PelagonMessage* message) {
  if (message == nullptr) return;
  message->destruct();
  delete message;
}

std::unique_ptr<ByteStream> streamOf(const uint8_t* data, size_t size) {
  auto stream = std::make_unique<ByteStream>();
  auto* buffer = new uint8_t[size > 0 ? size : 1];
  if (size > 0) std::memcpy(buffer, data, size);
  stream->setByteArray(buffer, static_cast<int32_t>(size));
  return stream;
}

LogicClientAvatar* decodeAvatar(const Bytes& bytes) {
  std::unique_ptr<ByteStream> stream = streamOf(bytes.data(), bytes.size());
  auto* avatar = new LogicClientAvatar();
  avatar->decode(*stream);
  if (stream->hasReadError()) {
    avatar->destruct();
    delete avatar;
    return nullptr;
  }
  return avatar;
}

Bytes encodeAvatar(LogicAvatar* avatar) {
  ByteStream stream;
  avatar->encode(stream);
  const uint8_t* data = stream.getByteArray();
  return Bytes(data, data + stream.getOffset());
}

std::string nameOf(const LogicClientAvatar* avatar) {
  return avatar && avatar->getName() ? std::string(avatar->getName()->c_str()) : std::string();
}

std::string textOf(const String* text) {
  return text ? std::string(text->c_str(), static_cast<size_t>(text->getByteLength()))
              : std::string();
}

String* newString(const std::string& text) {
  return new String(text.c_str(), static_cast<int32_t>(text.size()));
}

int32_t clampSeconds(int64_t seconds) {
  if (seconds < 0) return 0;
  return seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds);
}

void installSessionFatalHandler() {
  Debugger::setFatalHandler([](const char* message) { throw SessionFatalError(message); });
}

int64_t SessionClock::steadyNowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

SessionClock SessionClock::now() {
  using namespace std::chrono;
  SessionClock clock;
  clock.steadyUs = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  clock.unixSeconds = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  return clock;
}

Session::Session(ServerContext& context, SessionHost& host)
    : m_context(context),
      m_host(host),
      m_key(context.nextSessionKey.fetch_add(1)),
      m_receiveCipher(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce),
      m_sendCipher(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce),
      m_reader(&m_receiveCipher, context.options.maxFrameBodyBytes) {
  m_refusals.setSubject("session " + std::to_string(m_key));
}

Session::~Session() { close(SessionClock::now()); }

void Session::close(const SessionClock& now) {
  ScopedRefusalLog refusals(&m_refusals);
  leave(now);
}

void Session::leave(const SessionClock& now) {
  // The home of the turns accepted last goes with the session's last writes.
  storeHome(now);
  if (m_attack && m_attack->defenderId != 0 && !m_attack->settled) {
    // A battle cut off by a lost connection is settled as it stands.
    try {
      settleBattle(now);
    } catch (...) {
      m_context.registry.unlockHome(m_attack->defenderId);
      m_attack->settled = true;
    }
    // A battle that could not be settled (its game was cut off by a fatal error) still frees
    // the defender's home: nothing of it is stored, and the owner plays on.
    if (m_attack && !m_attack->settled) {
      m_context.registry.unlockHome(m_attack->defenderId);
      m_attack->settled = true;
    }
  }
  leaveGame();
  if (m_online) {
    m_context.mailbox.detach(m_accountId, m_key);
    std::lock_guard<std::mutex> lock(m_context.writeMutex);
    m_host.storage().recordSession(m_accountId, now.unixSeconds - m_loginUnixSeconds);
    // The account is free only once this session's last writes (a settled battle among them)
    // are stored: a login claiming it earlier would load the record from before them.
    ServerContext* context = &m_context;
    const int64_t account = m_accountId;
    const uint64_t key = m_key;
    m_host.afterCommit(
        [context, account, key](bool) { context->registry.releaseOnline(account, key); });
    m_online = false;
  }
}

void Session::send(PelagonMessage* message) {
  MessagePtr owned(message);
  appendMessageFrame(*message, &m_sendCipher, &m_output);
}

bool Session::receive(const uint8_t* data, size_t size, const SessionClock& now) {
  const bool kept = feed(data, size, now.steadyUs) && work(now, RoundBudget());
  if (kept) endRound(now);
  return kept;
}

bool Session::feed(const uint8_t* data, size_t size, int64_t arrivedUs) {
  if (!m_reader.feed(data, size)) {
    serverLog("account %lld: a frame above %d bytes; dropped", static_cast<long long>(m_accountId),
              m_context.options.maxFrameBodyBytes);
    return false;
  }
  m_bytesFed += size;
  // Pieces fed one after another beyond a few dozen (a frame sent a byte at a time) share one
  // entry, with the later arrival.
  constexpr size_t kMaxArrivals = 64;
  if (m_arrivals.size() >= kMaxArrivals) {
    m_arrivals.back() = {m_bytesFed, arrivedUs};
  } else {
    m_arrivals.emplace_back(m_bytesFed, arrivedUs);
  }
  return true;
}

bool Session::work(const SessionClock& now, const RoundBudget& budget) {
  // What the engine warns of while it runs this client's game is this session's.
  ScopedRefusalLog refusals(&m_refusals);
  FrameReader::Frame frame;
  for (size_t handled = 0; handled < budget.frames; ++handled) {
    if (m_output.size() >= budget.outputBytes) break;
    if (handled > 0 && SessionClock::steadyNowUs() >= budget.untilUs) break;
    if (!m_reader.next(&frame)) break;
    // The frame arrived with the piece that completed it.
    m_bytesTaken += static_cast<uint64_t>(FrameHeader::kBytes) +
                    static_cast<uint64_t>(frame.header.length);
    while (!m_arrivals.empty() && m_arrivals.front().first < m_bytesTaken) m_arrivals.pop_front();
    m_frameReceivedUs = m_arrivals.empty() ? now.steadyUs : m_arrivals.front().second;
    if (!m_arrivals.empty() && m_arrivals.front().first == m_bytesTaken) m_arrivals.pop_front();
    if (!handleFrame(frame, now)) return false;
  }
  return !m_reader.isRefused();
}

bool Session::handleFrame(const FrameReader::Frame& frame, const SessionClock& now) {
  if (!PelagonMessage::isClientToServerType(frame.header.type)) {
    serverLog("account %lld: frame type %d is no client message; dropped",
              static_cast<long long>(m_accountId), frame.header.type);
    return false;
  }
  // Whatever one client's frame makes go wrong (a fatal error of the engine, an allocation
  // that failed, any other exception) ends this session only.
  const char* failure = nullptr;
  std::string what;
  try {
    MessagePtr message(decodeFrameMessage(frame.header.type, frame.header.version,
                                          frame.body.data(), frame.header.length));
    if (!message) {
      serverLog("account %lld: frame type %d does not decode; dropped",
                static_cast<long long>(m_accountId), frame.header.type);
      return false;
    }
    return handle(*message, now);
  } catch (const SessionFatalError& error) {
    failure = "fatal error in the session's game";
    what = error.what();
  } catch (const std::exception& error) {
    failure = "exception";
    what = error.what();
  } catch (...) {
    failure = "exception";
    what = "of no standard type";
  }
  serverLog("account %lld: %s (%s) handling frame type %d; session ended",
            static_cast<long long>(m_accountId), failure, what.c_str(), frame.header.type);
  abandonGame();
  return false;
}

void Session::abandonGame() {
  // Cut off mid-update: its game is not walked again (not even to destroy it), and what its
  // unstored turns did is not stored.
  m_homeUnstored = false;
  m_raidEnded = nullptr;
  (void)m_game.release();
}

void Session::endRound(const SessionClock& now) { storeHome(now); }

void Session::storeHome(const SessionClock& now) {
  if (!m_homeUnstored || !m_game) return;
  m_homeUnstored = false;
  if (m_raidEnded != nullptr) recordRaidReport(m_raidEnded, now);
  m_raidEnded = nullptr;
  keepShield();
  m_player.homeJson = homeJsonOf(*m_game);
  m_player.avatar = encodeAvatar(m_game->getLevel()->getHomeOwnerAvatar());
  m_player.savedAt = m_homeTurnUnixSeconds;
  m_host.batch().players.push_back(m_player);
  // Each server command the turns sent back is done in the commit of the home that holds it.
  for (int32_t id : m_unstoredDone) m_host.batch().doneCommands.emplace_back(m_accountId, id);
  m_unstoredDone.clear();
}

bool Session::poll(const SessionClock& now) {
  ScopedRefusalLog refusals(&m_refusals);
  m_refusals.flush(now.steadyUs);
  if (m_phase == Phase::kAwaitLogin) return true;
  if (m_phase == Phase::kDisplaced) {
    // The client heard why; the connection closes once the answer has had time to go out.
    if (now.steadyUs - m_displacedUs < kDisplacedLingerUs) return true;
    serverLog("account %lld logged in elsewhere; session ended",
              static_cast<long long>(m_accountId));
    return false;
  }
  if (m_online && m_context.registry.isLeaveRequested(m_accountId, m_key)) {
    // The client is told (it shows why and does not log in again by itself); the account is
    // released at once for the login that waits for it.
    auto* elsewhere = new LoginFailedMessage();
    elsewhere->setErrorCode(LoginFailedMessage::kLoggedInElsewhere);
    send(elsewhere);
    leave(now);
    m_phase = Phase::kDisplaced;
    m_displacedUs = now.steadyUs;
    return true;
  }
  if (m_phase == Phase::kAttack) {
    try {
      settleOverdueBattle(now);
    } catch (const SessionFatalError& error) {
      serverLog("account %lld: fatal error settling a battle (%s)",
                static_cast<long long>(m_accountId), error.what());
      m_game.release();
      return false;
    }
    return true;
  }
  if (m_phase != Phase::kWaitingForHome) return true;
  if (!m_context.registry.claimOnline(m_accountId, m_key)) return true;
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

void Session::onRemoveStreamEntry(int32_t entryId) {
  bool done = false;
  {
    std::lock_guard<std::mutex> lock(m_context.writeMutex);
    done = m_host.storage().removeStreamEntry(m_accountId, entryId);
  }
  if (done) {
    auto* removed = new AvatarStreamEntryRemovedMessage();
    removed->setStreamEntryId(entryId);
    send(removed);
  }
}

bool Session::onLogin(LoginMessage& login, const SessionClock& now) {
  const GameContent& content = *m_context.content;
  if (login.getClientMajorVersion() != 1) {
    auto* failed = new LoginFailedMessage();
    failed->setErrorCode(kLoginClientOutdated);
    failed->setUpdateUrl(new String(""));
    send(failed);
    return true;
  }
  const String* clientHash = login.getMasterHash();
  if (!content.masterHash().empty() && clientHash != nullptr && clientHash->length() > 0 &&
      content.masterHash() != clientHash->c_str()) {
    auto* failed = new LoginFailedMessage();
    failed->setErrorCode(kLoginContentOutdated);
    failed->setResourceFingerprintData(new String(content.fingerprintJson().c_str()));
    failed->setContentUrl(new String(m_context.contentUrl.c_str()));
    send(failed);
    return true;
  }

  GameStorage& storage = m_host.storage();
  const LogicLong* id = login.getAccountId();
  const String* token = login.getPassToken();
  std::optional<AccountRecord> account;
  if ((id == nullptr || id->isZero()) &&
      !m_context.newAccounts.allow(m_peerAddress, now.unixSeconds,
                                   m_context.options.newAccountsPerAddress,
                                   m_context.options.newAccountWindowSeconds)) {
    {
      // Logged by address for the whole server: a flood comes on new connections.
      std::lock_guard<std::mutex> lock(m_context.refusals.mutex);
      m_context.refusals.log.refuse("new account refused", now.steadyUs,
                                    "a new account from %s refused: %d in %d s made already",
                                    m_peerAddress.c_str(), m_context.options.newAccountsPerAddress,
                                    m_context.options.newAccountWindowSeconds);
    }
    auto* failed = new LoginFailedMessage();
    failed->setErrorCode(kLoginTooManyAccounts);
    send(failed);
    return true;
  }
  if (id == nullptr || id->isZero()) {
    const std::string newToken = randomToken();
    std::lock_guard<std::mutex> lock(m_context.writeMutex);
    std::optional<int64_t> created = storage.createAccount(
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
    account = storage.findAccount(id->getLowerInt());
    if (account && (token == nullptr || account->passToken != token->c_str())) account.reset();
  }
  if (!account) {
    auto* failed = new LoginFailedMessage();
    failed->setErrorCode(kLoginUnknownAccount);
    send(failed);
    return true;
  }

  m_accountId = account->id;
  m_refusals.setSubject("account " + std::to_string(m_accountId));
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
    const std::string bound = storage.boundSocialId(account->id, kind);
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

  m_phase = Phase::kWaitingForHome;
  if (!m_context.registry.claimOnline(m_accountId, m_key)) {
    // Online in another session (asked to leave) or under attack: the home follows when free.
    if (m_context.registry.isLocked(m_accountId)) {
      auto* waiting = new WaitingToGoHomeMessage();
      waiting->setEstimatedSeconds(kAttackEstimateSeconds);
      send(waiting);
    }
    return true;
  }
  goOnline();
  return enterHome(now);
}

void Session::goOnline() {
  m_online = true;
  m_context.mailbox.attach(m_accountId, m_key, m_host.mailWaker());
}

bool Session::enterHome(const SessionClock& now) {
  const bool atLogin = m_phase == Phase::kWaitingForHome;
  if (atLogin) {
    std::optional<PlayerRecord> player = m_host.storage().loadPlayer(m_accountId);
    if (!player) {
      serverLog("account %lld has no home", static_cast<long long>(m_accountId));
      return false;
    }
    m_player = std::move(*player);
    sendAttackReports(now);
  }
  leaveGame();
  const int32_t passed = clampSeconds(now.unixSeconds - m_player.savedAt);
  LogicClientAvatar* avatar = decodeAvatar(m_player.avatar);
  LogicClientAvatar* copy = avatar ? decodeAvatar(m_player.avatar) : nullptr;
  auto game = std::make_unique<LogicGameMode>();
  if (copy == nullptr ||
      !game->loadHomeState(makeHome(m_accountId, m_player, now.unixSeconds), copy, passed)) {
    serverLog("account %lld: the stored home does not load", static_cast<long long>(m_accountId));
    // A load owns what it was handed, refused or not.
    LogicRelease<LogicClientAvatar>()(avatar);
    return false;
  }
  auto* message = new OwnHomeDataMessage();
  message->setPassedTime(passed);
  message->setHome(makeHome(m_accountId, m_player, now.unixSeconds));
  message->setAvatar(avatar);
  send(message);
  m_game = std::move(game);
  m_gameStartUs = now.steadyUs;
  m_homeLoadedAt = now.unixSeconds;
  m_phase = Phase::kHome;
  // The client never asks for its stream: at the login it follows the home, so the game log
  // (and the battle briefing over reports that are still new) has it.
  if (atLogin) sendAvatarStream(now);
  // The home is the stored one: every server command not yet sent back is given again (with
  // the diamonds of purchases an older server stored without one), and a member hears the
  // alliance stream.
  sendPendingCommands();
  issueUnissuedPurchases();
  refreshMember();
  {
    std::unique_lock<std::mutex> lock = m_context.alliances.lock();
    if (Alliance* alliance = m_context.alliances.allianceOf(m_accountId)) {
      sendAllianceStream(*alliance, now);
    }
  }
  return true;
}

bool Session::onTurn(EndClientTurnMessage& turn, const SessionClock& now) {
  std::unique_ptr<LogicArrayList<LogicCommand*>, LogicCommandManager::ListRelease> commands(
      turn.removeCommands());
  const int32_t current = subTickOf(*m_game);
  const int32_t subTick = turn.getSubTick();
  // The sub-tick may not run backwards nor ahead of the real time since the game was loaded
  // (times the speed factor) plus the margin, so no client can make the server simulate more.
  const double elapsedSeconds = static_cast<double>(now.steadyUs - m_gameStartUs) / 1e6;
  const double allowed = (elapsedSeconds * m_context.options.turnSpeed +
                          m_context.options.turnMarginSeconds) *
                         LogicTime::kSubTicksPerSecond;
  const int32_t maxSubTick = allowed >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(allowed);
  bool inBounds = commands == nullptr ||
                  LogicReplay::isTurnInBounds(current, subTick, maxSubTick, *commands);
  // Commands only the server issues come back only from a client that was given them, and
  // what runs is the server's own copy.
  std::vector<int32_t> serverCommandIds;
  if (commands && inBounds) inBounds = takeServerCommands(*commands, &serverCommandIds);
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
  troopRequest = troopRequest && m_phase == Phase::kHome &&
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
  for (int32_t id : serverCommandIds) {
    m_serverCommands.erase(id);
    m_commandsDone.insert(id);
    m_unstoredDone.push_back(id);
  }
  if (troopRequest) onTroopRequest(now);
  // A raid on the home (the tutorial's defence) is stored only once it is over, in one commit
  // with its losses, its reward, its mission done and its battle report: a player who goes
  // away during it finds the village as it was before the raid, and the raid offered again.
  const bool raidUnderWay = m_phase == Phase::kHome && isRaidUnderWay(*m_game);
  if (raidEnded != nullptr && m_phase == Phase::kHome) m_raidEnded = raidEnded;
  if (m_phase == Phase::kHome && !raidUnderWay) {
    // Stored once, after the round's last turn (storeHome), with the done marks and the raid
    // report of every turn before it.
    m_homeUnstored = true;
    m_homeTurnUnixSeconds = now.unixSeconds;
  } else if (m_phase == Phase::kAttack && m_attack && !m_attack->settled &&
             (m_game->isBattleOver() || m_game->getRemainingAttackSeconds() == 0)) {
    settleBattle(now);
  }
  // The alliance hears of a troop request in the commit of the home whose castle made it.
  if (troopRequest) storeHome(now);
  m_context.stats.turns.fetch_add(1, std::memory_order_relaxed);
  m_host.turnAccepted(m_frameReceivedUs);
  return true;
}

void Session::refuseTurn(int32_t subTick, int32_t clientChecksum, int32_t serverChecksum) {
  m_context.stats.refusedTurns.fetch_add(1, std::memory_order_relaxed);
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
  if (m_attack && !m_attack->settled) {
    if (m_attack->defenderId != 0) m_context.registry.unlockHome(m_attack->defenderId);
    m_attack->settled = true;
  }
  leaveGame();
  m_phase = Phase::kOutOfSync;
}

void Session::leaveGame() {
  m_game.reset();
  m_attack.reset();
  // Commands run in a raid never stored are not done: the next home load gives them again.
  for (int32_t id : m_unstoredDone) m_commandsDone.erase(id);
  m_unstoredDone.clear();
  m_raidEnded = nullptr;
}

void Session::refuse(const char* kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_refusals.vrefuse(kind, SessionClock::now().steadyUs, format, args);
  va_end(args);
}

void Session::attackFailed(int32_t reason) {
  auto* failed = new AttackHomeFailedMessage();
  failed->setReason(reason);
  send(failed);
}

void Session::onAttackMatched(const SessionClock& now) {
  if (isNewbieProtected(m_player.avatar)) return attackFailed(kAttackNewbieProtected);
  GameStorage& storage = m_host.storage();
  // The next stored homes after the last one offered, skipping owners online or under attack.
  for (int round = 0; round < 2; ++round) {
    for (int64_t id : storage.listHomes(m_accountId, m_matchCursor, 50)) {
      m_matchCursor = id;
      if (!m_context.registry.lockHome(id)) continue;
      std::optional<PlayerRecord> target = storage.loadPlayer(id);
      if (target && !target->isProtectedAt(now.unixSeconds) &&
          !isNewbieProtected(target->avatar) &&
          startPlayerAttack(*target, id, kAttackSourceMatched, -1, now)) {
        return;
      }
      m_context.registry.unlockHome(id);
    }
    m_matchCursor = 0;
  }
  // None stored: a generated village, the starting one with a default owner.
  PlayerRecord generated;
  generated.homeJson = m_context.content->startingHomeJson();
  std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> owner(
      LogicClientAvatar::getDefaultAvatar());
  owner->setName(new String("Wanderer"));
  generated.avatar = encodeAvatar(owner.get());
  generated.savedAt = now.unixSeconds;
  if (!startPlayerAttack(generated, 0, kAttackSourceMatched, -1, now)) {
    attackFailed(kAttackNoMatch);
  }
}

void Session::onAttackHome(int64_t target, int32_t source, int32_t streamEntryId,
                           const SessionClock& now) {
  if (target <= 0 || target == m_accountId) {
    return attackFailed(kAttackNoMatch);
  }
  if (isNewbieProtected(m_player.avatar)) return attackFailed(kAttackNewbieProtected);
  if (!m_context.registry.lockHome(target)) {
    return attackFailed(m_context.registry.isOnline(target) ? kAttackOwnerOnline
                                                            : kAttackUnderAttack);
  }
  std::optional<PlayerRecord> player = m_host.storage().loadPlayer(target);
  if (player && player->isProtectedAt(now.unixSeconds)) {
    m_context.registry.unlockHome(target);
    return attackFailed(kAttackProtected);
  }
  if (player && isNewbieProtected(player->avatar)) {
    m_context.registry.unlockHome(target);
    return attackFailed(kAttackNewbieProtected);
  }
  const int32_t kind = source == kAttackSourceRevenge ? kAttackSourceRevenge : kAttackSourceDirect;
  // A revenge names a battle report of the player's own stream, sent by the target, whose
  // revenge was not used yet; it is used with the battle's settlement.
  std::optional<StreamEntryRecord> report;
  if (kind == kAttackSourceRevenge) {
    report = m_host.storage().streamEntry(m_accountId, streamEntryId);
    if (report && (report->type != BattleReportStreamEntry::kType ||
                   report->senderId != target || report->revengeUsed ||
                   m_revengesStarted.count(report->id) != 0)) {
      report.reset();
    }
  }
  if (!player || (kind == kAttackSourceRevenge && !report) ||
      !startPlayerAttack(*player, target, kind, streamEntryId, now)) {
    m_context.registry.unlockHome(target);
    return attackFailed(kAttackNoMatch);
  }
  if (report) {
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
}

bool Session::startPlayerAttack(const PlayerRecord& target, int64_t defenderId, int32_t source,
                                int32_t streamEntryId, const SessionClock& now) {
  const int32_t passed = clampSeconds(now.unixSeconds - target.savedAt);
  LogicClientAvatar* owner = decodeAvatar(target.avatar);
  LogicClientAvatar* visitor = decodeAvatar(m_player.avatar);
  if (owner == nullptr || visitor == nullptr) {
    LogicRelease<LogicClientAvatar>()(owner);
    LogicRelease<LogicClientAvatar>()(visitor);
    return false;
  }
  // The server's game takes copies of its own; a load owns what it was handed.
  auto game = std::make_unique<LogicGameMode>();
  LogicClientHome* home = makeHome(defenderId, target, now.unixSeconds);
  home->setChangeListener(new ShieldHeard());
  LogicClientAvatar* ownerCopy = decodeAvatar(target.avatar);
  LogicClientAvatar* visitorCopy = decodeAvatar(m_player.avatar);
  bool loaded = false;
  if (source == kAttackSourceRevenge) {
    loaded = game->loadRevengeAttackState(home, ownerCopy, visitorCopy, passed, streamEntryId);
  } else if (source == kAttackSourceDirect) {
    loaded = game->loadDirectAttackState(home, ownerCopy, visitorCopy, passed);
  } else {
    loaded = game->loadMatchedAttackState(home, ownerCopy, visitorCopy, passed);
  }
  if (!loaded) {
    LogicRelease<LogicClientAvatar>()(owner);
    LogicRelease<LogicClientAvatar>()(visitor);
    return false;
  }
  auto* message = new EnemyHomeDataMessage();
  message->setPassedTime(passed);
  message->setHome(makeHome(defenderId, target, now.unixSeconds));
  message->setHomeOwnerAvatar(owner);
  message->setVisitorAvatar(visitor);
  message->setAttackSource(source);
  message->setStreamEntryId(source == kAttackSourceRevenge ? streamEntryId : -1);
  send(message);
  m_game = std::move(game);
  m_gameStartUs = now.steadyUs;
  m_attack = Attack();
  m_attack->defenderId = defenderId;
  m_attack->defender = target;
  m_attack->loadedAt = now.unixSeconds;
  m_attack->deadlineUs = battleDeadline(*m_game, m_context.options, now);
  // Attacking a matched home gives up the player's shield (the client asks first); stored
  // with the battle's settlement.
  if (source == kAttackSourceMatched) m_player.shieldEnd = 0;
  m_phase = Phase::kAttack;
  return true;
}

void Session::onAttackNpc(int32_t npcId, const SessionClock& now) {
  const auto* npc = static_cast<const LogicNpcData*>(
      LogicDataTables::getDataByIdInTable(npcId, kNpcTableIndex));
  const std::string json =
      npc ? m_context.content->npcLevelJson(npc->getLevelFile().c_str()) : std::string();
  if (json.empty()) return attackFailed(kAttackNoMatch);
  LogicClientAvatar* visitor = decodeAvatar(m_player.avatar);
  LogicClientAvatar* visitorCopy = decodeAvatar(m_player.avatar);
  auto game = std::make_unique<LogicGameMode>();
  if (visitor == nullptr || visitorCopy == nullptr ||
      !game->loadNpcAttackState(makeHome(0, json), LogicNpcAvatar::create(npc), visitorCopy, 0)) {
    LogicRelease<LogicClientAvatar>()(visitor);
    return attackFailed(kAttackNoMatch);
  }
  auto* message = new NpcDataMessage();
  message->setPassedTime(0);
  message->setHomeJSON(new String(json.c_str(), static_cast<int32_t>(json.size())));
  message->setAvatar(visitor);
  message->setNpcAvatar(LogicNpcAvatar::create(npc));
  send(message);
  m_game = std::move(game);
  m_gameStartUs = now.steadyUs;
  m_attack = Attack();
  m_attack->npcId = npcId;
  m_attack->deadlineUs = battleDeadline(*m_game, m_context.options, now);
  m_phase = Phase::kAttack;
}

void Session::settleBattle(const SessionClock& now) {
  if (!m_attack || m_attack->settled || !m_game) return;
  if (!m_game->isBattleOver()) m_game->endAttackState();
  LogicLevel* level = m_game->getLevel();
  const LogicBattleLog* log = level->getBattleLog();

  auto* attacker = static_cast<LogicClientAvatar*>(level->getVisitorAvatar());
  // The attacker's avatar, with the shield a matched attack gave up.
  Bytes attackerAvatar = encodeAvatar(attacker);

  BattleRecord battle;
  battle.attackerId = m_accountId;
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
  if (m_attack->defenderId != 0) {
    defender = defenderAfterBattle(now);
    entry = StreamEntryRecord();
    entry->accountId = m_attack->defenderId;
    entry->type = BattleReportStreamEntry::kType;
    entry->senderId = m_accountId;
    entry->senderName = nameOf(attacker);
    entry->senderLevel = attacker->getExpLevel();
    entry->body = battle.logJson;
    entry->createdAt = now.unixSeconds;
  }
  // Only a battle settled whole goes into the round: a fatal error in the game above leaves
  // nothing of it stored and the battle unsettled, so that the session's end frees the
  // defender's home.
  m_attack->settled = true;
  StorageBatch& batch = m_host.batch();
  m_player.avatar = std::move(attackerAvatar);
  batch.players.push_back(m_player);
  if (defender) {
    batch.players.push_back(std::move(*defender));
    if (m_attack->revengeEntry != 0) batch.revengeUsed.push_back(m_attack->revengeEntry);
    // The defender's home is free once its side of the battle is stored.
    const int64_t defenderId = m_attack->defenderId;
    ServerContext* context = &m_context;
    m_host.afterCommit([context, defenderId](bool) { context->registry.unlockHome(defenderId); });
  }
  batch.battles.emplace_back(std::move(battle), std::move(entry));
}

void Session::settleOverdueBattle(const SessionClock& now) {
  if (!m_attack || m_attack->settled || now.steadyUs < m_attack->deadlineUs) return;
  // The client neither ended the battle nor went home in its time (nor may its turns reach
  // past it): settled as it stands, as for a lost connection, so that the defender's home is
  // not held. The battle's game is over; the client's next message of it is ignored until it
  // goes home.
  refuse("battle overdue", "a battle past its time settled by the server");
  settleBattle(now);
  leaveGame();
  m_phase = Phase::kOutOfSync;
}

void Session::onVisit(int64_t target, const SessionClock& now) {
  std::optional<PlayerRecord> player =
      target > 0 ? m_host.storage().loadPlayer(target) : std::nullopt;
  LogicClientAvatar* owner = player ? decodeAvatar(player->avatar) : nullptr;
  if (owner == nullptr) {
    auto* error = new ServerErrorMessage();
    error->setText(new String("no such home"));
    send(error);
    return;
  }
  auto* message = new VisitedHomeDataMessage();
  message->setPassedTime(clampSeconds(now.unixSeconds - player->savedAt));
  message->setHome(makeHome(target, *player, now.unixSeconds));
  message->setHomeOwnerAvatar(owner);
  message->setVisitorAvatar(decodeAvatar(m_player.avatar));
  send(message);
  leaveGame();
  m_phase = Phase::kVisit;
}

void Session::onGoHome(const SessionClock& now) {
  if (m_phase == Phase::kAttack) settleBattle(now);
  enterHome(now);
}

void Session::sendTargetHomeList(const SessionClock& now) {
  GameStorage& storage = m_host.storage();
  auto* list = new LogicArrayList<TargetHomeEntry*>();
  for (int64_t id : storage.listHomes(m_accountId, 0, 10)) {
    std::optional<PlayerRecord> player = storage.loadPlayer(id);
    if (player && player->isProtectedAt(now.unixSeconds)) continue;  // not to be attacked
    std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> avatar(
        player ? decodeAvatar(player->avatar) : nullptr);
    auto* entry = new TargetHomeEntry();
    entry->setNumber(0, avatar ? avatar->getExpLevel() : 0);
    entry->setNumber(1, avatar ? avatar->getScore() : 0);
    entry->setId(new LogicLong(0, static_cast<int32_t>(id)));
    entry->setText(new String(nameOf(avatar.get()).c_str()));
    list->add(entry);
  }
  auto* message = new TargetHomeListMessage();
  message->setHomes(list);
  send(message);
}

void Session::keepShield() {
  // The state's end is a sub-tick of the game loaded at m_homeLoadedAt: the stored shield ends
  // that many seconds after the load (a bought shield moved it on).
  const int32_t end = m_game->getStateEndSubTick();
  if (end > 0) m_player.shieldEnd = m_homeLoadedAt + end / LogicTime::kSubTicksPerSecond;
}

PlayerRecord Session::defenderAfterBattle(const SessionClock& now) const {
  LogicLevel* level = m_game->getLevel();
  PlayerRecord defender = m_attack->defender;
  // The village as the battle left it (collectors looted, buildings damaged), saved as of the
  // battle's own time, so that the next load passes the rest.
  defender.homeJson = homeJsonOf(*m_game);
  defender.avatar = encodeAvatar(level->getHomeOwnerAvatar());
  defender.savedAt = std::min<int64_t>(
      now.unixSeconds, m_attack->loadedAt + subTickOf(*m_game) / LogicTime::kSubTicksPerSecond);
  const auto* heard = dynamic_cast<const ShieldHeard*>(
      level->getHome() ? level->getHome()->getChangeListener() : nullptr);
  if (heard != nullptr && heard->longest > 0) {
    defender.shieldEnd = std::max(defender.shieldEnd, now.unixSeconds + heard->longest);
  }
  return defender;
}

void Session::sendAvatarStream(const SessionClock& now) {
  auto* entries = new LogicArrayList<AvatarStreamEntry*>();
  // The newest fifty, sent oldest first: the client keeps them in arrival order and shows the
  // last on top, as it does an entry that arrives later on its own.
  const std::vector<StreamEntryRecord> newestFirst = m_host.storage().streamOf(m_accountId, 50);
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
    const StreamEntryRecord& record = *it;
    if (record.type == AllianceInvitationAvatarStreamEntry::kType ||
        record.type == JoinAllianceResponseAvatarStreamEntry::kType) {
      if (AvatarStreamEntry* entry = allianceAvatarEntry(record, now)) entries->add(entry);
      continue;
    }
    if (record.type != BattleReportStreamEntry::kType) continue;
    entries->add(battleReportOf(record, now));
  }
  auto* message = new AvatarStreamMessage();
  message->setStreamEntries(entries);
  send(message);
}

void Session::sendAttackReports(const SessionClock& now) {
  auto* reports = new LogicArrayList<AttackReportEntry*>();
  for (const StreamEntryRecord& record : m_host.storage().streamOf(m_accountId, 50)) {
    if (record.seen || record.type != BattleReportStreamEntry::kType) continue;
    auto* report = new AttackReportEntry();
    report->setTime(clampSeconds(now.unixSeconds - record.createdAt));
    report->setName(new String(record.senderName.c_str()));
    reports->add(report);
    m_host.batch().seenReports.push_back(record.id);
  }
  if (reports->size() == 0) {
    delete reports;
    return;
  }
  auto* message = new AttackReportListMessage();
  message->setReports(reports);
  send(message);
}

}  // namespace varko::server
