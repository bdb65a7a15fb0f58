// DonateMenu: the window in which a player picks troops to donate to an alliance member's
// request. So far it is the popup type the HUD finds it by (`HUD::getDonateMenu`); its rows
// and buttons come with the alliance screens.
#pragma once

#include "client/gui/text_box_base.h"

namespace ostrel {

class DonateMenu : public TextBoxBase {
 public:
  int32_t getPopupType() const override { return kTypeDonateMenu; }
};

}  // namespace ostrel
