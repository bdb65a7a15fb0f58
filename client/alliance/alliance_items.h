// The rows of the alliance window's lists, each a VanticButton over a clip of "sc/ui.sc" filled
// once from its record (borrowed: the screen's list owns it and outlives the row), with the
// "bg" stripe at frame rowIndex % 2:
//   AllianceItem ("alliance_item"): a joinable alliance; a tap opens its page.
//   AllianceMemberItem ("member_item"): a member; a tap opens its context menu (none on the
//     player's own row, where a tap closes an open one).
//   AllianceRankItem ("alliance_rank_item"): an alliance of the leaderboard; a tap opens its page.
//   PlayerRankItem ("player_rank_item"): a player of the leaderboard; a tap opens its menu.
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/vantic_button.h"

namespace ostrel {

class AllianceHeaderEntry;
class AllianceMemberEntry;
class AllianceRankingEntry;
class AvatarRankingEntry;
class ContextMenuIcon;
class DataIcon;
class LogicLong;
class MovieClip;
class TextField;

class AllianceItem : public VanticButton {
 public:
  static constexpr const char* kExport = "alliance_item";
  AllianceItem(const AllianceHeaderEntry* header, int32_t rowIndex);
  ~AllianceItem() override;
  void notifyClicked() override;
  const AllianceHeaderEntry* getHeader() const { return m_header; }

 private:
  const AllianceHeaderEntry* m_header;
  std::unique_ptr<DataIcon> m_badgeIcon;
};

class AllianceMemberItem : public VanticButton {
 public:
  static constexpr const char* kExport = "member_item";
  // Takes allianceId.
  AllianceMemberItem(const AllianceMemberEntry* member, LogicLong* allianceId, int32_t rowIndex);
  ~AllianceMemberItem() override;
  void notifyClicked() override;
  // Writes "%i." into the "rank" field.
  void setRank(int32_t rank);
  const AllianceMemberEntry* getMember() const { return m_member; }
  ContextMenuIcon* getContextIcon() const { return m_contextIcon.get(); }
  TextField* getRankText() const { return m_rankText; }

 private:
  const AllianceMemberEntry* m_member;
  TextField* m_rankText = nullptr;
  std::unique_ptr<LogicLong> m_allianceId;
  std::unique_ptr<ContextMenuIcon> m_contextIcon;
};

class AllianceRankItem : public VanticButton {
 public:
  static constexpr const char* kExport = "alliance_rank_item";
  AllianceRankItem(const AllianceRankingEntry* entry, int32_t rowIndex);
  ~AllianceRankItem() override;
  void notifyClicked() override;
  const AllianceRankingEntry* getEntry() const { return m_entry; }

 private:
  const AllianceRankingEntry* m_entry;
  std::unique_ptr<DataIcon> m_badgeIcon;
};

class PlayerRankItem : public VanticButton {
 public:
  static constexpr const char* kExport = "player_rank_item";
  PlayerRankItem(const AvatarRankingEntry* entry, int32_t rowIndex);
  ~PlayerRankItem() override;
  void notifyClicked() override;
  const LogicLong* getAvatarId() const;
  const LogicLong* getHomeId() const;
  // Null when the player is in no alliance.
  const LogicLong* getAllianceId() const;
  const String* getName() const;
  const AvatarRankingEntry* getEntry() const { return m_entry; }

 private:
  const AvatarRankingEntry* m_entry;
  std::unique_ptr<ContextMenuIcon> m_contextIcon;
};

// The row face: the export of "sc/ui.sc" with its "bg" stripe at frame rowIndex % 2.
MovieClip* makeAllianceRowFace(const char* exportName, int32_t rowIndex);

}  // namespace ostrel
