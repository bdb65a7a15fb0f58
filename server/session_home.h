// The login and the home (session_home.cpp): the account logged in and its record, the game
// the player is in (the home's, or a battle's that SessionBattle loaded), every client turn
// re-run on it at its sub-tick with its checksum compared, the home stored once per round,
// the avatar stream at the login and the attack reports once the home is shown, the name
// (session_name.cpp) and the reports of computer raids on the home (session_raid.cpp).
//
// The player's avatar is decoded once where it is loaded and read from the avatar played
// where it changes: what the other parts read of it (name, level, score, diamonds,
// protection) is kept beside the stored block (avatar()).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "server/session_helpers.h"
#include "server/session_part.h"

namespace ostrel {
class EndClientTurnMessage;
class LogicClientAvatar;
class LogicClientHome;
class LogicNpcData;
class LoginMessage;
}  // namespace ostrel

namespace varko::server {

class SessionHome : public SessionPart {
 public:
  explicit SessionHome(Session& session);
  ~SessionHome();

  int64_t accountId() const { return m_accountId; }
  // Whether the session holds the account (its mail comes here).
  bool online() const { return m_online; }
  // The game the player is in; a home game waiting to be loaded (see m_waitingHome) is loaded
  // here, at its first use. A home that does not load throws (it ends the session).
  ostrel::LogicGameMode* game() const;
  // Whether the player is in a game (one waiting to be loaded counts), without loading it.
  bool inGame() const { return m_game != nullptr || m_waitingHome != nullptr; }
  // The player's home and avatar as last accepted (what the database holds once committed).
  const PlayerRecord& player() const { return m_player; }
  // What the other parts read of the player's avatar as last accepted; none before the home
  // is loaded, or when its block does not decode.
  const std::optional<AvatarFacts>& avatar() const { return m_avatar; }

  // The client's messages.
  bool onLogin(ostrel::LoginMessage& login, const SessionClock& now);
  bool onTurn(ostrel::EndClientTurnMessage& turn, const SessionClock& now);
  void sendAvatarStream(const SessionClock& now);
  void onRemoveStreamEntry(int32_t entryId);
  // The player's name (session_name.cpp): checked as the client's name entry checks it, and
  // bounded; given as a server command, or refused with the reason.
  void onChangeAvatarName(const ostrel::PelagonMessage& message);

  // Sends the stored home (at the login, or back home), whose game then loads at its first use;
  // false when the account has no home or its avatar does not decode.
  bool enterHome(const SessionClock& now);
  // A login waiting for its home (poll): the home once the account is free. False when the
  // session must end.
  bool pollWaitingForHome(const SessionClock& now);
  // The home of the turns accepted since it was last stored goes into the batch, with the
  // done marks of the server commands they ran and the report of a raid they ended.
  void storeHome(const SessionClock& now);
  // Ends the session's game after an exception cut it short: it is not walked again, and
  // nothing of it is stored.
  void abandonGame();
  // Leaves the game (and a battle in it); server commands run in turns never stored are not
  // done.
  void leaveGame();
  // The session ends: the account is released once its last writes are stored.
  void goOffline(const SessionClock& now);

  // A battle's game (loaded by SessionBattle) takes the home game's place from now.
  void play(std::unique_ptr<ostrel::LogicGameMode> game, const SessionClock& now);
  // Attacking a matched home gives up the player's shield (stored with the battle).
  void giveUpShield() { m_player.shieldEnd = 0; }
  // The attacker's avatar as a battle left it (encoded, and its facts) into the record.
  void keepAvatar(Bytes encoded, const AvatarFacts& facts);

 private:
  void goOnline();
  void refuseTurn(int32_t subTick, int32_t clientChecksum, int32_t serverChecksum);
  // The home game's shield (loaded, or bought since) into the player's record.
  void keepShield();
  void sendAttackReports(const SessionClock& now);
  // A computer raid on the home that ended in an accepted home turn (session_raid.cpp): its
  // battle and the battle report in the player's stream go into the turn's commit, and the
  // report to the client once stored.
  void recordRaidReport(const ostrel::LogicNpcData* raider, const SessionClock& now);

  int64_t m_accountId = 0;
  bool m_online = false;
  int64_t m_loginUnixSeconds = 0;
  PlayerRecord m_player;
  std::optional<AvatarFacts> m_avatar;  // of m_player.avatar
  // The game played, made at its first use (a login or a return home that is not followed by
  // a turn or a request that reads the game pays only for the answer): until then the home
  // and avatar that the login or the return decoded wait, with the seconds passed then, and
  // load as they would have then (the same records, the same seconds; the turns' clock still
  // starts at the login or the return). A new player's home loads from the starting village
  // the content parsed once (the server does not start with one that does not load).
  mutable std::unique_ptr<ostrel::LogicGameMode> m_game;
  mutable std::unique_ptr<ostrel::LogicClientHome, LogicRelease<ostrel::LogicClientHome>>
      m_waitingHome;
  mutable AvatarPtr m_waitingAvatar;
  int32_t m_waitingPassed = 0;
  bool m_waitingStarting = false;  // the waiting home is the starting village
  int64_t m_gameStartUs = 0;
  int64_t m_homeLoadedAt = 0;  // unix seconds when the home game was loaded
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
  // The computer village whose raid ended in an accepted turn, its report stored with the
  // raid's outcome (a turn or two later, once the defend mission is complete).
  const ostrel::LogicNpcData* m_raidEnded = nullptr;
  bool m_checksumDumped = false;  // the server's checksum dump is logged once per session
  // The login's attack reports wait for the first turn of the own home (once per login).
  bool m_attackReportsDue = false;
};

}  // namespace varko::server
