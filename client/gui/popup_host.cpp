/*
 * Applies the shared window rules over one owned list: showPopup checks the list, closes the
 * windows that are not modal and appends, update runs every window and then deletes the ones that
 * have finished closing, and centre places a window on the stage. Windows are deleted in update,
 * in clear, and in showPopup when it refuses one.
 */
#include "client/gui/popup_host.h"

#include <algorithm>
#include <cmath>

#include "client/gui/text_box_base.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"

namespace ostrel {

PopupList::~PopupList() { clear(); }

void PopupList::clear() {
  // The list is emptied before any deletion, so getPopups never hands out a window that is being
  // freed.
  std::vector<TextBoxBase*> popups;
  popups.swap(m_popups);
  for (TextBoxBase* popup : popups) delete popup;
}

bool PopupList::showPopup(TextBoxBase* popup, bool show, bool centre) {
  if (popup == nullptr) return false;
  if (!show) {
    // Closing only marks the window. It stays listed until update removes it, and the answer is
    // false either way.
    popup->close();
    return false;
  }
  // A window already listed stays as it is (a closing one is never reopened).
  if (std::find(m_popups.begin(), m_popups.end(), popup) != m_popups.end()) {
    return !popup->isClosing();
  }
  const bool modalOpen = isModalPopupOpen();
  closePopups();
  // The windows that are not modal are closed even when the new window is then refused. For
  // example, with a modal window and a plain one open, a new plain window closes the old plain one
  // and is itself deleted.
  if (!popup->isModal() && modalOpen) {
    delete popup;
    return false;
  }
  if (centre) {
    if (const Stage* stage = Stage::getInstance()) {
      PopupList::centre(popup, static_cast<float>(stage->getWidth()),
                        static_cast<float>(stage->getHeight()));
    }
  }
  m_popups.push_back(popup);
  if (m_layer != nullptr) m_layer->addChild(popup);
  return true;
}

void PopupList::addPopup(TextBoxBase* popup) {
  if (popup != nullptr) m_popups.push_back(popup);
}

TextBoxBase* PopupList::getOpenPopup(int32_t popupType) const {
  for (TextBoxBase* popup : m_popups) {
    if (popup->getPopupType() == popupType && !popup->isClosing()) return popup;
  }
  return nullptr;
}

bool PopupList::isModalPopupOpen() const {
  for (TextBoxBase* popup : m_popups) {
    if (popup->isModal() && !popup->isClosing()) return true;
  }
  return false;
}

void PopupList::closePopups() {
  for (TextBoxBase* popup : m_popups) {
    if (!popup->isModal()) popup->close();
  }
}

void PopupList::update(float dt) {
  // By index: a window may show another from its update, which appends to the list.
  for (size_t i = 0; i < m_popups.size(); ++i) m_popups[i]->update(dt);
  for (size_t i = 0; i < m_popups.size();) {
    TextBoxBase* popup = m_popups[i];
    if (popup->isClosing() && popup->getOpenProgress() <= 0.0f) {
      // Erasing does not advance i, so the next window moves into slot i.
      m_popups.erase(m_popups.begin() + static_cast<std::ptrdiff_t>(i));
      delete popup;
    } else {
      ++i;
    }
  }
}

void PopupList::centre(TextBoxBase* popup, float stageWidth, float stageHeight) {
  Rect bounds;
  popup->getBounds(nullptr, &bounds);  // scaled, without the window's own position
  // Subtracting bounds.left moves the clip's left edge, not its origin, into the centre. Example:
  // stage 1000, width 800 at scale 0.5, bounds.left -200 gives (1000 - 400) / 2 + 200 = 500.
  const float x = (stageWidth - popup->getWidth() * popup->getScaleX()) / 2.0f - bounds.left;
  const float y = (stageHeight - popup->getHeight() * popup->getScaleY()) / 2.0f - bounds.top;
  popup->setXY(std::floor(x), std::floor(y));
}

}  // namespace ostrel
