// Server commands (session_commands.cpp): the one way the server changes a player's avatar
// outside the player's own commands (alliance changes, donations, a purchase's diamonds, the
// name). Each has an id from the shared counter and is stored for its account (table
// server_commands) in the round's commit; the client gets it at home (straight away, or when
// it next enters the home) and sends it back in a turn. A home turn may carry only server
// commands given to this client and not yet done, and the server runs its own copy; an
// accepted turn marks each done in the same commit as the home, so it counts once.
//
// This part keeps the commands given to this client and not yet sent back, with what the
// other parts ask of them (the diamonds they add, the troops they donate, a name change)
// read once when a command is given, and those done in this session.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "server/session_part.h"

namespace ostrel {
class LogicCharacterData;
class LogicCommand;
class LogicServerCommand;
template <typename T>
class LogicArrayList;
}  // namespace ostrel

namespace varko::server {

class SessionCommands : public SessionPart {
 public:
  explicit SessionCommands(Session& session);
  ~SessionCommands();

  // Gives the command (taken) its id, stores it for the account, and delivers it after the
  // commit (with the carrier, when one is given, before); its id. replacesOlder: the
  // account's older commands of its type are dropped when it is stored (only the newest
  // counts). This player's own command waits outside the home for the next one.
  int32_t issue(int64_t account, ostrel::LogicServerCommand* command,
                ostrel::PelagonMessage* carrier = nullptr, bool replacesOlder = false);
  // Sends every command not yet done (the stored ones with those of this session).
  void sendPending();
  // A command another session gave this player (its encoded form, from the mailbox): whether
  // it goes to the client now (at home, and not given already).
  bool takeMail(const Bytes& command);
  // Checks the server commands of a turn against those given to this client, replacing each
  // with the server's own copy; false when one was never given, is done, or the turn is not
  // a home turn.
  bool take(ostrel::LogicArrayList<ostrel::LogicCommand*>& commands, std::vector<int32_t>* ids);
  // The commands an accepted turn sent back are done (stored with its home).
  void accepted(const std::vector<int32_t>& ids);
  // Their done marks go into the batch with the home that holds their effect.
  void storeDone();
  // The game that ran them was left unstored: they are not done, and are given again.
  void forgetUnstoredDone();

  // What the commands given and not yet run owe the player's avatar.
  int64_t diamondsOwed() const;
  int32_t donationsOwed(const ostrel::LogicCharacterData* unit) const;
  bool nameChangeOwed() const;
  // The alliances created whose join command (which takes the creation's cost) is not run yet.
  int32_t allianceCreationsOwed() const;

 private:
  struct Given {
    Bytes command;         // the encodeCommand form
    int32_t type = 0;      // the type of the command it holds, 0 when it does not decode
    int64_t diamonds = 0;  // of a diamonds-added command that decodes
    const ostrel::LogicCharacterData* donatedUnit = nullptr;  // of a donation that decodes
    bool createdAlliance = false;  // a join command of an alliance the player created
  };
  // Keeps a command given to this client; decoded: the command its bytes hold, or null when
  // they do not decode.
  void remember(int32_t id, Bytes command, const ostrel::LogicCommand* decoded);

  // Server commands given to this client and not yet sent back, by id.
  std::map<int32_t, Given> m_given;
  // Those it sent back in accepted turns (the database may not have them done yet).
  std::set<int32_t> m_done;
  // Those whose done mark waits for the home that holds their effect: a raid on the home is
  // stored only once it is over.
  std::vector<int32_t> m_unstoredDone;
};

}  // namespace varko::server
