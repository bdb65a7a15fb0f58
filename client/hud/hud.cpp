#include "client/hud/hud.h"

#include "client/alliance/donate_menu.h"
#include "client/menu/text_box_base.h"

namespace ostrel {

namespace {

HUD* g_hud = nullptr;

}  // namespace

HUD::~HUD() {
  if (g_hud == this) g_hud = nullptr;
  for (TextBoxBase* popup : m_popups) {
    popup->removeFromParent();
    delete popup;
  }
  m_popups.clear();
}

HUD* HUD::createInstance() {
  destroyInstance();
  g_hud = new HUD();
  return g_hud;
}

void HUD::destroyInstance() {
  HUD* hud = g_hud;
  g_hud = nullptr;
  delete hud;
}

HUD* HUD::getInstance() { return g_hud; }

void HUD::addPopup(TextBoxBase* popup) {
  if (popup != nullptr) m_popups.push_back(popup);
}

TextBoxBase* HUD::getOpenPopup(int32_t popupType) const {
  for (TextBoxBase* popup : m_popups) {
    if (popup->getPopupType() == popupType && !popup->isClosing()) return popup;
  }
  return nullptr;
}

DonateMenu* HUD::getDonateMenu() const {
  return dynamic_cast<DonateMenu*>(getOpenPopup(TextBoxBase::kTypeDonateMenu));
}

}  // namespace ostrel
