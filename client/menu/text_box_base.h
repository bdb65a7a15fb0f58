// TextBoxBase: the base of every popup window the HUD opens (shop, troop menus, alliance
// menus, questions, donations, ...). So far it holds what the HUD's look-ups read: the window's
// popup type and its closing flag; the window's look, buttons and animations come with the
// menus.
#pragma once

#include <cstdint>

#include "common/ostrel/flash/sprite.h"

namespace ostrel {

class TextBoxBase : public Sprite {
 public:
  // Popup types of the window classes that the HUD has look-ups for.
  static constexpr int32_t kTypeAllianceMenu = 0;
  static constexpr int32_t kTypeFriendMenu = 1;
  static constexpr int32_t kTypeDonateMenu = 2;
  static constexpr int32_t kTypeUnitMenu = 3;
  static constexpr int32_t kTypeShop = 4;
  static constexpr int32_t kTypeGameObjectInfo = 5;
  static constexpr int32_t kTypeQuestionPopUp = 6;
  static constexpr int32_t kTypeMapScreen = 7;
  static constexpr int32_t kTypeNamePopup = 8;

  ~TextBoxBase() override = default;

  virtual int32_t getPopupType() const = 0;
  virtual bool isModal() const { return false; }
  // Marks the window as closing (its closing animation then runs) and stops its touches.
  void close() {
    m_closing = true;
    setInteractive(false);
  }
  bool isClosing() const { return m_closing; }

 private:
  bool m_closing = false;
};

}  // namespace ostrel
