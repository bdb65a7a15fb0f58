// The shop over the project's data set and built art: the catalogue of each category (filters,
// order, store products), item values and locks, the deferred page change, and the purchase
// routes (the store, a question with its pending command, the placement tool).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/flow/game_windows.h"
#include "client/shop/shop.h"
#include "client/shop/shop_context.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/level/logic_game_rules.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/support/project_texts.h"

namespace ostrel::test {
namespace {

// A shop context that records every request instead of acting on it, so the tests read which
// purchase route a tap took.
class TestShopContext : public ShopContext {
 public:
  // Empty unless a test fills `products`; without products the treasure page offers no diamond
  // packs.
  std::vector<BillingProduct> getProducts() override { return products; }
  void buyProduct(const String& productId) override { bought.emplace_back(productId.c_str()); }
  // Only hiding is recorded, and it closes the popup; a request to show is ignored.
  void showPopup(TextBoxBase* popup, bool show) override {
    if (!show) {
      hidden.push_back(popup);
      popup->close();
    }
  }
  void showWarning(const String& text) override { warnings.emplace_back(text.c_str()); }
  // The command is kept with the question type; it is not run, and the destructor releases it.
  void askQuestion(int32_t type, LogicCommand* command) override {
    questions.push_back(type);
    commands.push_back(command);
  }
  // Always accepts, so a building tap goes on to close the shop.
  bool startBuildingTool(const LogicData* data) override {
    tools.push_back(data);
    return true;
  }
  ~TestShopContext() override {
    for (LogicCommand* command : commands) LogicCommand::release(command);
  }

  std::vector<BillingProduct> products;
  std::vector<std::string> bought, warnings;
  std::vector<TextBoxBase*> hidden;
  std::vector<int32_t> questions;
  std::vector<LogicCommand*> commands;
  std::vector<const LogicData*> tools;
};

// The id is also the product's title, and "$1.99" is the price a diamond pack's face shows.
BillingProduct product(const char* id) {
  return BillingProduct{String(id), String("USD 1.99"), String("$1.99"), String(id)};
}

class ShopTest : public HudArtTest {
 protected:
  void SetUp() override {
    HudArtTest::SetUp();
    if (IsSkipped()) return;
    clips.reset();  // one clip source at a time
    // Besides the shop's art, the buildings', traps' and decorations' art is loaded, since items
    // of those kinds build their faces from it.
    clips = UiClipSource::overBuiltContent(
        {"sc/ui.sc", "sc/shop.sc", "sc/buildings.sc", "sc/traps.sc", "sc/decos.sc"});
    ASSERT_TRUE(clips->ok());
    loadGame(LogicGameMode::kStateHome);
    // "<id>:<number>", so that a value put into a text shows in the test.
    view.text = [](const char* textId) { return String(textId) + ":<number>"; };
  }
  void TearDown() override {
    // The shop is destroyed before the base fixture tears down the game and the art it was built
    // over.
    shop.reset();
    HudArtTest::TearDown();
  }
  Shop& open(int32_t category) {
    // Replacing the pointer destroys the previous shop, so each call starts a fresh page with the
    // same context and its recordings.
    shop = std::make_unique<Shop>(category, &shopContext);
    return *shop;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // Names come out in the page's order, which lets the tests check ordering.
    for (const auto& item : shop->getItems()) out.emplace_back(item->getData()->getName().c_str());
    return out;
  }
  // Returns null when no item has that name.
  ShopItem* item(const char* name) const {
    for (const auto& item : shop->getItems()) {
      if (item->getData()->getName() == name) return item.get();
    }
    return nullptr;
  }
  static std::string text(MovieClip* clip, const char* name) {
    TextField* field = clip->getTextFieldByName(name);
    return field != nullptr ? std::string(field->getText().c_str()) : "<none>";
  }

  TestShopContext shopContext;
  std::unique_ptr<Shop> shop;
};

TEST_F(ShopTest, CategoryPageHasSixButtonsAndTheBuildersPageOnlyWorkers) {
  open(Shop::kCategoryList);
  ASSERT_EQ(shop->getCategoryItems().size(), 6u);
  // The category buttons are ordered so that button i opens category i, for i from 0 to 5.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(shop->getCategoryItems()[i]->getCategory(), i);
  EXPECT_TRUE(shop->getItems().empty());
  EXPECT_FALSE(shop->getBackButton()->isVisible());
  // Three resource buttons are shown on the category list.
  EXPECT_EQ(shop->getResourceButtons().size(), 3u);

  open(Shop::kCategoryBuilders);
  // The builders' page holds only buildings whose class is a worker.
  ASSERT_FALSE(shop->getItems().empty());
  for (const auto& entry : shop->getItems()) {
    const auto* building = static_cast<const LogicBuildingData*>(entry->getData());
    EXPECT_TRUE(building->getBuildingClass()->isWorker()) << entry->getData()->getName().c_str();
  }
  EXPECT_FALSE(shop->getBackButton()->isVisible());  // opened on a category: no way back
  // Category 9 is named by the shield text.
  EXPECT_EQ(ShopCategoryItem::getCategoryName(9), "TID_SHOP_CATEGORY_SHIELD");
}

TEST_F(ShopTest, EveryBuildingPageHoldsBuyableUnlockedRowsOfItsClassSortedByTownHallLevel) {
  struct Case {
    int32_t category;
    // A member-function pointer picks the class flag each page filters on: 0 resource, 1 army, 2
    // defense.
    bool (LogicBuildingClassData::*flag)() const;
  };
  for (const Case& c : {Case{0, &LogicBuildingClassData::isShopCategoryResource},
                        Case{1, &LogicBuildingClassData::isShopCategoryArmy},
                        Case{2, &LogicBuildingClassData::isShopCategoryDefense}}) {
    SCOPED_TRACE(c.category);
    open(c.category);
    int32_t buildings = 0;
    int32_t traps = 0;
    int32_t previous = -1;
    for (const auto& entry : shop->getItems()) {
      // Items never go down in required town hall level; traps are checked for the order too,
      // though they are counted separately.
      EXPECT_GE(entry->getRequiredTownHallLevel(), previous);
      previous = entry->getRequiredTownHallLevel();
      if (entry->getKind() == ShopItem::Kind::kTrap) {
        ++traps;
        continue;
      }
      ASSERT_EQ(entry->getKind(), ShopItem::Kind::kBuilding);
      const auto* building = static_cast<const LogicBuildingData*>(entry->getData());
      EXPECT_TRUE(building->getBuildingClass()->canBuy());
      EXPECT_FALSE(building->isLocked());
      // The building's class must carry the flag of this page.
      EXPECT_TRUE((building->getBuildingClass()->*c.flag)());
      ++buildings;
    }
    // Every row that qualifies is offered.
    const LogicDataTable* table = LogicDataTables::getTable(LogicDataType::kBuilding);
    int32_t expected = 0;
    // Counts every building row that is buyable, unlocked and of this page's class, so none is
    // left out.
    for (int32_t i = 0; i < table->getItemCount(); ++i) {
      const auto* row = static_cast<const LogicBuildingData*>(table->getItemAt(i));
      const LogicBuildingClassData* cls = row->getBuildingClass();
      if (cls->canBuy() && !row->isLocked() && (cls->*c.flag)()) ++expected;
    }
    EXPECT_EQ(buildings, expected);
    // Every trap row appears on the defense page and none on the other two.
    EXPECT_EQ(traps, c.category == 2 ? LogicDataTables::getTable(LogicDataType::kTrap)->getItemCount()
                                     : 0);
  }
}

TEST_F(ShopTest, DecorationsWithACountAndDiamondOnesLast) {
  open(Shop::kCategoryDecos);
  bool seenPremium = false;
  for (const auto& entry : shop->getItems()) {
    ASSERT_EQ(entry->getKind(), ShopItem::Kind::kDeco);
    // Only decorations with a maximum count above zero are offered.
    EXPECT_GT(static_cast<const LogicDecoData*>(entry->getData())->getMaxCount(), 0);
    bool premium = entry->getPriceResource()->isPremiumCurrency();
    // Once a premium-priced decoration has been seen, an ordinary one fails, so the premium ones
    // form the tail.
    EXPECT_FALSE(seenPremium && !premium) << "an ordinary decoration after a diamond one";
    seenPremium = seenPremium || premium;
    // No info button on a decoration.
    EXPECT_EQ(entry->getInfoButton(), nullptr);
  }
}

TEST_F(ShopTest, TreasurePacksFollowTheStoreOrderAndNeedAnEnabledPackageRow) {
  open(Shop::kCategoryTreasure);
  for (const auto& entry : shop->getItems()) {
    EXPECT_EQ(entry->getKind(), ShopItem::Kind::kResourcePack);  // no products: no packs
  }
  size_t resourcePacks = shop->getItems().size();

  // Of the four products only "Crate of Diamonds" and "Handful of Diamonds" are added, in the
  // store's order and ahead of the resource packs; "Unknown Pack" and "Founders Hoard" add
  // nothing.
  shopContext.products = {product("Crate of Diamonds"), product("Unknown Pack"),
                          product("Handful of Diamonds"), product("Founders Hoard")};
  open(Shop::kCategoryTreasure);
  std::vector<std::string> got = names();
  ASSERT_EQ(got.size(), resourcePacks + 2);
  EXPECT_EQ(got[0], "Crate of Diamonds");
  EXPECT_EQ(got[1], "Handful of Diamonds");
  ShopItem* crate = item("Crate of Diamonds");
  EXPECT_EQ(crate->getKind(), ShopItem::Kind::kDiamondPack);
  EXPECT_GT(crate->getAmount(), 0);
  // The title and price come from the store product, not from the texts.
  EXPECT_EQ(text(crate->getFaceClip(), "title"), "Crate of Diamonds");  // the store's title
  EXPECT_EQ(text(crate->getFaceClip(), "price"), "$1.99");
}

TEST_F(ShopTest, ShieldPageAndResourcePackValues) {
  open(Shop::kCategoryShield);
  // The shield page has one item per row of the shield table.
  ASSERT_EQ(shop->getItems().size(),
            static_cast<size_t>(LogicDataTables::getTable(LogicDataType::kShield)->getItemCount()));
  const ShopItem* shield = shop->getItems()[0].get();
  EXPECT_EQ(shield->getPriceResource(), LogicDataTables::getDiamondsData());
  EXPECT_EQ(shield->getPrice(), static_cast<const LogicShieldData*>(shield->getData())->getDiamonds());

  open(Shop::kCategoryTreasure);
  ASSERT_FALSE(shop->getItems().empty());
  LogicClientAvatar* avatar = view.getPlayerClientAvatar();
  for (const auto& entry : shop->getItems()) {
    const auto* pack = static_cast<const LogicResourcePackData*>(entry->getData());
    // A pack's amount is computed for the player's avatar, and its price is the rules' diamond
    // cost of that amount.
    EXPECT_EQ(entry->getAmount(), pack->getResourceAmount(avatar));
    EXPECT_EQ(entry->getPrice(), LogicGameRules::getResourceDiamondCost(entry->getAmount()));
  }
}

// Every item of every page, with the project's texts and the built font: its title's letters
// fit the face and lie clear of its info button ("One-week Shield" ran under it).
TEST_F(ShopTest, EveryTitleFitsItsFaceBesideItsInfoButton) {
  // Clearing the text function makes the view use the project's real texts, so titles have real
  // widths.
  view.text = nullptr;
  view.texts = test_support::projectTexts();
  int32_t titles = 0;
  // Every page from the resource page to the builders' page, taken as contiguous category numbers.
  for (int32_t category = Shop::kCategoryResource; category <= Shop::kCategoryBuilders;
       ++category) {
    open(category);
    for (const auto& entry : shop->getItems()) {
      SCOPED_TRACE(entry->getData()->getName().c_str());
      MovieClip* face = entry->getFaceClip();
      ASSERT_NE(face, nullptr);
      TextField* title = face->getTextFieldByName("title");
      ASSERT_NE(title, nullptr);
      ASSERT_NE(title->getText().length(), 0);
      ++titles;
      Rect box, bg;
      // Bounds are taken in the face's coordinates, the same space as the background and the info
      // button.
      title->getBounds(face, &box);
      face->getChildByName("bg")->getBounds(face, &bg);
      const float width = title->getTextWidth();
      // Centred in its field, as the field lays it out.
      const float left = box.left + (box.getWidth() - width) * 0.5f;
      const float right = left + width;
      EXPECT_LE(width, box.getWidth()) << "\"" << title->getText().c_str() << "\"";
      EXPECT_TRUE(left >= bg.left && right <= bg.right) << "outside the face";
      VanticButton* info = entry->getInfoButton();
      // Items with no info button, or a hidden one, only need to fit the face.
      if (info == nullptr || !info->isVisible()) continue;
      Rect button;
      info->getBounds(face, &button);
      // Two boxes overlap when each starts before the other ends on both axes; touching edges do
      // not count.
      EXPECT_FALSE(left < button.right && button.left < right && box.top < button.bottom &&
                   button.top < box.bottom)
          << "\"" << title->getText().c_str() << "\" (" << left << " to " << right
          << ") runs under the info button (" << button.left << " to " << button.right << ")";
    }
  }
  // Guards against pages that came out nearly empty and would pass trivially.
  EXPECT_GT(titles, 20);
}

TEST_F(ShopTest, LockedAndFullBuildingsShowWhyAndGreyWithoutARedPrice) {
  open(Shop::kCategoryArmy);
  // One update refreshes the faces before their texts and colours are read.
  shop->update(0.0f);
  for (const auto& entry : shop->getItems()) {
    SCOPED_TRACE(entry->getData()->getName().c_str());
    // A limit of 0 means not yet available; the unlock text shows the next level, so a required
    // level of 2 reads "TID_REQUIRED_TOWN_HALL_LEVEL:3".
    if (entry->getLimit() == 0) {
      EXPECT_EQ(text(entry->getFaceClip(), "unlock"),
                "TID_REQUIRED_TOWN_HALL_LEVEL:" + std::to_string(entry->getRequiredTownHallLevel() + 1));
      EXPECT_FALSE(entry->getFaceClip()->getMovieClipByName("time_box")->isVisible());
    } else {
      // Count over limit, for example "1/2".
      EXPECT_EQ(text(entry->getFaceClip(), "limit"),
                std::to_string(entry->getCount()) + "/" + std::to_string(entry->getLimit()));
    }
    // Locked exactly when the count reaches the limit, which includes every item whose limit is 0.
    EXPECT_EQ(entry->isLocked(), entry->getCount() >= entry->getLimit());
    if (entry->isLocked()) {
      // A locked item's price keeps full green, so it is greyed rather than red.
      EXPECT_EQ(entry->getPriceText()->getColorTransform().mulGreen, 255);
    }
  }
  // A free building the player cannot pay: the price turns red.
  LogicClientAvatar* avatar = view.getPlayerClientAvatar();
  for (const auto& entry : shop->getItems()) {
    if (entry->isLocked()) continue;
    // With none of its price resource, the item cannot be paid, and the next update tints its
    // price red by dropping green and blue to 0.
    avatar->setResourceCount(entry->getPriceResource(), 0);
    shop->update(0.0f);
    EXPECT_EQ(entry->getPriceText()->getColorTransform().mulGreen, 0);
    EXPECT_EQ(entry->getPriceText()->getColorTransform().mulBlue, 0);
  }
}

TEST_F(ShopTest, ACategoryTapChangesThePageAtTheNextUpdateAndBackReturns) {
  open(Shop::kCategoryList);
  ShopCategoryItem* army = shop->getCategoryItems()[1].get();
  army->notifyClicked();  // the button is still alive and listed after its click
  // The page change waits for the next update, so the tapped button and the list stay alive during
  // its click.
  EXPECT_TRUE(shop->hasPendingPage());
  EXPECT_EQ(shop->getCategoryItems().size(), 6u);
  shop->update(0.016f);
  EXPECT_FALSE(shop->hasPendingPage());
  EXPECT_EQ(shop->getShownCategory(), Shop::kCategoryArmy);
  EXPECT_TRUE(shop->getCategoryItems().empty());
  EXPECT_FALSE(shop->getItems().empty());
  EXPECT_TRUE(shop->getBackButton()->isVisible());

  // Back returns to the category list without hiding the shop.
  shop->buttonClicked(shop->getBackButton());
  EXPECT_EQ(shop->getCategoryItems().size(), 6u);
  EXPECT_TRUE(shop->getItems().empty());
  EXPECT_TRUE(shopContext.hidden.empty());
  // A null button is treated as the close button: the shop asks the context to hide it and starts
  // closing.
  shop->buttonClicked(nullptr);  // the close button
  ASSERT_EQ(shopContext.hidden.size(), 1u);
  EXPECT_TRUE(shop->isClosing());
}

TEST_F(ShopTest, PurchaseRoutesByKind) {
  // Shield: question 18 with its command; the shop itself is not closed by the item.
  open(Shop::kCategoryShield);
  // Tapping a shield asks question 18 with a buy-shield command.
  shop->getItems()[0]->notifyClicked();
  ASSERT_EQ(shopContext.questions, std::vector<int32_t>{ShopItem::kQuestionBuyShield});
  EXPECT_NE(dynamic_cast<LogicBuyShieldCommand*>(shopContext.commands.back()), nullptr);

  // Resource pack: question 17 with a resources command of the amount valid at the tap.
  LogicClientAvatar* avatar = view.getPlayerClientAvatar();
  // With no gold, every gold pack fits under the cap, so the tap reaches the question.
  avatar->setResourceCount(LogicDataTables::getGoldData(), 0);  // every gold pack fits
  open(Shop::kCategoryTreasure);
  ASSERT_FALSE(shop->getItems().empty());
  shop->getItems()[0]->notifyClicked();
  ASSERT_EQ(shopContext.questions.back(), ShopItem::kQuestionBuyResources);
  EXPECT_NE(dynamic_cast<LogicBuyResourcesCommand*>(shopContext.commands.back()), nullptr);
  EXPECT_TRUE(shopContext.hidden.empty());

  // Diamond pack: the store with the package name; the shop stays open.
  shopContext.products = {product("Sack of Diamonds")};
  open(Shop::kCategoryTreasure);
  // A diamond pack goes to the store with the product id.
  item("Sack of Diamonds")->notifyClicked();
  EXPECT_EQ(shopContext.bought, std::vector<std::string>{"Sack of Diamonds"});
  EXPECT_TRUE(shopContext.hidden.empty());

  // A building below its limit: the tool starts and the shop closes.
  open(Shop::kCategoryDefense);
  // The first building still below its limit, since only such a building starts the placement
  // tool.
  ShopItem* free = nullptr;
  for (const auto& entry : shop->getItems()) {
    if (entry->getKind() == ShopItem::Kind::kBuilding && entry->getCount() < entry->getLimit()) {
      free = entry.get();
      break;
    }
  }
  ASSERT_NE(free, nullptr);
  free->notifyClicked();
  ASSERT_EQ(shopContext.tools.size(), 1u);
  EXPECT_EQ(shopContext.tools[0], free->getData());
  ASSERT_EQ(shopContext.hidden.size(), 1u);
  // The shop that was hidden is this one.
  EXPECT_EQ(shopContext.hidden[0], shop.get());
}

TEST_F(ShopTest, RefusedTapsBuyNothing) {
  // A building at its limit: no tool, the shop stays open.
  open(Shop::kCategoryArmy);
  for (const auto& entry : shop->getItems()) {
    // Every item already at its limit is tapped; none may start the tool or hide the shop.
    if (entry->getCount() >= entry->getLimit()) entry->notifyClicked();
  }
  EXPECT_TRUE(shopContext.tools.empty());
  EXPECT_TRUE(shopContext.hidden.empty());

  // A resource pack that no longer fits: the warning, nothing else.
  open(Shop::kCategoryTreasure);
  ASSERT_FALSE(shop->getItems().empty());
  ShopItem* pack = shop->getItems()[0].get();
  LogicClientAvatar* avatar = view.getPlayerClientAvatar();
  const auto* resource = static_cast<const LogicResourcePackData*>(pack->getData())->getResource();
  // Filling the pack's resource up to its cap makes the pack not fit, which gives a warning
  // instead of a question.
  avatar->setResourceCount(resource, avatar->getResourceCap(resource));
  pack->notifyClicked();
  EXPECT_EQ(shopContext.warnings, std::vector<std::string>{"TID_RESOURCE_PACK_LOCKED:<number>"});
  EXPECT_TRUE(shopContext.questions.empty());

  // The information side: the tap only turns it back; a second tap buys.
  open(Shop::kCategoryShield);
  ShopItem* shield = shop->getItems()[0].get();
  ASSERT_NE(shield->getInfoButton(), nullptr);
  // The info button turns the item over, and a 0.3 s update lets the turn finish so the info side
  // shows.
  shield->buttonClicked(shield->getInfoButton());
  shop->update(0.3f);
  EXPECT_FALSE(shield->getFaceClip()->isVisible());
  EXPECT_TRUE(shield->getInfoClip()->isVisible());
  // The first tap on the info side only turns it back; the second one asks the question.
  shield->notifyClicked();
  EXPECT_FALSE(shield->isInfoShown());
  EXPECT_TRUE(shopContext.questions.empty());
  shield->notifyClicked();
  EXPECT_EQ(shopContext.questions.size(), 1u);
}

TEST_F(ShopTest, TheHudsButtonsOpenTheShopOnTheirCategory) {
  // The HUD gets the fixture's game and root through its context.
  auto hudContext = std::make_unique<TestHudContext>();
  hudContext->game = game.get();
  hudContext->root = root.get();
  HUD* hud = HUD::createInstance(std::move(hudContext));
  hud->init();
  installGameWindows();  // the HUD's buttons reach the shop through the game's window makers
  hud->getShopButton()->notifyClicked();
  auto* shown = dynamic_cast<Shop*>(hud->getShop());
  ASSERT_NE(shown, nullptr);
  // The shop button opens the category list.
  EXPECT_EQ(shown->getCategoryItems().size(), 6u);
  // Another window closes the shop, which is not modal. Without a game mode the game's view has
  // no level, so the page stays empty (the builders' price needs the level) instead of reading
  // a missing one.
  FakeGameView noGameMode;
  // The worker button opens the builders' page in place of the shop already shown.
  hud->getWorkerButton()->notifyClicked();
  hud->update(0.016f);
  shown = dynamic_cast<Shop*>(hud->getShop());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->getShownCategory(), Shop::kCategoryBuilders);
  EXPECT_FALSE(shown->getBackButton()->isVisible());
  // The builders' page stays empty because the view has no level to price workers.
  EXPECT_TRUE(shown->getItems().empty());
}

}  // namespace
}  // namespace ostrel::test
