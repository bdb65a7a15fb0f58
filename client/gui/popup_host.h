// PopupHost: where windows are shown (the in-game HUD implements it; tests use a fake over the
// same PopupList). PopupList: the rules every host shares: the open windows in opening order,
// owned; opening a window closes every open window that is not modal, and a window that is not
// modal is refused (deleted at once) while a modal one is open and not closing; each frame every
// listed window is updated and a closed one whose animation has ended is deleted and unlisted.
//
// Ownership: a window is never deleted from inside one of its own functions. close() only marks
// it; the deletion waits for the host's next update, which runs outside every window. A window
// that shows another from its click handler is safe too: the new window is only appended.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

class Sprite;
class TextBoxBase;

class PopupHost {
 public:
  virtual ~PopupHost() = default;

  // show true: takes the window, closes the open windows that are not modal, and shows it
  // (centred on the stage when centre is true); refused and deleted when it is not modal while
  // a modal window is open. Answers whether it is shown. A window already shown stays as it is.
  // show false: closes that window.
  virtual bool showPopup(TextBoxBase* popup, bool show, bool centre) = 0;
  // The first open window of that popup type that is not closing, or null.
  virtual TextBoxBase* getOpenPopup(int32_t popupType) const = 0;
  // Whether a modal window is open and not closing.
  virtual bool isModalPopupOpen() const = 0;
  // Closes every open window that is not modal.
  virtual void closePopups() = 0;
};

class PopupList {
 public:
  // Windows are added to layer (not owned; null: to no layer).
  explicit PopupList(Sprite* layer = nullptr) : m_layer(layer) {}
  PopupList(const PopupList&) = delete;
  PopupList& operator=(const PopupList&) = delete;
  // Deletes every listed window.
  ~PopupList();

  bool showPopup(TextBoxBase* popup, bool show, bool centre);
  // Appends without the opening rules (and without a layer): for hosts that place windows
  // themselves.
  void addPopup(TextBoxBase* popup);
  TextBoxBase* getOpenPopup(int32_t popupType) const;
  bool isModalPopupOpen() const;
  void closePopups();
  // Updates every listed window (windows shown during the loop included), then deletes and
  // unlists every window that is closing with an open progress of 0.
  void update(float dt);
  // Deletes every window now.
  void clear();

  void setLayer(Sprite* layer) { m_layer = layer; }
  Sprite* getLayer() const { return m_layer; }
  const std::vector<TextBoxBase*>& getPopups() const { return m_popups; }

  // The position that centres a window on a stage of that size: x = (stage width - width x
  // x scale) / 2 minus the left edge of its bounds, y likewise, floored.
  static void centre(TextBoxBase* popup, float stageWidth, float stageHeight);

 private:
  Sprite* m_layer;
  // Owned (see the top of the file): showPopup and addPopup take a window, update and clear
  // delete it. Raw so that getPopups is the live list the hosts and their tests read.
  std::vector<TextBoxBase*> m_popups;
};

}  // namespace ostrel
