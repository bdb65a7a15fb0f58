// The floating menus over a player row, made by the row's owner, hung in the HUD's popup layer
// and deleted by that owner: "pop_up_player_actions" with the "player_name" field and four
// button slots "Button1".."Button4" filled from the top, unused ones hidden.
//   AllianceMemberMenu (popup type 13, kind 0): visit, and for a leader or admin of the same
//     alliance the promote, demote and kick actions, each behind a question
//     (AllianceUi::askQuestion) whose yes sends 14306 or 14307.
//   PlayerActionMenu (popup type 12, kind 1): visit (with a home id), and invite (14322) for a
//     leader or admin when the player has no alliance.
// A menu for the viewer himself has no buttons. A menu whose action has been taken (an
// invitation sent, a visit started) asks its owner to close it (isDone), which the owner does in
// its next update: the click is still running inside the menu when it asks.
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/text_box_base.h"

namespace ostrel {

class AllianceMemberEntry;
class CustomButton;
class LogicLong;

class PlayerContextMenuBase : public TextBoxBase {
 public:
  static constexpr const char* kExport = "pop_up_player_actions";
  static constexpr int32_t kSlotCount = 4;
  static constexpr int32_t kMemberMenu = 0;
  static constexpr int32_t kPlayerMenu = 1;

  PlayerContextMenuBase();
  virtual int32_t getMenuKind() const = 0;
  // Places the menu at (x, y), then moves it inside the stage.
  void placeAt(float x, float y);
  // The buttons in slot order (only the used slots).
  const std::vector<CustomButton*>& getSlotButtons() const { return m_slotButtons; }
  // The menu's action has been taken: its owner closes it at its next update.
  bool isDone() const { return m_done; }

 protected:
  // The next free slot as a button labelled with the text; null when all four are used.
  CustomButton* addSlotButton(const String& text);
  // Hides the clips of the unused slots.
  void hideUnusedSlots();
  void markDone() { m_done = true; }

 private:
  std::vector<CustomButton*> m_slotButtons;
  bool m_done = false;
};

class AllianceMemberMenu : public PlayerContextMenuBase {
 public:
  // member is borrowed (the screen's record); takes allianceId.
  AllianceMemberMenu(const AllianceMemberEntry* member, LogicLong* allianceId);
  ~AllianceMemberMenu() override;
  int32_t getPopupType() const override { return kTypeAllianceMemberMenu; }
  int32_t getMenuKind() const override { return kMemberMenu; }
  void buttonClicked(CustomButton* button) override;
  const AllianceMemberEntry* getMember() const { return m_member; }
  CustomButton* getPromoteToLeaderButton() const { return m_promoteToLeaderButton; }
  CustomButton* getPromoteToAdminButton() const { return m_promoteToAdminButton; }
  CustomButton* getDemoteButton() const { return m_demoteButton; }
  CustomButton* getVisitButton() const { return m_visitButton; }
  CustomButton* getKickButton() const { return m_kickButton; }

 private:
  const AllianceMemberEntry* m_member;
  std::unique_ptr<LogicLong> m_allianceId;
  CustomButton* m_promoteToLeaderButton = nullptr;
  CustomButton* m_promoteToAdminButton = nullptr;
  CustomButton* m_demoteButton = nullptr;
  CustomButton* m_visitButton = nullptr;
  CustomButton* m_kickButton = nullptr;
};

class PlayerActionMenu : public PlayerContextMenuBase {
 public:
  // Takes both ids (homeId may be null).
  PlayerActionMenu(LogicLong* avatarId, LogicLong* homeId, bool allowInvite);
  ~PlayerActionMenu() override;
  int32_t getPopupType() const override { return kTypePlayerActionMenu; }
  int32_t getMenuKind() const override { return kPlayerMenu; }
  void buttonClicked(CustomButton* button) override;
  void setPlayerName(const String& name);
  const LogicLong* getAvatarId() const { return m_avatarId.get(); }
  CustomButton* getVisitButton() const { return m_visitButton; }
  CustomButton* getInviteButton() const { return m_inviteButton; }

 private:
  std::unique_ptr<LogicLong> m_avatarId;
  std::unique_ptr<LogicLong> m_homeId;
  CustomButton* m_visitButton = nullptr;
  CustomButton* m_inviteButton = nullptr;
};

}  // namespace ostrel
