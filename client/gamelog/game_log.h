// GameLog: the battle log window ("battle_log", popup type 11) with two tabs: the battle tab
// lists the battle reports of attacks on the player's village, the alliance tab the alliance
// invitations and answers. Every opening builds both lists from the GameLogManager's entries
// that are not removed, marks them seen and lowers the HUD's counter; it opens on the alliance
// tab only when that tab has strictly more new entries. While open it drops rows whose entries
// were removed and lays the shown tab out every frame, the row built last on top, 5 units apart.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/text_box_base.h"

namespace ostrel {

class GameLogItem;
class GameLogManager;
class ScrollArea;
class SelectableButton;
class SelectableButtonList;
class TextField;

class GameLog : public TextBoxBase {
 public:
  static constexpr int32_t kBattleTab = 0;
  static constexpr int32_t kAllianceTab = 1;
  static constexpr float kItemGap = 5.0f;

  // Builds from the manager (the running one when null; none: empty lists).
  explicit GameLog(GameLogManager* manager = nullptr);
  ~GameLog() override;

  void update(float dt) override;
  void buttonClicked(CustomButton* button) override;
  int32_t getPopupType() const override { return kTypeGameLog; }
  // Shows the list of the tab whose button is selected.
  void updateSelectedTab();

  int32_t getSelectedTab() const { return m_selectedTab; }
  const std::vector<std::unique_ptr<GameLogItem>>& getItems(int32_t tab) const {
    return m_tabs[static_cast<size_t>(tab)].items;
  }
  ScrollArea* getScrollArea(int32_t tab) const {
    return m_tabs[static_cast<size_t>(tab)].scrollArea.get();
  }
  SelectableButton* getTabButton(int32_t tab) const;
  SelectableButtonList* getTabButtonList() const { return m_tabButtonList.get(); }
  const std::vector<TextField*>& getColumnTitles() const { return m_columnTitles; }

 private:
  struct LogTab {
    std::vector<std::unique_ptr<GameLogItem>> items;
    std::unique_ptr<ScrollArea> scrollArea;
    int32_t contentHeight = 0;
  };

  void addItem(int32_t tab, GameLogItem* item);

  std::array<LogTab, 2> m_tabs;
  std::vector<std::unique_ptr<SelectableButton>> m_tabButtons;
  std::unique_ptr<SelectableButtonList> m_tabButtonList;
  std::vector<TextField*> m_columnTitles;  // children of the window clip
  int32_t m_selectedTab = kBattleTab;
};

}  // namespace ostrel
