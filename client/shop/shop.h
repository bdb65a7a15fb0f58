// The shop window and its pages.
//
// Shop: the popup window (type 4) of "sc/shop.sc" "shop": a top bar with the title, the back
// and close buttons, a bottom bar with one counter per resources row, and a scroll area on the
// "item_area" marker that shows either the category page (six ShopCategoryItem buttons) or the
// item page of one category (ShopItem buttons, filtered and sorted from the data tables and the
// store's products). Categories: -1 category page, 0 resource buildings, 1 army buildings,
// 2 defense buildings, 3 decorations, 4 treasure (diamond and resource packs), 5 shield,
// 6 builders.
//
// Ownership: the shop owns its items, category buttons, counters, scroll area and arrow. A tap
// on a category button only asks for the page; the page change (which deletes that button) runs
// in the shop's next update, never inside the button's own click.
//
// ShopItem: one buyable row (building, trap, decoration, resource pack, shield, diamond pack)
// with its face ("shop_item", "shop_item_resource_pack" or "shop_item_diamond_pack") and its
// information side ("shop_item_info"), flipped by the info button. Every frame it greys itself
// while locked and reddens its price while the player cannot pay. A tap buys by kind: the store
// (diamond pack, the shop stays open), a question with its pending command (17 resource pack,
// 18 shield), or the placement tool of a new object (the shop closes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/gui/text_box_base.h"
#include "client/gui/vantic_button.h"
#include "common/ostrel/device/billing.h"
#include "common/ostrel/gui/custom_button.h"

namespace ostrel {

class DataIcon;
class HUDButton;
class LogicData;
class LogicResourceData;
class MovieClip;
class ScrollArea;
class Shop;
class ShopContext;
class Sprite;
class TextField;

class ShopCategoryItem : public VanticButton {
 public:
  static constexpr const char* kExport = "shop_category";

  ShopCategoryItem(int32_t category, Shop* shop);
  ~ShopCategoryItem() override;

  // The title text id of a category; any number outside 0 to 6 gives the shield's.
  static String getCategoryName(int32_t category);
  // The icon export of a category in "sc/shop.sc", or null (builders, out of range).
  static const char* getCategoryIcon(int32_t category);

  // The listener and click sound, then asks the shop for the category's page (deferred).
  void notifyClicked() override;

  int32_t getCategory() const { return m_category; }
  DataIcon* getIcon() const { return m_icon.get(); }

 private:
  Shop* m_shop;
  int32_t m_category;
  std::unique_ptr<DataIcon> m_icon;
};

class ShopItem : public VanticButton, public IButtonListener {
 public:
  enum class Kind { kBuilding, kTrap, kDeco, kResourcePack, kShield, kDiamondPack, kOther };

  // Question types of the purchases that a question confirms.
  static constexpr int32_t kQuestionBuyResources = 17;
  static constexpr int32_t kQuestionBuyShield = 18;

  ShopItem(const LogicData* data, Shop* shop);
  // A diamond pack from the store's product (copied).
  ShopItem(const LogicData* data, Shop* shop, const BillingProduct& product);
  ~ShopItem() override;
  ShopItem(const ShopItem&) = delete;
  ShopItem& operator=(const ShopItem&) = delete;

  void update(float dt);
  float getWidth() override { return m_width; }
  float getHeight() override { return m_height; }
  void notifyClicked() override;
  // Whether the item may be bought now; with notify, a refusal because of a limit is told to
  // the level's game listener.
  bool checkAvailability(bool notify);

  // IButtonListener (the info button).
  const String& getName() override { return m_listenerName; }
  void buttonClicked(CustomButton* button) override;

  static Kind kindOf(const LogicData* data);

  const LogicData* getData() const { return m_data; }
  Kind getKind() const { return m_kind; }
  int32_t getPrice() const { return m_price; }
  int32_t getAmount() const { return m_amount; }
  int32_t getLimit() const { return m_limit; }
  int32_t getCount() const { return m_count; }
  const LogicResourceData* getPriceResource() const { return m_priceResource; }
  int32_t getRequiredTownHallLevel() const { return m_requiredTownHallLevel; }
  int32_t getRequiredExpLevel() const { return m_requiredExpLevel; }
  bool isLocked() const { return m_locked; }
  bool isInfoShown() const { return m_infoShown; }
  float getFlipProgress() const { return m_flipProgress; }
  const std::optional<BillingProduct>& getProduct() const { return m_product; }
  MovieClip* getFaceClip() const { return m_faceClip.get(); }
  MovieClip* getInfoClip() const { return m_infoClip.get(); }
  TextField* getPriceText() const { return m_priceText; }
  VanticButton* getInfoButton() const { return m_infoButton.get(); }

 private:
  void init();
  void initValues();
  void initFace();
  void initPrice();
  bool computeLocked() const;

  Shop* m_shop;
  const LogicData* m_data;
  Kind m_kind;
  std::optional<BillingProduct> m_product;
  String m_listenerName;
  // The face and the information side are children of the container, the button's face,
  // which the button owns and deletes. The item owns the two sides and the pieces it put on
  // the face (each also a child there); its destructor deletes the pieces, then the sides.
  Sprite* m_container = nullptr;
  std::unique_ptr<MovieClip> m_faceClip;
  std::unique_ptr<MovieClip> m_infoClip;
  std::unique_ptr<DataIcon> m_icon;
  std::unique_ptr<MovieClip> m_priceIcon;
  std::unique_ptr<VanticButton> m_infoButton;
  TextField* m_priceText = nullptr;
  int32_t m_price = 0;
  int32_t m_amount = 0;
  int32_t m_limit = 0;
  int32_t m_count = 0;
  int32_t m_buildTime = 0;
  const LogicResourceData* m_priceResource = nullptr;
  int32_t m_requiredTownHallLevel = 0;
  int32_t m_requiredExpLevel = 0;
  bool m_infoShown = false;
  bool m_locked = false;
  float m_flipProgress = 0.0f;
  float m_width = 0.0f;
  float m_height = 0.0f;
};

class Shop : public TextBoxBase {
 public:
  static constexpr const char* kFile = "sc/shop.sc";
  static constexpr const char* kExport = "shop";
  static constexpr int32_t kCategoryList = -1;
  static constexpr int32_t kCategoryResource = 0;
  static constexpr int32_t kCategoryArmy = 1;
  static constexpr int32_t kCategoryDefense = 2;
  static constexpr int32_t kCategoryDecos = 3;
  static constexpr int32_t kCategoryTreasure = 4;
  static constexpr int32_t kCategoryShield = 5;
  static constexpr int32_t kCategoryBuilders = 6;

  // context: not owned, outlives the shop (null: the running game's).
  explicit Shop(int32_t category, ShopContext* context = nullptr);
  ~Shop() override;

  int32_t getPopupType() const override { return kTypeShop; }
  bool isAnimated() const override { return false; }
  void update(float dt) override;
  void buttonClicked(CustomButton* button) override;

  void showCategoryList();
  void showCategory(int32_t category);
  // Asks for a page change at the next update (a category button's tap): the button that asks
  // is deleted by the change, so the change cannot run inside its click.
  void requestCategory(int32_t category) { m_pendingCategory = category; }
  bool hasPendingPage() const { return m_pendingCategory.has_value(); }
  void pointAt(const LogicData* data);
  void updateHighlightArrow();
  static bool compareItems(const ShopItem* a, const ShopItem* b);

  ShopContext& getContext() const { return *m_context; }
  const std::vector<std::unique_ptr<ShopItem>>& getItems() const { return m_items; }
  const std::vector<std::unique_ptr<ShopCategoryItem>>& getCategoryItems() const {
    return m_categoryItems;
  }
  const std::vector<std::unique_ptr<HUDButton>>& getResourceButtons() const {
    return m_resourceButtons;
  }
  ScrollArea* getItemArea() const { return m_scrollArea.get(); }
  VanticButton* getBackButton() const { return m_backButton; }
  TextField* getTitleText() const { return m_titleText; }
  MovieClip* getArrow() const { return m_arrow.get(); }
  // The shown item page's category, or -1 on the category page.
  int32_t getShownCategory() const { return m_shownCategory; }

 private:
  void clearPage();
  void createItems(int32_t category);
  void updateResourceBar();

  ShopContext* m_context;
  // Declared before the items so that it outlives them: the items are its content.
  std::unique_ptr<ScrollArea> m_scrollArea;
  std::vector<std::unique_ptr<ShopItem>> m_items;
  std::vector<std::unique_ptr<ShopCategoryItem>> m_categoryItems;
  std::vector<std::unique_ptr<HUDButton>> m_resourceButtons;
  VanticButton* m_backButton = nullptr;  // owned by the container's button list
  bool m_showBackButton = false;
  std::unique_ptr<MovieClip> m_arrow;
  TextField* m_titleText = nullptr;
  MovieClip* m_bottomBar = nullptr;
  const LogicData* m_highlightedData = nullptr;
  std::optional<int32_t> m_pendingCategory;
  int32_t m_shownCategory = kCategoryList;
};

}  // namespace ostrel
