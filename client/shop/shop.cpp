/*
 * Runs the shop window: a top bar with a title and back and close buttons, a bottom bar with one
 * counter per resource row, and a scroll area that shows either the six category tiles or the
 * items of one category. A tile click only records the category, and update shows it on the next
 * frame, because building a page deletes the tiles. Each update then advances the scroll area,
 * places the tutorial arrow over the highlighted item, updates the items and reloads the counters
 * from the player avatar. Tiles, items, counters, the scroll area and the arrow are owned here and
 * released in a fixed order. The back and close buttons belong to the container.
 */
#include "client/shop/shop.h"

#include <algorithm>
#include <utility>

#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/hud/hud_button.h"
#include "client/shop/shop_context.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"

namespace ostrel {

namespace {

// Scroll content alignment: centred both ways (category page); left edge, centred vertically
// (item page).
constexpr int32_t kAlignCentre = 3;
constexpr int32_t kAlignLeftMiddle = 10;

struct CategoryRow {
  const char* title;
  const char* icon;
};

// The table is indexed by category number. getCategoryName accepts 0 to 6, while getCategoryIcon
// and the category list stop at 5, so the builders row has a name but no tile or icon.
constexpr CategoryRow kCategories[] = {
    {"TID_SHOP_CATEGORY_RESOURCE_BUILDINGS", "icon_resource_buildings"},
    {"TID_SHOP_CATEGORY_ARMY_BUILDINGS", "icon_army_buildings"},
    {"TID_SHOP_CATEGORY_DEFENSE_BUILDINGS", "icon_defense_buildings"},
    {"TID_SHOP_CATEGORY_DECOS", "icon_decos"},
    {"TID_SHOP_CATEGORY_TREASURE", "icon_treasure"},
    {"TID_SHOP_CATEGORY_SHIELD", "icon_shield"},
    {"TID_SHOP_CATEGORY_BUILDERS", nullptr},
};

// Puts `button` where `child` of `parent` was, with `child` as its face (the child keeps no
// matrix of its own: the button takes its place).
void wrapChild(MovieClip* parent, DisplayObject* child, CustomButton* button) {
  parent->replaceChild(child, button);
  child->getMatrix() = Matrix2x3();
  button->setMovieClip(child, true);
}

}  // namespace

// ---- ShopCategoryItem ----

ShopCategoryItem::ShopCategoryItem(int32_t category, Shop* shop)
    : m_shop(shop), m_category(category) {
  // Each tile loads its own copy of the face. If the face is missing, the tile is left with no
  // face and no icon, and the destructor's reset then does nothing.
  MovieClip* face = ResourceManager::getMovieClip(Shop::kFile, kExport);
  if (face == nullptr) return;
  m_icon = std::make_unique<DataIcon>(nullptr);
  if (const char* icon = getCategoryIcon(category)) {
    // Without an icon name, the DataIcon keeps the null clip it was built with.
    m_icon->setClip(ResourceManager::getMovieClip(Shop::kFile, icon));
  }
  m_icon->replaceInstanceWithIcon(face, "icon", false);
  if (TextField* title = GUIHelpers::findTextField(face, "title", "ShopCategoryItem")) {
    title->setText(GameView::current().getText(getCategoryName(category).c_str()));
  }
  setMovieClip(face, true);
}

ShopCategoryItem::~ShopCategoryItem() {
  // The icon sits inside the face, which the button deletes after this body: take it out
  // first so it is deleted once.
  m_icon.reset();
}

String ShopCategoryItem::getCategoryName(int32_t category) {
  // Any category outside 0 to 6, e.g. -1 or 7, shows the shield title.
  if (category < 0 || category > 6) category = Shop::kCategoryShield;
  return String(kCategories[category].title);
}

const char* ShopCategoryItem::getCategoryIcon(int32_t category) {
  if (category < 0 || category > 5) return nullptr;
  return kCategories[category].icon;
}

void ShopCategoryItem::notifyClicked() {
  // The base notification runs first; the page change itself waits for Shop::update.
  VanticButton::notifyClicked();
  // The page change deletes this button: the shop runs it at its next update.
  m_shop->requestCategory(m_category);
}

// ---- Shop ----

Shop::Shop(int32_t category, ShopContext* context)
    : TextBoxBase(kFile, kExport, true),
      m_context(context != nullptr ? context : &ShopContext::defaultContext()) {
  setName("shop");
  setOwnInteractive(true);
  MovieClip* clip = getMovieClip();
  MovieClip* topBar = clip != nullptr ? GUIHelpers::findMovieClip(clip, "top_bar", "Shop") : nullptr;
  m_bottomBar = clip != nullptr ? GUIHelpers::findMovieClip(clip, "bottom_bar", "Shop") : nullptr;
  if (clip != nullptr) clip->setInteractive(true);
  if (topBar != nullptr) m_titleText = GUIHelpers::findTextField(topBar, "title", "Shop");

  // Resource counters: one per resources row, never taking touches.
  if (m_bottomBar != nullptr) {
    const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
    // Counter i belongs to resource row i; updateResourceBar relies on this order when it reads
    // the same table by index.
    for (int32_t i = 0; resources != nullptr && i < resources->getItemCount(); ++i) {
      auto button = std::make_unique<HUDButton>(HUDButton::kShop);
      button->setOwnInteractive(false);
      String name = resources->getItemAt(i)->getName();
      if (DisplayObject* face = m_bottomBar->getChildByName(name)) {
        wrapChild(m_bottomBar, face, button.get());
      } else {
        // Even without a face a counter is added, so the indices stay aligned with the table rows.
        Debugger::warning(String("Shop: no counter for ") + name);
        m_bottomBar->addChild(button.get());
      }
      button->setInteractive(false);
      m_resourceButtons.push_back(std::move(button));
    }
  }

  // Back and close buttons of the top bar, registered with the container (which deletes them).
  for (const char* name : {"back_button", "close_button"}) {
    DisplayObject* face = topBar != nullptr ? topBar->getChildByName(name) : nullptr;
    if (face == nullptr) {
      Debugger::warning(String("Shop: no ") + name);
      continue;
    }
    // The button is created raw and handed to the container by adoptButton; only the back button
    // is kept, and close reaches buttonClicked's other branch.
    auto* button = new VanticButton();
    wrapChild(topBar, face, button);
    button->setName(String(name));
    adoptButton(button);
    if (String(name) == "back_button") m_backButton = button;
  }

  // The scroll area on the "item_area" marker.
  TextField* area = clip != nullptr ? GUIHelpers::findTextField(clip, "item_area", "Shop") : nullptr;
  // Without the marker the area falls back to 600 by 300 at the clip's origin.
  float width = area != nullptr ? area->getWidth() : 600.0f;
  float height = area != nullptr ? area->getHeight() : 300.0f;
  m_scrollArea = std::make_unique<ScrollArea>(width, height);
  m_scrollArea->setScrollVertical(false);
  m_scrollArea->setZoomEnabled(false);
  m_scrollArea->clipContent = true;  // the pages scroll inside the marker only
  if (area != nullptr) m_scrollArea->setXY(area->getX(), area->getY());
  if (clip != nullptr) clip->addChild(m_scrollArea.get());

  if (category == kCategoryList) {
    // The back button appears on category pages only when the shop was opened on the list; opened
    // on a category, this flag keeps its initial value.
    m_showBackButton = true;
    showCategoryList();
  } else {
    showCategory(category);
  }
}

Shop::~Shop() {
  // The arrow, items and buttons leave their parents as they go; the items before the scroll
  // area they lie in (member order).
  m_arrow.reset();
  m_items.clear();
  m_resourceButtons.clear();
  m_categoryItems.clear();
  m_scrollArea.reset();
}

void Shop::clearPage() {
  // The scroll area drops its content before the vectors delete the items and tiles it held.
  m_scrollArea->removeAllContent();
  m_items.clear();
  m_categoryItems.clear();
}

void Shop::showCategoryList() {
  // A queued category request is dropped, so it cannot replace the list on the next update.
  m_pendingCategory.reset();
  m_shownCategory = kCategoryList;
  if (m_backButton != nullptr) m_backButton->setVisible(false);
  m_scrollArea->setAlignFlags(kAlignCentre);
  if (m_titleText != nullptr) m_titleText->setText(GameView::current().getText("TID_SHOP_TITLE"));
  clearPage();
  // Tiles fill two rows, column by column: with w=100 and h=80, tile 3 has column 1 and row 1, so
  // it sits at (160, 130).
  for (int32_t i = 0; i < 6; ++i) {
    auto item = std::make_unique<ShopCategoryItem>(i, this);
    float w = item->getWidth();
    float h = item->getHeight();
    item->setXY(static_cast<float>(i / 2) * (w + 10.0f) + w / 2.0f,
                static_cast<float>(i % 2) * (h + 10.0f) + h / 2.0f);
    m_scrollArea->addContent(item.get());
    m_categoryItems.push_back(std::move(item));
  }
}

void Shop::createItems(int32_t category) {
  // Prices and limits are read from the level (the builders' cost depends on the builders
  // owned): without a game there is nothing to offer.
  if (GameView::current().getLevel() == nullptr) {
    Debugger::warning("Shop: no level, the page stays empty");
    return;
  }
  LogicClientAvatar* avatar = GameView::current().getPlayerClientAvatar();
  auto add = [this](const LogicData* data) { m_items.push_back(std::make_unique<ShopItem>(data, this)); };

  const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding);
  // Only buildings with a class that can be bought and that are not locked are offered; the
  // builders page picks the worker class.
  for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
    const auto* building = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
    const LogicBuildingClassData* cls = building->getBuildingClass();
    if (cls == nullptr || !cls->canBuy() || building->isLocked()) continue;
    bool fits = (category == kCategoryResource && cls->isShopCategoryResource()) ||
                (category == kCategoryArmy && cls->isShopCategoryArmy()) ||
                (category == kCategoryDefense && cls->isShopCategoryDefense()) ||
                (category == kCategoryBuilders && cls->isWorker());
    if (fits) add(building);
  }
  if (category == kCategoryShield) {
    const LogicDataTable* shields = LogicDataTables::getTable(LogicDataType::kShield);
    // The shield page lists every shield row, with no filter.
    for (int32_t i = 0; i < shields->getItemCount(); ++i) add(shields->getItemAt(i));
  }
  if (category == kCategoryTreasure) {
    // Diamond packs follow the order of the context's product list; products that name no enabled
    // billing package are skipped.
    for (const BillingProduct& product : m_context->getProducts()) {
      const LogicBillingPackagesData* package =
          LogicDataTables::getBillingPackageByName(product.productId, nullptr);
      if (package == nullptr || !package->isEnabled()) continue;
      m_items.push_back(std::make_unique<ShopItem>(package, this, product));
    }
    const LogicDataTable* packs = LogicDataTables::getTable(LogicDataType::kResourcePack);
    // Resource packs need a player avatar, and each pack is asked whether it is available to that
    // avatar.
    for (int32_t i = 0; avatar != nullptr && i < packs->getItemCount(); ++i) {
      const auto* pack = static_cast<const LogicResourcePackData*>(packs->getItemAt(i));
      if (pack->isAvailable(avatar)) add(pack);
    }
  }
  if (category == kCategoryDefense) {
    const LogicDataTable* traps = LogicDataTables::getTable(LogicDataType::kTrap);
    // The defense page lists every trap after the defensive buildings.
    for (int32_t i = 0; i < traps->getItemCount(); ++i) add(traps->getItemAt(i));
  }
  if (category == kCategoryDecos) {
    const LogicDataTable* decos = LogicDataTables::getTable(LogicDataType::kDeco);
    for (int32_t i = 0; i < decos->getItemCount(); ++i) {
      const auto* deco = static_cast<const LogicDecoData*>(decos->getItemAt(i));
      // Decos with a maximum count of 0 are never offered.
      if (deco->getMaxCount() > 0) add(deco);
    }
  }
}

void Shop::showCategory(int32_t category) {
  m_pendingCategory.reset();
  m_shownCategory = category;
  if (m_backButton != nullptr) {
    // The back button survives page changes, so its state is reset to idle on each category page.
    m_backButton->setState(CustomButton::kIdle);
    m_backButton->setVisible(m_showBackButton);
  }
  if (m_titleText != nullptr) {
    m_titleText->setText(
        GameView::current().getText(ShopCategoryItem::getCategoryName(category).c_str()));
  }
  m_scrollArea->setAlignFlags(kAlignLeftMiddle);
  clearPage();
  createItems(category);
  // A stable sort keeps equal items in creation order (diamond packs before resource packs,
  // shields in table order) on every page size.
  std::stable_sort(m_items.begin(), m_items.end(),
                   [](const std::unique_ptr<ShopItem>& a, const std::unique_ptr<ShopItem>& b) {
                     return compareItems(a.get(), b.get());
                   });
  for (size_t i = 0; i < m_items.size(); ++i) {
    ShopItem* item = m_items[i].get();
    float w = item->getWidth();
    float h = item->getHeight();
    // This is the same two-row layout as the list with a 20-unit column gap: item 5 has column 2
    // and row 1.
    item->setXY(static_cast<float>(i / 2) * (w + 20.0f) + w / 2.0f,
                static_cast<float>(i % 2) * (h + 10.0f) + h / 2.0f);
    m_scrollArea->addContent(item);
  }
}

bool Shop::compareItems(const ShopItem* a, const ShopItem* b) {
  if (a->getKind() == ShopItem::Kind::kDeco && b->getKind() == ShopItem::Kind::kDeco) {
    bool aPremium = a->getPriceResource() != nullptr && a->getPriceResource()->isPremiumCurrency();
    bool bPremium = b->getPriceResource() != nullptr && b->getPriceResource()->isPremiumCurrency();
    // Among decos, those not priced in premium currency come first; the required experience level
    // breaks ties. Any other pair, including a deco against a non-deco, is ordered by town hall
    // level.
    if (aPremium != bPremium) return bPremium;
    return a->getRequiredExpLevel() < b->getRequiredExpLevel();
  }
  return a->getRequiredTownHallLevel() < b->getRequiredTownHallLevel();
}

void Shop::pointAt(const LogicData* data) {
  if (m_arrow == nullptr) {
    m_arrow.reset(ResourceManager::getMovieClip("sc/ui.sc", "tutorial_arrow"));
    // If the arrow clip cannot be loaded, the data is not stored and no arrow is ever shown.
    if (m_arrow == nullptr) return;
    m_arrow->setRotation(45.0f);
    // The arrow is added once and reused for later highlights.
    addChild(m_arrow.get());
  }
  m_highlightedData = data;
  updateHighlightArrow();
}

void Shop::updateHighlightArrow() {
  if (m_arrow == nullptr) return;
  for (const auto& item : m_items) {
    if (m_highlightedData == nullptr || item->getData() != m_highlightedData) continue;
    Rect bounds;
    item->getBounds(&bounds);
    // The arrow sits a third of the way in from the item's right edge and down from its top: for
    // bounds 90 wide and 60 high with right 90 and top 0, it goes to (60, 20).
    m_arrow->setXY(bounds.right - bounds.getWidth() / 3.0f, bounds.top + bounds.getHeight() / 3.0f);
    m_arrow->setVisible(true);
    return;
  }
  // When no item matches, for example because the item is on another page, the arrow is hidden but
  // the data is kept. The check runs on every update, so the arrow returns once that page is
  // shown.
  m_arrow->setVisible(false);
}

void Shop::updateResourceBar() {
  LogicLevel* level = GameView::current().getLevel();
  LogicClientAvatar* avatar = GameView::current().getPlayerClientAvatar();
  if (level == nullptr || avatar == nullptr) return;
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  for (size_t i = 0; i < m_resourceButtons.size(); ++i) {
    const auto* resource =
        static_cast<const LogicResourceData*>(resources->getItemAt(static_cast<int32_t>(i)));
    // The premium currency is read as diamonds; every other resource is read as the avatar's
    // count.
    int32_t value = resource->isPremiumCurrency() ? avatar->getDiamonds()
                                                  : avatar->getResourceCount(resource);
    m_resourceButtons[i]->setTextNumber(value);
  }
}

void Shop::update(float dt) {
  // No open or close animation: TextBoxBase::update is not called.
  if (m_pendingCategory.has_value()) showCategory(*m_pendingCategory);
  m_scrollArea->update(dt);
  updateHighlightArrow();
  for (const auto& item : m_items) item->update(dt);
  updateResourceBar();
}

void Shop::buttonClicked(CustomButton* button) {
  if (button != nullptr && button == m_backButton) {
    // The back button is registered with the container, never deleted by a page change.
    showCategoryList();
  } else {
    // Every other button, including close, goes to the context's showPopup with this shop and
    // false.
    m_context->showPopup(this, false);
  }
}

}  // namespace ostrel
