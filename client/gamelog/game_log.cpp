/*
 * Builds the battle log popup with two tabs, each a vertically scrolling list. Battle reports go
 * in the battle tab, and alliance join responses and invitations go in the alliance tab. The
 * constructor fills both lists from the game log manager, clears the listed entries' new flags,
 * and opens the alliance tab when it has more new entries than the battle tab. Each update follows
 * the tab selection, drops removed items from the shown tab and restacks the rest. Each tab owns
 * its items, and its scroll area only shows them.
 */
#include "client/gamelog/game_log.h"

#include <cmath>

#include "client/gamelog/game_log_items.h"
#include "client/gamelog/game_log_manager.h"
#include "client/gui/gui_helpers.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/gui/selectable_button.h"
#include "logic/message/avatar_stream.h"

namespace ostrel {

namespace {
// The list content hangs from the top edge, centred across.
constexpr int32_t kContentAlignment = 4;
}  // namespace

GameLog::GameLog(GameLogManager* manager)
    : TextBoxBase(String("sc/ui.sc"), String("battle_log"), false),
      m_tabButtonList(std::make_unique<SelectableButtonList>()) {
  if (manager == nullptr) manager = GameLogManager::getInstance();
  setInteractive(true);
  MovieClip* window = getMovieClip();
  if (window != nullptr) {
    // Column titles 1 to 3 take the TID_BATTLE_LOG_COL_n texts, and missing fields are skipped.
    // updateSelectedTab shows the titles only on the battle tab.
    for (int32_t n = 1; n <= 3; ++n) {
      TextField* title = window->getTextFieldByName(String::format("Column_%i", n).c_str());
      if (title == nullptr) continue;
      title->setText(GUIHelpers::getText(String::format("TID_BATTLE_LOG_COL_%i", n)));
      m_columnTitles.push_back(title);
    }
    // A button's index in m_tabButtons is its tab. If tab1 is missing, tab2 takes index 0.
    for (const char* name : {"tab1", "tab2"}) {
      MovieClip* face = window->getMovieClipByName(name);
      if (face == nullptr) continue;
      auto button = std::make_unique<SelectableButton>(m_tabButtonList.get());
      button->setMovieClip(face, false);
      window->addChild(button.get());
      m_tabButtons.push_back(std::move(button));
    }
  }
  initCloseButton();

  // Without an area, both scroll areas are 0 by 0 at the origin.
  DisplayObject* area = window != nullptr ? window->getChildByName("area") : nullptr;
  const float width = area != nullptr ? area->getWidth() : 0.0f;
  const float height = area != nullptr ? area->getHeight() : 0.0f;
  for (LogTab& tab : m_tabs) {
    tab.scrollArea = std::make_unique<ScrollArea>(width, height);
    if (area != nullptr) tab.scrollArea->setXY(area->getX(), area->getY());
    tab.scrollArea->clipContent = true;
    tab.scrollArea->setZoomEnabled(false);
    tab.scrollArea->setScrollHorizontal(false);
    tab.scrollArea->setScrollVertical(true);
    tab.scrollArea->setAlignFlags(kContentAlignment);
  }
  // Only the battle list is attached now, and updateSelectedTab swaps the lists later.
  if (window != nullptr) window->addChild(m_tabs[kBattleTab].scrollArea.get());

  int32_t newCount[2] = {0, 0};
  const int32_t count = manager != nullptr ? manager->getEntryCount() : 0;
  // The manager's entries are walked once per tab, in the same order, and each pass keeps only its
  // own types.
  for (int32_t tab : {kBattleTab, kAllianceTab}) {
    for (int32_t i = 0; i < count; ++i) {
      AvatarStreamEntry* entry = manager->getEntry(i);
      if (entry == nullptr || entry->isRemoved()) continue;
      GameLogItem* item = nullptr;
      const int32_t type = entry->getStreamEntryType();
      if (tab == kBattleTab && type == BattleReportStreamEntry::kType) {
        item = new BattleLogItem(static_cast<BattleReportStreamEntry*>(entry));
      } else if (tab == kAllianceTab && type == JoinAllianceResponseAvatarStreamEntry::kType) {
        item = new JoinAllianceResponseItem(
            static_cast<JoinAllianceResponseAvatarStreamEntry*>(entry));
      } else if (tab == kAllianceTab && type == AllianceInvitationAvatarStreamEntry::kType) {
        item = new InviteItem(static_cast<AllianceInvitationAvatarStreamEntry*>(entry));
      }
      if (item == nullptr) continue;
      addItem(tab, item);
      // The new flag is counted before it is cleared. Entries of other types are skipped before
      // this point, so they keep their flag.
      if (entry->isNew()) ++newCount[tab];
      entry->setNew(false);
    }
  }
  if (manager != nullptr) manager->refreshNewEntryCount();
  // A tie keeps the battle tab. A second button exists only when both tab faces were found.
  if (newCount[kAllianceTab] > newCount[kBattleTab] && m_tabButtons.size() > 1) {
    m_tabButtonList->select(m_tabButtons[1].get());
    updateSelectedTab();
  }
}

GameLog::~GameLog() {
  for (auto& button : m_tabButtons) button->removeFromParent();
  m_tabButtons.clear();
  for (LogTab& tab : m_tabs) {
    // Items and scroll areas are detached before their owners delete them.
    for (auto& item : tab.items) tab.scrollArea->removeContent(item.get());
    tab.items.clear();
    tab.scrollArea->removeFromParent();
    tab.scrollArea.reset();
  }
}

void GameLog::addItem(int32_t tab, GameLogItem* item) {
  LogTab& logTab = m_tabs[static_cast<size_t>(tab)];
  // The tab takes ownership of the item, and the scroll area only displays it.
  logTab.items.emplace_back(item);
  logTab.scrollArea->addContent(item);
}

SelectableButton* GameLog::getTabButton(int32_t tab) const {
  return static_cast<size_t>(tab) < m_tabButtons.size() ? m_tabButtons[static_cast<size_t>(tab)].get()
                                                        : nullptr;
}

void GameLog::buttonClicked(CustomButton* /*button*/) { close(); }

void GameLog::updateSelectedTab() {
  const int32_t selected = m_tabButtonList->getSelectedIndex();
  // An index above 0 means the alliance tab. 0 or below means the battle tab.
  const int32_t wanted = selected > 0 ? kAllianceTab : kBattleTab;
  // Nothing is swapped unless the tab really changes.
  if (wanted == m_selectedTab) return;
  for (TextField* title : m_columnTitles) title->setVisible(selected < 1);
  m_tabs[static_cast<size_t>(m_selectedTab)].scrollArea->removeFromParent();
  m_selectedTab = wanted;
  ScrollArea* area = m_tabs[static_cast<size_t>(m_selectedTab)].scrollArea.get();
  if (MovieClip* window = getMovieClip()) window->addChild(area);
  // Momentum is stopped so the newly shown list starts at rest.
  area->getDragHandler().stopMomentum();
}

void GameLog::update(float dt) {
  TextBoxBase::update(dt);
  // A closing log skips item updates and layout.
  if (isClosing()) return;
  updateSelectedTab();
  LogTab& tab = m_tabs[static_cast<size_t>(m_selectedTab)];
  tab.scrollArea->update(dt);
  // The index only advances when nothing was erased, because erase moves the next item into slot
  // i.
  for (size_t i = 0; i < tab.items.size();) {
    GameLogItem* item = tab.items[i].get();
    item->update(dt);
    if (item->isRemoved()) {
      tab.scrollArea->removeContent(item);
      tab.items.erase(tab.items.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  int32_t y = 0;
  // Rows are restacked from the last item to the first, so the last sits at y 0. Example: two
  // items of height 100 end with y = 2 × (100 + kItemGap).
  for (auto it = tab.items.rbegin(); it != tab.items.rend(); ++it) {
    (*it)->setY(static_cast<float>(y));
    y += static_cast<int32_t>((*it)->getHeight()) + static_cast<int32_t>(kItemGap);
  }
  // Content bounds are recomputed only when the total height changed, and that total includes the
  // trailing gap.
  if (y != tab.contentHeight) tab.scrollArea->updateContentBounds();
  tab.contentHeight = y;
}

}  // namespace ostrel
