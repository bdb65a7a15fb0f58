/*
 * Builds and runs one shop row. At construction it reads the row's price, limit, count and unlock
 * level from the current GameView's level, avatar and data tables. It then assembles a container
 * sprite holding the face clip and the hidden info clip, and that container becomes the button's
 * face. Each update animates the flip between the two sides, recomputes whether the row is locked
 * and tints the price. A tap passes through checkAvailability and then hands the purchase to the
 * shop's ShopContext by kind. The values read at construction are never read again; only the
 * locked state and the price tint follow the game frame by frame.
 */
#include <utility>

#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/shop/shop.h"
#include "client/shop/shop_context.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/easing.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// Fetches the localised text and replaces its "<number>" placeholder with the value written as a
// decimal integer.
String withNumber(const char* textId, int32_t value) {
  String text = GameView::current().getText(textId);
  return text.replace("<number>", String::format("%i", value));
}

// A null clip or a missing field is skipped, so callers may pass a clip that a lookup failed to
// find.
void setFieldText(MovieClip* clip, const char* name, const String& text) {
  if (clip == nullptr) return;
  if (TextField* field = GUIHelpers::findTextField(clip, name, "ShopItem")) field->setText(text);
}

// Returns null for no level or a town hall level outside the table; callers then give buildings
// and traps a limit of 0 and treat them as locked.
const LogicTownHallLevelData* townHallRow(const LogicLevel* level) {
  if (level == nullptr) return nullptr;
  int32_t index = level->getTownHallLevel();
  if (index < 0 || index >= LogicDataTables::getTownHallLevelCount()) return nullptr;
  return LogicDataTables::getTownHallLevel(index);
}

// No level or no object manager counts as 0 objects of this row.
int32_t countOnLevel(const LogicLevel* level, const LogicData* data) {
  if (level == nullptr || level->getGameObjectManager() == nullptr) return 0;
  return level->getGameObjectManager()->getGameObjectCountByData(data);
}

}  // namespace

// A null row maps through -1 to kOther, as does any data type that has no shop kind.
ShopItem::Kind ShopItem::kindOf(const LogicData* data) {
  switch (data != nullptr ? data->getDataType() : -1) {
    case LogicDataType::kBuilding: return Kind::kBuilding;
    case LogicDataType::kTrap: return Kind::kTrap;
    case LogicDataType::kDeco: return Kind::kDeco;
    case LogicDataType::kResourcePack: return Kind::kResourcePack;
    case LogicDataType::kShield: return Kind::kShield;
    case LogicDataType::kBillingPackage: return Kind::kDiamondPack;
    default: return Kind::kOther;
  }
}

ShopItem::ShopItem(const LogicData* data, Shop* shop)
    : m_shop(shop), m_data(data), m_kind(kindOf(data)) {
  init();
}

// The product is stored before init so that initFace and initPrice can take the title and price
// from the store's product.
ShopItem::ShopItem(const LogicData* data, Shop* shop, const BillingProduct& product)
    : m_shop(shop), m_data(data), m_kind(kindOf(data)), m_product(product) {
  init();
}

ShopItem::~ShopItem() {
  // The pieces inside the container go with the face, which the button deletes; the icon and
  // info button are deleted here first (each leaves its parent as it goes).
  m_icon.reset();
  m_infoButton.reset();
  m_priceIcon.reset();
  // The container does not own its children: the two sides go here, the container with the
  // button.
  m_infoClip.reset();
  m_faceClip.reset();
}

// m_data must be non-null here, since its name forms the listener name. Values come first because
// initFace reads the limit, count, amount and price.
void ShopItem::init() {
  m_listenerName = String::format("shop_item_%s", m_data->getName().c_str());
  initValues();
  initFace();
}

// Buildings use their first level (index 0) for cost, resource, required town hall level and build
// time. A limit of 0 marks a row as not yet unlocked and makes initFace show the unlock text
// instead of the count.
void ShopItem::initValues() {
  GameView& view = GameView::current();
  LogicLevel* level = view.getLevel();
  LogicClientAvatar* avatar = view.getPlayerClientAvatar();
  const LogicTownHallLevelData* townHall = townHallRow(level);
  switch (m_kind) {
    case Kind::kBuilding: {
      const auto* building = static_cast<const LogicBuildingData*>(m_data);
      m_price = building->getBuildCost(0, level);
      m_priceResource = building->getBuildResource(0);
      m_limit = townHall != nullptr ? townHall->getUnlockedBuildingCount(building) : 0;
      m_count = countOnLevel(level, m_data);
      m_requiredTownHallLevel = building->getRequiredTownHallLevel(0);
      m_buildTime = building->getBuildTime(0);
      break;
    }
    case Kind::kTrap: {
      const auto* trap = static_cast<const LogicTrapData*>(m_data);
      m_price = trap->getBuildCost();
      m_priceResource = trap->getBuildResource();
      m_limit = townHall != nullptr ? townHall->getUnlockedTrapCount(trap) : 0;
      m_count = countOnLevel(level, m_data);
      m_requiredTownHallLevel = trap->getRequiredTownHallLevel();
      break;
    }
    case Kind::kDeco: {
      const auto* deco = static_cast<const LogicDecoData*>(m_data);
      m_price = deco->getBuildCost();
      m_priceResource = deco->getBuildResource();
      m_requiredExpLevel = deco->getRequiredExpLevel();
      int32_t exp = avatar != nullptr ? avatar->getExpLevel() : 0;
      // Decorations unlock by experience level, not by town hall: below the required level the
      // limit is 0, otherwise it is the row's maximum count.
      m_limit = exp >= m_requiredExpLevel ? deco->getMaxCount() : 0;
      m_count = countOnLevel(level, m_data);
      break;
    }
    // Diamond packs get no price resource; their price text comes only from the store product in
    // initPrice.
    case Kind::kDiamondPack:
      m_amount = static_cast<const LogicBillingPackagesData*>(m_data)->getDiamonds();
      m_limit = 1;
      break;
    case Kind::kShield:
      m_price = static_cast<const LogicShieldData*>(m_data)->getDiamonds();
      m_priceResource = LogicDataTables::getDiamondsData();
      m_limit = 1;
      break;
    case Kind::kResourcePack: {
      const auto* pack = static_cast<const LogicResourcePackData*>(m_data);
      // The pack size depends on the avatar, and its diamond cost comes from the game rules for
      // that amount.
      m_amount = avatar != nullptr ? pack->getResourceAmount(avatar) : 0;
      m_price = LogicGameRules::getResourceDiamondCost(m_amount);
      m_priceResource = LogicDataTables::getDiamondsData();
      // The pack is offered (limit 1) only when the avatar's free storage for its resource holds
      // the whole amount.
      bool fits = avatar != nullptr && avatar->getUnusedResourceCap(pack->getResource()) >= m_amount;
      m_limit = fits ? 1 : 0;
      break;
    }
    case Kind::kOther:
      break;
  }
}

void ShopItem::initFace() {
  GameView& view = GameView::current();
  // Shields and resource packs share one layout, diamond packs have their own, and every other
  // kind uses the plain item layout.
  const char* exportName = m_kind == Kind::kDiamondPack ? "shop_item_diamond_pack"
                           : (m_kind == Kind::kShield || m_kind == Kind::kResourcePack)
                               ? "shop_item_resource_pack"
                               : "shop_item";
  m_faceClip.reset(ResourceManager::getMovieClip(Shop::kFile, exportName));
  // Without a face, no container and no button face are made, and update returns at once.
  if (m_faceClip == nullptr) {
    Debugger::warning(String("ShopItem: no clip ") + exportName);
    return;
  }
  if (m_kind == Kind::kDiamondPack) {
    setFieldText(m_faceClip.get(), "amount", withNumber("TID_DIAMOND_SHOP_PACK", m_amount));
  } else if (m_kind == Kind::kResourcePack) {
    if (m_limit == 0) {
      setFieldText(m_faceClip.get(), "locked",
                   withNumber("TID_RESOURCE_PACK_LOCKED", m_requiredTownHallLevel + 1));
    }
    const auto* pack = static_cast<const LogicResourcePackData*>(m_data);
    // Any pack resource other than gold is labelled with the elixir text.
    const char* text = pack->getResource() == LogicDataTables::getGoldData() ? "TID_GOLD_SHOP_PACK"
                                                                             : "TID_ELIXIR_SHOP_PACK";
    setFieldText(m_faceClip.get(), "amount", withNumber(text, m_amount));
  } else if (m_kind == Kind::kBuilding || m_kind == Kind::kTrap || m_kind == Kind::kDeco) {
    MovieClip* timeBox = GUIHelpers::findMovieClip(m_faceClip.get(), "time_box", "ShopItem");
    if (m_limit == 0) {
      // Rows whose experience requirement is below 1, which is every building and trap, show
      // requiredTownHallLevel + 1, so a stored 2 shows 3. Decorations show their experience level.
      setFieldText(m_faceClip.get(), "unlock",
                   m_requiredExpLevel < 1
                       ? withNumber("TID_REQUIRED_TOWN_HALL_LEVEL", m_requiredTownHallLevel + 1)
                       : withNumber("TID_REQUIRED_EXP_LEVEL", m_requiredExpLevel));
      if (timeBox != nullptr) timeBox->setVisible(false);
    } else {
      // Unlocked rows show built over allowed, so 2 of 3 reads "2/3". Only buildings set a build
      // time, so traps and decorations always get the instant text.
      setFieldText(m_faceClip.get(), "limit", String::format("%i/%i", m_count, m_limit));
      setFieldText(timeBox, "time1", view.getText("TID_BUILD_TIME"));
      setFieldText(timeBox, "time2",
                   m_buildTime == 0 ? view.getText("TID_BUILD_TIME_INSTANT")
                                    : TimeText::formatDuration(m_buildTime, false));
    }
  }

  m_icon = std::make_unique<DataIcon>(m_data);
  m_icon->replaceInstanceWithIcon(m_faceClip.get(), "icon", false);

  // The width is read before initPrice adds the price icon to the face, and initPrice centres the
  // price against this width.
  m_priceText = m_faceClip->getTextFieldByName("price");
  m_width = m_faceClip->getWidth();
  m_height = m_faceClip->getHeight();
  // A store product's title takes precedence over the row's text id.
  setFieldText(m_faceClip.get(), "title",
               m_product.has_value() ? m_product->title : view.getText(m_data->getTID().c_str()));
  initPrice();

  // The info side is optional; without it the flip only shrinks the face away.
  m_infoClip.reset(GUIHelpers::getMovieClip(String(Shop::kFile), String("shop_item_info")));
  if (m_infoClip != nullptr) {
    if (!m_data->getTID().isEmpty())
      setFieldText(m_infoClip.get(), "title", view.getText(m_data->getTID().c_str()));
    if (!m_data->getInfoTID().isEmpty()) {
      setFieldText(m_infoClip.get(), "description", view.getText(m_data->getInfoTID().c_str()));
    }
  }

  // The container holds both sides so that update can toggle and scale them while the button keeps
  // a single face.
  m_container = new Sprite();
  m_container->addChild(m_faceClip.get());
  if (m_infoClip != nullptr) m_container->addChild(m_infoClip.get());
  m_container->setInteractive(true);

  // Decorations hide the info button. For other kinds, the clip is swapped for a VanticButton that
  // wraps it, and the clip's own matrix is reset to identity once the button has taken its place
  // in the face.
  if (MovieClip* info = m_faceClip->getMovieClipByName("button_info")) {
    if (m_kind == Kind::kDeco) {
      info->setVisible(false);
    } else {
      m_infoButton = std::make_unique<VanticButton>();
      m_faceClip->replaceChild(info, m_infoButton.get());
      info->getMatrix() = Matrix2x3();
      m_infoButton->setMovieClip(info, true);
      // The item listens to its own info button, so buttonClicked receives that button's taps.
      m_infoButton->setListener(this);
      m_faceClip->setInteractive(true);
    }
  }
  // The info side starts hidden, and the flip in update is what shows it.
  if (m_infoClip != nullptr) m_infoClip->setVisible(false);
  setMovieClip(m_container, true);
}

void ShopItem::initPrice() {
  if (m_priceText == nullptr) return;
  if (m_kind == Kind::kDiamondPack) {
    if (!m_product.has_value()) return;
    Font* font = m_priceText->getFont();
    // The local price is used only when the price field's font has every glyph of it; otherwise
    // the international price is shown.
    bool local = font != nullptr && font->hasAllGlyphs(m_product->localPrice);
    m_priceText->setText(local ? m_product->localPrice : m_product->internationalPrice);
    return;
  }
  if (m_priceResource == nullptr) return;
  // Any price resource other than gold or elixir gets the diamond icon.
  const char* iconName = m_priceResource == LogicDataTables::getGoldData()     ? "shop_price_gold_icon"
                         : m_priceResource == LogicDataTables::getElixirData() ? "shop_price_elixir_icon"
                                                                               : "shop_price_diamond_icon";
  m_priceIcon.reset(ResourceManager::getMovieClip(Shop::kFile, iconName));
  m_priceText->setNumber(m_price, 0);
  if (m_priceIcon == nullptr) return;
  float w = m_priceText->getTextWidth();
  float iw = m_priceIcon->getWidth();
  // Centres the text and icon together across the face: a width of 200, a text of 40 and an icon
  // of 20 move the text right by 70. The icon then sits just after the text, 14 units higher.
  m_priceText->setXY(m_priceText->getX() + (m_width - (w + iw)) / 2.0f, m_priceText->getY());
  m_priceIcon->setXY(m_priceText->getX() + w, m_priceText->getY() - 14.0f);
  m_faceClip->addChild(m_priceIcon.get());
}

// Only marks the info side as wanted; the flip itself runs in update, and the item's next tap
// turns it back.
void ShopItem::buttonClicked(CustomButton* button) {
  if (button != nullptr && button == m_infoButton.get()) m_infoShown = true;
}

// Unlike the values from initValues, this is recomputed every frame from the live level and
// avatar, so a row locks as soon as its count reaches the town hall's limit or its storage fills.
// Shields, diamond packs and other rows are never locked.
bool ShopItem::computeLocked() const {
  GameView& view = GameView::current();
  LogicLevel* level = view.getLevel();
  LogicClientAvatar* avatar = view.getPlayerClientAvatar();
  const LogicTownHallLevelData* townHall = townHallRow(level);
  switch (m_kind) {
    case Kind::kResourcePack:
      return avatar == nullptr ||
             avatar->getUnusedResourceCap(
                 static_cast<const LogicResourcePackData*>(m_data)->getResource()) < m_amount;
    case Kind::kBuilding:
      return townHall == nullptr ||
             countOnLevel(level, m_data) >=
                 townHall->getUnlockedBuildingCount(static_cast<const LogicBuildingData*>(m_data));
    case Kind::kTrap:
      return townHall == nullptr ||
             countOnLevel(level, m_data) >=
                 townHall->getUnlockedTrapCount(static_cast<const LogicTrapData*>(m_data));
    case Kind::kDeco:
      return avatar == nullptr || avatar->getExpLevel() < m_requiredExpLevel;
    default:
      return false;
  }
}

void ShopItem::update(float dt) {
  if (m_faceClip == nullptr) return;
  // Progress moves 4 per second, so a full flip takes a quarter second, and it is clamped to the
  // range 0 to 1.
  m_flipProgress += (m_infoShown ? 4.0f : -4.0f) * dt;
  m_flipProgress = m_flipProgress < 0.0f ? 0.0f : (m_flipProgress > 1.0f ? 1.0f : m_flipProgress);
  tween::Quad quad;
  // With eased value e, the face shrinks while e goes from 0 to 0.5 and the info side grows from
  // 0.5 to 1. For example, e of 0.25 gives the face a scale of 0.5, and e of 0.75 gives the info
  // side a scale of 0.5. At exactly 0.5 neither side is visible.
  float e = quad.easeInOut(m_flipProgress, 0.0f, 1.0f, 1.0f);
  if (m_infoClip != nullptr) {
    m_infoClip->setVisible(e > 0.5f);
    if (e > 0.5f) m_infoClip->setScaleX((e - 0.5f) * 2.0f);
  }
  m_faceClip->setVisible(e < 0.5f);
  if (e < 0.5f) m_faceClip->setScaleX(1.0f - 2.0f * e);

  m_locked = computeLocked();
  setGreyscale(m_locked);

  if (m_priceResource != nullptr && m_priceText != nullptr) {
    LogicClientAvatar* avatar = GameView::current().getPlayerClientAvatar();
    // Locked rows are never tinted. An affordable price keeps full green and blue, while an
    // unaffordable one drops both so that only red remains.
    bool red = !m_locked && avatar != nullptr &&
               !avatar->hasEnoughResources(m_priceResource, m_price, false, nullptr);
    ColorTransform& colour = m_priceText->getColorTransform();
    colour.mulGreen = red ? 0 : 255;
    colour.mulBlue = red ? 0 : 255;
  }
}

void ShopItem::notifyClicked() {
  // While the info side shows, a tap only turns it back, with no purchase and no base click
  // handling.
  if (m_infoShown) {
    m_infoShown = false;
    return;
  }
  VanticButton::notifyClicked();
  // With notify, a refusal because a trap, decoration or building limit was reached is reported by
  // the level before the tap is dropped.
  if (!checkAvailability(true)) return;
  ShopContext& context = m_shop->getContext();
  switch (m_kind) {
    case Kind::kDiamondPack: {
      // The context tracks the purchase step and starts the store's purchase.
      context.buyProduct(m_data->getName());
      break;
    }
    case Kind::kShield:
      // The question popup takes ownership of the new command.
      context.askQuestion(kQuestionBuyShield, new LogicBuyShieldCommand(m_data));
      break;
    case Kind::kResourcePack: {
      const auto* pack = static_cast<const LogicResourcePackData*>(m_data);
      LogicClientAvatar* avatar = GameView::current().getPlayerClientAvatar();
      // The amount is read again from the current avatar instead of using the one stored at
      // construction.
      int32_t amount = avatar != nullptr ? pack->getResourceAmount(avatar) : 0;
      context.askQuestion(kQuestionBuyResources,
                          new LogicBuyResourcesCommand(pack->getResource(), amount, nullptr));
      break;
    }
    case Kind::kBuilding:
    case Kind::kTrap:
    case Kind::kDeco:
      // The shop closes once the tool runs; this item is deleted only with the shop, at the
      // host's next update.
      if (context.startBuildingTool(m_data)) context.showPopup(m_shop, false);
      break;
    case Kind::kOther:
      break;
  }
}

// Diamond packs and shields always pass. The resource pack warning is shown whatever notify is,
// while traps, decorations and buildings pass notify on to the level's cap checks. A building
// without a price resource passes, no level refuses the others, and kOther is never available.
bool ShopItem::checkAvailability(bool notify) {
  ShopContext& context = m_shop->getContext();
  GameView& view = GameView::current();
  LogicLevel* level = view.getLevel();
  switch (m_kind) {
    case Kind::kDiamondPack:
    case Kind::kShield:
      return true;
    case Kind::kResourcePack: {
      LogicClientAvatar* avatar = view.getPlayerClientAvatar();
      const auto* pack = static_cast<const LogicResourcePackData*>(m_data);
      if (avatar == nullptr || avatar->getUnusedResourceCap(pack->getResource()) < m_amount) {
        context.showWarning(view.getText("TID_RESOURCE_PACK_LOCKED"));
        return false;
      }
      return true;
    }
    case Kind::kTrap:
      return level != nullptr &&
             !level->isTrapCapReached(static_cast<const LogicTrapData*>(m_data), notify);
    case Kind::kDeco:
      return level != nullptr &&
             !level->isDecoCapReached(static_cast<const LogicDecoData*>(m_data), notify);
    case Kind::kBuilding:
      if (m_priceResource == nullptr) return true;
      return level != nullptr &&
             !level->isBuildingCapReached(static_cast<const LogicBuildingData*>(m_data), notify);
    case Kind::kOther:
      return false;
  }
  return false;
}

}  // namespace ostrel
