// TextBoxBase: the base of every popup window (shop, troop window, questions, name entry, object
// information, battle log, map, settings, alliance and friend menus, information boxes): a
// VanticGUIContainer over one exported clip that shrinks to fit a small screen, opens and closes
// with a short scale bulge (a sixth of a second; the alpha follows the open progress), turns a
// text field whose text is too tall into a scrolling area, makes its close button from the
// clip's "close_button" child, and answers the host's questions: popup type, modal, animated.
//
// A window never deletes itself: close() marks it, and its PopupHost deletes it at its next
// update once the closing animation is over.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/vantic_gui_container.h"

namespace ostrel {

class GameObject;
class ScrollArea;
class TextField;
class VanticButton;

class TextBoxBase : public VanticGUIContainer {
 public:
  // Popup types of the windows of the game.
  static constexpr int32_t kTypeAllianceMenu = 0;
  static constexpr int32_t kTypeFriendMenu = 1;
  static constexpr int32_t kTypeDonateMenu = 2;
  static constexpr int32_t kTypeUnitMenu = 3;
  static constexpr int32_t kTypeShop = 4;
  static constexpr int32_t kTypeGameObjectInfo = 5;
  static constexpr int32_t kTypeQuestionPopUp = 6;
  static constexpr int32_t kTypeMapScreen = 7;
  static constexpr int32_t kTypeNamePopup = 8;
  static constexpr int32_t kTypeBattleReportBox = 9;
  static constexpr int32_t kTypeSettingsScreen = 10;
  static constexpr int32_t kTypeGameLog = 11;
  static constexpr int32_t kTypePlayerActionMenu = 12;
  static constexpr int32_t kTypeAllianceMemberMenu = 13;
  static constexpr int32_t kTypeBattleBriefingScreen = 14;
  static constexpr int32_t kTypeAllianceJoinRequestPopup = 15;
  static constexpr int32_t kTypeCastleRepairScreen = 16;
  static constexpr int32_t kTypeAboutScreen = 17;

  static constexpr const char* kCloseButton = "close_button";
  // How fast the open progress moves (per second) and how far the bulge grows.
  static constexpr float kOpenSpeed = 6.0f;
  static constexpr float kBulge = 0.15f;

  // No window clip (the scale is 1).
  TextBoxBase();
  // The window clip is the export of the loaded asset file (GUIHelpers::getMovieClip); on a
  // small screen it shrinks to fit the stage unless keepScale.
  TextBoxBase(const String& fileName, const String& exportName, bool keepScale);
  ~TextBoxBase() override;

  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  // The window clip's size measured at construction, before any scaling.
  float getWidth() override { return m_width; }
  float getHeight() override { return m_height; }

  // The open and close animation, then the scroll areas. Windows that override it call it.
  void update(float dt) override;

  virtual bool isModal() const { return false; }
  // Nobody asks it; false.
  virtual bool reservedQuery() const { return false; }
  virtual int32_t getPopupType() const = 0;
  // A window that answers false opens and closes at once.
  virtual bool isAnimated() const { return true; }
  // A client object whose logic object is gone; windows that show one close themselves.
  virtual void gameObjectRemoved(GameObject* object);

  // Sets the text of the window clip's text field of that name; with scrollIfLong and a text
  // taller than the field, the field scrolls inside its former rectangle. A missing field (or a
  // child of that name that is no text field) warns and changes nothing.
  void setText(const char* instanceName, const String& text, bool scrollIfLong);
  // The close button from the clip's "close_button" child (null, with the container's warning,
  // when the clip has none).
  void initCloseButton();
  // Marks the window as closing and stops its touches; the host deletes it once the closing
  // animation is over. A closing window is never reopened.
  void close();
  bool isClosing() const { return m_closing; }
  void clearScrollAreas();

  VanticButton* getCloseButton() const { return m_closeButton; }
  float getBaseScale() const { return m_baseScale; }
  float getOpenProgress() const { return m_openProgress; }
  int32_t getScrollAreaCount() const { return static_cast<int32_t>(m_scrollAreas.size()); }
  ScrollArea* getScrollArea(int32_t index) const {
    return m_scrollAreas[static_cast<size_t>(index)].get();
  }

  // The fit-to-screen scale of a window of that size on a stage of that size: the smaller of
  // stage / window on each axis and 1 (an axis of size 0 or less counts as 1).
  static float fitScale(float width, float height, float stageWidth, float stageHeight);
  // The bulge of the open progress p: 1 + 0.15 x e, with e the quadratic ease-out of the
  // triangle 2p (p <= 0.5) or 2 - 2p.
  static float bulgeScale(float openProgress);

 private:
  void initLayout();

  bool m_closing = false;
  VanticButton* m_closeButton = nullptr;  // owned by the container's button list
  float m_width = 0.0f;
  float m_height = 0.0f;
  float m_baseScale = 1.0f;
  bool m_fitToScreen = true;
  float m_openProgress = 0.0f;
  // In pairs: each area shows its text field (taken out of the window clip, so owned here).
  std::vector<std::unique_ptr<ScrollArea>> m_scrollAreas;
  std::vector<std::unique_ptr<TextField>> m_scrollTexts;
};

}  // namespace ostrel
