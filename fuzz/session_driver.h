// SessionDriver: runs game-server sessions on scripted or arbitrary client frames without
// sockets, fast enough to run thousands of inputs a second (the session fuzz target; the seed
// tests replay its seeds through it).
//
// Everything costly is made once: one storage over a named in-memory SQLite database (shared
// cache), holding four stored players, and the server context. Each input gets fresh sessions,
// the alliances seeded again, the rankings kept for every session dropped, and the database
// put back to that first state from a copy kept in a second in-memory schema of the driver's
// own connection, so an input plays the same way alone or after any other: the tables the
// storage wrote (its connection's update hook names them) are emptied and refilled in one
// transaction, with the AUTOINCREMENT counters when any was written.
//
// The stored players (their pass tokens are the kTokens below):
//   1 "Veteran"    past newbie protection, with an army; a battle report from 2 waits in
//                  their stream (entry 1: a revenge to take)
//   2 "Member"     past newbie protection, with an army; a member of "Seeded" who asked for
//                  troops;
//                  bound to the social ids "2002" and "G:2"
//   3 "Applicant"  a new player with an alliance castle who asked to join "Seeded"; an
//                  invitation to "Open Gate" waits in their stream (entry 2)
//   4 "Gatekeeper" a new player leading the open alliance "Open Gate"
// A new account made by an input is account 5. Whoever logs in (a new account or the
// veteran) leads the open alliance "Seeded" (id 1), whose stream holds 2's troop request
// (entry 1) and 3's join request (entry 2).
//
// An input: records of a u16 type, a u16 body length and the body (big-endian; a body cut
// short by the input's end is taken as it is). Records of a client message type go to the
// session as frames, enciphered as a client would; types from 0xFF00 are the driver's own:
//   kLoginVeteran   (first records only) log in as the veteran rather than a new account
//   kNoLogin        (first records only) send no login: the input's frames log in, or not
//   kMemberOnline   (first records only) the member (2) is online in a session of its own
//   kTakenOver      (first records only) after the first round a second connection logs in as
//                   the veteran: a session of the veteran's (kLoginVeteran) is displaced, and
//                   the input's frames go on to it there; the second connection takes the
//                   member's place (kMemberOnline is then ignored) and is heard as the member
//   kEndRound       ends a round and moves the clock on by the body's u16 seconds (0: none)
// Each round is what a server worker does with one read: the session takes the frames, the
// round's writes are committed, the mail is delivered, the sessions are polled; the answers
// are read as the client reads them.
//
// What is a fault (abort with the reason on standard error, so that the fuzzer reports it):
// an exception escaping a session call that a server worker would not catch, a round whose
// writes the database refuses, an answer frame that does not decode as its message type, and
// an account still online or a home still locked after every session has ended.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/rc4_cipher.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/frame_codec.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "logic/message/pelagon_message.h"
#include "server/alliances.h"
#include "server/server_context.h"
#include "server/session.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"

namespace varko::server::fuzz {

// The test store's key of the driver's server; the seeds' purchases are signed with it.
inline constexpr const char* kFuzzStoreKey = "session-driver-test-store-key-0123456789";

class SessionDriver {
 public:
  // The driver's record types.
  static constexpr int32_t kLoginVeteran = 0xFF01;
  static constexpr int32_t kNoLogin = 0xFF02;
  static constexpr int32_t kMemberOnline = 0xFF03;
  static constexpr int32_t kTakenOver = 0xFF04;
  static constexpr int32_t kEndRound = 0xFF00;

  static constexpr int64_t kVeteran = 1;
  static constexpr int64_t kMember = 2;
  static constexpr int64_t kApplicant = 3;
  static constexpr int64_t kGatekeeper = 4;
  static constexpr int64_t kNewAccount = 5;
  static constexpr const char* kTokens[] = {"", "veteran-token", "member-token", "applicant-token",
                                            "gatekeeper-token"};
  static constexpr int32_t kFirstTroop = 4000000;  // the data set's first character row
  static constexpr int64_t kSeededAlliance = 1;
  static constexpr int64_t kOpenGateAlliance = 2;
  // The clock of every input's start (the stored players were saved a day before).
  static constexpr int64_t kStartUnixSeconds = 1700000000;
  static constexpr int64_t kStartSteadyUs = 1000000000000;

  // What one session heard and where it ended.
  struct Heard {
    std::vector<int32_t> answers;  // the types of the frames it was sent, in order
    std::vector<ostrel::FrameReader::Frame> frames;  // the frames themselves, when kept
    Session::Phase phase = Session::Phase::kAwaitLogin;
    int64_t accountId = 0;
    bool ended = false;  // the server ended the session before the input's end
  };
  struct Outcome {
    Heard player;
    Heard member;  // with kMemberOnline, or the second connection with kTakenOver
  };

  // The content must stay loaded for the driver's life (its data tables are the process's).
  explicit SessionDriver(const GameContent& content) {
    installSessionFatalHandler();
    m_context.content = &content;
    m_context.contentUrl = "http://127.0.0.1:1/content/";
    // The test store is on, so that purchases signed with this key reach the billing code.
    m_context.options.testStoreKey = kFuzzStoreKey;
    // Every input's new account comes from the same (empty) address: no limit of new accounts.
    m_context.options.newAccountsPerAddress = 0;
    static int drivers = 0;
    const std::string uri =
        "file:session-driver-" + std::to_string(++drivers) + "?mode=memory&cache=shared";
    m_storage = SqliteStorage::open(uri);
    if (!m_storage) fail("the in-memory database does not open");
    // The driver's own connection to the same database, for the copy and the reset.
    if (sqlite3_open_v2(uri.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) !=
            SQLITE_OK ||
        count("SELECT COUNT(*) FROM sqlite_master WHERE name='accounts'") != 1) {
      fail("the storage's database is not shared with the driver's connection");
    }
    storePlayers();
    m_firstCommandId = m_storage->lastCommandId() + 1;
    keepFirstState();
    sqlite3_update_hook(m_storage->connection(), &SessionDriver::tableWritten, this);
  }
  ~SessionDriver() {
    sqlite3_update_hook(m_storage->connection(), nullptr, nullptr);
    for (Table& table : m_tables) {
      sqlite3_finalize(table.empty);
      sqlite3_finalize(table.refill);
    }
    for (sqlite3_stmt* statement : {m_begin, m_commit}) sqlite3_finalize(statement);
    sqlite3_close(m_db);
  }
  SessionDriver(const SessionDriver&) = delete;
  SessionDriver& operator=(const SessionDriver&) = delete;

  Outcome run(const uint8_t* data, size_t size) {
    Outcome outcome;
    m_context.nextCommandId.store(m_firstCommandId);
    m_now.steadyUs = kStartSteadyUs;
    m_now.unixSeconds = kStartUnixSeconds;

    // The driver's leading records.
    size_t at = 0;
    bool veteran = false, login = true, member = false, takenOver = false;
    for (Record record; peek(data, size, at, &record); at = record.next) {
      if (record.type == kLoginVeteran) {
        veteran = true;
      } else if (record.type == kNoLogin) {
        login = false;
      } else if (record.type == kMemberOnline) {
        member = true;
      } else if (record.type == kTakenOver) {
        takenOver = true;
      } else {
        break;
      }
    }
    m_context.alliances.clear();
    seedAlliances(veteran ? kVeteran : kNewAccount);
    // The rankings kept for every session were built from another input's players (and every
    // input's clock starts at the same time, so they would never go stale).
    m_context.playerRanking.clear();
    m_context.allianceRanking.clear();
    // The accounts' request rates too (each input's clock starts at the same time).
    m_context.accountRates.clear();

    {
      std::optional<Player> bystander;
      Player* other = nullptr;
      if (member && !takenOver) {
        other = &bystander.emplace(*this);
        other->send(loginMessage(kMember, kTokens[kMember]));
        round(*other, nullptr, &outcome.member);
      }
      Player player(*this);
      if (login) {
        player.send(veteran ? loginMessage(kVeteran, kTokens[kVeteran]) : loginMessage(0, nullptr));
      }
      if (takenOver) {
        // The input's login round; then the second login asks the veteran's session to leave,
        // which it does at its next timer check, in the same round.
        round(player, nullptr, &outcome.player);
        other = &bystander.emplace(*this);
        other->send(loginMessage(kVeteran, kTokens[kVeteran]));
        round(*other, &player, &outcome.member, &outcome.player);
      }
      for (Record record; peek(data, size, at, &record); at = record.next) {
        if (record.type == kEndRound) {
          round(player, other, &outcome.player, &outcome.member);
          const int32_t seconds = record.length >= 2 ? (record.body[0] << 8) | record.body[1] : 0;
          m_now.steadyUs += int64_t{seconds} * 1000000;
          m_now.unixSeconds += seconds;
          continue;
        }
        if (record.type > kEndRound) continue;  // a leading record further on: nothing
        player.frame(record.type, record.body, record.length);
      }
      round(player, other, &outcome.player, &outcome.member);
      // The connections end: the sessions close and what they wrote is committed.
      player.end(outcome.player);
      if (other) other->end(outcome.member);
      commit();
    }
    checkReleased();
    restoreFirstState();
    return outcome;
  }

  Outcome run(const std::vector<uint8_t>& input) { return run(input.data(), input.size()); }
  // Keeps every answer frame in the outcome (for tools that read what the server said).
  void keepAnswers(bool keep) { m_keepAnswers = keep; }

  SqliteStorage& storage() { return *m_storage; }
  ServerContext& context() { return m_context; }

 private:
  struct Record {
    int32_t type = 0;
    const uint8_t* body = nullptr;
    int32_t length = 0;
    size_t next = 0;
  };

  static bool peek(const uint8_t* data, size_t size, size_t at, Record* record) {
    if (at + 4 > size) return false;
    record->type = (data[at] << 8) | data[at + 1];
    size_t length = static_cast<size_t>((data[at + 2] << 8) | data[at + 3]);
    at += 4;
    if (length > size - at) length = size - at;
    record->body = data + at;
    record->length = static_cast<int32_t>(length);
    record->next = at + length;
    return true;
  }

  // The host of the driver's sessions: the round's writes, committed by the driver.
  class Host : public SessionHost {
   public:
    explicit Host(SessionDriver& driver) : m_driver(driver) {}
    GameStorage& storage() override { return *m_driver.m_storage; }
    StorageBatch& batch() override { return m_driver.m_batch; }
    void afterCommit(std::function<void(bool)> action) override {
      m_driver.m_after.push_back(std::move(action));
    }
    void turnAccepted(int64_t) override {}

   private:
    SessionDriver& m_driver;
  };

  // One client: its session, the frames it sends this round, and its side of the ciphers.
  class Player {
   public:
    explicit Player(SessionDriver& driver)
        : m_driver(driver),
          m_host(driver),
          m_session(std::make_unique<Session>(driver.m_context, m_host)),
          m_sendCipher(ostrel::LogicVanticMessageFactory::kRc4Key,
                       ostrel::LogicVanticMessageFactory::kRc4Nonce),
          m_receiveCipher(ostrel::LogicVanticMessageFactory::kRc4Key,
                          ostrel::LogicVanticMessageFactory::kRc4Nonce),
          m_reader(&m_receiveCipher, ostrel::FrameHeader::kMaxBodyBytes) {}

    void send(MessagePtr message) { ostrel::appendMessageFrame(*message, &m_sendCipher, &m_input); }
    void frame(int32_t type, const uint8_t* body, int32_t length) {
      ostrel::appendFrame(type, 0, body, length, &m_sendCipher, &m_input);
    }
    bool live() const { return m_session != nullptr; }
    // The round's frames to the session; false when it ended the session.
    bool receive() {
      if (!m_session) {
        m_input.clear();
        return false;
      }
      std::vector<uint8_t> input;
      input.swap(m_input);
      if (input.empty()) return true;
      return m_driver.guard("receive", [&] {
        return m_session->receive(input.data(), input.size(), m_driver.m_now);
      });
    }
    bool deliverMail() {
      if (!m_session) return true;
      m_driver.guard("deliverMail", [&] {
        m_session->deliverMail(m_driver.m_now);
        return true;
      });
      return true;
    }
    // A worker's timer check: a fatal error ends the session, as the worker does.
    bool poll() {
      if (!m_session) return true;
      try {
        return m_driver.guard("poll", [&] { return m_session->poll(m_driver.m_now); });
      } catch (const SessionFatalError&) {
        return false;
      }
    }
    // The session's answers as the client reads them.
    void listen(Heard& heard) {
      if (!m_session) return;
      std::vector<uint8_t>& output = m_session->output();
      if (!m_reader.feed(output.data(), output.size())) {
        fail("an answer frame is above the protocol's body size");
      }
      output.clear();
      ostrel::FrameReader::Frame frame;
      while (m_reader.next(&frame)) {
        heard.answers.push_back(frame.header.type);
        if (m_driver.m_keepAnswers) heard.frames.push_back(frame);
        ostrel::PelagonMessage* message = ostrel::decodeFrameMessage(
            frame.header.type, frame.header.version, frame.body.data(), frame.header.length);
        if (message == nullptr) {
          dprintf(2, "session driver: answer %d (%d bytes) does not decode\n", frame.header.type,
                  frame.header.length);
          std::abort();
        }
        release(message);
      }
      heard.phase = m_session->phase();
      heard.accountId = m_session->accountId();
    }
    // The connection ends (the server ended the session, or the input is over).
    void end(Heard& heard) {
      if (!m_session) return;
      listen(heard);
      try {
        m_driver.guard("close", [&] {
          m_session->close(m_driver.m_now);
          return true;
        });
      } catch (const SessionFatalError&) {
        // A worker logs it and closes the connection.
      }
      m_session.reset();
    }
    void drop(Heard& heard) {
      heard.ended = true;
      end(heard);
    }

   private:
    SessionDriver& m_driver;
    Host m_host;
    std::unique_ptr<Session> m_session;
    ostrel::RC4Cipher m_sendCipher;
    ostrel::RC4Cipher m_receiveCipher;
    ostrel::FrameReader m_reader;
    std::vector<uint8_t> m_input;
  };

  // One worker round for the player (and the member online): their frames, the commit, the
  // mail, the timers, the answers.
  void round(Player& player, Player* member, Heard* heard, Heard* memberHeard = nullptr) {
    const bool kept = player.receive();
    commit();
    if (!kept) player.drop(*heard);
    player.deliverMail();
    if (member) member->deliverMail();
    if (!player.poll()) player.drop(*heard);
    if (member && !member->poll()) member->drop(*memberHeard);
    commit();
    player.listen(*heard);
    if (member) member->listen(*memberHeard);
  }

  void commit() {
    bool committed = true;
    if (!m_batch.empty()) committed = m_storage->apply(m_batch);
    m_batch.clear();
    if (!committed) fail("the database refused a round's writes");
    std::vector<std::function<void(bool)>> after;
    after.swap(m_after);
    for (auto& action : after) action(committed);
  }

  // Runs a session call; what a server worker would not catch is a fault. A fatal engine
  // error passes on to the caller (a worker catches it around poll and close).
  template <typename Call>
  bool guard(const char* what, Call call) {
    try {
      return call();
    } catch (const SessionFatalError&) {
      throw;
    } catch (const std::exception& error) {
      dprintf(2, "session driver: %s threw: %s\n", what, error.what());
      std::abort();
    }
  }

  [[noreturn]] static void fail(const char* why) {
    dprintf(2, "session driver: %s\n", why);
    std::abort();
  }

  static MessagePtr loginMessage(int64_t account, const char* token) {
    auto* login = new ostrel::LoginMessage();
    login->setAccountId(new ostrel::LogicLong(0, static_cast<int32_t>(account)));
    if (token) login->setPassToken(new ostrel::String(token));
    login->setClientMajorVersion(1);
    return MessagePtr(login);
  }

  int64_t count(const char* sql) {
    sqlite3_stmt* query = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(m_db, sql, -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
      value = sqlite3_column_int64(query, 0);
    }
    sqlite3_finalize(query);
    return value;
  }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      dprintf(2, "session driver: %s: %s\n", sql.c_str(), error ? error : "");
      std::abort();
    }
  }

  // The default avatar of a new account, as the server makes it, named; a grown one (the town
  // hall at that level, 0: as it is) has an army of the data set's first troop.
  static Bytes avatarOf(int64_t id, const char* name, int32_t townHall, bool castle) {
    std::unique_ptr<ostrel::LogicClientAvatar, LogicRelease<ostrel::LogicClientAvatar>> avatar(
        ostrel::LogicClientAvatar::getDefaultAvatar());
    avatar->setAvatarId(new ostrel::LogicLong(0, static_cast<int32_t>(id)));
    avatar->setHomeId(new ostrel::LogicLong(0, static_cast<int32_t>(id)));
    avatar->setName(new ostrel::String(name));
    if (castle) avatar->setAllianceCastleLevel(0);
    if (townHall > 0) {
      avatar->setTownHallLevel(townHall);
      const auto* troop = static_cast<const ostrel::LogicCharacterData*>(
          ostrel::LogicDataTables::getDataById(kFirstTroop));
      if (troop == nullptr) fail("the data set has no troop to give the grown players");
      avatar->setUnitCount(troop, 20);
      avatar->setScore(400);
      avatar->setExpLevel(8);
    }
    return encodeAvatar(avatar.get());
  }

  void storePlayers() {
    const int64_t savedAt = kStartUnixSeconds - 86400;
    const int32_t grown = ostrel::LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1;
    const std::string& start = m_context.content->startingHomeJson();
    // The starting village with the town hall one level above the protected ones.
    std::string grownHome = start;
    const std::string townHall = "{\"data\":1000000,\"lvl\":";
    const size_t found = grownHome.find(townHall);
    if (found == std::string::npos) fail("the starting village has no town hall");
    const size_t value = found + townHall.size();
    grownHome.replace(value, grownHome.find(',', value) - value, std::to_string(grown));

    const char* names[] = {"", "Veteran", "Member", "Applicant", "Gatekeeper"};
    for (int64_t id = kVeteran; id <= kGatekeeper; ++id) {
      const bool past = id == kVeteran || id == kMember;
      std::optional<int64_t> made = m_storage->createAccount(
          kTokens[id], savedAt, past ? grownHome : start, [&](int64_t newId) {
            return avatarOf(newId, names[id], past ? grown : 0, id == kApplicant);
          });
      if (!made || *made != id) fail("a stored player could not be made");
    }
    StorageBatch batch;
    // A battle 2 won against 1, reported in 1's stream (a revenge to take).
    BattleRecord battle;
    battle.attackerId = kMember;
    battle.defenderId = kVeteran;
    battle.stars = 1;
    battle.destruction = 50;
    battle.logJson = "{}";
    battle.createdAt = savedAt;
    StreamEntryRecord report;
    report.accountId = kVeteran;
    report.type = ostrel::BattleReportStreamEntry::kType;
    report.senderId = kMember;
    report.senderName = names[kMember];
    report.senderLevel = 1;
    report.body = "{}";
    report.createdAt = savedAt;
    batch.battles.emplace_back(battle, report);
    StreamEntryRecord invitation;
    invitation.accountId = kApplicant;
    invitation.type = ostrel::AllianceInvitationAvatarStreamEntry::kType;
    invitation.senderId = kGatekeeper;
    invitation.senderName = names[kGatekeeper];
    invitation.senderLevel = 1;
    invitation.battleId = kOpenGateAlliance;
    invitation.createdAt = savedAt;
    batch.streamEntries.push_back(invitation);
    batch.bindings.push_back(SocialBinding{SocialKind::kFacebook, "2002", kMember, ""});
    batch.bindings.push_back(SocialBinding{SocialKind::kGamecenter, "G:2", kMember, ""});
    if (!m_storage->apply(batch)) fail("the stored players' stream could not be stored");
  }

  // "Seeded" led by the leader, with the member's troop request and the applicant's join
  // request; "Open Gate" led by the gatekeeper.
  void seedAlliances(int64_t leader) {
    AllianceDirectory& directory = m_context.alliances;
    std::unique_lock<std::mutex> lock = directory.lock();
    Alliance* seeded = directory.create("Seeded", "made for the input", 0, Alliance::kTypeOpen);
    directory.addMember(*seeded, AllianceMember{leader, Alliance::kRoleLeader, "leader", 1, 10});
    directory.addMember(*seeded, AllianceMember{kMember, Alliance::kRoleMember, "Member", 1, 5});
    std::vector<int32_t> dropped;
    auto* request = new ostrel::DonateStreamEntry();
    request->setSenderAvatarId(new ostrel::LogicLong(0, static_cast<int32_t>(kMember)));
    request->setRequestValues(1, 0, 10);
    seeded->addEntry(StreamEntryPtr(request), kStartUnixSeconds, &dropped);
    auto* join = new ostrel::JoinRequestAllianceStreamEntry();
    join->setSenderAvatarId(new ostrel::LogicLong(0, static_cast<int32_t>(kApplicant)));
    join->setSecondId(new ostrel::LogicLong(0, static_cast<int32_t>(kApplicant)));
    join->setState(1);
    seeded->addEntry(StreamEntryPtr(join), kStartUnixSeconds, &dropped);
    Alliance* gate = directory.create("Open Gate", "anyone", 0, Alliance::kTypeOpen);
    directory.addMember(*gate,
                        AllianceMember{kGatekeeper, Alliance::kRoleLeader, "Gatekeeper", 1, 3});
  }

  // Copies every table into the schema "first" of the driver's connection, and prepares the
  // statements that put them back.
  void keepFirstState() {
    exec("ATTACH DATABASE ':memory:' AS first");
    std::vector<std::string> names;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT name FROM main.sqlite_master WHERE type='table'", -1,
                           &query, nullptr) != SQLITE_OK) {
      fail("the tables cannot be listed");
    }
    while (sqlite3_step(query) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    }
    sqlite3_finalize(query);
    for (const std::string& name : names) {
      exec("CREATE TABLE first.\"copy_" + name + "\" AS SELECT * FROM main.\"" + name + "\"");
      Table& table = m_tables.emplace_back();
      table.name = name;
      // The AUTOINCREMENT counters change with the rows of their tables, without a hook call.
      table.counters = name == "sqlite_sequence";
      table.empty = prepare("DELETE FROM main.\"" + name + "\"");
      table.refill =
          prepare("INSERT INTO main.\"" + name + "\" SELECT * FROM first.\"copy_" + name + "\"");
    }
    m_begin = prepare("BEGIN");
    m_commit = prepare("COMMIT");
  }

  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
      dprintf(2, "session driver: %s: %s\n", sql.c_str(), sqlite3_errmsg(m_db));
      std::abort();
    }
    return statement;
  }

  // The storage's update hook: a row of the table was inserted, updated or deleted.
  static void tableWritten(void* self, int, const char*, const char* name, sqlite3_int64) {
    auto* driver = static_cast<SessionDriver*>(self);
    for (Table& table : driver->m_tables) {
      if (table.name == name) {
        table.written = true;
        driver->m_written = true;
        return;
      }
    }
    // A table made after the copy (none is) would not be put back.
    dprintf(2, "session driver: the storage wrote the table %s, which has no copy\n", name);
    std::abort();
  }

  void step(sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
      dprintf(2, "session driver: the database cannot be put back: %s\n", sqlite3_errmsg(m_db));
      std::abort();
    }
  }

  void restoreFirstState() {
    if (!m_written) return;
    step(m_begin);
    for (Table& table : m_tables) {
      if (!table.written && !table.counters) continue;
      step(table.empty);
      step(table.refill);
      table.written = false;
    }
    step(m_commit);
    m_written = false;
  }

  // Once every session ended: nobody online, no home locked, no mailbox open.
  void checkReleased() {
    for (int64_t id = kVeteran; id <= kNewAccount + 1; ++id) {
      if (m_context.registry.isOnline(id)) {
        dprintf(2, "session driver: account %lld online after its session ended\n",
                static_cast<long long>(id));
        std::abort();
      }
      if (m_context.registry.isLocked(id)) {
        dprintf(2, "session driver: home %lld locked after every session ended\n",
                static_cast<long long>(id));
        std::abort();
      }
    }
    if (!m_context.mailbox.onlineAccounts().empty()) {
      fail("a mailbox stays open after every session ended");
    }
  }

  ServerContext m_context;
  std::unique_ptr<SqliteStorage> m_storage;
  sqlite3* m_db = nullptr;
  // Each table of the database: its statements that put it back, and whether the storage
  // wrote it since.
  struct Table {
    std::string name;
    bool counters = false;  // sqlite_sequence: put back with any table
    bool written = false;
    sqlite3_stmt* empty = nullptr;
    sqlite3_stmt* refill = nullptr;
  };
  std::vector<Table> m_tables;
  bool m_written = false;  // some table was
  sqlite3_stmt* m_begin = nullptr;
  sqlite3_stmt* m_commit = nullptr;
  int32_t m_firstCommandId = 1;
  StorageBatch m_batch;
  std::vector<std::function<void(bool)>> m_after;
  SessionClock m_now;
  bool m_keepAnswers = false;
};

}  // namespace varko::server::fuzz
