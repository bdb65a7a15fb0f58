// GameStorage: everything the game server keeps, behind one small interface (accounts,
// players' homes and avatars, battle logs and avatar-stream entries, alliances), so that a
// database server can replace the SQLite file when one machine is outgrown.
//
// Reads answer the committed state. Writes are collected in a StorageBatch and committed by
// apply() in one transaction: every write of a turn (its home, its avatar, a battle's both
// sides) lands together or not at all, and a worker may commit the writes of several turns at
// once.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varko::server {

using Bytes = std::vector<uint8_t>;

struct AccountRecord {
  int64_t id = 0;
  std::string passToken;
  int64_t createdAt = 0;  // unix seconds
  int32_t sessionCount = 0;
  int64_t playSeconds = 0;
};

// A player's stored home and avatar, with the last turn the server re-ran on it.
// What the players' ranking reads of an avatar: its name (empty: none chosen), experience level
// and trophies.
struct AvatarStanding {
  std::string name;
  int32_t expLevel = 0;
  int32_t score = 0;
};

struct PlayerRecord {
  int64_t accountId = 0;
  Bytes avatar;           // the client avatar block
  std::string homeJson;   // the village JSON
  int64_t savedAt = 0;    // unix seconds of the save
  int64_t turns = 0;      // turns accepted in all
  int32_t subTick = 0;    // of the last accepted turn, in the session that sent it
  int32_t checksum = 0;   // of the last accepted turn
  // The home's protection, in unix seconds: nobody may attack it before the later of the two.
  // The shield is bought or earned by a defeat and ends early when its owner starts a matched
  // attack; the guard is kept through the owner's attacks. 0: none.
  int64_t shieldEnd = 0;
  int64_t guardEnd = 0;
  // Whether the owner is under newbie protection (never offered by matchmaking), as the writer
  // knows it from the avatar it encoded; none: the storage reads it from the avatar block when it
  // stores the record. A load leaves it none (the block is what counts).
  std::optional<bool> newbieProtected;
  // The avatar's standing in the ranking, as the writer knows it from the avatar it encoded;
  // none: the storage reads it from the avatar block when it stores the record.
  std::optional<AvatarStanding> standing;

  // Seconds of shield (guard) left at that time, never below 0.
  int32_t shieldSecondsAt(int64_t now) const { return secondsLeft(shieldEnd, now); }
  int32_t guardSecondsAt(int64_t now) const { return secondsLeft(guardEnd, now); }
  bool isProtectedAt(int64_t now) const { return shieldEnd > now || guardEnd > now; }

 private:
  static int32_t secondsLeft(int64_t end, int64_t now) {
    const int64_t left = end - now;
    return left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
  }
};

struct BattleRecord {
  int64_t id = 0;
  int64_t attackerId = 0;
  int64_t defenderId = 0;  // 0 for a computer village or a generated one
  int32_t npcId = 0;       // global id of the computer village's row, or 0
  int32_t stars = 0;
  int32_t destruction = 0;
  int32_t attackerScore = 0;
  int32_t defenderScore = 0;
  std::string logJson;
  int64_t createdAt = 0;
};

struct StreamEntryRecord {
  int64_t id = 0;
  int64_t accountId = 0;  // whose stream
  int32_t type = 0;  // the avatar-stream entry type (2: battle report, 3: join answer, 4: invitation)
  int64_t senderId = 0;
  std::string senderName;
  int32_t senderLevel = 0;
  int64_t battleId = 0;  // the battle's id; for an alliance invitation, the alliance's id
  std::string body;  // the battle log JSON for a battle report
  int64_t createdAt = 0;
  bool seen = false;  // listed in an attack report already
  bool revengeUsed = false;  // a battle report whose revenge attack was started
  bool accepted = false;     // the answer to a join request (type 3) let the player in
};

// An alliance as the server's alliance directory keeps it (its own encoding). A write lands
// only over an older version, so commits of several workers in any order keep the newest.
struct AllianceRecord {
  int64_t id = 0;
  Bytes record;
  int64_t version = 0;
  bool removed = false;  // the last member left: written as an empty record
};

// A server command (join, leave, role, settings, donated or received troop) waiting until the
// player's client sends it back in an accepted turn. Its id is the command's own id.
struct ServerCommandRecord {
  int32_t id = 0;
  int64_t accountId = 0;
  Bytes command;  // LogicCommandManager::encodeCommand form (type id, then the body)
  // Older commands of its type waiting for the account are dropped with it (only the newest
  // counts, as for the alliance settings: an offline member does not collect them).
  bool replacesOlder = false;
};

// The accounts of other services a game account is bound to: at most one of each kind per
// game account, and one game account per social id. The values are the friend list types.
enum class SocialKind : int32_t { kFacebook = 1, kGamecenter = 2 };

struct SocialBinding {
  SocialKind kind = SocialKind::kFacebook;
  std::string socialId;
  int64_t accountId = 0;
  // What proves the social id: the SHA-256 (hex) of the access token the binding was made
  // with; empty when none came (a Game Center player).
  std::string proof;
};

// A diamond pack bought through the store. Its diamonds travel as a stored server command
// (commandId); the purchase is credited when the client sends that command back in an
// accepted turn.
struct PurchaseRecord {
  std::string transactionId;  // the store's, unique
  int64_t accountId = 0;
  std::string productId;
  int32_t diamonds = 0;
  int64_t createdAt = 0;
  bool credited = false;
  int32_t commandId = 0;  // the server command carrying the diamonds (0: none yet)
};

// The writes of one or more turns, committed together.
struct StorageBatch {
  // Replace home and avatar (with the turn fields and the protection end times).
  std::vector<PlayerRecord> players;
  std::vector<std::pair<int64_t, Bytes>> avatars;  // replace an avatar only
  // A battle and the defender's stream entry (its battleId is filled in on commit).
  std::vector<std::pair<BattleRecord, std::optional<StreamEntryRecord>>> battles;
  std::vector<int64_t> seenReports;  // avatar stream entries the player has been shown
  std::vector<AllianceRecord> alliances;
  std::vector<StreamEntryRecord> streamEntries;  // avatar-stream entries without a battle
  std::vector<std::pair<int64_t, int64_t>> removedStreamEntries;  // (account, entry id)
  std::vector<ServerCommandRecord> commands;  // new server commands
  // (account, id) sent back in an accepted turn and run; a purchase carried by one of them is
  // marked credited in the same transaction.
  std::vector<std::pair<int64_t, int32_t>> doneCommands;
  // Binds the social id to the account (taking it from any other account, replacing the
  // account's own id of that kind); then the unbindings.
  std::vector<SocialBinding> bindings;
  std::vector<std::pair<int64_t, SocialKind>> unbindings;
  // New purchases, or stored ones given their command now (stored by an older server).
  std::vector<PurchaseRecord> purchases;
  std::vector<int64_t> revengeUsed;  // stream entries whose revenge was started

  // Puts the account's home and avatar in the batch, replacing a record of the account that the
  // batch holds already: one write per account and round, the newest, however many times a
  // round stores it.
  void putPlayer(PlayerRecord player) {
    for (auto held = players.rbegin(); held != players.rend(); ++held) {
      if (held->accountId == player.accountId) {
        *held = std::move(player);
        return;
      }
    }
    players.push_back(std::move(player));
  }

  bool empty() const {
    return players.empty() && avatars.empty() && battles.empty() && seenReports.empty() &&
           alliances.empty() && streamEntries.empty() && removedStreamEntries.empty() &&
           commands.empty() && doneCommands.empty() && bindings.empty() && unbindings.empty() &&
           purchases.empty() && revengeUsed.empty();
  }
  void clear() { *this = StorageBatch(); }
};

class GameStorage {
 public:
  virtual ~GameStorage() = default;

  // A new account with its first home and avatar (made for the new id), in one transaction;
  // its id, or none.
  virtual std::optional<int64_t> createAccount(const std::string& passToken, int64_t now,
                                               const std::string& homeJson,
                                               const std::function<Bytes(int64_t)>& avatar) = 0;
  virtual std::optional<AccountRecord> findAccount(int64_t id) = 0;
  // Counts a login (session count) and adds played seconds.
  virtual bool recordSession(int64_t id, int64_t playedSeconds) = 0;

  virtual std::optional<PlayerRecord> loadPlayer(int64_t id) = 0;
  // The avatar block alone (no home), or none.
  virtual std::optional<Bytes> loadAvatar(int64_t id) = 0;
  // Up to `limit` ids of stored homes other than `excluding`, starting after `after`.
  virtual std::vector<int64_t> listHomes(int64_t excluding, int64_t after, int32_t limit) = 0;
  // A stretch of the homes matchmaking may offer, from an index (no home or avatar is read):
  // the first `rows` homes whose owner is past newbie protection with ids in (after, upTo], in
  // id order, and the first `maxOpen` of them with neither shield nor guard at `now` (open).
  struct MatchWindow {
    std::vector<int64_t> open;
    int64_t last = 0;  // the stretch's last id (0 when it is empty)
    int32_t rows = 0;  // its homes: fewer than asked when it reached upTo or the table's end
  };
  virtual MatchWindow matchWindow(int64_t after, int64_t upTo, int32_t rows, int64_t now,
                                  int32_t maxOpen) = 0;
  // A player as the ranking lists it: what the stored avatar block holds of its name,
  // experience level and trophies, which the storage keeps beside the block at every write of it.
  struct RankedAvatar {
    int64_t accountId = 0;
    std::string name;
    int32_t expLevel = 0;
    int32_t score = 0;
  };
  // The `limit` players with a name who have the most trophies (the lower id first among
  // equals), best first, whatever their ids: read from an index, so the work is that of
  // `limit` rows however many avatars are stored. A player who never chose a name is not
  // listed, nor one whose block has not been read (it does not decode, or was stored with no
  // data set loaded to read it with).
  virtual std::vector<RankedAvatar> bestNamedPlayers(int32_t limit) = 0;

  virtual std::vector<BattleRecord> battlesOf(int64_t accountId, int32_t limit) = 0;
  // The newest entries of a player's stream, newest first.
  virtual std::vector<StreamEntryRecord> streamOf(int64_t accountId, int32_t limit) = 0;
  // False when the player has no such entry.
  virtual bool removeStreamEntry(int64_t accountId, int64_t entryId) = 0;

  virtual std::optional<AllianceRecord> loadAlliance(int64_t id) = 0;
  // Every stored alliance row (a removed one has an empty record), in id order.
  virtual std::vector<AllianceRecord> listAlliances() = 0;
  // The server commands an account's client has not yet sent back, oldest first.
  virtual std::vector<ServerCommandRecord> pendingCommands(int64_t accountId) = 0;
  // The largest server-command id stored (0 when none).
  virtual int32_t lastCommandId() = 0;

  // One entry of a player's stream, or none.
  virtual std::optional<StreamEntryRecord> streamEntry(int64_t accountId, int64_t entryId) = 0;
  // The game account a social id is bound to, or none.
  virtual std::optional<int64_t> boundAccount(SocialKind kind, const std::string& socialId) = 0;
  // The accounts the social ids are bound to, with their avatar blocks, in the order of the ids
  // (ids bound to no account left out), in one look-up.
  struct BoundAvatar {
    std::string socialId;
    int64_t accountId = 0;
    Bytes avatar;
  };
  virtual std::vector<BoundAvatar> boundAvatars(SocialKind kind,
                                                const std::vector<std::string>& socialIds) = 0;
  // The account's social id of that kind, or empty.
  virtual std::string boundSocialId(int64_t accountId, SocialKind kind) = 0;
  // The proof a social id was bound with (SocialBinding::proof), or empty.
  virtual std::string bindingProof(SocialKind kind, const std::string& socialId) = 0;
  virtual std::optional<PurchaseRecord> findPurchase(const std::string& transactionId) = 0;
  // The account's purchases stored without a server command (by an older server) and not
  // credited, oldest first.
  virtual std::vector<PurchaseRecord> unissuedPurchases(int64_t accountId) = 0;

  // Commits the batch in one transaction; false (nothing written) on failure.
  virtual bool apply(StorageBatch& batch) = 0;
};

}  // namespace varko::server
