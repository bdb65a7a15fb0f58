// AllianceStream: the chat side panel of the home village. It slides in from the left edge and
// holds two pages: the alliance stream (one StreamItem per entry the alliance manager hands
// over, newest on top) and the global chat (at most 100 GlobalChatItem lines, newest on top),
// each with its chat input and send button; two tabs switch the pages. Its handle opens and
// closes it by a tap or a sideways drag, and shows how many alliance entries arrived while it
// was closed ("!" until it was first opened, the number afterwards).
//
// One panel for the program (createInstance / destroyInstance, by the mode manager); the HUD
// puts it on its layer 1 and calls update every frame, refreshItems after building itself and
// closeInputs when it closes popups. It registers itself as the alliance manager's stream
// panel. The UI is built on the first update from the "stream" clip of "sc/ui.sc".
//
// A tap on another player's global chat line opens that player's menu (visit, invite) in the
// HUD's popup layer over the line; a second tap on the same player's line, a tap elsewhere on
// the panel, a button of the panel, a change of tab or of state closes it.
//
// Ownership: the panel owns its entries, items, global lines, clips, buttons, inputs and the
// player menu. An item is deleted only from the panel's update (after it faded out) or
// clearEntries, never from a function of its own; a closed player menu leaves the screen at
// once and is deleted at the next update (one of its own buttons may have closed it).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/alliance/alliance_manager.h"
#include "client/net/net_services.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/string.h"
#include "logic/wire/owned_record.h"

namespace ostrel {

class AllianceButton;
class AllianceUi;
class ChatInput;
class ChatInputGlobal;
class GlobalChatItem;
class GlobalChatLineMessage;
class MovieClip;
class PlayerActionMenu;
class ScrollArea;
class SelectableButton;
class SelectableButtonList;
class StreamButton;
class StreamEntry;
class StreamItem;
class TextField;
class VanticButton;

class AllianceStream : public Sprite,
                       public IButtonListener,
                       public AllianceStreamHooks,
                       public AllianceStreamServices {
 public:
  static constexpr int32_t kStateDragging = 0;
  static constexpr int32_t kStateOpen = 1;
  static constexpr int32_t kStateClosed = 2;
  static constexpr int32_t kMaxGlobalLines = 100;
  static constexpr int32_t kAllianceChatMaxLength = 128;
  static constexpr int32_t kGlobalChatMaxLength = 100;
  static constexpr int32_t kDragSamples = 5;

  // `ui` is not owned (null: the current one, the game's unless a test installed another).
  explicit AllianceStream(AllianceUi* ui = nullptr);
  ~AllianceStream() override;

  static AllianceStream* createInstance();
  static void destroyInstance();
  static AllianceStream* getInstance();

  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void releaseAllTouches() override;

  void buttonClicked(CustomButton* button) override;
  const String& getName() override { return m_name; }

  void update(float dt);
  // AllianceStreamHooks.
  void addEntry(StreamEntry* entry) override;
  void markEntryRemoved(int32_t id) override;
  // AllianceStreamServices: a copy of the line is shown (dropped before the UI is built).
  void addGlobalChatLine(GlobalChatLineMessage& message) override;

  void clearEntries();
  void refreshItems();

  void setOpen(bool open);
  bool isOpen() const { return m_state == kStateOpen; }
  void setDragging(bool started);
  void drag(float offsetX, float deltaX);

  // Opens the donation menu for the item, or closes it when it is the item's.
  void toggleDonateMenu(StreamItem* item);
  void closeDonateMenuFor(StreamItem* item);
  // Hides the chat keyboards (but the one a tap being ended opened) and closes the player menu:
  // the HUD closes its popups.
  void closeInputs();
  // Opens the player menu of the line's sender, or closes it when it is that sender's.
  void openPlayerMenu(GlobalChatItem* line);
  void closePlayerMenu();
  // The open player menu, or null.
  PlayerActionMenu* getPlayerMenu() const { return m_playerMenu.get(); }

  bool isBuilt() const { return m_built; }
  int32_t getState() const { return m_state; }
  float getOpenness() const { return m_openness; }
  float getSlideWidth() const { return m_slideWidth; }
  int32_t getUnreadCount() const { return m_unreadCount; }
  // A view of the entries (the panel owns them), oldest first.
  std::vector<StreamEntry*> getEntries() const;
  // Views of the rows (the panel owns them; each is also content of its scroll area).
  std::vector<StreamItem*> getItems() const;
  std::vector<GlobalChatItem*> getGlobalItems() const;
  MovieClip* getNewIndicator() const { return m_newIndicator; }
  TextField* getEntryNumberField() const { return m_entryNumberField; }
  TextField* getPointsField() const { return m_pointsField; }
  // The tab on show: true for the alliance page, false for the global chat.
  bool isAlliancePageSelected() const { return m_built && !globalPageSelected(); }
  ChatInput* getAllianceChatInput() const { return m_allianceChatInput.get(); }
  ChatInputGlobal* getGlobalChatInput() const { return m_globalChatInput.get(); }
  VanticButton* getAllianceSendButton() const { return m_allianceSendButton.get(); }
  VanticButton* getGlobalSendButton() const { return m_globalSendButton.get(); }
  SelectableButton* getAllianceTab() const { return m_allianceTab.get(); }
  SelectableButton* getGlobalTab() const { return m_globalTab.get(); }
  StreamButton* getOpenButton() const { return m_openButton.get(); }
  AllianceButton* getInfoButton() const { return m_infoButton.get(); }
  MovieClip* getGlobalChatClip() const { return m_globalChatClip.get(); }
  void setSlideWidth(float width) { m_slideWidth = width; }

 private:
  void buildUI();
  void buildGlobalChat();
  void addStreamItem(StreamEntry* entry);
  void layoutStreamItems();
  void layoutGlobalLines();
  void setState(int32_t state);
  void updateNewIndicator();
  void placeAtOpenness();
  static void configureScrollArea(ScrollArea& area);
  // A scroll area over the placeholder text field `areaName` of `clip`.
  static std::unique_ptr<ScrollArea> makeScrollArea(MovieClip* clip);
  // A button on the clip's child `faceName` with the panel as listener, added to `clip`.
  std::unique_ptr<VanticButton> makeButton(MovieClip* clip, const char* faceName, bool wrapped);
  bool globalPageSelected() const;

  AllianceUi* m_ui;
  std::vector<OwnedRecord<StreamEntry>> m_entries;
  std::vector<std::unique_ptr<StreamItem>> m_items;  // also content of the stream's scroll area
  std::vector<std::unique_ptr<GlobalChatItem>> m_globalItems;  // also content of the chat's

  std::unique_ptr<MovieClip> m_streamClip;
  // Detached from the stream clip while the alliance page shows, so the panel owns it.
  std::unique_ptr<MovieClip> m_globalChatClip;
  std::unique_ptr<ChatInput> m_allianceChatInput;
  std::unique_ptr<VanticButton> m_allianceChatBackground;
  std::unique_ptr<VanticButton> m_allianceSendButton;
  std::unique_ptr<SelectableButtonList> m_tabs;
  std::unique_ptr<SelectableButton> m_globalTab;
  std::unique_ptr<SelectableButton> m_allianceTab;
  std::unique_ptr<ScrollArea> m_globalScrollArea;
  std::unique_ptr<ChatInputGlobal> m_globalChatInput;
  std::unique_ptr<VanticButton> m_globalSendButton;
  std::unique_ptr<VanticButton> m_globalChatBackground;
  std::unique_ptr<StreamButton> m_openButton;
  // Mode 3: a new alliance window on its default tab.
  std::unique_ptr<AllianceButton> m_infoButton;
  std::unique_ptr<ScrollArea> m_streamScrollArea;

  bool m_built = false;
  int32_t m_state = kStateClosed;
  float m_openness = 0.0f;
  MovieClip* m_sneakPreview = nullptr;
  TextField* m_allianceNameField = nullptr;
  // "points": shown only while the player is in an alliance (without one its 0 means nothing).
  TextField* m_pointsField = nullptr;
  // The player was in an alliance at the last update (from the build on): joining or founding
  // one brings the alliance page up.
  bool m_wasInAlliance = false;
  float m_slideWidth = 0.0f;
  float m_dragStartX = 0.0f;
  std::array<float, kDragSamples> m_dragSamples{};
  int32_t m_dragSampleIndex = 0;
  bool m_movedThisFrame = false;
  int32_t m_unreadCount = 0;
  MovieClip* m_newIndicator = nullptr;
  TextField* m_entryNumberField = nullptr;
  bool m_openedOnce = false;
  const String* m_shownAllianceName = nullptr;
  bool m_shownAllianceNameSet = false;
  // The input whose keyboard the touch being ended opened (kept open by closeInputs).
  ChatInput* m_openedInput = nullptr;
  bool m_inTouchEnded = false;
  std::unique_ptr<PlayerActionMenu> m_playerMenu;
  // Closed menus, off the screen, deleted at the next update.
  std::vector<std::unique_ptr<PlayerActionMenu>> m_closedPlayerMenus;
  String m_name;
};

}  // namespace ostrel
