#include "client/hud/hud.h"

#include "client/alliance/donate_menu.h"
#include "client/gui/text_box_base.h"

namespace ostrel {

namespace {

HUD* g_hud = nullptr;

}  // namespace

HUD::~HUD() {
  if (g_hud == this) g_hud = nullptr;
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

bool HUD::showPopup(TextBoxBase* popup, bool show, bool centre) {
  return m_popups.showPopup(popup, show, centre);
}

TextBoxBase* HUD::getOpenPopup(int32_t popupType) const {
  return m_popups.getOpenPopup(popupType);
}

bool HUD::isModalPopupOpen() const { return m_popups.isModalPopupOpen(); }

void HUD::closePopups() { m_popups.closePopups(); }

void HUD::update(float dt) { m_popups.update(dt); }

void HUD::addPopup(TextBoxBase* popup) { m_popups.addPopup(popup); }

DonateMenu* HUD::getDonateMenu() const {
  return dynamic_cast<DonateMenu*>(getOpenPopup(TextBoxBase::kTypeDonateMenu));
}

}  // namespace ostrel
