// AllianceMenu: the alliance window (popup type 0, not modal) around the nine alliance screens:
// two tabs, a back button with a history of screens, and a cache of screens built on first
// show. In alliance mode tab 1 is the joinable list (no alliance) or the own alliance, tab 2 the
// create form or the settings form; in leaderboard mode the tabs are the two leaderboards. It
// sends nothing itself: its requests go through the AllianceManager, whose answers come back
// through the AllianceWindowHooks and go to the screen that waits for them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_screen.h"
#include "client/gui/text_box_base.h"

namespace ostrel {

class CustomButton;
class SelectableButton;
class SelectableButtonList;

class AllianceMenu : public TextBoxBase, public AllianceWindowHooks {
 public:
  static constexpr const char* kExport = "alliance";

  AllianceMenu();
  ~AllianceMenu() override;

  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void buttonClicked(CustomButton* button) override;
  void update(float dt) override;
  int32_t getPopupType() const override { return kTypeAllianceMenu; }

  void openDefaultTab();
  void openLeaderboards();
  // Takes allianceId (may be null).
  void showScreen(int32_t kind, LogicLong* allianceId);
  void pushScreen(int32_t kind);
  void pushScreen(int32_t kind, LogicLong* allianceId);
  // Returns to the last remembered screen; nothing with an empty history.
  void popScreen();
  void popScreenWithBadge(int32_t badgeIndex);
  // Takes the id.
  void showAlliance(LogicLong* allianceId);
  AllianceScreen* getCurrentScreen() const;
  static bool isPlayerInAlliance();

  void onAllianceData(AllianceFullEntry* alliance) override;
  void onJoinableAlliances(LogicArrayList<AllianceHeaderEntry*>* alliances) override;
  void onAllianceRanking(LogicArrayList<AllianceRankingEntry*>* ranking) override;
  void onPlayerRanking(LogicArrayList<AvatarRankingEntry*>* ranking) override;

  // The open alliance window of the popup host, or null (none, or closing).
  static AllianceMenu* getOpenMenu();

  AllianceScreen* getScreen(int32_t kind) const;
  const std::vector<int32_t>& getHistory() const { return m_history; }
  int32_t getCurrentKind() const { return m_currentScreen; }
  bool isLeaderboardMode() const { return m_leaderboardMode; }
  const AllianceFullEntry* getOwnAllianceData() const { return m_ownAllianceData.get(); }
  CustomButton* getBackButton() const { return m_backButton; }
  SelectableButton* getTabButton(int32_t index) const;
  SelectableButtonList* getTabList() const { return m_tabList.get(); }

 private:
  void setTabTexts(const char* tab1, const char* tab2);

  std::unique_ptr<AllianceFullEntry> m_ownAllianceData;
  bool m_leaderboardMode = false;
  int32_t m_areaX = 0;
  int32_t m_areaY = 0;
  std::unique_ptr<SelectableButtonList> m_tabList;
  std::vector<std::unique_ptr<SelectableButton>> m_tabButtons;
  int32_t m_selectedTab = 0;
  std::array<std::unique_ptr<AllianceScreen>, AllianceScreen::kKindCount> m_screens;
  std::vector<int32_t> m_history;
  int32_t m_currentScreen = 0;
  CustomButton* m_backButton = nullptr;
};

}  // namespace ostrel
