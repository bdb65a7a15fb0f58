#include "client/alliance/donate_menu.h"

#include <algorithm>

#include "client/alliance/alliance_ui.h"
#include "client/alliance/stream_item.h"
#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/ui_actions.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/message/alliance_stream.h"

namespace ostrel {

namespace {

constexpr const char* kUiFile = "sc/ui.sc";
constexpr int32_t kCharactersTable = 3;

int32_t maxDonations() {
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  // Without globals the maximum is 0, so no donation is allowed and update closes the menu.
  return globals != nullptr ? globals->getMaxTroopDonationCount() : 0;
}

}  // namespace

// --- DonateMenu -----------------------------------------------------------------------------

DonateMenu::DonateMenu() = default;

DonateMenu::DonateMenu(StreamItem* item, AllianceUi& ui)
    : TextBoxBase(kUiFile, "alliance_donate", true), m_item(item), m_ui(&ui) {
  if (const DonateStreamEntry* request = getRequest()) {
    // Snapshots of the confirmed state at opening; donations this menu sends are added to these,
    // not to later server values.
    m_countAtOpen = request->getDonationCount(ui.view().getPlayerId());
    m_usedAtOpen = request->getUsedCapacity();
  }
  MovieClip* window = getMovieClip();
  DisplayObject* area = window != nullptr ? window->getChildByName("area") : nullptr;
  const float areaWidth = area != nullptr ? area->getWidth() : 0.0f;
  m_scrollArea =
      std::make_unique<ScrollArea>(areaWidth, area != nullptr ? area->getHeight() : 0.0f);
  m_scrollArea->setScrollHorizontal(false);
  m_scrollArea->clipContent = true;
  if (area != nullptr) {
    m_scrollArea->setXY(area->getX(), area->getY());
    // The placeholder only gives the area's frame and is hidden under the scroll area.
    area->setVisible(false);
  }
  if (window != nullptr) {
    window->addChild(m_scrollArea.get());
    m_countField = window->getTextFieldByName("donate_action_count");
  }
  initCloseButton();

  // One button per troop type, in rows that wrap before one would stick out of the area.
  const LogicDataTable* table = LogicDataTables::getTable(kCharactersTable);
  float x = 0.0f;
  float y = 0.0f;
  for (int32_t i = 0; table != nullptr && i < table->getItemCount(); ++i) {
    const auto* unit = static_cast<const LogicCharacterData*>(table->getItemAt(i));
    auto button = std::make_unique<DonateItem>(unit, *this);
    button->setXY(x, y);
    m_scrollArea->addContent(button.get());
    const float width = button->getWidth();
    const float height = button->getHeight();
    m_items.push_back(std::move(button));
    x += width + kGap;
    // The width of the button just placed stands in for the next one's. If another of that width
    // would cross the area's right edge, the next button starts a new row at x 0.
    if (x + width > areaWidth) {
      y += height + kGap;
      x = 0.0f;
    }
  }
}

DonateMenu::~DonateMenu() {
  // Content is detached before the buttons it points at are deleted, and only then does the area
  // itself go.
  if (m_scrollArea != nullptr) m_scrollArea->removeAllContent();
  m_items.clear();
  m_scrollArea.reset();
}

bool DonateMenu::touchBegan(const Touch& touch) {
  TextBoxBase::touchBegan(touch);
  // The touch is reported as handled whatever the base class returned.
  return true;
}

bool DonateMenu::touchEnded(const Touch& touch) {
  TextBoxBase::touchEnded(touch);
  return true;
}

void DonateMenu::buttonClicked(CustomButton* /*button*/) { close(); }

const DonateStreamEntry* DonateMenu::getRequest() const {
  // A closing menu may outlive its item (the item closes the menu as it is deleted, and a
  // captured touch can still end on one of the menu's buttons): the item is not read then.
  if (isClosing()) return nullptr;
  const StreamEntry* entry = m_item != nullptr ? m_item->getEntry() : nullptr;
  if (entry == nullptr || entry->getStreamEntryType() != DonateStreamEntry::kType) return nullptr;
  return static_cast<const DonateStreamEntry*>(entry);
}

int32_t DonateMenu::confirmedCount() const {
  const DonateStreamEntry* request = getRequest();
  return request != nullptr && m_ui != nullptr
             ? request->getDonationCount(m_ui->view().getPlayerId())
             : 0;
}

int32_t DonateMenu::countedDonations() const {
  // Taking the larger value means an unconfirmed donation counts once until the server catches up
  // and is not counted twice afterwards. Opened at 2 with one sent and the server still at 2 gives
  // 3; once the server reaches 3, max(3, 3) is 3.
  return std::max(confirmedCount(), m_countAtOpen + m_sentCount);
}

int32_t DonateMenu::countedUsedCapacity() const {
  const DonateStreamEntry* request = getRequest();
  if (request == nullptr) return 0;
  return std::max(request->getUsedCapacity(), m_usedAtOpen + m_sentHousing);
}

bool DonateMenu::mayDonateUnit(const LogicCharacterData* unit) const {
  const DonateStreamEntry* request = getRequest();
  if (request == nullptr || unit == nullptr || m_ui == nullptr) return false;
  const LogicLong* me = m_ui->view().getPlayerId();
  // The request's own rules on its confirmed state (never one's own request, the unit fits,
  // the maximum not reached) ...
  if (!request->canDonateUnit(me, unit)) return false;
  // ... and again with what this menu sent and the server has not confirmed yet.
  if (countedDonations() >= maxDonations()) return false;
  // Free room is the castle capacity less the counted use. With a capacity of 20 and 15 counted, a
  // unit of housing 5 fits and one of housing 6 does not.
  return unit->getHousingSpace() <= request->getCastleCapacity() - countedUsedCapacity();
}

bool DonateMenu::donate(const LogicCharacterData* unit) {
  if (!mayDonateUnit(unit)) return false;
  auto* message = new DonateAllianceUnitMessage();
  message->setUnit(unit);
  // m_item is not null here: mayDonateUnit succeeded only because getRequest found the item's
  // request.
  message->setStreamEntryId(m_item->getEntryId());
  m_ui->sender().sendMessage(message);
  ++m_sentCount;
  m_sentHousing += unit->getHousingSpace();
  return true;
}

void DonateMenu::update(float dt) {
  TextBoxBase::update(dt);
  if (isClosing() || m_ui == nullptr) return;
  for (auto& item : m_items) item->update(dt);
  const DonateStreamEntry* request = getRequest();
  if (request == nullptr) return;
  const LogicLong* me = m_ui->view().getPlayerId();
  const int32_t count = countedDonations();
  // Either capacity reading counts as full: the server's own, or the one that includes this menu's
  // unconfirmed donations.
  const bool full = request->getUsedCapacity() >= request->getCastleCapacity() ||
                    countedUsedCapacity() >= request->getCastleCapacity();
  if (!request->canDonate(me, false) || full || count >= maxDonations()) close();
  if (m_countField != nullptr) {
    // The counter shows only server-confirmed donations, while the closing test above uses the
    // counted ones.
    m_countField->setText(String::format("%i/%i", confirmedCount(), maxDonations()));
  }
}

// --- DonateItem -----------------------------------------------------------------------------

DonateItem::DonateItem(const LogicCharacterData* unit, DonateMenu& menu)
    : m_unit(unit), m_menu(menu) {
  setHoldRepeat(true);
  MovieClip* clip = ResourceManager::getMovieClip(kUiFile, "alliance_donate_button");
  if (clip != nullptr) {
    m_icon = std::make_unique<DataIcon>(unit);
    m_icon->replaceInstanceWithIcon(clip, "icon", true);
    Rect bounds;
    clip->getBounds(clip, &bounds);
    // Shifting by the bounds' top-left puts the drawn content at the button's origin, so the x and
    // y the menu sets place the button's top-left corner.
    clip->setXY(-bounds.left, -bounds.top);
    m_donatedCountField = clip->getTextFieldByName("troop_donate_count");
    setMovieClip(clip, true);
  }
  updateState();
  if (m_donatedCountField != nullptr) m_donatedCountField->setNumber(getDonatedCount(), 0);
}

DonateItem::~DonateItem() {
  m_icon.reset();
  m_donatedCountField = nullptr;
}

void DonateItem::update(float dt) {
  updateHoldRepeat(dt);
  updateState();
}

int32_t DonateItem::getDonatedCount() const {
  const DonateStreamEntry* request = m_menu.getRequest();
  return request != nullptr
             ? request->getDonatedUnitCount(m_menu.getUi().view().getPlayerId(), m_unit)
             : 0;
}

void DonateItem::updateState() {
  LogicClientAvatar* avatar = m_menu.getUi().view().getPlayerClientAvatar();
  const int32_t owned = avatar != nullptr ? avatar->getUnitCount(m_unit) : 0;
  if (MovieClip* face = getTextClip()) {
    if (TextField* text = face->getTextFieldByName("text")) {
      text->setText(GUIHelpers::getText("TID_UNITS_LEFT")
                        .replace("<number>", String::format("%i", owned)));
    }
  }
  // A button greys out when the player owns none of the unit or when the menu would refuse it.
  setGreyscale(owned < 1 || !m_menu.mayDonateUnit(m_unit));
  if (m_donatedCountField != nullptr) m_donatedCountField->setNumber(getDonatedCount(), 0);
}

void DonateItem::notifyClicked() {
  VanticButton::notifyClicked();
  LogicClientAvatar* avatar = m_menu.getUi().view().getPlayerClientAvatar();
  // Owning none stops here, before the analytics event; the menu's donate still applies its own
  // checks.
  if (avatar == nullptr || avatar->getUnitCount(m_unit) < 1) return;
  AllianceUi::trackChatEvent("sent units");
  m_menu.donate(m_unit);
}

}  // namespace ostrel
