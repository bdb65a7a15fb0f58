// The base of a session's parts: what a part reaches of its session and of the other parts.
//
// A session (session.h) keeps the phase and the connection (the reader, the output and its
// ciphers, the rates, the refusal log) and owns one part per concern, each with its own state:
//   SessionHome      the login, the account and its record, the game, the turns, the home
//                    stored once per round, the avatar stream, the name, the raid reports
//   SessionBattle    attacks (matched, direct, revenge, computer villages), visits, settlement
//   SessionAlliance  alliances, their stream, troop requests and donations, chat, rankings
//   SessionSocial    social-network and Game Center bindings, friends
//   SessionBilling   purchases through the test store
//   SessionCommands  the server commands given to the client and not yet sent back
// The dispatch table (session_routes.cpp) reaches the parts' handlers; a part reaches the
// others through the accessors below (one session's parts run on one thread at a time).
#pragma once

#include <cstdint>

#include "server/session.h"

namespace varko::server {

struct Mail;

class SessionPart {
 public:
  SessionPart(const SessionPart&) = delete;
  SessionPart& operator=(const SessionPart&) = delete;

 protected:
  explicit SessionPart(Session& session) : m_session(session) {}
  ~SessionPart() = default;

  ServerContext& context() const { return m_session.m_context; }
  SessionHost& host() const { return m_session.m_host; }
  GameStorage& storage() const { return m_session.m_host.storage(); }
  StorageBatch& batch() const { return m_session.m_host.batch(); }
  // The key that tells this session from another of the same account.
  uint64_t sessionKey() const { return m_session.m_key; }
  Session::Phase phase() const { return m_session.m_phase; }
  void setPhase(Session::Phase phase) { m_session.m_phase = phase; }
  // The account logged in (0 before the login).
  int64_t accountId() const;
  // When the frame being handled arrived (steady microseconds).
  int64_t frameReceivedUs() const { return m_session.m_frameReceivedUs; }
  const std::string& peerAddress() const { return m_session.m_peerAddress; }
  RefusalLog& refusals() const { return m_session.m_refusals; }

  // To this client: the message (taken), or an encoded body, as an enciphered frame.
  void send(ostrel::PelagonMessage* message) { m_session.send(message); }
  void sendFrame(const Mail& mail);
  // A message whose body was encoded already (its encode() called): framed as it stands, so
  // that what the body was made from may go elsewhere after the encoding.
  void sendEncoded(ostrel::PelagonMessage& message);
  // To a player: this player's own copy goes straight into the output; another player online
  // gets it once the round is committed (nothing for one offline).
  void sendTo(int64_t account, ostrel::PelagonMessage* message);
  void sendTo(int64_t account, const Mail& mail);
  // The same mail to several players (one encoding for all of them).
  void sendToAll(const std::vector<int64_t>& accounts, const Mail& mail);
  // A ServerErrorMessage whose text is a text id of the content's texts (the client shows
  // its text, and acts on its own state).
  void sendServerError(const char* textId);
  // A refusal of what the client asked, logged through the session's refusal log (the first
  // of its kind in a minute, then a count).
  void refuse(const char* kind, const char* format, ...) __attribute__((format(printf, 3, 4)));

  SessionHome& home() const { return *m_session.m_home; }
  SessionBattle& battle() const { return *m_session.m_battle; }
  SessionAlliance& alliances() const { return *m_session.m_alliance; }
  SessionBilling& billing() const { return *m_session.m_billing; }
  SessionCommands& serverCommands() const { return *m_session.m_commands; }

 private:
  Session& m_session;
};

}  // namespace varko::server
