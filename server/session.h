// Session: one client connection of the game server, without the socket. It deciphers and
// decodes the client's frames with the shared codec and message classes, logs the client in
// (a new account, a stored one, or a refusal), keeps the player's game on the server's own
// copy of the simulation, re-runs every client turn at its sub-tick and compares checksums,
// serves attacks on computer villages and on stored homes and visits, and answers with
// enciphered frames in its output.
//
// Writes go into the host's batch; the host commits it and only then sends the output, so a
// client never hears of anything the database does not hold.
//
// What each phase of a session takes is one table of (message type, phases, handler, answer
// out of phase): Session::routes(), at the top of session_routes.cpp.
//
// Untrusted input ends the session (receive answers false): a frame above the body cap, a
// type that is no client message, a body that does not decode, a message before the login,
// and a fatal error of the engine inside this session's game (the Debugger's fatal handler
// throws SessionFatalError, see installSessionFatalHandler) or any other exception out of its
// handling (an allocation that failed among them).
//
// The host bounds the work of a round: it feeds what it read, lets the session handle a
// bounded number of the frames waiting (work), and leaves the rest in the reader for the next
// rounds; at the round's end (endRound) the home after the round's last accepted turn goes
// into the batch once, however many turns the round held.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ostrel/rc4_cipher.h"
#include "logic/message/frame_codec.h"
#include "server/game_storage.h"
#include "server/request_rates.h"
#include "server/server_context.h"
#include "server/server_log.h"

namespace ostrel {
class AppleBillingRequestMessage;
class StreamEntry;
class AvatarStreamEntry;
class LogicCommand;
class LogicGameMode;
class LogicNpcData;
class LogicServerCommand;
class PelagonMessage;
class LoginMessage;
class EndClientTurnMessage;
class String;
template <typename T>
class LogicArrayList;
}  // namespace ostrel

namespace varko::server {

// What the engine's fatal handler throws inside a session.
struct SessionFatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Makes the engine's fatal errors throw SessionFatalError (process-wide; the server and the
// tests install it before any session runs).
void installSessionFatalHandler();

struct SessionClock {
  int64_t steadyUs = 0;     // a monotonic clock
  int64_t unixSeconds = 0;  // wall time, for the saved-at stamps and passed times
  static SessionClock now();
  // The monotonic clock alone, in microseconds.
  static int64_t steadyNowUs();
};

// What one round lets a session handle: at most `frames` frames, and no further frame once
// the monotonic clock passed `untilUs` or the output holds `outputBytes` (the first frame is
// handled whatever the time).
struct RoundBudget {
  size_t frames = SIZE_MAX;
  int64_t untilUs = INT64_MAX;
  size_t outputBytes = SIZE_MAX;
};

class SessionHost {
 public:
  virtual ~SessionHost() = default;
  virtual GameStorage& storage() = 0;
  // The writes of this round; committed before any output of the round is sent.
  virtual StorageBatch& batch() = 0;
  // Runs once this round's batch was committed (true) or refused (false).
  virtual void afterCommit(std::function<void(bool committed)> action) = 0;
  // An accepted turn, received at that steady time; measured when its batch commits.
  virtual void turnAccepted(int64_t receivedUs) = 0;
  // What wakes this host when mail arrives for one of its sessions (called from any thread);
  // none for a host that takes mail only when it polls.
  virtual std::function<void()> mailWaker() { return {}; }
};

struct Alliance;

class Session {
 public:
  // kDisplaced: another login took the account; the session answers nothing more and ends
  // once its last answer has had time to go out.
  enum class Phase { kAwaitLogin, kWaitingForHome, kHome, kAttack, kVisit, kOutOfSync, kDisplaced };

  // Login refusal codes (any code but 7 to 10 shows the login-failed popup with the code).
  static constexpr int32_t kLoginUnknownAccount = 1;
  static constexpr int32_t kLoginContentOutdated = 7;
  static constexpr int32_t kLoginClientOutdated = 8;
  // The project's own: the client's address has made as many new accounts as it may for now
  // (ServerOptions::newAccountsPerAddress); shown as a refused login with the code.
  static constexpr int32_t kLoginTooManyAccounts = 13;
  // How long a displaced session stays before the server closes it (its client closes first).
  static constexpr int64_t kDisplacedLingerUs = 2000000;

  // Refusals of a name change (AvatarNameChangeFailedMessage; the client reads none of them).
  static constexpr int32_t kNameInvalid = 1;
  static constexpr int32_t kNameAlreadyChosen = 2;
  static constexpr int32_t kNameNotAtHome = 3;

  // The dispatch table (session_routes.cpp): for each client message type the phases that
  // take it, its handler and what the message gets in any other phase after the login.
  // A type without a row, or a row's type out of its phases, is logged once per session and
  // answered with the row's out-of-phase answer (none: ignored). Before the login only the
  // login is taken (anything else ends the session); a displaced session takes nothing.
  using PhaseSet = uint32_t;
  static constexpr PhaseSet phases(std::initializer_list<Phase> list) {
    PhaseSet set = 0;
    for (Phase phase : list) set |= PhaseSet{1} << static_cast<int>(phase);
    return set;
  }
  static constexpr bool takes(PhaseSet set, Phase phase) {
    return (set & (PhaseSet{1} << static_cast<int>(phase))) != 0;
  }
  // False: the session ends.
  using Handler = bool (*)(Session&, ostrel::PelagonMessage&, const SessionClock&);
  struct Route {
    int32_t type = 0;
    PhaseSet phases = 0;         // none: the client never sends it
    Handler handler = nullptr;   // null: taken and not answered
    Handler refuse = nullptr;    // out of its phases or over its rate; null: ignored
    std::optional<RequestKind> rate;  // the per-session rate it counts against
  };
  static const std::vector<Route>& routes();
  // The row of a message type, or null.
  static const Route* route(int32_t type);

  Session(ServerContext& context, SessionHost& host);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The address the client connects from (new accounts are counted by it).
  void setPeerAddress(std::string address) { m_peerAddress = std::move(address); }
  // Bytes from the client, all handled at once and the round ended (a host without rounds).
  // False when the session must end (the reason is logged).
  bool receive(const uint8_t* data, size_t size, const SessionClock& now);
  // Bytes from the client into the reader, arrived at that monotonic time (what an accepted
  // turn's latency is measured from). False when the session must end (a frame above the cap).
  bool feed(const uint8_t* data, size_t size, int64_t arrivedUs);
  // Handles frames waiting in the reader within the budget. False when the session must end.
  bool work(const SessionClock& now, const RoundBudget& budget);
  // Whether a whole frame waits in the reader.
  bool hasWork() const { return m_reader.hasFrame(); }
  // The round ends: the home after its last accepted turn goes into the batch (once).
  void endRound(const SessionClock& now);
  // Periodic work: a login waiting for its home (online elsewhere, or under attack). False when
  // the session must end (another login of the account took over).
  bool poll(const SessionClock& now);
  // Called when the connection ends: the account is released.
  void close(const SessionClock& now);
  // Takes the mail other sessions left for this player (alliance updates, chat, server
  // commands) into the output; true when there is output to send.
  bool deliverMail(const SessionClock& now);

  // Enciphered frames to send; the host takes them.
  std::vector<uint8_t>& output() { return m_output; }
  // The start of a frame waits for the rest (whole frames waiting do not count).
  bool hasPartialFrame() const { return m_reader.pendingBytes() > 0 && !m_reader.hasFrame(); }
  Phase phase() const { return m_phase; }
  int64_t accountId() const { return m_accountId; }
  const ostrel::LogicGameMode* game() const { return m_game.get(); }

 private:
  struct Attack {
    int64_t defenderId = 0;  // 0: a computer village or a generated home
    int32_t npcId = 0;
    bool settled = false;
    PlayerRecord defender;     // the stored home attacked, as loaded (defenderId != 0)
    int64_t loadedAt = 0;      // unix seconds at the load
    int64_t revengeEntry = 0;  // the battle report whose revenge this is, or 0
    int64_t deadlineUs = 0;    // steady time after which the server settles it by itself
  };

  bool handle(ostrel::PelagonMessage& message, const SessionClock& now);
  // A type without a row or out of its phases: logged once per session.
  void logUnexpected(int32_t type, const char* why);
  // Takes a token of the kind's rate; false over it (logged once per kind per minute).
  bool withinRate(RequestKind kind, const SessionClock& now);
  // Settles a battle whose time (preparation, fighting and the turn margin) has passed while
  // the client did not end it (poll).
  void settleOverdueBattle(const SessionClock& now);
  // Decodes and handles one frame; false when the session must end.
  bool handleFrame(const ostrel::FrameReader::Frame& frame, const SessionClock& now);
  // The home of the turns accepted since it was last stored goes into the batch, with the
  // done marks of the server commands they ran and the report of a raid they ended.
  void storeHome(const SessionClock& now);
  // Ends the session's game after an exception cut it short: it is not walked again, and
  // nothing of it is stored.
  void abandonGame();
  bool onLogin(ostrel::LoginMessage& login, const SessionClock& now);
  bool onTurn(ostrel::EndClientTurnMessage& turn, const SessionClock& now);
  void refuseTurn(int32_t subTick, int32_t clientChecksum, int32_t serverChecksum);
  bool enterHome(const SessionClock& now);
  void onAttackMatched(const SessionClock& now);
  void onAttackHome(int64_t target, int32_t source, int32_t streamEntryId,
                    const SessionClock& now);
  void onAttackNpc(int32_t npcId, const SessionClock& now);
  bool startPlayerAttack(const PlayerRecord& target, int64_t defenderId, int32_t source,
                         int32_t streamEntryId, const SessionClock& now);
  void settleBattle(const SessionClock& now);
  // The defender's record as the battle leaves it: the village and avatar of the battle's
  // level, saved at the battle's time, with the shield the defence earned.
  PlayerRecord defenderAfterBattle(const SessionClock& now) const;
  // The home game's shield (loaded, or bought since) into the player's record.
  void keepShield();
  void onVisit(int64_t target, const SessionClock& now);
  void onGoHome(const SessionClock& now);
  void sendTargetHomeList(const SessionClock& now);
  void sendAvatarStream(const SessionClock& now);
  // An alliance entry of the avatar stream (an invitation or the answer to a join request) as
  // its entry; null once the alliance is gone.
  ostrel::AvatarStreamEntry* allianceAvatarEntry(const StreamEntryRecord& record,
                                                 const SessionClock& now);
  // Stores an alliance entry in a player's avatar stream; the player online gets it (24412)
  // once it is stored.
  void addAvatarStreamEntry(const StreamEntryRecord& record, const Alliance& alliance);
  void sendAttackReports(const SessionClock& now);
  // A computer raid on the home that ended in an accepted home turn (session_raid.cpp): its
  // battle and the battle report in the player's stream go into the turn's commit, and the
  // report to the client once stored.
  void recordRaidReport(const ostrel::LogicNpcData* raider, const SessionClock& now);
  void attackFailed(int32_t reason);
  // A refusal of what the client asked, logged through the session's refusal log (the first
  // of its kind in a minute, then a count).
  void refuse(const char* kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void send(ostrel::PelagonMessage* message);
  void leaveGame();
  void goOnline();
  // Settles a battle in progress, leaves the game and releases the account (at close, or when
  // another login takes the account).
  void leave(const SessionClock& now);

  // The player's name (session_name.cpp): checked as the client's name entry checks it, and
  // bounded; given as a server command, or refused with the reason.
  void onChangeAvatarName(const ostrel::PelagonMessage& message);
  // Alliances, the alliance stream, chat and donations (session_alliance.cpp).
  void onCreateAlliance(ostrel::PelagonMessage& message, const SessionClock& now);
  void onAskForAllianceData(ostrel::PelagonMessage& message);
  void onJoinableAlliances();
  void onJoinAlliance(ostrel::PelagonMessage& message, const SessionClock& now);
  void onChangeRole(ostrel::PelagonMessage& message);
  void onKick(ostrel::PelagonMessage& message);
  void onLeaveAlliance();
  void onAllianceSettings(ostrel::PelagonMessage& message);
  void onRequestJoin(ostrel::PelagonMessage& message, const SessionClock& now);
  void onRespondToJoinRequest(ostrel::PelagonMessage& message, const SessionClock& now);
  void onSendInvitation(ostrel::PelagonMessage& message, const SessionClock& now);
  void onJoinWithInvitation(ostrel::PelagonMessage& message, const SessionClock& now);
  void onAllianceChat(ostrel::PelagonMessage& message, const SessionClock& now);
  void onGlobalChat(ostrel::PelagonMessage& message, const SessionClock& now);
  void onDonate(ostrel::PelagonMessage& message, const SessionClock& now);
  void onAllianceRanking(const SessionClock& now);
  void onAvatarRanking(const SessionClock& now);
  void onRemoveStreamEntry(int32_t entryId);
  // A troop request the turn's commands made (the castle's request cooldown started).
  void onTroopRequest(const SessionClock& now);
  // Adds the player to the alliance (the lock held), with the join command and the stream.
  void joinAlliance(Alliance& alliance, int64_t account, bool created, const SessionClock& now);
  // Removes the member (the lock held), sending the leave command; a leader leaving hands the
  // lead on; the last member leaving removes the alliance.
  void removeFromAlliance(Alliance& alliance, int64_t account);
  // The whole stream, to this player.
  void sendAllianceStream(Alliance& alliance, const SessionClock& now);
  // An entry added or changed, to every member online (this player's copy into the output).
  void broadcastEntry(Alliance& alliance, const ostrel::StreamEntry& entry,
                      const SessionClock& now, int64_t createdAt);
  void broadcastRemoved(Alliance& alliance, int32_t entryId);
  // To another player online; this player's own copy goes straight into the output.
  void sendTo(int64_t account, ostrel::PelagonMessage* message);
  // Server commands: the one way the server changes a player's avatar outside the player's
  // own commands (alliance changes, donations, a purchase's diamonds). Each has an id from the
  // shared counter and is stored for its account (table server_commands) in the round's
  // commit; the client gets it at home (straight away, or when it next enters the home) and
  // sends it back in a turn. A home turn may carry only server commands given to this client
  // and not yet done, and the server runs its own copy; an accepted turn marks each done in
  // the same commit as the home, so it counts once.
  //
  // Gives the command (taken) its id, stores it for the account, and delivers it after the
  // commit (with the carrier, when one is given, before); its id.
  // replacesOlder: the account's older commands of its type are dropped when it is stored
  // (only the newest counts).
  int32_t issueCommand(int64_t account, ostrel::LogicServerCommand* command,
                       ostrel::PelagonMessage* carrier = nullptr, bool replacesOlder = false);
  // Sends every command not yet done (the stored ones with those of this session).
  void sendPendingCommands();
  void rememberCommand(int32_t id, const Bytes& command);
  // Checks the server commands of a turn against those given to this client, replacing each
  // with the server's own copy; false when one was never given, is done, or the turn is not
  // a home turn.
  bool takeServerCommands(ostrel::LogicArrayList<ostrel::LogicCommand*>& commands,
                          std::vector<int32_t>* ids);
  // The player's name, level and score refreshed in the alliance's member list.
  void refreshMember();

  // Social accounts and friends (session_social.cpp).
  void onBindSocial(SocialKind kind, const ostrel::String* socialId,
                    const ostrel::String* accessToken, bool force);
  void onUnbindFacebook();
  void onFriendQuery(SocialKind kind, const ostrel::LogicArrayList<ostrel::String*>* ids);
  void onAddableFriendsQuery();
  // Purchases through the local test store (session_billing.cpp).
  void onBillingRequest(const ostrel::AppleBillingRequestMessage& request,
                        const SessionClock& now);
  // Issues the diamonds of purchases an older server stored without a command (at home).
  void issueUnissuedPurchases();
  // The player's diamonds with those of diamond commands given and not yet run; none when the
  // avatar is not loaded.
  std::optional<int64_t> diamondsHeldAndOwed() const;

  ServerContext& m_context;
  SessionHost& m_host;
  const uint64_t m_key;
  ostrel::RC4Cipher m_receiveCipher;
  ostrel::RC4Cipher m_sendCipher;
  ostrel::FrameReader m_reader;
  std::vector<uint8_t> m_output;
  Phase m_phase = Phase::kAwaitLogin;
  int64_t m_accountId = 0;
  bool m_online = false;
  int64_t m_loginUnixSeconds = 0;
  // The player's home and avatar as last accepted (what the database holds once committed).
  PlayerRecord m_player;
  std::unique_ptr<ostrel::LogicGameMode> m_game;
  int64_t m_gameStartUs = 0;
  int64_t m_homeLoadedAt = 0;  // unix seconds when the home game was loaded
  int64_t m_displacedUs = 0;   // when another login took the account
  int64_t m_frameReceivedUs = 0;
  // When the bytes in the reader arrived: (the stream offset where a fed piece ends, its
  // arrival), oldest first; a frame arrived with the piece that completed it.
  std::deque<std::pair<uint64_t, int64_t>> m_arrivals;
  uint64_t m_bytesFed = 0;
  uint64_t m_bytesTaken = 0;
  // Home turns accepted since the home was last put into the batch: it is stored once, after
  // the last of them (at the round's end, or before any other message or a turn that may
  // start a raid), saved at that turn's time.
  bool m_homeUnstored = false;
  int64_t m_homeTurnUnixSeconds = 0;
  // The turn fields as last stored, for a turn refused after unstored ones (its game has run
  // on, and their home will never be stored).
  int64_t m_storedTurns = 0;
  int32_t m_storedSubTick = 0;
  int32_t m_storedChecksum = 0;
  std::optional<Attack> m_attack;
  int64_t m_matchCursor = 0;
  // Server commands given to this client and not yet sent back: id -> encoded command.
  std::map<int32_t, Bytes> m_serverCommands;
  // Those it sent back in accepted turns (the database may not have them done yet).
  std::set<int32_t> m_commandsDone;
  // Those whose done mark waits for the home that holds their effect: a raid on the home is
  // stored only once it is over.
  std::vector<int32_t> m_unstoredDone;
  // The computer village whose raid ended in an accepted turn, its report stored with the
  // raid's outcome (a turn or two later, once the defend mission is complete).
  const ostrel::LogicNpcData* m_raidEnded = nullptr;
  // Purchases this session stored or gave a command (the database may not hold them yet).
  std::set<std::string> m_purchasesRecorded;
  std::set<int64_t> m_revengesStarted;
  RequestRates m_rates;
  std::set<int32_t> m_unexpectedTypes;  // types without a row or out of phase, logged once
  std::string m_peerAddress;
  RefusalLog m_refusals;
  bool m_checksumDumped = false;  // the server's checksum dump is logged once per session
};

}  // namespace varko::server
