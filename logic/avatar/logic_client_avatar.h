// LogicClientAvatar: a player's avatar: the quantities of LogicAvatar plus the player's ids and
// name, alliance membership, experience, the premium currency (diamonds, kept here and not in
// the resource lists) and the score.
//
// encode / decode are the avatar block of the server's messages (ByteStream types; boolean =
// one bit, here always followed by an int so each takes its own byte; data reference = the
// row's global id; slot = data reference + int):
//   long avatar id, long home id, boolean in alliance, [long alliance id, string alliance name,
//   data reference badge, int role: only when in an alliance], int castle level, int castle
//   total capacity, int castle used capacity, int town-hall level, string name, string server
//   string, int experience level, int experience points, int diamonds, int free diamonds,
//   int server value A, int server value B, int score, boolean name set by user, then nine
//   lists (int count, then the elements): resource caps, resource counts, unit counts, unit
//   upgrade levels, alliance units (slots), completed missions (data references), NPC map
//   progress, NPC looted gold, NPC looted elixir (slots).
//
// The block is stated once, in fields() (the field walk, logic/wire/wire_fields.h), which
// encode and decode walk.
//
// The block is untrusted: decode fails (the stream's read error set, one warning) on a
// truncated body, a count larger than the bytes left, or a slot whose row is missing or of
// another table in a list that needs one; a negative list count reads an empty list; resource
// caps are kept whatever their row, a mission reference of no mission is skipped; an unknown
// badge decodes to none.
#pragma once

#include <cstdint>
#include <memory>

#include "logic/avatar/logic_avatar.h"

namespace ostrel {

class ByteStream;
class ChecksumEncoder;
class LogicCommand;
class String;

class LogicClientAvatar : public LogicAvatar {
 public:
  // Ids (0, 0), an empty name, experience level 1, everything else 0, null or false.
  LogicClientAvatar();
  ~LogicClientAvatar() override;

  // A new avatar for a player without server data: level 1, the globals' starting gold,
  // elixir and diamonds (diamonds all free), server values 1200 and 60.
  static LogicClientAvatar* getDefaultAvatar();

  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;
  // The avatar block in wire order (see logic/wire/wire_fields.h; walked in the .cpp only).
  template <class F>
  void fields(F& f);
  // The base destruct, then the ids and strings freed (null) and the numbers reset.
  void destruct() override;

  const LogicLong* getAllianceId() const override { return m_pAllianceId.get(); }
  bool isInAlliance() const override { return m_pAllianceId != nullptr; }
  const LogicAllianceBadgeData* getAllianceBadge() const override { return m_pAllianceBadge; }
  int32_t getAllianceRole() const override { return m_allianceRole; }
  int32_t getExpLevel() const override { return m_expLevel; }
  // The diamonds for the premium currency, otherwise the base count.
  int32_t getResourceCount(const LogicResourceData* resource) const override;
  // Adds experience: at most one level per call; nothing at the last level.
  void xpGained(int32_t amount) override;
  bool isClientAvatar() const override { return true; }
  // An object "LogicClientAvatar": the base object, then "m_score", "m_expPoints",
  // "m_expLevel", "m_diamonds", "m_freeDiamonds", "m_nameSetByUser" and, in an alliance,
  // "inAlliance" 13.
  void writeChecksum(ChecksumHelper& checksum) const override;

  // Setters of ids and strings take ownership of the new value (null allowed) and free the
  // one held before; handing over the value already held changes nothing.
  const LogicLong* getAvatarId() const { return m_pAvatarId.get(); }
  void setAvatarId(LogicLong* id);
  const LogicLong* getHomeId() const { return m_pHomeId.get(); }
  void setHomeId(LogicLong* id);
  void setAllianceId(LogicLong* id);
  const String* getAllianceName() const { return m_pAllianceName.get(); }
  void setAllianceName(String* name);
  void setAllianceBadge(const LogicAllianceBadgeData* badge) { m_pAllianceBadge = badge; }
  void setAllianceRole(int32_t role) { m_allianceRole = role; }
  const String* getName() const { return m_pName.get(); }
  void setName(String* name);
  const String* getServerString() const { return m_pServerString.get(); }
  void setServerString(String* text);

  int32_t getExpPoints() const { return m_expPoints; }
  void setExpPoints(int32_t points) { m_expPoints = points; }
  void setExpLevel(int32_t level) { m_expLevel = level; }
  int32_t getServerValueA() const { return m_serverValueA; }
  void setServerValueA(int32_t value) { m_serverValueA = value; }
  int32_t getServerValueB() const { return m_serverValueB; }
  void setServerValueB(int32_t value) { m_serverValueB = value; }
  int32_t getDiamonds() const { return m_diamonds; }
  void setDiamonds(int32_t diamonds) { m_diamonds = diamonds; }
  int32_t getFreeDiamonds() const { return m_freeDiamonds; }
  void setFreeDiamonds(int32_t diamonds) { m_freeDiamonds = diamonds; }
  // Diamonds -= amount (may go negative); free diamonds spent first, not below 0.
  void useDiamonds(int32_t amount);
  int32_t getScore() const { return m_score; }
  void setScore(int32_t score) { m_score = score; }
  bool getNameSetByUser() const { return m_nameSetByUser; }
  void setNameSetByUser(bool set) { m_nameSetByUser = set; }

  // count >= amount; when short, notify set and bound to a level, the level's game listener
  // hears notEnoughResources(resource, amount, command).
  bool hasEnoughResources(const LogicResourceData* resource, int32_t amount, bool notify,
                          LogicCommand* command) const;
  // diamonds >= amount; when short and notify set, level's game listener hears
  // notEnoughDiamonds.
  bool hasEnoughDiamonds(int32_t amount, bool notify, const LogicLevel* level) const;
  // For a resource and amount >= 1: count += amount (no cap) and the listener hears
  // commodityCountChanged(0, resource, amount).
  void addResourceCount(const LogicResourceData* resource, int32_t amount);
  bool isMaxExpLevel() const;
  // Town-hall level at most the globals' newbie protection level.
  bool isInNewbieProtection() const;

 protected:
  // The base lists, then an empty name and ids (0, 0).
  void init() override;

 private:
  void clearOwnFields();

  std::unique_ptr<LogicLong> m_pAvatarId;
  std::unique_ptr<LogicLong> m_pHomeId;
  std::unique_ptr<LogicLong> m_pAllianceId;
  const LogicAllianceBadgeData* m_pAllianceBadge = nullptr;
  int32_t m_allianceRole = 0;
  std::unique_ptr<String> m_pAllianceName;
  std::unique_ptr<String> m_pName;
  std::unique_ptr<String> m_pServerString;
  int32_t m_expLevel = 1;
  int32_t m_expPoints = 0;
  int32_t m_diamonds = 0;
  int32_t m_freeDiamonds = 0;
  int32_t m_serverValueA = 0;
  int32_t m_serverValueB = 0;
  int32_t m_score = 0;
  bool m_nameSetByUser = false;
};

}  // namespace ostrel
