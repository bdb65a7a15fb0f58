// HUD: the in-game heads-up display (one instance while the game mode runs). So far it is the
// popup host of the game's windows: the open windows (oldest first, owned) with the opening
// rules of PopupList, and the look-up of the open window of a kind. Its layers, bars and
// messages come with the HUD itself.
#pragma once

#include <cstdint>
#include <vector>

#include "client/gui/popup_host.h"

namespace ostrel {

class DonateMenu;
class TextBoxBase;

class HUD : public PopupHost {
 public:
  HUD() = default;
  HUD(const HUD&) = delete;
  HUD& operator=(const HUD&) = delete;
  ~HUD() override;

  static HUD* createInstance();
  static void destroyInstance();
  // The instance, or null.
  static HUD* getInstance();

  bool showPopup(TextBoxBase* popup, bool show, bool centre) override;
  TextBoxBase* getOpenPopup(int32_t popupType) const override;
  bool isModalPopupOpen() const override;
  void closePopups() override;
  // Updates the open windows and deletes the ones whose closing has ended.
  void update(float dt);

  // Appends an open window to the list and takes it (no opening rules).
  void addPopup(TextBoxBase* popup);
  const std::vector<TextBoxBase*>& getPopups() const { return m_popups.getPopups(); }
  // The open donation menu (popup type 2), or null. The alliance stream and its items ask.
  DonateMenu* getDonateMenu() const;

 private:
  PopupList m_popups;
};

}  // namespace ostrel
