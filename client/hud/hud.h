// HUD: the in-game heads-up display (one instance while the game mode runs). So far it holds
// the open popup windows (oldest first, owned) and finds the open window of a kind: the first
// of that popup type that is not closing. Its layers, bars, messages and the opening and
// closing rules of showPopup come with the HUD itself.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel {

class DonateMenu;
class TextBoxBase;

class HUD {
 public:
  HUD() = default;
  HUD(const HUD&) = delete;
  HUD& operator=(const HUD&) = delete;
  ~HUD();

  static HUD* createInstance();
  static void destroyInstance();
  // The instance, or null.
  static HUD* getInstance();

  // Appends an open window to the list and takes it.
  void addPopup(TextBoxBase* popup);
  const std::vector<TextBoxBase*>& getPopups() const { return m_popups; }
  // The first window of the list of that type that is not closing, or null.
  TextBoxBase* getOpenPopup(int32_t popupType) const;
  // The open donation menu (popup type 2), or null. The alliance stream and its items ask.
  DonateMenu* getDonateMenu() const;

 private:
  std::vector<TextBoxBase*> m_popups;
};

}  // namespace ostrel
