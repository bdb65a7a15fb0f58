// AllianceScreen: one page of the alliance window, of one of nine kinds fixed at construction:
//
//   0 joinable alliances (rows on the list)   5 badge picker (every badge of the badge table)
//   1 create an alliance (form)               6 another alliance's page (rows on its record)
//   2 nothing shown (holds an alliance record) 7 alliance leaderboard (rows on the ranking)
//   3 the own alliance's page                 8 player leaderboard (rows on the ranking)
//   4 the own alliance's settings (form)
//
// A list kind lays its rows out in a vertical scroll area over the clip "alliance_list"; the
// form kinds fill "alliance_create" and send CreateAllianceMessage (14301) or
// ChangeAllianceSettingsMessage (14316); the picker shows "badge_slot"s in
// "alliance_badge_select". Each kind takes its data once (the waiting queries turn false once
// it holds it); the screen owns the data, the rows it made and the open context menu.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/vantic_gui_container.h"
#include "common/ostrel/logic_array_list.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

class AllianceFullEntry;
struct AllianceFormDraft;
class AllianceHeaderEntry;
class AllianceMemberItem;
class AllianceMenu;
class AllianceRankingEntry;
class AvatarRankingEntry;
class CustomButton;
class DataIcon;
class DisplayObject;
class InputField;
class LogicData;
class LogicLong;
class PlayerContextMenuBase;
class PlayerRankItem;
class ScrollArea;
class TextField;

class AllianceScreen : public VanticGUIContainer {
 public:
  enum Kind : int32_t {
    kJoinList = 0,
    kCreate = 1,
    kNoContent = 2,
    kOwnAlliance = 3,
    kEditSettings = 4,
    kBadgeSelect = 5,
    kOtherAlliance = 6,
    kAllianceRanking = 7,
    kPlayerRanking = 8,
  };
  static constexpr int32_t kKindCount = 9;
  static constexpr const char* kFile = "sc/ui.sc";
  // Units between rows of the joinable, member and badge grids.
  static constexpr int32_t kGridGap = 13;
  static constexpr int32_t kNameMaxLength = 15;
  static constexpr int32_t kDescriptionMaxLength = 128;

  // Takes allianceId (may be null); `menu` is not owned (may be null in tests).
  AllianceScreen(int32_t kind, LogicLong* allianceId, AllianceMenu* menu);
  ~AllianceScreen() override;

  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void buttonClicked(CustomButton* button) override;
  void update(float dt) override;
  void resetButtonStates() override;

  void closeMenuAndKeyboard();
  void closeContextMenu();

  bool isWaitingForJoinableAlliances() const;
  bool isWaitingForAllianceRanking() const;
  bool isWaitingForPlayerRanking() const;
  bool isWaitingForAllianceData(const LogicLong* allianceId) const;
  // Each takes what it is given.
  void setJoinableAlliances(LogicArrayList<AllianceHeaderEntry*>* list);
  void setAllianceRanking(LogicArrayList<AllianceRankingEntry*>* list);
  void setPlayerRanking(LogicArrayList<AvatarRankingEntry*>* list);
  void setAllianceData(AllianceFullEntry* entry);

  // Opens (or, for the same member, closes) the member's context menu; takes allianceId.
  void openMemberMenu(AllianceMemberItem* row, LogicLong* allianceId);
  void openPlayerMenu(PlayerRankItem* row);

  // The form kinds.
  void setBadge(int32_t index);
  void setDescriptionText(const String& text);
  void stepAllianceType(bool backwards);
  static bool canAffordCreation(bool notify);

  static String getAllianceTypeText(int32_t type);
  // The row index of a badge row in the badge table (0 for null or a row of another table).
  static int32_t badgeIndexOf(const LogicData* badge);
  // The badge table's row, or null outside it.
  static const LogicData* badgeAt(int32_t index);

  int32_t getKind() const { return m_kind; }
  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  const AllianceFullEntry* getAllianceData() const { return m_allianceData.get(); }
  int32_t getAllianceType() const { return m_allianceType; }
  int32_t getBadgeIndex() const { return m_badgeIndex; }
  ScrollArea* getScrollArea() const { return m_scrollArea.get(); }
  float getAreaWidth() const { return m_areaWidth; }
  PlayerContextMenuBase* getContextMenu() const { return m_contextMenu.get(); }
  InputField* getNameField() const { return m_nameField.get(); }
  InputField* getDescriptionField() const { return m_descriptionField.get(); }
  DataIcon* getBadgeIcon() const { return m_badgeIcon; }
  // A view of what the screen made for its content, in order (rows, header, icons, buttons).
  std::vector<DisplayObject*> getItems() const;
  const std::vector<CustomButton*>& getBadgeSlots() const { return m_badgeSlots; }
  CustomButton* getNameButton() const { return m_nameButton; }
  CustomButton* getDescriptionButton() const { return m_descriptionButton; }
  CustomButton* getTypeNextButton() const { return m_typeNextButton; }
  CustomButton* getTypePreviousButton() const { return m_typePreviousButton; }
  CustomButton* getBadgeBrowseButton() const { return m_badgeBrowseButton; }
  CustomButton* getCreateButton() const { return m_createButton; }
  CustomButton* getSaveButton() const { return m_saveButton; }

 private:
  void init();
  void buildListFrame();
  void buildForm();
  void buildBadgePicker();
  void fillAlliancePage();
  template <typename Entry, typename Row>
  void layoutRanking(LogicArrayList<Entry*>* list,
                     OwnedRecordList<Entry>& held);
  void clearItems();
  CustomButton* formButton(const char* instanceName);
  CustomButton* fieldButton(const char* instanceName);
  void sendSettings();
  void sendCreate();
  // The create form's draft in the alliance manager (null without one).
  static AllianceFormDraft* createFormDraft();
  // Writes what the create form holds into the draft (until the form is sent).
  void keepDraft();

  int32_t m_kind;
  // The create form has sent its message: it no longer writes the draft.
  bool m_createSent = false;
  TextField* m_costText = nullptr;
  OwnedRecordList<AllianceRankingEntry> m_allianceRanking;
  OwnedRecordList<AvatarRankingEntry> m_playerRanking;
  OwnedRecordList<AllianceHeaderEntry> m_joinableAlliances;
  std::unique_ptr<AllianceFullEntry> m_allianceData;
  // Each also a child of the scroll area's content or of a clip there; clearItems deletes them.
  std::vector<std::unique_ptr<DisplayObject>> m_items;
  std::vector<CustomButton*> m_rowButtons;
  std::unique_ptr<InputField> m_nameField;
  std::unique_ptr<InputField> m_descriptionField;
  int32_t m_allianceType = 1;
  int32_t m_badgeIndex = 0;
  DataIcon* m_badgeIcon = nullptr;  // in m_items
  std::unique_ptr<PlayerContextMenuBase> m_contextMenu;
  std::unique_ptr<LogicLong> m_allianceId;
  std::vector<CustomButton*> m_badgeSlots;
  std::unique_ptr<ScrollArea> m_scrollArea;
  float m_areaWidth = 0.0f;
  AllianceMenu* m_menu;
  // In the container's button list.
  CustomButton* m_typeNextButton = nullptr;
  CustomButton* m_typePreviousButton = nullptr;
  CustomButton* m_nameButton = nullptr;
  CustomButton* m_descriptionButton = nullptr;
  CustomButton* m_badgeBrowseButton = nullptr;
  CustomButton* m_createButton = nullptr;
  CustomButton* m_saveButton = nullptr;
};

}  // namespace ostrel
