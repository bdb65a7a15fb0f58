// What the session's source files share: owning handles for the engine's objects (released
// through their destruct), byte streams over stored blocks, the avatar block's encoding and
// what the session reads of it, home records and the home's JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/game_storage.h"

namespace ostrel {
class BattleReportStreamEntry;
class ByteStream;
class LogicAvatar;
class LogicClientAvatar;
class LogicClientHome;
class LogicGameMode;
class LogicJSONNode;
class LogicNpcData;
class PelagonMessage;
class String;
}  // namespace ostrel

namespace varko::server {

struct SessionClock;

// destruct, then delete; null is ignored.
void release(ostrel::PelagonMessage* message);
struct MessageRelease {
  void operator()(ostrel::PelagonMessage* message) const { release(message); }
};
using MessagePtr = std::unique_ptr<ostrel::PelagonMessage, MessageRelease>;

template <typename T>
struct LogicRelease {
  void operator()(T* object) const {
    if (object == nullptr) return;
    object->destruct();
    delete object;
  }
};

// A stream reading a copy of the bytes.
std::unique_ptr<ostrel::ByteStream> streamOf(const uint8_t* data, size_t size);
// The stored avatar block as an avatar (owned by the caller), or null when it does not decode.
ostrel::LogicClientAvatar* decodeAvatar(const Bytes& bytes);
using AvatarPtr =
    std::unique_ptr<ostrel::LogicClientAvatar, LogicRelease<ostrel::LogicClientAvatar>>;
Bytes encodeAvatar(ostrel::LogicAvatar* avatar);
std::string nameOf(const ostrel::LogicClientAvatar* avatar);

// What the session reads of an avatar beside its block: taken once, from the avatar decoded or
// played, rather than decoding the stored block at each use.
struct AvatarFacts {
  std::string name;
  int32_t expLevel = 1;
  int32_t score = 0;
  int32_t diamonds = 0;
  bool newbieProtected = false;  // not attacked, and attacks no player
  bool hasAllianceCastle = false;
  int32_t gold = 0;
  // What a matched attack costs it: the gold of its town hall level's "AttackCost", which the
  // battle's load takes (0 for a level the table lacks, which the load charges nothing for).
  int32_t matchedAttackCost = 0;
  // What creating an alliance costs it, as the join command takes it (the globals' cost cut to
  // the resource's cap, which the avatar a game stored holds), and how much of the resource it
  // holds; both 0 when the data set names no resource.
  int32_t allianceCreateCost = 0;
  int32_t allianceCreateResource = 0;

  // Whether it holds what `creations` alliances cost (the creations given and not yet run, and
  // the one asked for).
  bool canPayAllianceCreations(int32_t creations) const {
    return static_cast<int64_t>(allianceCreateResource) >=
           static_cast<int64_t>(allianceCreateCost) * creations;
  }

  AvatarStanding standing() const { return {name, expLevel, score}; }

  static AvatarFacts of(const ostrel::LogicClientAvatar& avatar);
  // A stored block's facts, or none when it does not decode.
  static std::optional<AvatarFacts> read(const Bytes& bytes);
};

// Whether the avatar block's owner is under newbie protection; none when the block does not
// decode or no data set is loaded (the protection is a level of its globals).
std::optional<bool> newbieProtectionOf(const Bytes& avatar);

// A home record (owned by the caller): the home id, the village JSON, the seconds of shield and
// of guard it has left.
ostrel::LogicClientHome* makeHome(int64_t accountId, const std::string& json,
                                  int32_t shieldSeconds = 0, int32_t guardSeconds = 0);
// The player's stored home as a home record, with the protection it has left now.
ostrel::LogicClientHome* makeHome(int64_t accountId, const PlayerRecord& player, int64_t now);
// The node as JSON text: all of its bytes (a character may take several).
std::string jsonText(const ostrel::LogicJSONNode* node);
// The game's home as JSON text.
std::string homeJsonOf(const ostrel::LogicGameMode& game);
int32_t subTickOf(const ostrel::LogicGameMode& game);
// Seconds as a non-negative int32.
int32_t clampSeconds(int64_t seconds);
// The text's bytes (its byte length: a character may take several), empty for null.
std::string textOf(const ostrel::String* text);
// A new engine string holding the bytes.
ostrel::String* newString(const std::string& text);

// A stored battle report as the stream's entry (owned by the caller). A report without a
// sender account (a computer's raid) offers no revenge.
ostrel::BattleReportStreamEntry* battleReportOf(const StreamEntryRecord& record,
                                                const SessionClock& now);
// The computer village raiding the game's home now (its defend state), or null.
const ostrel::LogicNpcData* raiderOf(const ostrel::LogicGameMode& game);
// Whether a raid on the game's home is under way: from the turn that starts it (the defend
// state) until the defend mission that started it is complete (back home, the mission's
// completion runs at a later tick).
bool isRaidUnderWay(const ostrel::LogicGameMode& game);

}  // namespace varko::server
