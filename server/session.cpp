// The session's connection side (reading frames within a round's budget, the end of a round,
// polling, mail, the end of the session) and the helpers its parts share (session_helpers.h).
// What each message does is its part's (session_part.h).
#include "server/session.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "server/alliances.h"
#include "server/server_log.h"
#include "server/session_alliance.h"
#include "server/session_battle.h"
#include "server/session_billing.h"
#include "server/session_commands.h"
#include "server/session_helpers.h"
#include "server/session_home.h"
#include "server/session_social.h"

namespace varko::server {

using namespace ostrel;

// --- What the parts share ---------------------------------------------------------------------

// A home record: the home id, the village JSON, the seconds of shield and of guard it has left
// (its last value, which nothing reads, stays 0).
LogicClientHome* makeHome(int64_t accountId, const std::string& json, int32_t shieldSeconds,
                          int32_t guardSeconds) {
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

std::string jsonText(const LogicJSONNode* node) {
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(node, 8192));
  return textOf(text.get());
}

std::string homeJsonOf(const LogicGameMode& game) {
  LogicJSONObject root;
  game.saveHomeToJSON(&root);
  return jsonText(&root);
}

int32_t subTickOf(const LogicGameMode& game) { return game.getLevel()->getTime()->getSubTick(); }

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

AvatarFacts AvatarFacts::of(const LogicClientAvatar& avatar) {
  AvatarFacts facts;
  facts.name = nameOf(&avatar);
  facts.expLevel = avatar.getExpLevel();
  facts.score = avatar.getScore();
  facts.diamonds = avatar.getDiamonds();
  facts.newbieProtected = avatar.isInNewbieProtection();
  facts.hasAllianceCastle = avatar.hasAllianceCastle();
  facts.gold = avatar.getResourceCount(LogicDataTables::getGoldData());
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  facts.matchedAttackCost = globals ? globals->getAttackCost(avatar.getTownHallLevel()) : 0;
  const LogicResourceData* resource = globals ? globals->getAllianceCreateResource() : nullptr;
  if (resource != nullptr) {
    // An avatar never stored from a game (a new account's) holds no caps: its cost is not cut.
    const int32_t cap = avatar.getResourceCap(resource);
    const int32_t cost = cap > 0 ? std::min(globals->getAllianceCreateCost(), cap)
                                 : globals->getAllianceCreateCost();
    facts.allianceCreateCost = cost;
    facts.allianceCreateResource = avatar.getResourceCount(resource);
  }
  return facts;
}

std::optional<AvatarFacts> AvatarFacts::read(const Bytes& bytes) {
  AvatarPtr avatar(decodeAvatar(bytes));
  if (!avatar) return std::nullopt;
  return of(*avatar);
}

std::optional<bool> newbieProtectionOf(const Bytes& bytes) {
  if (!LogicDataTables::isInitialized()) return std::nullopt;
  AvatarPtr avatar(decodeAvatar(bytes));
  if (!avatar) return std::nullopt;
  return avatar->isInNewbieProtection();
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

// --- The parts' base --------------------------------------------------------------------------

int64_t SessionPart::accountId() const { return m_session.m_home->accountId(); }

void SessionPart::sendFrame(const Mail& mail) {
  m_session.sendFrame(mail.type, mail.version, mail.body.data(),
                      static_cast<int32_t>(mail.body.size()));
}

void SessionPart::sendEncoded(PelagonMessage& message) {
  const ByteStream* stream = message.getByteStream();
  m_session.sendFrame(message.getMessageType(), message.getMessageVersion(),
                      stream != nullptr ? stream->getByteArray() : nullptr,
                      message.getEncodingLength());
}

void SessionPart::sendTo(int64_t account, PelagonMessage* message) {
  if (account == accountId()) return send(message);
  MessagePtr owned(message);
  sendTo(account, mailOf(*message));
}

void SessionPart::sendTo(int64_t account, const Mail& mail) { sendToAll({account}, mail); }

void SessionPart::sendToAll(const std::vector<int64_t>& accounts, const Mail& mail) {
  std::vector<int64_t> others;
  for (int64_t account : accounts) {
    if (account == accountId()) {
      sendFrame(mail);
    } else {
      others.push_back(account);
    }
  }
  if (others.empty()) return;
  ServerContext* context = &m_session.m_context;
  host().afterCommit([context, others = std::move(others), mail](bool committed) {
    if (!committed) return;
    for (int64_t account : others) context->mailbox.post(account, mail);
  });
}

void SessionPart::sendServerError(const char* textId) {
  auto* error = new ServerErrorMessage();
  error->setText(new String(textId));
  send(error);
}

void SessionPart::refuse(const char* kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_session.m_refusals.vrefuse(kind, SessionClock::now().steadyUs, format, args);
  va_end(args);
}

// --- The session ------------------------------------------------------------------------------

Session::Session(ServerContext& context, SessionHost& host)
    : m_context(context),
      m_host(host),
      m_key(context.nextSessionKey.fetch_add(1)),
      m_receiveCipher(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce),
      m_sendCipher(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce),
      m_reader(&m_receiveCipher, context.options.maxFrameBodyBytes),
      m_commands(std::make_unique<SessionCommands>(*this)),
      m_home(std::make_unique<SessionHome>(*this)),
      m_battle(std::make_unique<SessionBattle>(*this)),
      m_alliance(std::make_unique<SessionAlliance>(*this)),
      m_social(std::make_unique<SessionSocial>(*this)),
      m_billing(std::make_unique<SessionBilling>(*this)) {
  m_refusals.setSubject("session " + std::to_string(m_key));
}

Session::~Session() { close(SessionClock::now()); }

int64_t Session::accountId() const { return m_home->accountId(); }

void Session::close(const SessionClock& now) {
  ScopedRefusalLog refusals(&m_refusals);
  leave(now);
}

void Session::leave(const SessionClock& now) {
  // The home of the turns accepted last goes with the session's last writes.
  m_home->storeHome(now);
  m_battle->settleAtLeave(now);
  m_home->leaveGame();
  m_home->goOffline(now);
}

void Session::send(PelagonMessage* message) {
  MessagePtr owned(message);
  appendMessageFrame(*message, &m_sendCipher, &m_output);
}

void Session::sendFrame(int32_t type, int32_t version, const uint8_t* body, int32_t length) {
  if (length < 0 || length > FrameHeader::kMaxBodyBytes) return;
  appendFrame(type, version, body, length, &m_sendCipher, &m_output);
}

bool Session::receive(const uint8_t* data, size_t size, const SessionClock& now) {
  const bool kept = feed(data, size, now.steadyUs) && work(now, RoundBudget());
  if (kept) endRound(now);
  return kept;
}

bool Session::feed(const uint8_t* data, size_t size, int64_t arrivedUs) {
  // Bytes after a frame's end begin the next frame; bytes of one begun keep its start.
  if (!hasPartialFrame()) m_frameBeganUs = arrivedUs;
  m_lastFedUs = arrivedUs;
  if (!m_reader.feed(data, size)) {
    serverLog("account %lld: a frame above %d bytes; dropped", static_cast<long long>(accountId()),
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
    // The bytes after it (the next frame's start) came with the read that finished it: the
    // host reads no more while a whole frame waits.
    m_frameBeganUs = m_lastFedUs;
    if (!handleFrame(frame, now)) return false;
  }
  return !m_reader.isRefused();
}

bool Session::handleFrame(const FrameReader::Frame& frame, const SessionClock& now) {
  if (!PelagonMessage::isClientToServerType(frame.header.type)) {
    serverLog("account %lld: frame type %d is no client message; dropped",
              static_cast<long long>(accountId()), frame.header.type);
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
                static_cast<long long>(accountId()), frame.header.type);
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
            static_cast<long long>(accountId()), failure, what.c_str(), frame.header.type);
  m_home->abandonGame();
  return false;
}

void Session::endRound(const SessionClock& now) { m_home->storeHome(now); }

bool Session::poll(const SessionClock& now) {
  ScopedRefusalLog refusals(&m_refusals);
  m_refusals.flush(now.steadyUs);
  if (m_phase == Phase::kAwaitLogin) return true;
  if (m_phase == Phase::kDisplaced) {
    // The client heard why; the connection closes once the answer has had time to go out.
    if (now.steadyUs - m_displacedUs < kDisplacedLingerUs) return true;
    serverLog("account %lld logged in elsewhere; session ended",
              static_cast<long long>(accountId()));
    return false;
  }
  // A client that has closed its connection is not displaced: the host ends the session once
  // the frames that client delivered are handled (its turns stored), and that end releases the
  // account for the login that waits. Displaced now, the turns still in its reader or its socket
  // would be lost, and the new login would load the home from before them.
  if (m_home->online() && m_context.registry.isLeaveRequested(accountId(), m_key) &&
      !peerClosed()) {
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
      m_battle->settleOverdue(now);
    } catch (const SessionFatalError& error) {
      serverLog("account %lld: fatal error settling a battle (%s)",
                static_cast<long long>(accountId()), error.what());
      m_home->abandonGame();
      return false;
    }
    return true;
  }
  if (m_phase != Phase::kWaitingForHome) return true;
  return m_home->pollWaitingForHome(now);
}

bool Session::announceShutdown() {
  if (m_phase == Phase::kAwaitLogin || m_phase == Phase::kDisplaced) return false;
  send(new ShutdownStartedMessage());
  return true;
}

bool Session::inBattle() const { return m_phase == Phase::kAttack && m_battle->underWay(); }

bool Session::deliverMail(const SessionClock& now) {
  (void)now;
  ScopedRefusalLog refusals(&m_refusals);
  if (!m_home->online()) return false;
  const size_t before = m_output.size();
  for (Mail& mail : m_context.mailbox.take(accountId(), m_key)) {
    if (mail.type == AvailableServerCommandMessage::kMessageType &&
        !m_commands->takeMail(mail.body)) {
      continue;
    }
    appendFrame(mail.type, mail.version, mail.body.data(), static_cast<int32_t>(mail.body.size()),
                &m_sendCipher, &m_output);
  }
  return m_output.size() > before;
}

}  // namespace varko::server
