// The rows of the game log window: GameLogItem ties a row to one stream entry of the
// GameLogManager (not owned: the manager keeps its entries longer than any window) and keeps the
// row's age text ("TID_STREAM_ENTRY_AGE" with whole minutes) current once a minute.
// BattleLogItem shows a battle report on two faces ("minimized_*" collapsed, "maximized_*"
// expanded with troops and the revenge button; "_lost" when the attacker won a star, "_win"
// otherwise), InviteItem an alliance invitation ("alliance_invite", accept or decline) and
// JoinAllianceResponseItem an alliance's answer ("alliance_message").
//
// loadBattleLog: a battle report's JSON text as a LogicBattleLog. A text that does not parse into
// a JSON object (or none) gives an empty log and a warning, never a null.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/vantic_button.h"
#include "common/ostrel/flash/sprite.h"
#include "logic/avatar/logic_battle_log.h"

namespace ostrel {

class AllianceInvitationAvatarStreamEntry;
class AvatarStreamEntry;
class BattleReportStreamEntry;
class DataIcon;
class JoinAllianceResponseAvatarStreamEntry;
class MessageSender;
class MovieClip;

std::unique_ptr<LogicBattleLog> loadBattleLog(const String* json);

// Fills "<time>" of "TID_STREAM_ENTRY_AGE" with the age cut to whole minutes (long form); an age
// below a minute gives the empty text.
String streamEntryAgeText(int32_t ageSeconds);

class GameLogItem : public Sprite, public IButtonListener {
 public:
  explicit GameLogItem(AvatarStreamEntry* entry);
  ~GameLogItem() override;

  float getHeight() override = 0;
  // Counts down to the next age refresh (the first update with dt > 0 refreshes at once).
  virtual void update(float dt);
  virtual bool isRemoved() const;
  const String& getName() override { return m_name; }
  virtual void setAgeText(const String& /*text*/) {}

  int32_t getEntryId() const { return m_entryId; }
  AvatarStreamEntry* getEntry() const { return m_entry; }

 protected:
  static constexpr const char* kUiFile = "sc/ui.sc";
  // A new clip of "sc/ui.sc" (GUIHelpers), or null with a warning.
  static MovieClip* clip(const char* exportName);
  // The sender's name (empty when none), level and the texts both faces share.
  void setSenderTexts(MovieClip* face) const;

 private:
  int32_t m_entryId;
  float m_ageRefreshTimer = 0.0f;
  String m_name;
  AvatarStreamEntry* m_entry;
};

class BattleLogItem : public GameLogItem {
 public:
  static constexpr float kExpandSpeed = 6.0f;

  explicit BattleLogItem(BattleReportStreamEntry* entry);
  ~BattleLogItem() override;

  void update(float dt) override;
  float getHeight() override;
  void setAgeText(const String& text) override;
  void buttonClicked(CustomButton* button) override;

  const LogicBattleLog& getBattleLog() const { return *m_battleLog; }
  int32_t getStars() const { return m_stars; }
  bool isDefenceWon() const { return m_stars == 0; }
  bool isExpanded() const { return m_expanded; }
  float getExpandProgress() const { return m_expandProgress; }
  MovieClip* getMinimizedClip() const { return m_minimizedClip; }
  MovieClip* getMaximizedClip() const { return m_maximizedClip; }
  CustomButton* getMinimizedButton() const { return m_minimizedButton.get(); }
  CustomButton* getMaximizedButton() const { return m_maximizedButton.get(); }
  CustomButton* getRevengeButton() const { return m_revengeButton.get(); }
  // The troop slot clips, then the star clips, in the order they were made.
  const std::vector<std::unique_ptr<MovieClip>>& getExtraClips() const { return m_extraClips; }

 private:
  void createTroopIcons(MovieClip* face);
  void setPlayerInfo(MovieClip* face);
  void setLoot(MovieClip* face);
  void showStars(MovieClip* face);
  void showPoints(MovieClip* face);
  void revenge();

  MovieClip* m_maximizedClip = nullptr;  // owned through m_maximizedButton
  MovieClip* m_minimizedClip = nullptr;  // owned through m_minimizedButton
  std::unique_ptr<LogicBattleLog> m_battleLog;
  std::vector<std::unique_ptr<DataIcon>> m_icons;
  std::vector<std::unique_ptr<MovieClip>> m_extraClips;
  int32_t m_stars = 0;
  bool m_expanded = false;
  float m_expandProgress = 0.0f;
  std::unique_ptr<VanticButton> m_minimizedButton;
  std::unique_ptr<VanticButton> m_maximizedButton;
  std::unique_ptr<VanticButton> m_revengeButton;
};

class InviteItem : public GameLogItem {
 public:
  // `sender` (not owned; null: the running connection's, MessageManager::instanceSender) takes
  // the answers.
  explicit InviteItem(AllianceInvitationAvatarStreamEntry* entry, MessageSender* sender = nullptr);
  ~InviteItem() override;

  float getHeight() override;
  void update(float /*dt*/) override {}
  // Also true while the local player is in an alliance.
  bool isRemoved() const override;
  void setAgeText(const String& text) override;
  // Decline sends RemoveAvatarStreamEntryMessage, accept JoinAllianceUsingInvitationMessage.
  void buttonClicked(CustomButton* button) override;

  CustomButton* getYesButton() const { return m_yesButton.get(); }
  CustomButton* getNoButton() const { return m_noButton.get(); }
  MovieClip* getClip() const { return m_clip.get(); }

 private:
  MessageSender& m_sender;
  std::unique_ptr<MovieClip> m_clip;
  std::unique_ptr<VanticButton> m_yesButton;
  std::unique_ptr<VanticButton> m_noButton;
};

class JoinAllianceResponseItem : public GameLogItem {
 public:
  explicit JoinAllianceResponseItem(JoinAllianceResponseAvatarStreamEntry* entry);
  ~JoinAllianceResponseItem() override;

  float getHeight() override;
  void update(float /*dt*/) override {}
  void setAgeText(const String& text) override;
  void buttonClicked(CustomButton* /*button*/) override {}

  MovieClip* getClip() const { return m_clip.get(); }

 private:
  std::unique_ptr<MovieClip> m_clip;
  std::unique_ptr<DataIcon> m_allianceIcon;
};

}  // namespace ostrel
