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
// out of phase): Session::routes(), at the top of session_routes.cpp. The handlers are the
// session's parts, one per concern, each owning its state (session_part.h): the login and the
// home with the turns (session_home.h), battles and visits (session_battle.h), alliances and
// chat (session_alliance.h), social accounts (session_social.h), purchases
// (session_billing.h), and the server commands given to the client (session_commands.h). The
// session itself keeps the phase and the connection: the reader, the output and its ciphers,
// the rates and the refusal log.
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
class LogicGameMode;
class PelagonMessage;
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

class SessionAlliance;
class SessionBattle;
class SessionBilling;
class SessionCommands;
class SessionHome;
class SessionSocial;

class Session {
 public:
  // kDisplaced: another login took the account; the session answers nothing more and ends
  // once its last answer has had time to go out.
  enum class Phase { kAwaitLogin, kWaitingForHome, kHome, kAttack, kVisit, kOutOfSync, kDisplaced };

  // Login refusal codes (any code but 7 to 10 shows the login-failed popup with the code).
  static constexpr int32_t kLoginUnknownAccount = 1;
  static constexpr int32_t kLoginContentOutdated = 7;
  static constexpr int32_t kLoginClientOutdated = 8;
  // The server is stopping (the client shows its maintenance popup).
  static constexpr int32_t kLoginMaintenance = 10;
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
  // The message types a row's request may bring back to its own client (what goes to other
  // players is their mail): what its handler answers when it is taken, and what a refusal
  // answers (the handler's own refusals, and `refuse`'s out of its phases or over its rate).
  // Declared so that a test can hold them against what the client reads.
  struct Replies {
    std::vector<int32_t> answers;
    std::vector<int32_t> refusals;
  };
  struct Route {
    int32_t type = 0;
    PhaseSet phases = 0;         // none: the client never sends it
    Handler handler = nullptr;   // null: taken and not answered
    Handler refuse = nullptr;    // out of its phases or over its rate; null: ignored
    std::optional<RequestKind> rate;  // the per-session rate it counts against
    Replies replies = {};
    // After the login, the home is stored as the turns before left it before the message is
    // looked at (in or out of its phases): whatever it does then reads or leaves a stored home.
    // Only the turn, which plays on the home, does not.
    bool storeHomeFirst = true;
    // Its answer moves the client to another village (an attack, the next opponent, a visit,
    // the way home). Such a request from a client that has already closed its connection is not
    // carried out (logged once): that client gave up waiting for the answer and shows the
    // server's stored state when it logs in again, so a battle started, a search charged or a
    // village sent behind its back would be what the player never asked for any more.
    bool movesClient = false;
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
  // How the session learns that its client has closed its side of the connection (the host
  // asks its socket; none: the client is taken to be there). Asked before a request that moves
  // the client, and when another login asks the session to leave.
  void setPeerClosedCheck(std::function<bool()> check) { m_peerClosed = std::move(check); }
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
  // The server is stopping: a player logged in is told (ShutdownStartedMessage); true when
  // there is output to send.
  bool announceShutdown();
  // Whether a battle of the player's is under way (loaded and not settled).
  bool inBattle() const;

  // Enciphered frames to send; the host takes them.
  std::vector<uint8_t>& output() { return m_output; }
  // The start of a frame waits for the rest (whole frames waiting do not count).
  bool hasPartialFrame() const { return m_reader.pendingBytes() > 0 && !m_reader.hasFrame(); }
  // When the first byte of the frame begun and not finished arrived (monotonic), or 0 when
  // none is: a frame's deadline counts from its start, however its bytes trickle in.
  int64_t partialFrameSinceUs() const { return hasPartialFrame() ? m_frameBeganUs : 0; }
  Phase phase() const { return m_phase; }
  // The account logged in (0 before the login).
  int64_t accountId() const;

 private:
  // The parts (session_part.h) reach the connection through their base.
  friend class SessionPart;

  bool handle(ostrel::PelagonMessage& message, const SessionClock& now);
  // A type without a row or out of its phases: logged once per session.
  void logUnexpected(int32_t type, const char* why);
  // Whether the client has closed its side of the connection (setPeerClosedCheck).
  bool peerClosed() const { return m_peerClosed && m_peerClosed(); }
  // Takes a token of the kind's rate; false over it (logged once per kind per minute).
  bool withinRate(RequestKind kind, const SessionClock& now);
  // Decodes and handles one frame; false when the session must end.
  bool handleFrame(const ostrel::FrameReader::Frame& frame, const SessionClock& now);
  // Settles a battle in progress, leaves the game and releases the account (at close, or when
  // another login takes the account).
  void leave(const SessionClock& now);
  // The message (taken) as an enciphered frame in the output.
  void send(ostrel::PelagonMessage* message);
  // A clear body as an enciphered frame in the output; nothing above the body cap (as for a
  // message).
  void sendFrame(int32_t type, int32_t version, const uint8_t* body, int32_t length);

  ServerContext& m_context;
  SessionHost& m_host;
  const uint64_t m_key;
  ostrel::RC4Cipher m_receiveCipher;
  ostrel::RC4Cipher m_sendCipher;
  ostrel::FrameReader m_reader;
  std::vector<uint8_t> m_output;
  Phase m_phase = Phase::kAwaitLogin;
  int64_t m_displacedUs = 0;  // when another login took the account
  int64_t m_frameReceivedUs = 0;
  // When the bytes in the reader arrived: (the stream offset where a fed piece ends, its
  // arrival), oldest first; a frame arrived with the piece that completed it.
  std::deque<std::pair<uint64_t, int64_t>> m_arrivals;
  uint64_t m_bytesFed = 0;
  int64_t m_lastFedUs = 0;    // the arrival of the last bytes fed
  int64_t m_frameBeganUs = 0;  // the arrival of the frame in progress's first byte
  uint64_t m_bytesTaken = 0;
  RequestRates m_refusedRates;  // this session's refusals over the account's rates, for the log
  std::set<int32_t> m_unexpectedTypes;  // types without a row or out of phase, logged once
  std::function<bool()> m_peerClosed;   // see setPeerClosedCheck
  bool m_closedPeerLogged = false;      // a request of a closed client was logged
  std::string m_peerAddress;
  RefusalLog m_refusals;

  // The parts, each with its own state; made after the connection and destroyed before it.
  std::unique_ptr<SessionCommands> m_commands;  // server commands given to this client
  std::unique_ptr<SessionHome> m_home;          // the login, the account, the home and turns
  std::unique_ptr<SessionBattle> m_battle;      // attacks, visits and their settlement
  std::unique_ptr<SessionAlliance> m_alliance;  // alliances, their stream, chat, rankings
  std::unique_ptr<SessionSocial> m_social;      // social accounts and friends
  std::unique_ptr<SessionBilling> m_billing;    // purchases through the test store
};

}  // namespace varko::server
