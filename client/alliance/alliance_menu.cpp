/*
 * Runs the alliance window: two tabs, a back button and one screen per kind, each made when it is
 * first shown and placed at the hidden "area" field's position. showScreen swaps the visible
 * screen, and pushScreen and popScreen keep a history of kinds for the back button. update turns a
 * tab change into the screen for the window's mode: leaderboards, own alliance, or joinable and
 * create. The manager's answers arrive through onAllianceData and the three list callbacks; each
 * passes its data to a screen that is waiting for it and deletes it otherwise. The own alliance's
 * full record is kept, so a later own-alliance screen gets a copy at once.
 */
#include "client/alliance/alliance_menu.h"

#include <cmath>

#include "client/alliance/alliance_ui.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/own_alliance.h"
#include "client/gui/popup_host.h"
#include "client/gui/vantic_button.h"
#include "client/gui/vantic_selectable_button.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/ranking_messages.h"

namespace ostrel {

namespace {

template <typename Entry>
void deleteEntries(LogicArrayList<Entry*>* list) {
  if (list == nullptr) return;
  for (int32_t i = 0; i < list->size(); ++i) delete list->get(i);
  delete list;
}

// The player's own alliance as the client knows it now.
OwnAllianceFacts ownAlliance() { return AllianceUi::current().view().getOwnAlliance(); }

}  // namespace

AllianceMenu::AllianceMenu() : TextBoxBase("sc/ui.sc", kExport, false) {
  initCloseButton();
  m_backButton = addButton("back_button");
  m_tabList = std::make_unique<SelectableButtonList>();
  MovieClip* clip = getMovieClip();
  for (const char* name : {"tab1", "tab2"}) {
    auto button = std::make_unique<VanticSelectableButton>(m_tabList.get());
    MovieClip* face = clip != nullptr ? GUIHelpers::findMovieClip(clip, name, "AllianceMenu")
                                      : nullptr;
    // When no face is found, the bare button is added to the clip instead.
    if (face != nullptr) {
      // The tab takes the face's place (and position) in the window clip.
      clip->replaceChild(face, button.get());
      face->getMatrix() = Matrix2x3();
      button->setMovieClip(face, false);
    } else if (clip != nullptr) {
      clip->addChild(button.get());
    }
    m_tabButtons.push_back(std::move(button));
  }
  // The window starts on the first tab.
  if (!m_tabButtons.empty()) m_tabList->select(m_tabButtons[0].get());
  if (clip != nullptr) {
    if (TextField* area = GUIHelpers::findTextField(clip, "area", "AllianceMenu")) {
      // The anchor is the field's position plus its own bounds' top-left corner. A field at x 10
      // whose bounds start at -5 gives m_areaX 5. The field is then hidden and serves only as this
      // anchor.
      const Rect bounds = GUIHelpers::ownBounds(area);
      m_areaX = static_cast<int32_t>(area->getX() + bounds.left);
      m_areaY = static_cast<int32_t>(area->getY() + bounds.top);
      area->setVisible(false);
    }
  }
  // The back button stays hidden until there is history; showScreen updates it.
  if (m_backButton != nullptr) m_backButton->setVisible(false);
}

AllianceMenu::~AllianceMenu() {
  // Screens are released before the tab buttons and their list.
  for (auto& screen : m_screens) screen.reset();
  m_tabButtons.clear();
  m_tabList.reset();
  m_ownAllianceData.reset();
}

SelectableButton* AllianceMenu::getTabButton(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(m_tabButtons.size())
             ? m_tabButtons[static_cast<size_t>(index)].get()
             : nullptr;
}

AllianceScreen* AllianceMenu::getScreen(int32_t kind) const {
  // A kind out of range gives null instead of indexing m_screens.
  return kind >= 0 && kind < AllianceScreen::kKindCount ? m_screens[static_cast<size_t>(kind)].get()
                                                        : nullptr;
}

AllianceScreen* AllianceMenu::getCurrentScreen() const { return getScreen(m_currentScreen); }

bool AllianceMenu::isPlayerInAlliance() { return ownAlliance().inAlliance; }

AllianceMenu* AllianceMenu::getOpenMenu() {
  PopupHost* host = AllianceUi::current().popups();
  if (host == nullptr) return nullptr;
  // Only a menu of this type that is not closing counts as open.
  auto* menu = dynamic_cast<AllianceMenu*>(host->getOpenPopup(kTypeAllianceMenu));
  return menu != nullptr && !menu->isClosing() ? menu : nullptr;
}

void AllianceMenu::setTabTexts(const char* tab1, const char* tab2) {
  if (SelectableButton* tab = getTabButton(0)) tab->setText(GUIHelpers::getText(tab1));
  // A null second text leaves the second tab's text as it was.
  if (SelectableButton* tab = getTabButton(1); tab != nullptr && tab2 != nullptr) {
    tab->setText(GUIHelpers::getText(tab2));
  }
}

void AllianceMenu::openDefaultTab() {
  AllianceManager* manager = AllianceUi::current().manager();
  Debugger::doLog("[alliance] window on its default tab: %s\n",
                  isPlayerInAlliance() ? "own alliance" : "joinable alliances");
  // A member gets one tab on the own page and a request for the own record. Anyone else gets the
  // join and create tabs and a request for the joinable alliances.
  if (isPlayerInAlliance()) {
    setTabTexts("TID_MY_ALLIANCE_TAB", nullptr);
    if (SelectableButton* tab = getTabButton(1)) tab->setVisible(false);
    showScreen(AllianceScreen::kOwnAlliance, nullptr);
    if (manager != nullptr) manager->requestOwnAllianceData();
  } else {
    if (SelectableButton* tab = getTabButton(1)) tab->setVisible(true);
    setTabTexts("TID_JOIN_ALLIANCE_TAB", "TID_CREATE_ALLIANCE_TAB");
    showScreen(AllianceScreen::kJoinList, nullptr);
    if (manager != nullptr) manager->requestJoinableAlliances();
  }
}

void AllianceMenu::openLeaderboards() {
  m_leaderboardMode = true;
  // The window's title names the leaderboards, not the alliance pages its clip is titled for.
  setText("title", GUIHelpers::getText("TID_LEADERBOARDS_TITLE"), false);
  if (SelectableButton* tab = getTabButton(1)) tab->setVisible(true);
  setTabTexts("TID_ALLIANCE_LEADERBOARDS", "TID_PLAYER_LEADERBOARDS");
  // Showing the player screen first creates it, so it can take its list when it arrives. The
  // alliance screen, shown second, is the one on show.
  showScreen(AllianceScreen::kPlayerRanking, nullptr);
  showScreen(AllianceScreen::kAllianceRanking, nullptr);
  if (AllianceManager* manager = AllianceUi::current().manager()) {
    manager->requestAllianceRanking();
    manager->requestPlayerRanking();
  }
}

void AllianceMenu::showScreen(int32_t kind, LogicLong* allianceId) {
  // Takes allianceId; the unique_ptr frees it on every return, including the one for a kind out of
  // range.
  std::unique_ptr<LogicLong> id(allianceId);
  if (kind < 0 || kind >= AllianceScreen::kKindCount) return;
  if (AllianceScreen* current = getCurrentScreen()) current->removeFromParent();
  auto& slot = m_screens[static_cast<size_t>(kind)];
  if (slot == nullptr) {
    // A new screen gets the given id's clone, or else the own alliance's id, or else null. A
    // screen that already exists keeps its id, and the given id is dropped.
    LogicLong* screenId = nullptr;
    if (id != nullptr) {
      screenId = id->clone();
    } else if (const OwnAllianceFacts own = ownAlliance(); own.inAlliance) {
      screenId = own.allianceId.clone();
    }
    slot = std::make_unique<AllianceScreen>(kind, screenId, this);
  }
  id.reset();
  m_currentScreen = kind;
  AllianceScreen* screen = slot.get();
  // A cached own record goes to the screen only if that screen is waiting for this id, and the
  // screen gets a clone.
  if (m_ownAllianceData != nullptr && m_ownAllianceData->getHeader() != nullptr &&
      screen->isWaitingForAllianceData(m_ownAllianceData->getHeader()->getAllianceId())) {
    screen->setAllianceData(m_ownAllianceData->clone());
  }
  screen->setPixelXY(static_cast<float>(m_areaX), static_cast<float>(m_areaY));
  if (getMovieClip() != nullptr) getMovieClip()->addChild(screen);
  screen->resetButtonStates();
  screen->closeContextMenu();
  resetButtonStates();
  // The back button shows only while there is a screen to go back to.
  if (m_backButton != nullptr) m_backButton->setVisible(!m_history.empty());
}

void AllianceMenu::pushScreen(int32_t kind) { pushScreen(kind, nullptr); }

void AllianceMenu::pushScreen(int32_t kind, LogicLong* allianceId) {
  // Pushing the kind already on show is refused: the id is freed and the history stays as it is.
  if (kind == m_currentScreen) {
    Debugger::warning("AllianceMenu::pushScreen() - Screen is already visible!");
    delete allianceId;
    return;
  }
  // The current kind is recorded before the switch, so popScreen can return to it.
  m_history.push_back(m_currentScreen);
  showScreen(kind, allianceId);
}

void AllianceMenu::popScreen() {
  if (m_history.empty()) return;
  const int32_t kind = m_history.back();
  m_history.pop_back();
  showScreen(kind, nullptr);
}

void AllianceMenu::popScreenWithBadge(int32_t badgeIndex) {
  if (m_history.empty()) return;
  // The previous screen gets the badge before it is shown again.
  if (AllianceScreen* previous = getScreen(m_history.back())) previous->setBadge(badgeIndex);
  popScreen();
}

void AllianceMenu::showAlliance(LogicLong* allianceId) {
  std::unique_ptr<LogicLong> id(allianceId);
  if (id == nullptr) return;
  // The player's own alliance opens the own page; any other alliance opens the other-alliance
  // page.
  const int32_t kind = ownAlliance().isIn(id.get()) ? AllianceScreen::kOwnAlliance
                                                    : AllianceScreen::kOtherAlliance;
  auto& slot = m_screens[static_cast<size_t>(kind)];
  if (slot != nullptr) {
    // A fresh page for this id.
    slot->removeFromParent();
    slot.reset();
  }
  if (m_currentScreen == kind) {
    // The page on show was the deleted one: the fresh one takes its place (a push would be
    // refused as "already visible" and leave no page at all).
    showScreen(kind, id->clone());
  } else {
    pushScreen(kind, id->clone());
  }
  if (AllianceManager* manager = AllianceUi::current().manager()) {
    // The original id goes to the manager; release hands over ownership, so the unique_ptr does
    // not free it.
    manager->requestAllianceData(id.release());
  }
}

bool AllianceMenu::touchBegan(const Touch& touch) {
  TextBoxBase::touchBegan(touch);
  return true;
}

bool AllianceMenu::touchEnded(const Touch& touch) {
  TextBoxBase::touchEnded(touch);
  // Ending a touch anywhere closes the current screen's context menu and keyboard.
  if (AllianceScreen* screen = getCurrentScreen()) screen->closeMenuAndKeyboard();
  return true;
}

void AllianceMenu::buttonClicked(CustomButton* button) {
  // Buttons other than close and back are ignored here.
  if (button != nullptr && button == static_cast<CustomButton*>(getCloseButton())) {
    close();
  } else if (button != nullptr && button == m_backButton) {
    popScreen();
  }
}

void AllianceMenu::update(float dt) {
  TextBoxBase::update(dt);
  // A closing window skips the screen and tab handling.
  if (isClosing()) return;
  if (AllianceScreen* screen = getCurrentScreen()) screen->update(dt);
  const int32_t selected = m_tabList->getSelectedIndex();
  // The steps below run only when the selected tab differs from the one last handled.
  if (selected == m_selectedTab) return;
  if (AllianceScreen* screen = getCurrentScreen()) screen->closeContextMenu();
  // A tab change empties the history, so back never crosses into the other tab's pages.
  m_history.clear();
  m_selectedTab = selected;
  if (m_leaderboardMode) {
    showScreen(selected == 0 ? AllianceScreen::kAllianceRanking : AllianceScreen::kPlayerRanking,
               nullptr);
  } else if (isPlayerInAlliance()) {
    if (selected == 0) {
      showScreen(AllianceScreen::kOwnAlliance, nullptr);
    } else {
      showScreen(AllianceScreen::kEditSettings, nullptr);
      // Without the own record yet the description stays empty; it arrives with the record.
      const String* description =
          m_ownAllianceData != nullptr ? m_ownAllianceData->getDescription() : nullptr;
      if (AllianceScreen* screen = getCurrentScreen()) {
        screen->setDescriptionText(description != nullptr ? *description : String());
      }
    }
  } else {
    showScreen(selected == 0 ? AllianceScreen::kJoinList : AllianceScreen::kCreate, nullptr);
  }
}

void AllianceMenu::onAllianceData(AllianceFullEntry* alliance) {
  std::unique_ptr<AllianceFullEntry> record(alliance);
  // A record with no header is dropped; the unique_ptr frees it.
  if (record == nullptr || record->getHeader() == nullptr) return;
  const LogicLong* id = record->getHeader()->getAllianceId();
  AllianceScreen* screen = getCurrentScreen();
  if (screen != nullptr && screen->isWaitingForAllianceData(id)) {
    // The waiting screen gets a clone. The record itself is kept only when it is the player's
    // alliance, and is freed at return otherwise.
    screen->setAllianceData(record->clone());
  }
  if (ownAlliance().isIn(id)) m_ownAllianceData = std::move(record);
}

void AllianceMenu::onJoinableAlliances(LogicArrayList<AllianceHeaderEntry*>* alliances) {
  AllianceScreen* screen = getScreen(AllianceScreen::kJoinList);
  if (screen != nullptr && screen->isWaitingForJoinableAlliances()) {
    // The screen takes the list; a list nobody waits for is deleted with its entries.
    screen->setJoinableAlliances(alliances);
  } else {
    deleteEntries(alliances);
  }
}

void AllianceMenu::onAllianceRanking(LogicArrayList<AllianceRankingEntry*>* ranking) {
  AllianceScreen* screen = getScreen(AllianceScreen::kAllianceRanking);
  if (screen != nullptr && screen->isWaitingForAllianceRanking()) {
    // Emptiness is read before the hand-over, because the screen then owns the list.
    const bool empty = ranking == nullptr || ranking->size() == 0;
    screen->setAllianceRanking(ranking);
    // No alliance is ranked (a young world): rather than an empty page, the window turns to
    // the players' leaderboard, where the player stands, unless the player chose a tab.
    SelectableButton* playersTab = getTabButton(1);
    // The switch happens only in leaderboard mode, while the alliance tab is still selected and
    // the alliance ranking is on show. A player who has moved on keeps their choice.
    if (empty && m_leaderboardMode && playersTab != nullptr && m_tabList->getSelectedIndex() == 0 &&
        m_currentScreen == AllianceScreen::kAllianceRanking) {
      m_tabList->select(playersTab);
    }
  } else {
    deleteEntries(ranking);
  }
}

void AllianceMenu::onPlayerRanking(LogicArrayList<AvatarRankingEntry*>* ranking) {
  AllianceScreen* screen = getScreen(AllianceScreen::kPlayerRanking);
  if (screen != nullptr && screen->isWaitingForPlayerRanking()) {
    // The waiting screen takes the list; otherwise it is deleted with its entries.
    screen->setPlayerRanking(ranking);
  } else {
    deleteEntries(ranking);
  }
}

}  // namespace ostrel
