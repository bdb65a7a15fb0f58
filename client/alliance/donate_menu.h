// DonateMenu: the popup next to a troop request in the alliance stream, with one DonateItem
// button per troop type; each press (or repeat while held) donates one unit by sending a
// DonateAllianceUnitMessage (14310). It shows how many units the player gave out of the
// allowed maximum and closes itself once the player may give no more.
//
// Donations sent and not yet confirmed by the server count against the request's free space
// and the player's maximum, so a held button never sends past either; a unit is sent only when
// the request's rule for that unit (canDonateUnit, over the counted state) accepts it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/text_box_base.h"
#include "client/gui/vantic_button.h"

namespace ostrel {

class AllianceUi;
class DataIcon;
class DonateStreamEntry;
class LogicCharacterData;
class ScrollArea;
class StreamItem;
class TextField;

class DonateMenu;

class DonateItem : public VanticButton {
 public:
  DonateItem(const LogicCharacterData* unit, DonateMenu& menu);
  ~DonateItem() override;

  void update(float dt);
  void updateState();
  int32_t getDonatedCount() const;
  void notifyClicked() override;

  const LogicCharacterData* getUnit() const { return m_unit; }
  TextField* getDonatedCountField() const { return m_donatedCountField; }

 private:
  const LogicCharacterData* m_unit;
  DonateMenu& m_menu;
  TextField* m_donatedCountField = nullptr;
  std::unique_ptr<DataIcon> m_icon;
};

class DonateMenu : public TextBoxBase {
 public:
  static constexpr float kGap = 10.0f;

  // The menu of a troop request's item (not owned; the item closes the menu when it goes).
  DonateMenu(StreamItem* item, AllianceUi& ui);
  // A bare menu (no item): only its popup type.
  DonateMenu();
  ~DonateMenu() override;

  int32_t getPopupType() const override { return kTypeDonateMenu; }
  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void buttonClicked(CustomButton* button) override;
  void update(float dt) override;

  StreamItem* getStreamItem() const { return m_item; }
  const std::vector<std::unique_ptr<DonateItem>>& getItems() const { return m_items; }
  TextField* getCountField() const { return m_countField; }
  ScrollArea* getScrollArea() const { return m_scrollArea.get(); }

  // The request, or null when the item's entry is no troop request or the menu is closing.
  const DonateStreamEntry* getRequest() const;
  // The player's donations to the request, confirmed or sent.
  int32_t countedDonations() const;
  // Whether one more unit of that type may be sent now (sent ones counted).
  bool mayDonateUnit(const LogicCharacterData* unit) const;
  // Sends one unit when mayDonateUnit; answers whether it was sent.
  bool donate(const LogicCharacterData* unit);
  AllianceUi& getUi() const { return *m_ui; }

 private:
  // The request's confirmed state when the menu opened and what this menu sent since.
  int32_t confirmedCount() const;
  int32_t countedUsedCapacity() const;

  StreamItem* m_item = nullptr;
  AllianceUi* m_ui = nullptr;
  std::unique_ptr<ScrollArea> m_scrollArea;
  std::vector<std::unique_ptr<DonateItem>> m_items;
  TextField* m_countField = nullptr;
  int32_t m_countAtOpen = 0;
  int32_t m_usedAtOpen = 0;
  int32_t m_sentCount = 0;
  int32_t m_sentHousing = 0;
};

}  // namespace ostrel
