/*
 * A panel that slides in from the left edge of the screen. It has two pages, picked with two tabs:
 * the alliance stream, whose entries are shown as StreamItem rows, and global chat lines. The UI
 * is built from the "stream" clip on the first update. Entries that arrive before that are stored
 * and given items once the panel is built; global lines that arrive before it are dropped. The
 * slide is driven by a state (open, closed or dragging), an openness from 0 to 1 that update moves
 * toward the state, and a ring of drag samples that setDragging reads to tell a flick from a slow
 * drag. Player menus that are closed are kept in m_closedPlayerMenus and only deleted at the next
 * update.
 */
#include "client/alliance/alliance_stream.h"

#include <algorithm>
#include <cmath>

#include "client/alliance/alliance_button.h"
#include "client/alliance/alliance_ui.h"
#include "client/alliance/chat_input.h"
#include "client/alliance/donate_menu.h"
#include "client/alliance/global_chat_item.h"
#include "client/alliance/player_context_menus.h"
#include "client/alliance/stream_item.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/own_alliance.h"
#include "client/gui/popup_host.h"
#include "client/gui/ui_actions.h"
#include "client/gui/vantic_button.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/gui/selectable_button.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

constexpr const char* kUiFile = "sc/ui.sc";
// A full slide takes 1/6 s.
constexpr float kSlideSpeed = 6.0f;
// A drag's mean move (points per sample) beyond which the panel follows the flick.
constexpr float kFlickSpeed = 0.3f;

}  // namespace

// A null ui falls back to AllianceUi::current(). The panel registers itself as the alliance
// manager's stream panel, and the destructor undoes that.
AllianceStream::AllianceStream(AllianceUi* ui)
    : m_ui(ui != nullptr ? ui : &AllianceUi::current()),
      m_name("alliance_stream") {
  setInteractive(true);
  // Below the top-left HUD clips, at the left edge.
  setXY(0.0f, 20.0f);
  AllianceManager::setStreamPanel(this);
}

// Unregisters first and leaves the engine context, so nothing reaches a half-destroyed panel. The
// members are then released in an explicit order that ends with m_streamClip, which is the parent
// of most of the other objects.
AllianceStream::~AllianceStream() {
  AllianceManager::unsetStreamPanel(this);
  EngineContext::current().forget(this);
  // Items first: each closes its donation menu and leaves the scroll area.
  m_items.clear();
  m_entries.clear();
  m_globalItems.clear();
  if (m_playerMenu != nullptr) m_playerMenu->removeFromParent();
  m_playerMenu.reset();
  m_closedPlayerMenus.clear();
  m_tabs.reset();
  m_globalTab.reset();
  m_allianceTab.reset();
  m_infoButton.reset();
  m_streamScrollArea.reset();
  m_openButton.reset();
  m_allianceChatInput.reset();
  m_allianceSendButton.reset();
  m_allianceChatBackground.reset();
  m_globalChatInput.reset();
  m_globalScrollArea.reset();
  m_globalSendButton.reset();
  m_globalChatBackground.reset();
  m_globalChatClip.reset();
  m_streamClip.reset();
}

// Any previous panel is destroyed first, so the context holds at most one. The context owns the
// new panel, and the caller gets a borrowed pointer.
AllianceStream* AllianceStream::createInstance() {
  destroyInstance();
  auto* panel = new AllianceStream();
  EngineContext::current().adopt(panel);
  return panel;
}

// The instance is taken out of the context before it is reset, so getInstance already returns null
// while the destructor runs.
void AllianceStream::destroyInstance() {
  // Out of reach before it is destroyed.
  EngineContext::current().takeInstance<AllianceStream>().reset();
}

AllianceStream* AllianceStream::getInstance() { return EngineContext::instance<AllianceStream>(); }

// --- Touches --------------------------------------------------------------------------------

bool AllianceStream::touchBegan(const Touch& touch) {
  // Always returns true, so the panel claims every touch that reaches it.
  Sprite::touchBegan(touch);
  return true;
}

bool AllianceStream::touchEnded(const Touch& touch) {
  // Cleared before the base dispatch. A tap on a chat background sets it again through
  // buttonClicked, and closeInputs spares that input while m_inTouchEnded is true. The field is
  // cleared again afterwards so it never outlives this tap.
  m_openedInput = nullptr;
  Sprite::touchEnded(touch);
  // Closing the HUD's popups also hides the chat keyboards, but not the one this very tap
  // opened on a chat background. A tap that reaches the panel itself (not one of its lines or
  // buttons, which take their touches) closes the player menu.
  m_inTouchEnded = true;
  m_ui->closeHudPopups();
  m_inTouchEnded = false;
  m_openedInput = nullptr;
  closePlayerMenu();
  return true;
}

void AllianceStream::releaseAllTouches() {
  // Hides both keyboards and ends any drag. setDragging(false) always settles the panel into the
  // open or closed state, even when no drag was running.
  Sprite::releaseAllTouches();
  if (m_allianceChatInput != nullptr && m_allianceChatInput->isKeyboardVisible())
    m_allianceChatInput->setKeyboardVisible(false);
  if (m_globalChatInput != nullptr && m_globalChatInput->isKeyboardVisible())
    m_globalChatInput->setKeyboardVisible(false);
  setDragging(false);
}

// --- Building -------------------------------------------------------------------------------

void AllianceStream::configureScrollArea(ScrollArea& area) {
  // Vertical scrolling only, with no zoom, and content is clipped to the area. The align value is
  // passed through unchanged.
  area.setScrollHorizontal(false);
  area.setZoomEnabled(false);
  area.clipContent = true;
  area.setAlignFlags(12);
}

// Returns null when the clip or its "stream_area" child is missing. The new area copies the
// placeholder's size and position and becomes a child of the clip, but the caller owns it.
std::unique_ptr<ScrollArea> AllianceStream::makeScrollArea(MovieClip* clip) {
  DisplayObject* placeholder = clip != nullptr ? clip->getChildByName("stream_area") : nullptr;
  if (placeholder == nullptr) return nullptr;
  auto area = std::make_unique<ScrollArea>(placeholder->getWidth(), placeholder->getHeight());
  configureScrollArea(*area);
  area->setXY(placeholder->getX(), placeholder->getY());
  // The placeholder only gives the place.
  placeholder->setVisible(false);
  clip->addChild(area.get());
  return area;
}

// Returns null when the face clip is missing. The face's index is read before the button is added,
// and the min keeps the insert position within the child count.
std::unique_ptr<VanticButton> AllianceStream::makeButton(MovieClip* clip, const char* faceName,
                                                         bool wrapped) {
  MovieClip* face = clip != nullptr ? clip->getMovieClipByName(faceName) : nullptr;
  if (face == nullptr) return nullptr;
  const int32_t index = clip->getChildIndex(face);
  auto button = std::make_unique<VanticButton>();
  button->setListener(this);
  button->setMovieClip(face, wrapped);
  // The button takes the face's place in the child order.
  clip->addChildAt(button.get(), std::min(index, clip->getChildCount()));
  return button;
}

// The "global_chat" page is detached from the stream clip and owned here. update attaches it again
// only while the global tab is selected. It is built before the tabs exist, so it stays attached
// until the first update decides.
void AllianceStream::buildGlobalChat() {
  if (m_streamClip == nullptr) return;
  MovieClip* page = m_streamClip->getMovieClipByName("global_chat");
  if (page == nullptr) return;
  page->removeFromParent();
  m_globalChatClip.reset(page);
  m_globalChatInput = std::make_unique<ChatInputGlobal>(page->getTextFieldByName("chat_input"),
                                                        m_ui->sender());
  m_globalChatInput->setMaxLength(kGlobalChatMaxLength);
  m_globalChatBackground = makeButton(page, "chat_bg", false);
  m_globalSendButton = makeButton(page, "send_button", true);
  page->addChild(m_globalChatInput->getScrollArea());
  m_globalScrollArea = makeScrollArea(page);
}

// A missing "stream" clip still counts as built, so update does not retry every frame. The panel
// then stays empty, and addStreamItem and addGlobalChatLine run with no scroll area.
void AllianceStream::buildUI() {
  m_streamClip.reset(GUIHelpers::getMovieClip(kUiFile, "stream"));
  if (m_streamClip == nullptr) {
    m_built = true;
    return;
  }
  m_streamClip->setInteractive(true);
  Rect bounds;
  m_streamClip->getBounds(m_streamClip.get(), &bounds);
  // The slide width is how far the clip reaches left of the origin, truncated to whole units: a
  // left bound of -312.6 gives 312. A clip that starts right of the origin gives 0, and the panel
  // then cannot slide.
  m_slideWidth = static_cast<float>(static_cast<int32_t>(-bounds.left));
  if (m_slideWidth < 0.0f) m_slideWidth = 0.0f;
  addChild(m_streamClip.get());

  buildGlobalChat();

  m_tabs = std::make_unique<SelectableButtonList>();
  m_globalTab = std::make_unique<SelectableButton>(m_tabs.get());
  m_allianceTab = std::make_unique<SelectableButton>(m_tabs.get());
  struct TabFace {
    SelectableButton* tab;
    const char* face;
    const char* textId;
  };
  for (const TabFace& t : {TabFace{m_globalTab.get(), "tab_global", "TID_TAB_GLOBAL_CHAT"},
                           TabFace{m_allianceTab.get(), "tab_alliance", "TID_TAB_ALLIANCE_CHAT"}}) {
    if (MovieClip* face = m_streamClip->getMovieClipByName(t.face)) t.tab->setMovieClip(face, false);
    t.tab->setText(GUIHelpers::getText(t.textId));
    m_streamClip->addChild(t.tab);
  }
  // The first tab is the alliance tab when the player has an alliance castle. Otherwise, including
  // when there is no avatar yet, it is the global tab.
  LogicClientAvatar* avatar = m_ui->view().getPlayerClientAvatar();
  m_tabs->select(avatar != nullptr && avatar->hasAllianceCastle() ? m_allianceTab.get()
                                                                  : m_globalTab.get());
  // Seeded here so that update's switch to the alliance tab fires only when alliance membership
  // changes after the panel is built.
  m_wasInAlliance = m_ui->view().getOwnAlliance().inAlliance;

  m_sneakPreview = m_streamClip->getMovieClipByName("alliance_sneak_preview");
  if (m_sneakPreview != nullptr) m_sneakPreview->setVisible(false);

  if (MovieClip* face = m_streamClip->getMovieClipByName("open_button")) {
    const int32_t index = m_streamClip->getChildIndex(face);
    m_openButton = std::make_unique<StreamButton>(*this);
    m_openButton->setMovieClip(face, true);
    m_openButton->setText(">");
    m_streamClip->addChildAt(m_openButton.get(), std::min(index, m_streamClip->getChildCount()));
  }

  m_streamScrollArea = makeScrollArea(m_streamClip.get());
  m_allianceNameField = m_streamClip->getTextFieldByName("alliance_name");

  // Must be set before the replay, because addStreamItem does nothing while m_built is false. Each
  // replayed entry is placed on top, so the last entry to arrive ends up first.
  m_built = true;
  for (const auto& entry : m_entries) addStreamItem(entry.get());

  // Read after the replay. Replayed entries do not raise the unread count, so only entries counted
  // earlier by addEntry are shown.
  m_newIndicator = m_streamClip->getMovieClipByName("new_indicator");
  if (m_newIndicator != nullptr) m_entryNumberField = m_newIndicator->getTextFieldByName("entry_number");
  updateNewIndicator();

  // The alliance window's button: shown while the player has an alliance castle (update).
  if (MovieClip* face = m_streamClip->getMovieClipByName("info")) {
    const int32_t index = m_streamClip->getChildIndex(face);
    m_infoButton = std::make_unique<AllianceButton>(nullptr, AllianceButton::kOpenMenu);
    m_infoButton->setMovieClip(face, true);
    m_infoButton->setVisible(false);
    m_streamClip->addChildAt(m_infoButton.get(), std::min(index, m_streamClip->getChildCount()));
  }
  m_pointsField = m_streamClip->getTextFieldByName("points");
  if (m_pointsField != nullptr) {
    m_pointsField->setNumber(0, 0);
    m_pointsField->setVisible(m_wasInAlliance);
  }

  m_allianceChatInput = std::make_unique<ChatInput>(m_streamClip->getTextFieldByName("chat_input"),
                                                    m_ui->sender());
  m_allianceChatInput->setMaxLength(kAllianceChatMaxLength);
  m_allianceChatBackground = makeButton(m_streamClip.get(), "chat_bg", false);
  m_allianceSendButton = makeButton(m_streamClip.get(), "send_button", true);
  m_streamClip->addChild(m_allianceChatInput->getScrollArea());
}

// Index 0 is read as the global page; m_globalTab is the first tab made on the list.
bool AllianceStream::globalPageSelected() const {
  return m_tabs != nullptr && m_tabs->getSelectedIndex() == 0;
}

// --- Frame ----------------------------------------------------------------------------------

void AllianceStream::update(float dt) {
  // Deletes the menus that closePlayerMenu set aside since the last frame.
  m_closedPlayerMenus.clear();
  // A player menu whose invitation went out (or whose visit started) leaves the screen; it is
  // deleted at the next update, as its click may still be on its way back.
  if (m_playerMenu != nullptr && m_playerMenu->isDone()) closePlayerMenu();
  // Lazy build: the first update builds the UI.
  if (!m_built) buildUI();
  if (m_globalTab != nullptr && !m_globalTab->isVisible()) m_globalTab->setVisible(true);

  // The global page is in the display list only while its tab is selected. The other page's
  // keyboard is hidden every frame, so a keyboard never stays up for a page that is not shown.
  if (globalPageSelected()) {
    if (m_globalChatClip != nullptr && m_globalChatClip->getParent() == nullptr &&
        m_streamClip != nullptr) {
      m_streamClip->addChild(m_globalChatClip.get());
    }
    if (m_globalChatInput != nullptr) m_globalChatInput->update(dt);
    if (m_globalScrollArea != nullptr) m_globalScrollArea->update(dt);
    if (m_allianceChatInput != nullptr) m_allianceChatInput->setKeyboardVisible(false);
  } else {
    if (m_globalChatInput != nullptr) m_globalChatInput->setKeyboardVisible(false);
    if (m_globalChatClip != nullptr) m_globalChatClip->removeFromParent();
    // The menu belongs to a line of the global page.
    closePlayerMenu();
  }
  for (const auto& line : m_globalItems) line->update(dt);

  // The panel's visibility follows the UI every frame, whatever its slide state.
  setVisible(m_ui->isPanelShown());

  LogicClientAvatar* avatar = m_ui->view().getPlayerClientAvatar();
  if (avatar != nullptr && m_allianceNameField != nullptr) {
    const String* name = avatar->getAllianceName();
    // Names are compared by pointer, so the field is rewritten only when the avatar returns a
    // different String object. The set flag makes the first frame write the field even when the
    // name is null, which hides it.
    if (!m_shownAllianceNameSet || name != m_shownAllianceName) {
      m_allianceNameField->setVisible(name != nullptr);
      if (name != nullptr) m_allianceNameField->setText(*name);
      m_shownAllianceName = name;
      m_shownAllianceNameSet = true;
    }
  }
  // A player with no alliance sees the sneak preview and no points. With no avatar, both are
  // hidden.
  const bool inAlliance = avatar != nullptr && m_ui->view().getOwnAlliance().inAlliance;
  if (m_sneakPreview != nullptr) m_sneakPreview->setVisible(avatar != nullptr && !inAlliance);
  if (m_pointsField != nullptr) m_pointsField->setVisible(inAlliance);
  // A player who has just founded or joined an alliance sees its page, as a panel built for a
  // player with a castle does.
  if (inAlliance && !m_wasInAlliance && m_tabs != nullptr && m_allianceTab != nullptr) {
    m_tabs->select(m_allianceTab.get());
  }
  m_wasInAlliance = inAlliance;
  if (m_infoButton != nullptr) {
    m_infoButton->setVisible(avatar != nullptr && avatar->hasAllianceCastle());
  }

  if (m_allianceChatInput != nullptr) m_allianceChatInput->update(dt);
  if (m_streamScrollArea != nullptr) m_streamScrollArea->update(dt);

  // Openness moves toward the target at kSlideSpeed per second. With dt = 1/60 that is 0.1 a
  // frame, so a full slide takes 10 frames. In the dragging state the openness stays where drag
  // left it.
  if (m_state == kStateOpen && m_openness < 1.0f) {
    m_openness = std::min(1.0f, m_openness + kSlideSpeed * dt);
    placeAtOpenness();
  } else if (m_state == kStateClosed && m_openness > 0.0f) {
    m_openness = std::max(0.0f, m_openness - kSlideSpeed * dt);
    placeAtOpenness();
  }

  // A frame with no drag writes a 0 into the sample ring. A drag that pauses before release
  // therefore reads as slow, and setDragging decides by position instead.
  if (!m_movedThisFrame) {
    m_dragSampleIndex = (m_dragSampleIndex + 1) % kDragSamples;
    m_dragSamples[static_cast<size_t>(m_dragSampleIndex)] = 0.0f;
  }
  m_movedThisFrame = false;

  // Faded-out items leave with their entries; the walk goes on at the same index.
  for (size_t i = 0; i < m_items.size();) {
    // Each item is updated every frame whichever tab is selected. Only items that report faded out
    // are removed.
    StreamItem* item = m_items[i].get();
    item->update(dt);
    if (!item->isFadedOut()) {
      ++i;
      continue;
    }
    // An item whose entry is gone still knows its entry id, and that id is used to find the entry
    // to remove.
    const int32_t id = item->getEntry() != nullptr ? item->getEntry()->getId() : item->getEntryId();
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [id](const OwnedRecord<StreamEntry>& e) { return e->getId() == id; });
    // The entry is moved out of the list but kept alive until after its item is deleted.
    OwnedRecord<StreamEntry> entry;
    if (found != m_entries.end()) {
      entry = std::move(*found);
      m_entries.erase(found);
    }
    if (m_streamScrollArea != nullptr) m_streamScrollArea->removeContent(item);
    std::unique_ptr<StreamItem> gone = std::move(m_items[i]);
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
    // After the item and entry are removed, the list is laid out again from scratch. The loop then
    // checks the item that moved into index i.
    gone.reset();  // the item before the entry it shows
    entry.reset();
    layoutStreamItems();
  }
}

// x = openness × slide width, with y kept. For a width of 300 and openness 0.5, x is 150.
void AllianceStream::placeAtOpenness() { setXY(m_openness * m_slideWidth, getY()); }

// --- Entries --------------------------------------------------------------------------------

void AllianceStream::addEntry(StreamEntry* entry) {
  // An id that is already present does not add an item and is not counted as unread. Items showing
  // that id are pointed at the new entry before the old entry is deleted, unless it is the same
  // object.
  if (entry == nullptr) return;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i]->getId() != entry->getId()) continue;
    // The item showing this entry, found by its id (items and entries need not line up).
    for (const auto& item : m_items) {
      if (item->getEntryId() == entry->getId()) item->setEntry(entry);
    }
    if (m_entries[i].get() != entry) m_entries[i].reset(entry);
    return;
  }
  // The panel takes ownership. Unread entries are counted only in the closed state; in the
  // dragging state they are not counted.
  m_entries.emplace_back(entry);
  addStreamItem(entry);
  if (m_state == kStateClosed) {
    ++m_unreadCount;
    updateNewIndicator();
  }
}

// Only the first entry with this id is flagged, and unknown ids are ignored. Nothing is deleted
// here; entries leave in update, together with their faded-out items.
void AllianceStream::markEntryRemoved(int32_t id) {
  for (const auto& entry : m_entries) {
    if (entry->getId() == id) {
      entry->markRemoved();
      return;
    }
  }
}

// Empties the scroll area before the items are deleted. Global chat lines are not touched.
void AllianceStream::clearEntries() {
  if (m_streamScrollArea != nullptr) m_streamScrollArea->removeAllContent();
  m_items.clear();
  m_entries.clear();
}

// Borrowed pointers, valid until the lists next change.
std::vector<StreamEntry*> AllianceStream::getEntries() const {
  return borrowedView<StreamEntry>(m_entries);
}

std::vector<StreamItem*> AllianceStream::getItems() const {
  return borrowedView<StreamItem>(m_items);
}

std::vector<GlobalChatItem*> AllianceStream::getGlobalItems() const {
  return borrowedView<GlobalChatItem>(m_globalItems);
}

void AllianceStream::refreshItems() {
  for (const auto& item : m_items) item->refresh();
}

// Before the build, the entry stays only in m_entries, and buildUI gives it an item later. A new
// item goes to y 0 and pushes every existing item down by its height. For example, items at 0 and
// 40 move to 30 and 70 under a new item 30 tall.
void AllianceStream::addStreamItem(StreamEntry* entry) {
  if (!m_built) return;
  auto item = std::make_unique<StreamItem>(entry, this, *m_ui);
  const float height = item->getHeight();
  for (const auto& other : m_items) other->setXY(other->getX(), other->getY() + height);
  item->setXY(0.0f, 0.0f);
  if (m_streamScrollArea != nullptr) m_streamScrollArea->addContent(item.get());
  m_items.push_back(std::move(item));
}

// Walks from the newest item (the back of the list) at y 0 down to the oldest, with no gaps.
void AllianceStream::layoutStreamItems() {
  float y = 0.0f;
  for (size_t i = m_items.size(); i-- > 0;) {
    m_items[i]->setXY(0.0f, y);
    y += m_items[i]->getHeight();
  }
  if (m_streamScrollArea != nullptr) m_streamScrollArea->updateContentBounds();
}

// Lines that arrive before the build are dropped, not stored. Past kMaxGlobalLines, the oldest
// line (the front of the list) leaves the scroll area and is deleted when oldest goes out of
// scope.
void AllianceStream::addGlobalChatLine(GlobalChatLineMessage& message) {
  if (!m_built) return;
  auto line = std::make_unique<GlobalChatItem>(message, *m_ui, this);
  if (m_globalScrollArea != nullptr) m_globalScrollArea->addContent(line.get());
  m_globalItems.push_back(std::move(line));
  if (static_cast<int32_t>(m_globalItems.size()) > kMaxGlobalLines) {
    std::unique_ptr<GlobalChatItem> oldest = std::move(m_globalItems.front());
    m_globalItems.erase(m_globalItems.begin());
    if (m_globalScrollArea != nullptr) m_globalScrollArea->removeContent(oldest.get());
  }
  layoutGlobalLines();
}

void AllianceStream::layoutGlobalLines() {
  int32_t y = 0;
  for (size_t i = m_globalItems.size(); i-- > 0;) {
    m_globalItems[i]->setXY(0.0f, static_cast<float>(y));
    y += static_cast<int32_t>(m_globalItems[i]->getHeight()) + 1;
  }
  if (m_globalScrollArea != nullptr) m_globalScrollArea->updateContentBounds();
}

// --- Open, close, drag ----------------------------------------------------------------------

void AllianceStream::setOpen(bool open) {
  // The event is tracked before the state changes.
  AllianceUi::trackChatEvent(open ? "opened" : "closed");
  setState(open ? kStateOpen : kStateClosed);
}

// Both the open and dragging states clear the unread count and mark the panel as opened once, so
// the indicator later shows counts rather than "!". The donate menu survives only in the open
// state. The player menu is always closed. The arrow changes only for the open and closed states.
void AllianceStream::setState(int32_t state) {
  m_state = state;
  if (state != kStateClosed) {
    m_openedOnce = true;
    m_unreadCount = 0;
    updateNewIndicator();
  }
  if (state != kStateOpen) {
    if (PopupHost* popups = m_ui->popups()) {
      if (TextBoxBase* menu = popups->getOpenPopup(TextBoxBase::kTypeDonateMenu)) menu->close();
    }
  }
  closePlayerMenu();
  if (m_openButton != nullptr) {
    if (state == kStateClosed) m_openButton->setText(">");
    if (state == kStateOpen) m_openButton->setText("<");
  }
}

// A repeated start is ignored, so m_dragStartX keeps the first x. On release, a mean sample above
// 0.3 opens the panel and one below -0.3 closes it. Otherwise the panel opens past half its width:
// for a width of 300, x 160 opens it and x 140 closes it.
void AllianceStream::setDragging(bool started) {
  if (started) {
    if (m_state == kStateDragging) return;
    setState(kStateDragging);
    m_dragStartX = getX();
    return;
  }
  float sum = 0.0f;
  for (float sample : m_dragSamples) sum += sample;
  const float mean = sum / static_cast<float>(kDragSamples);
  if (mean > kFlickSpeed) {
    setState(kStateOpen);
  } else if (mean < -kFlickSpeed) {
    setState(kStateClosed);
  } else {
    setState(getX() > m_slideWidth * 0.5f ? kStateOpen : kStateClosed);
  }
}

// offsetX is measured from where the drag started and is clamped to the slide range. For example,
// a start of 100, an offset of 250 and a width of 300 clamp to 300, which is openness 1. The
// frame's deltaX then goes into the sample ring.
void AllianceStream::drag(float offsetX, float deltaX) {
  const float position = std::clamp(m_dragStartX + offsetX, 0.0f, std::max(0.0f, m_slideWidth));
  // A slide width of 0 has no openness to speak of: the panel stays closed.
  m_openness = m_slideWidth > 0.0f ? position / m_slideWidth : 0.0f;
  placeAtOpenness();
  m_dragSampleIndex = (m_dragSampleIndex + 1) % kDragSamples;
  m_dragSamples[static_cast<size_t>(m_dragSampleIndex)] = deltaX;
  m_movedThisFrame = true;
}

// The indicator is hidden with nothing unread. Before the panel has ever been opened it shows "!"
// instead of the count.
void AllianceStream::updateNewIndicator() {
  if (m_newIndicator == nullptr) return;
  if (m_unreadCount < 1) {
    m_newIndicator->setVisible(false);
    return;
  }
  m_newIndicator->setVisible(true);
  if (m_entryNumberField == nullptr) return;
  if (m_openedOnce) {
    m_entryNumberField->setNumber(m_unreadCount, 0);
  } else {
    m_entryNumberField->setText("!");
  }
}

// --- Popups and inputs ----------------------------------------------------------------------

void AllianceStream::toggleDonateMenu(StreamItem* item) {
  // Tapping the item whose menu is open closes that menu. Otherwise a new menu is shown at the
  // item's right edge, level with its vertical middle.
  PopupHost* popups = m_ui->popups();
  if (popups == nullptr || item == nullptr) return;
  auto* open = dynamic_cast<DonateMenu*>(popups->getOpenPopup(TextBoxBase::kTypeDonateMenu));
  if (open != nullptr && open->getStreamItem() == item) {
    open->close();
    return;
  }
  auto* menu = new DonateMenu(item, *m_ui);
  Rect bounds;
  item->getBounds(&bounds);
  menu->setXY(bounds.right, bounds.top + bounds.getHeight() * 0.5f);
  popups->showPopup(menu, true, false);
}

// Does nothing unless the open donate menu belongs to this item.
void AllianceStream::closeDonateMenuFor(StreamItem* item) {
  PopupHost* popups = m_ui->popups();
  if (popups == nullptr) return;
  auto* open = dynamic_cast<DonateMenu*>(popups->getOpenPopup(TextBoxBase::kTypeDonateMenu));
  if (open != nullptr && open->getStreamItem() == item) open->close();
}

// Hides each visible keyboard. During touchEnded it skips the one this tap opened. It always
// closes the player menu.
void AllianceStream::closeInputs() {
  for (ChatInput* input : {static_cast<ChatInput*>(m_allianceChatInput.get()),
                           static_cast<ChatInput*>(m_globalChatInput.get())}) {
    if (input == nullptr || !input->isKeyboardVisible()) continue;
    if (m_inTouchEnded && input == m_openedInput) continue;
    input->setKeyboardVisible(false);
  }
  closePlayerMenu();
}

// A second tap on the same sender closes the menu. A tap on another line replaces it. The ids are
// cloned, so the menu holds its own copies. With no layer the menu is placed but not shown.
void AllianceStream::openPlayerMenu(GlobalChatItem* line) {
  if (line == nullptr) return;
  const LogicLong* sender = line->getSenderAvatarId();
  if (m_playerMenu != nullptr) {
    const LogicLong* shown = m_playerMenu->getAvatarId();
    const bool same = sender != nullptr && shown != nullptr && shown->equals(sender);
    closePlayerMenu();
    if (same) return;  // a second tap on the same player's line closes the menu
  }
  const LogicLong* home = line->getSenderHomeId();
  m_playerMenu = std::make_unique<PlayerActionMenu>(
      sender != nullptr ? sender->clone() : nullptr, home != nullptr ? home->clone() : nullptr,
      !line->hasAlliance());
  m_playerMenu->setPlayerName(line->getSenderName());
  if (Sprite* layer = m_ui->contextMenuLayer()) layer->addChild(m_playerMenu.get());
  Rect bounds;
  line->getBounds(&bounds);
  m_playerMenu->placeAt((bounds.left + bounds.right) / 2.0f, (bounds.top + bounds.bottom) / 2.0f);
  Debugger::doLog("[alliance] player menu of %s\n", line->getSenderName().c_str());
}

// The menu is detached now but kept until the next update.
void AllianceStream::closePlayerMenu() {
  if (m_playerMenu == nullptr) return;
  m_playerMenu->removeFromParent();
  m_closedPlayerMenus.push_back(std::move(m_playerMenu));
}

// A background tap shows that page's keyboard and records it for touchEnded. A send button tap
// sends the text, clears it and hides the keyboard; only alliance sends are tracked. Every click
// closes the player menu.
void AllianceStream::buttonClicked(CustomButton* button) {
  if (button == nullptr) return;
  if (button == m_allianceChatBackground.get() && m_allianceChatInput != nullptr) {
    m_allianceChatInput->setKeyboardVisible(true);
    m_openedInput = m_allianceChatInput.get();
  } else if (button == m_allianceSendButton.get() && m_allianceChatInput != nullptr) {
    AllianceUi::trackChatEvent("message sent");
    m_allianceChatInput->send();
    m_allianceChatInput->setText("");
    m_allianceChatInput->setKeyboardVisible(false);
  } else if (button == m_globalChatBackground.get() && m_globalChatInput != nullptr) {
    m_globalChatInput->setKeyboardVisible(true);
    m_openedInput = m_globalChatInput.get();
  } else if (button == m_globalSendButton.get() && m_globalChatInput != nullptr) {
    m_globalChatInput->send();
    m_globalChatInput->setText("");
    m_globalChatInput->setKeyboardVisible(false);
  }
  closePlayerMenu();
}

}  // namespace ostrel
