// The two top lists of the alliance screen: the entries (an alliance or a player with rank
// and score) and the request and list messages.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

class LogicData;

// One place of a list. Wire order: id, name, rank, score.
class RankingEntry {
 public:
  static constexpr int32_t kMinWireBytes = 20;

  RankingEntry() = default;
  RankingEntry(const RankingEntry&) = delete;
  RankingEntry& operator=(const RankingEntry&) = delete;
  virtual ~RankingEntry() = default;

  // A missing id is written as 0, 0 with a warning. Each walks this class's fields.
  virtual void encode(ChecksumEncoder& encoder) const;
  virtual void decode(ByteStream& stream);
  virtual void destruct();

  const LogicLong* getId() const { return m_id.get(); }
  const String* getName() const { return m_name.get(); }
  int32_t getRank() const { return m_rank; }
  int32_t getScore() const { return m_score; }
  void setId(LogicLong* id) { adopt(m_id, id); }
  void setName(String* name) { adopt(m_name, name); }
  void setRank(int32_t rank) { m_rank = rank; }
  void setScore(int32_t score) { m_score = score; }

  template <class F>
  void fields(F& f) {
    f(m_id);
    f(m_name, kNameText);
    f(m_rank);
    f(m_score);
  }

 private:
  std::unique_ptr<LogicLong> m_id;
  OwnedString m_name;
  int32_t m_rank = 0;
  int32_t m_score = 0;
};

// An alliance's place. Wire: base, badge.
class AllianceRankingEntry : public WireRecord<AllianceRankingEntry, RankingEntry> {
 public:
  static constexpr const char* kWireName = "AllianceRankingEntry";

  const LogicData* getAllianceBadge() const { return m_allianceBadge; }
  void setAllianceBadge(const LogicData* badge) { m_allianceBadge = badge; }

  template <class F>
  void fields(F& f) {
    RankingEntry::fields(f);
    f(m_allianceBadge, LogicDataType::kAllianceBadge);
  }

 private:
  const LogicData* m_allianceBadge = nullptr;
};

// A player's place. Wire: base, experience level, home id, a flag that is true when the
// alliance id is present, and only then the alliance id, alliance name and badge.
class AvatarRankingEntry : public WireRecord<AvatarRankingEntry, RankingEntry> {
 public:
  static constexpr const char* kWireName = "AvatarRankingEntry";

  template <class F>
  void fields(F& f) {
    RankingEntry::fields(f);
    f(m_expLevel);
    f(m_homeId);
    allianceBlock(f, m_allianceId, m_allianceName, m_allianceBadge);
  }

  int32_t getExpLevel() const { return m_expLevel; }
  const LogicLong* getHomeId() const { return m_homeId.get(); }
  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  const String* getAllianceName() const { return m_allianceName.get(); }
  const LogicData* getAllianceBadge() const { return m_allianceBadge; }
  void setExpLevel(int32_t level) { m_expLevel = level; }
  void setHomeId(LogicLong* id) { adopt(m_homeId, id); }
  void setAllianceId(LogicLong* id) { adopt(m_allianceId, id); }
  void setAllianceName(String* name) { adopt(m_allianceName, name); }
  void setAllianceBadge(const LogicData* badge) { m_allianceBadge = badge; }

 private:
  int32_t m_expLevel = 0;
  std::unique_ptr<LogicLong> m_homeId;
  std::unique_ptr<LogicLong> m_allianceId;
  OwnedString m_allianceName;
  const LogicData* m_allianceBadge = nullptr;
};

// 14401: no body.
class AskForAllianceRankingListMessage : public TypedMessage<14401, 13> {};

// 14403: no body.
class AskForAvatarRankingListMessage : public TypedMessage<14403, 13> {};

// A list of ranking entries of one kind: count (-1 for none), then the entries.
template <int32_t Type, class Entry>
class RankingListMessage : public WireMessage<RankingListMessage<Type, Entry>, Type, 13> {
 public:
  const LogicArrayList<Entry*>* getRankingList() const { return m_list.get(); }
  // Hands the list with its entries (or null) to the caller.
  LogicArrayList<Entry*>* removeRankingList() { return m_list.release(); }
  void setRankingList(LogicArrayList<Entry*>* list) { adopt(m_list, list); }

  template <class F>
  void fields(F& f) {
    f(m_list);
  }

 private:
  OwnedRecordList<Entry> m_list;
};

// 24401: the best alliances.
class AllianceRankingListMessage : public RankingListMessage<24401, AllianceRankingEntry> {};

// 24403: the best players.
class AvatarRankingListMessage : public RankingListMessage<24403, AvatarRankingEntry> {};

}  // namespace ostrel
