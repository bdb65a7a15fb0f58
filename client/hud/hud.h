// HUD: the in-game interface root of the game mode (home, attack and visit views of a
// village). One instance at a time (createInstance/destroyInstance/getInstance); the game mode
// makes it, enters it (init), updates it every frame, detaches its layers when it leaves and
// destroys it with itself.
//
// Six layers hang, in order, in GameMain's layer 0 over the village: 0 the base HUD (screen-edge
// clips, the opponent panel, the hint bar, the combat HUD), 1 the alliance stream panel and
// effects over the HUD (flying items), 2 the screen darkening, 3 popup windows (and windows that
// others add directly, like the battle end screen), 4 the tutorial, 5 the floating messages.
// Buttons are found by instance name in the screen-edge clips ("ui_top_left", "ui_top",
// "ui_top_right", "ui_bottom_left", "ui_bottom_right"; slot 4 is never filled); their clicks go
// to HUDButton's installed actions.
//
// The frame update fades layers 0, 1 and 3 out while the own village is defended (state 3) and
// in otherwise, keeps the shield and builder texts of the home village, deletes the popups that
// have finished closing, makes the combat HUD in attack state (and drops it in any other), and
// shows the buttons and panels of each state:
//
//   element        visit (4)   attack (2)   home (1), defend (3)
//   shop           hidden      hidden       shown without a tutorial, or when its arrow points at it
//   battle log     hidden      hidden       shown with no open mission and at least one log entry
//   home           shown       hidden       hidden
//   fight          hidden      hidden       shown unless a mission is open
//   friends, leaderboards, settings
//                  shown       hidden       shown unless a mission is open
//   top-left clip  hidden      hidden       shown unless a mission is open
//   visit clip     shown       shown unless a mission is open   hidden
//   top clip       hidden      hidden       shown unless a mission is open
//   top-right clip shown unless a mission is open   shown   shown
//
// Popups: showPopup(window, true, centre) closes every open window that is not modal, refuses
// (deletes) a window that is not modal while a modal one stays open, centres it when asked and
// shows it on layer 3; the frame update deletes a window once it is closing and its open
// progress is back at 0. The HUD owns its windows from showPopup until then. A window that
// opens by itself, not at the player's tap (the attack briefing at a login, the battle report
// box the server's reports bring), comes through showPopupWhenFree: it waits, owned by the HUD,
// while any window is listed, and opens once none is, in the order such windows came; so it
// never closes the window the player is reading, and neither of the two replaces the other.
//
// Ownership: the HUD owns its layers, clips, buttons, sub-HUDs and popups; it deletes each part
// before the part that holds it (a deleted display object leaves its parent), and what others
// put in its layers (the alliance stream panel, the tutorial) is only taken off, never deleted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/gamelog/game_log_manager.h"
#include "client/gui/popup_host.h"
#include "client/hud/hud_context.h"
#include "common/ostrel/string.h"

namespace ostrel {

class CombatHUD;
class DisplayObject;
class DonateMenu;
class GameObjectMenu;
class GameObject;
class HUDButton;
class HudPrint;
class LogicLevel;
class MissionHUD;
class MoneyHUD;
class MovieClip;
class ResourceListener;
class Rect;
class ScreenDarkening;
class Sprite;
class TextBoxBase;
class TextField;
class XpHUD;

class HUD : public PopupHost, public GameLogHud {
 public:
  static constexpr int32_t kLayerCount = 6;
  static constexpr int32_t kAnchorCount = 6;
  static constexpr float kFadeRate = 3.0f;
  // The message lines' bottom edge, as a share of the stage's height (higher over the battle's
  // end screen: placeMessages).
  static constexpr float kMessagesHeightShare = 0.3f;

  // Layers, by what they hold.
  static constexpr int32_t kLayerBase = 0;
  static constexpr int32_t kLayerEffects = 1;
  static constexpr int32_t kLayerDarkening = 2;
  static constexpr int32_t kLayerPopups = 3;
  static constexpr int32_t kLayerTutorial = 4;
  static constexpr int32_t kLayerMessages = 5;

  // A HUD over `context` (null: the running game's). Only the layers exist until init.
  explicit HUD(std::unique_ptr<HudContext> context = nullptr);
  HUD(const HUD&) = delete;
  HUD& operator=(const HUD&) = delete;
  ~HUD() override;

  // Makes the HUD when there is none (a second call keeps the first); answers the instance.
  static HUD* createInstance(std::unique_ptr<HudContext> context = nullptr);
  static void destroyInstance();
  // The instance, or null.
  static HUD* getInstance();

  // Builds the HUD on its first call; on every call clears the hint, shows the village owner's
  // name and level and hangs the layers in the root layer.
  void init();
  static void addResourcesToLoad(ResourceListener& listener);
  // Takes the layers off the root layer (the game mode leaves).
  void detachLayers();
  void update(float dt);

  // index 0 to 5; null outside.
  Sprite* getLayer(int32_t index) const;
  // Places the button (taken) on the first screen-edge clip, in slot order, that holds a child
  // of that instance name; the button takes the child as its face. With no such child the
  // warning "HUD: Nothing was found with instance name: %s" is given, the button is deleted and
  // null is answered: a member that would have held it stays null.
  HUDButton* addButton(const char* instanceName, HUDButton* button, bool useTemplate);

  // Popups (the rules of PopupList, on layer 3). A window already in the list is not shown a
  // second time (false).
  bool showPopup(TextBoxBase* popup, bool show, bool center) override;
  bool isModalPopupOpen() const override;
  bool hasModalPopup() const { return isModalPopupOpen(); }
  // A modal window is open, or the screen darkening takes touches.
  bool isInputBlocked() const;
  void closePopups() override;
  // Appends a window without the opening rules and without a layer (it places itself).
  void addPopup(TextBoxBase* popup);
  // Takes a window that opens by itself: shown (centred) now when no window is listed and none
  // waits, else at the first frame update that finds none listed (see the top of the file).
  void showPopupWhenFree(TextBoxBase* popup);
  // The windows waiting for showPopupWhenFree, oldest first.
  const std::vector<std::unique_ptr<TextBoxBase>>& getWaitingPopups() const {
    return m_waitingPopups;
  }
  void gameObjectRemoved(GameObject* object);
  // The application goes to the background: an open question that is not modal is closed.
  void closeQuestionOnBackground();
  const std::vector<TextBoxBase*>& getPopups() const { return m_popups.getPopups(); }
  TextBoxBase* getOpenPopup(int32_t popupType) const override;
  TextBoxBase* getAllianceMenu() const;
  TextBoxBase* getFriendMenu() const;
  DonateMenu* getDonateMenu() const;
  TextBoxBase* getUnitMenu() const;
  TextBoxBase* getShop() const;
  TextBoxBase* getGameObjectInfo() const;
  TextBoxBase* getQuestionPopUp() const;
  TextBoxBase* getMapScreen() const;
  TextBoxBase* getNamePopup() const;
  // The open name entry's error line shows the text of the id (nothing without one).
  void setNamePopupError(const char* textId);

  // Messages, hint and the battle-log counter.
  void showMessage(const String& text, bool warning);
  void showLocalizedMessage(const String& textId, bool warning);
  void setHintText(const String& text);
  // The battle-log badge; the running GameLogManager feeds it while this HUD is the instance.
  void setBattleLogEntryCount(int32_t count) override;

  // Accessors.
  HudContext& getContext() const { return *m_context; }
  // Expires when this HUD is destroyed: what keeps a HUD's address tells by it whether that
  // HUD still lives (a new HUD at the same address has a token of its own).
  std::weak_ptr<const void> lifeToken() const { return m_life; }
  CombatHUD* getCombatHUD() const { return m_combatHUD.get(); }
  // The selected object's context buttons (bottom centre of layer 0).
  GameObjectMenu* getGameObjectMenu() const { return m_objectMenu.get(); }
  HudPrint* getHudPrint() const { return m_hudPrint.get(); }
  MoneyHUD* getMoneyHUD() const { return m_moneyHUD.get(); }
  XpHUD* getXpHUD() const { return m_xpHUD.get(); }
  ScreenDarkening* getScreenDarkening() const { return m_screenDarkening.get(); }
  // The holder of the tutorial (made with the HUD's parts; null before).
  MissionHUD* getMissionHUD() const { return m_missionHUD.get(); }
  float getFade() const { return m_fade; }
  bool isBuilt() const { return m_built; }
  MovieClip* getAnchorClip(int32_t slot) const;
  MovieClip* getTopLeftClip() const { return m_topLeftClip; }
  MovieClip* getTopClip() const { return m_topClip; }
  MovieClip* getTopRightClip() const { return m_topRightClip; }
  MovieClip* getVisitClip() const { return m_visitClip.get(); }
  // The lowest stage y of the top edge's shown clips (the experience corner, the shield and
  // builder bar, the resource counters, a visit's loot panel) that reach over the stage x range
  // [left, right]; 0 when none does. The village's labels stay below it.
  float getTopEdgeBottom(float left, float right) const;
  // The box on the stage that the centre message lines (HudPrint) cover while one shows; false
  // when none does.
  bool getMessageBand(Rect* out) const;
  MovieClip* getHintClip() const { return m_hintClip.get(); }
  TextField* getHintText() const { return m_hintText; }
  MovieClip* getPlayerNameClip() const { return m_playerNameClip; }
  MovieClip* getScoreClip() const { return m_scoreClip; }
  MovieClip* getAvailableLootClip() const { return m_availableLootClip; }
  TextField* getNameText() const { return m_nameText; }
  TextField* getExpLevelText() const { return m_expLevelText; }
  TextField* getShieldText() const { return m_shieldText; }
  TextField* getWorkerText() const { return m_workerText; }
  TextField* getPointsText() const { return m_pointsText; }
  TextField* getLootGoldText() const { return m_lootGoldText; }
  TextField* getLootElixirText() const { return m_lootElixirText; }
  MovieClip* getBattleLogCounterClip() const { return m_battleLogCounterClip; }
  HUDButton* getShopButton() const { return m_shopButton; }
  HUDButton* getHomeButton() const { return m_homeButton; }
  HUDButton* getLeaderboardsButton() const { return m_leaderboardsButton; }
  HUDButton* getSettingsButton() const { return m_settingsButton; }
  HUDButton* getFightButton() const { return m_fightButton; }
  HUDButton* getFriendsButton() const { return m_friendsButton; }
  HUDButton* getBattleLogButton() const { return m_battleLogButton; }
  HUDButton* getWorkerButton() const { return m_workerButton.get(); }
  HUDButton* getShieldButton() const { return m_shieldButton.get(); }
  const std::vector<std::unique_ptr<HUDButton>>& getButtons() const { return m_buttons; }

 private:
  void build();
  MovieClip* uiClip(const char* exportName);
  std::unique_ptr<HUDButton> attachHolderButton(const char* holderName, int32_t type,
                                                TextField** text);
  void updateHomeTexts();
  // The alliance stream panel slides over the left of the screen above layer 0: while its open
  // sheet would cover part of the object menu's row (its Info button), the menu moves right just
  // clear of it, as far as the stage's right edge lets it, and back as the panel closes.
  void keepObjectMenuClearOfStream();
  // The message lines' place: at kMessagesHeightShare of the stage, or above the battle's end
  // screen while it shows.
  void placeMessages();
  void updateCombatHUD(int32_t state);
  void updateVisibility(int32_t state, bool missionOpen);
  void updateVisitPanel(const LogicLevel& level);

  std::unique_ptr<HudContext> m_context;
  std::shared_ptr<const int> m_life = std::make_shared<const int>(0);
  std::unique_ptr<GameObjectMenu> m_objectMenu;
  std::array<std::unique_ptr<Sprite>, kLayerCount> m_layers;
  std::array<std::unique_ptr<MovieClip>, kAnchorCount> m_anchorClips;
  std::vector<std::unique_ptr<HUDButton>> m_buttons;
  bool m_built = false;
  std::unique_ptr<MovieClip> m_hintClip;
  TextField* m_hintText = nullptr;
  int32_t m_shownShieldSeconds = -1;
  MovieClip* m_playerNameClip = nullptr;
  TextField* m_expLevelText = nullptr;
  TextField* m_nameText = nullptr;
  std::unique_ptr<HUDButton> m_workerButton;
  std::unique_ptr<HUDButton> m_shieldButton;
  // Held in m_buttons (null when their instance name was missing).
  HUDButton* m_shopButton = nullptr;
  HUDButton* m_homeButton = nullptr;
  HUDButton* m_leaderboardsButton = nullptr;
  HUDButton* m_settingsButton = nullptr;
  HUDButton* m_fightButton = nullptr;
  HUDButton* m_friendsButton = nullptr;
  HUDButton* m_battleLogButton = nullptr;
  MovieClip* m_battleLogCounterClip = nullptr;
  std::unique_ptr<CombatHUD> m_combatHUD;
  // Open windows, oldest first, owned.
  PopupList m_popups;
  // Windows that opened by themselves while another was listed (showPopupWhenFree).
  std::vector<std::unique_ptr<TextBoxBase>> m_waitingPopups;
  std::unique_ptr<HudPrint> m_hudPrint;
  MovieClip* m_availableLootClip = nullptr;
  MovieClip* m_scoreClip = nullptr;
  TextField* m_lootElixirText = nullptr;
  TextField* m_pointsText = nullptr;
  TextField* m_lootGoldText = nullptr;
  TextField* m_shieldText = nullptr;
  TextField* m_workerText = nullptr;
  bool m_pointsShown = false;
  MovieClip* m_topLeftClip = nullptr;   // anchor slot 0
  std::unique_ptr<MovieClip> m_visitClip;
  MovieClip* m_topRightClip = nullptr;  // anchor slot 2
  MovieClip* m_topClip = nullptr;       // anchor slot 1
  float m_fade = 0.0f;
  int32_t m_shownFreeWorkers = -1;
  int32_t m_shownTotalWorkers = -1;
  std::unique_ptr<ScreenDarkening> m_screenDarkening;
  // The resource counters over "ui_top_right" and the experience corner over "ui_top_left"'s
  // "xp" (both drive clips the HUD owns).
  std::unique_ptr<MoneyHUD> m_moneyHUD;
  std::unique_ptr<XpHUD> m_xpHUD;
  // The tutorial of the active mission on layer 4.
  std::unique_ptr<MissionHUD> m_missionHUD;
};

}  // namespace ostrel
