/*
 * Builds and animates the row of context buttons for the selected object. gameObjectMenuRow
 * decides which slots show, in which order, and with which price or greyed state. It works from
 * the logic object, the level's state and mission, and the avatar. gameObjectMenuLayout then
 * spreads the buttons around x 0. GameObjectMenu creates one GameObjectButton per MenuSlot up
 * front. Each frame, update reads the selection from its source, rebuilds the shown list with
 * refreshButtons and drives one fade value that moves both the buttons and the name. A new
 * selection is shown only after the fade is back at 0, so the old row leaves before the new one
 * rises.
 */
#include "client/hud/game_object_menu.h"

#include <algorithm>
#include <functional>

#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/hud/game_object_button.h"
#include "client/world/game_object.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"

namespace ostrel {

namespace {

struct SlotInfo {
  int32_t kind;
  const char* exportName;
};

// Indexed by MenuSlot: entry i must describe slot i, because the constructor builds button i from
// it and getButton looks buttons up by the slot's value. The two collect slots share one button
// kind and differ only in their face.
constexpr SlotInfo kSlots[GameObjectMenu::kButtonCount] = {
    {GameObjectButton::kSell, "buildingbutton_sell"},
    {GameObjectButton::kUpgrade, "buildingbutton_upgrade"},
    {GameObjectButton::kCancel, "buildingbutton_cancel"},
    {GameObjectButton::kSpeedUp, "buildingbutton_speed_up"},
    {GameObjectButton::kTrain, "buildingbutton_train"},
    {GameObjectButton::kClear, "buildingbutton_clear"},
    {GameObjectButton::kCollect, "buildingbutton_collect_gold"},
    {GameObjectButton::kCollect, "buildingbutton_collect_elixir"},
    {GameObjectButton::kInfo, "buildingbutton_info"},
    {GameObjectButton::kAlliance, "alliance_button"},
    {GameObjectButton::kResearch, "buildingbutton_upgrade_troop"},
    {GameObjectButton::kRequestTroops, "button_request_troops"},
    {GameObjectButton::kRepair, "button_repair"},
};

// Seconds rounded up, at least 1 while time remains.
int32_t wholeSeconds(int32_t seconds) { return seconds > 0 ? std::max(1, seconds) : 0; }

// Appends entries in display order, left to right. home is level state 1; anywhere else a building
// gets at most Info. A fresh building is one under construction that is not an upgrade: it gets no
// Info, Repair, Sell or alliance-castle buttons, but still gets Cancel and Speed up.
void buildingRow(LogicBuilding* b, LogicLevel* level, LogicAvatar* avatar,
                 std::vector<MenuEntry>& row) {
  const LogicBuildingData* data = b->getBuildingData();
  const bool home = level != nullptr && level->getState() == 1;
  const bool locked = b->isLocked();
  const bool constructing = b->isConstructing();
  const bool fresh = constructing && !b->isUpgrading();
  if (!fresh) row.push_back({MenuSlot::kInfo});
  if (!home || data == nullptr) return;
  if (locked && !fresh) {
    // A locked building is repaired at the price its data gives for level 0.
    row.push_back({MenuSlot::kRepair, data->getBuildResource(0), data->getBuildCost(0, level)});
  }
  if (b->canSell() && !fresh && !locked) row.push_back({MenuSlot::kSell});
  // Upgrade levels are 0-based: with 5 levels a building at level 3 may still upgrade, while one
  // at level 4 may not.
  if (!constructing && !locked && b->getUpgradeLevel() < data->getUpgradeLevelCount() - 1) {
    bool offer = true;
    LogicMissionManager* missions = level->getMissionManager();
    const LogicMissionData* mission =
        missions != nullptr ? missions->getCurrentMissionData() : nullptr;
    // While a mission is current, the upgrade is offered only when that mission is of type 5 and
    // names this building's data; every other upgrade button is hidden during it.
    if (mission != nullptr) {
      offer = mission->getMissionType() == 5 && mission->getBuildBuilding() == data;
    }
    if (offer) {
      // The price is that of the level reached, so a building at level 2 shows the cost of level
      // 3.
      const int32_t next = b->getUpgradeLevel() + 1;
      row.push_back({MenuSlot::kUpgrade, data->getBuildResource(next),
                     data->getBuildCost(next, level)});
    }
  }
  if (constructing && !locked) row.push_back({MenuSlot::kCancel});
  if (constructing) {
    // The diamond price is computed from the remaining seconds, with a negative remainder counted
    // as 0.
    row.push_back({MenuSlot::kSpeedUp, LogicDataTables::getDiamondsData(),
                   LogicGameRules::getSpeedUpCost(
                       wholeSeconds(b->getRemainingConstructionSeconds()))});
  }
  // A locked building stops here, so it gets no production, collection or alliance buttons.
  if (locked) return;
  if (b->getUnitProductionComponent() != nullptr) row.push_back({MenuSlot::kTrain});
  if (b->getUnitUpgradeComponent() != nullptr) row.push_back({MenuSlot::kTroopUpgrade});
  if (LogicResourceProductionComponent* production = b->getResourceProductionComponent()) {
    // Any produced resource other than the gold row gets the elixir button.
    MenuEntry entry{production->getResourceData() == LogicDataTables::getGoldData()
                        ? MenuSlot::kCollectGold
                        : MenuSlot::kCollectElixir};
    // The collect button stays in the row but is greyed while the building is damaged or has
    // nothing collected yet.
    entry.greyed = b->isDamaged() || production->getResourceCount() < 1;
    row.push_back(entry);
  }
  if (b->isAllianceCastle() && !fresh) {
    if (avatar != nullptr && avatar->isInAlliance()) {
      MenuEntry entry{MenuSlot::kTroopRequest};
      LogicBunkerComponent* bunker = b->getBunkerComponent();
      entry.cooldownSeconds =
          bunker != nullptr ? wholeSeconds(bunker->getUnitRequestCooldownSeconds()) : 0;
      // Greyed when the castle is full (used capacity at or above the total) or while the request
      // cooldown is running.
      entry.greyed = avatar->getAllianceCastleTotalCapacity() <=
                         avatar->getAllianceCastleUsedCapacity() ||
                     entry.cooldownSeconds > 0;
      row.push_back(entry);
    }
    // The alliance button is added whether or not the player is in an alliance.
    row.push_back({MenuSlot::kAlliance});
  }
}

}  // namespace

// Buildings go to buildingRow. Obstacles, traps and decorations get buttons only at home (level
// state 1). Other types and a null object get an empty row.
std::vector<MenuEntry> gameObjectMenuRow(LogicGameObject* object, LogicLevel* level,
                                         LogicAvatar* avatar) {
  std::vector<MenuEntry> row;
  if (object == nullptr) return row;
  const bool home = level != nullptr && level->getState() == 1;
  switch (object->getType()) {
    case LogicGameObject::kTypeBuilding:
      buildingRow(static_cast<LogicBuilding*>(object), level, avatar, row);
      break;
    case LogicGameObject::kTypeObstacle: {
      if (!home) break;
      auto* obstacle = static_cast<LogicObstacle*>(object);
      if (obstacle->isClearingOnGoing()) {
        row.push_back({MenuSlot::kCancel});
      } else if (obstacle->canBeCleared()) {
        const auto* data = static_cast<const LogicObstacleData*>(obstacle->getData());
        // Without obstacle data the Clear button shows with no price, because a null resource
        // hides the price parts.
        row.push_back({MenuSlot::kClear, data != nullptr ? data->getClearResource() : nullptr,
                       data != nullptr ? data->getClearCost() : 0});
      }
      break;
    }
    case LogicGameObject::kTypeTrap:
    case LogicGameObject::kTypeDeco:
      if (home) row.push_back({MenuSlot::kSell});
      break;
    default:
      break;
  }
  return row;
}

// out is left untouched when no button shows; otherwise it becomes the union of the shown buttons'
// boxes, with the first box taken as is.
bool GameObjectMenu::getRowBounds(Rect* out) {
  bool any = false;
  for (GameObjectButton* button : m_shown) {
    Rect box;
    button->getBounds(this, &box);
    *out = any ? unite(*out, box) : box;
    any = true;
  }
  return any;
}

// Lays the row out symmetrically around 0. With n 3, w 80 and the 10-point gap: total is 260, the
// centres are 40, 130 and 220, and subtracting 130 gives -90, 0 and 90. The cast truncates toward
// zero.
std::vector<int32_t> gameObjectMenuLayout(int32_t n, float w) {
  std::vector<int32_t> xs;
  if (n <= 0) return xs;
  const float total = static_cast<float>(n) * w + static_cast<float>(n - 1) * GameObjectMenu::kGap;
  for (int32_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i) * (w + GameObjectMenu::kGap) + w * 0.5f;
    xs.push_back(static_cast<int32_t>(x - total / 2.0f));
  }
  return xs;
}

namespace {

// A menu without a game: nothing is selected, nothing blocks it.
class NoSelectionSource final : public GameObjectMenuSource {
 public:
  GameObject* getSelected() override { return nullptr; }
  bool isInputBlocked() override { return false; }
};

}  // namespace

GameObjectMenu::GameObjectMenu(std::unique_ptr<GameObjectMenuSource> source)
    : m_source(source != nullptr ? std::move(source) : std::make_unique<NoSelectionSource>()) {
  setInteractive(true);
  for (int32_t i = 0; i < kButtonCount; ++i) {
    auto button = std::make_unique<GameObjectButton>(kSlots[i].kind);
    MovieClip* face =
        GameView::current().getMovieClip(GUIHelpers::kUiFile, kSlots[i].exportName, true);
    if (face == nullptr) {
      Debugger::warning(String("GameObjectMenu: no clip ") + kSlots[i].exportName);
    } else {
      // The face carries its own label: no template (whose caption would cover it).
      button->setMovieClip(face, false);
    }
    // The width and height used to lay out every button come from the Sell button (slot 0).
    if (i == static_cast<int32_t>(MenuSlot::kSell)) {
      m_buttonWidth = button->getWidth();
      m_buttonHeight = button->getHeight();
    }
    // The troop request's cooldown field is looked up once here and written later by
    // refreshButtons.
    if (i == static_cast<int32_t>(MenuSlot::kTroopRequest) && face != nullptr) {
      m_cooldownText = face->getTextFieldByName("cooldown");
    }
    // Every button is created hidden and stays a child for the menu's lifetime; refreshButtons
    // makes only the current row's buttons visible.
    button->setVisible(false);
    addChild(button.get());
    m_buttons.push_back(std::move(button));
  }
  m_menuClip.reset(GameView::current().getMovieClip(GUIHelpers::kUiFile, "building_menu", true));
  if (m_menuClip == nullptr) {
    Debugger::warning("GameObjectMenu: no clip building_menu");
    // Without the menu clip, the area y stays 0 and there is no name text, but the buttons are
    // still in place.
    return;
  }
  // The placeholder's y becomes the base of the row's resting height; the placeholder itself is
  // removed and deleted so it is not drawn.
  if (DisplayObject* area = m_menuClip->getChildByName("button_area")) {
    m_areaY = static_cast<int32_t>(area->getY());
    m_menuClip->removeChild(area);
    delete area;
  }
  m_nameText = m_menuClip->getTextFieldByName("selected_name");
  addChild(m_menuClip.get());
}

GameObjectMenu::~GameObjectMenu() {
  // Children are detached in the body, before m_buttons and m_menuClip, which own them, are
  // destroyed after it.
  removeAllChildren();
  m_shown.clear();
  m_shownLevel = -1;
}

GameObjectButton* GameObjectMenu::getButton(MenuSlot slot) const {
  const auto index = static_cast<size_t>(slot);
  // kCount, or any value past the table, gives null.
  return index < m_buttons.size() ? m_buttons[index].get() : nullptr;
}

void GameObjectMenu::showCostParts(GameObjectButton* button, bool priced) {
  // A button whose face is not a MovieClip is left unchanged.
  auto* face = dynamic_cast<MovieClip*>(button->getFace());
  if (face == nullptr) return;
  for (const char* part : {"amount", "gold", "elixir", "diamonds"}) {
    if (DisplayObject* child = face->getChildByName(part)) child->setVisible(priced);
  }
}

void GameObjectMenu::setButtonCost(GameObjectButton* button, const LogicResourceData* resource,
                                   int32_t amount) {
  auto* face = dynamic_cast<MovieClip*>(button->getFace());
  // Without a price resource, the face keeps whatever showCostParts set.
  if (face == nullptr || resource == nullptr) return;
  TextField* text = face->getTextFieldByName("amount");
  // The price's own icon: gold, elixir, or the diamond for the premium currency (a speed-up).
  GUIHelpers::showPriceIcon(face, resource);
  if (text == nullptr) return;
  text->setNumber(amount, 0);
  auto* avatar = GameView::current().getPlayerClientAvatar();
  // Premium currency is always drawn as affordable; without a player avatar, any other price
  // counts as unaffordable.
  const bool affordable = resource->isPremiumCurrency() ||
                          (avatar != nullptr && avatar->hasEnoughResources(resource, amount, false, nullptr));
  ColorTransform& colour = text->getColorTransform();
  // Zeroing green and blue leaves only the red channel, so an unaffordable price is tinted red.
  colour.mulGreen = affordable ? 255 : 0;
  colour.mulBlue = affordable ? 255 : 0;
}

void GameObjectMenu::refreshName() {
  if (m_selected == nullptr) return;
  const String name = m_selected->getDisplayName(true);
  LogicGameObject* logic = m_selected->getLogicObject();
  if (logic != nullptr && logic->getType() == LogicGameObject::kTypeBuilding) {
    // The recorded level and lock state let update redraw the name only when one of them changes.
    m_shownLevel = static_cast<LogicBuilding*>(logic)->getUpgradeLevel();
    m_shownLocked = static_cast<LogicBuilding*>(logic)->isLocked();
  }
  if (m_nameText == nullptr) return;
  if (!name.isEmpty()) m_nameText->setText(name);
  // An empty name hides the field and leaves its previous text in it.
  m_nameText->setVisible(!name.isEmpty());
}

void GameObjectMenu::refreshButtons() {
  for (auto& button : m_buttons) button->setVisible(false);
  m_shown.clear();
  LogicGameObject* logic = m_selected != nullptr ? m_selected->getLogicObject() : nullptr;
  const std::vector<MenuEntry> row = gameObjectMenuRow(logic, GameView::current().getLevel(),
                                                       GameView::current().getPlayerAvatar());
  for (const MenuEntry& entry : row) {
    GameObjectButton* button = getButton(entry.slot);
    showCostParts(button, entry.costResource != nullptr);
    if (entry.costResource != nullptr) setButtonCost(button, entry.costResource, entry.cost);
    if (entry.slot == MenuSlot::kCollectGold || entry.slot == MenuSlot::kCollectElixir ||
        entry.slot == MenuSlot::kTroopRequest) {
      // Only these three slots have their greyscale set here; all other buttons keep their current
      // state.
      button->setGreyscale(entry.greyed);
    }
    if (entry.slot == MenuSlot::kTroopRequest && m_cooldownText != nullptr) {
      m_cooldownText->setVisible(entry.cooldownSeconds > 0);
      if (entry.cooldownSeconds > 0) {
        m_cooldownText->setText(TimeText::formatDuration(entry.cooldownSeconds, true));
      }
    }
    m_shown.push_back(button);
  }
  m_restingHeights.clear();
  const std::vector<int32_t> xs =
      gameObjectMenuLayout(static_cast<int32_t>(m_shown.size()), m_buttonWidth);
  for (size_t i = 0; i < m_shown.size(); ++i) {
    // Every button rests at the same height, half a button below the placeholder's y; update
    // offsets each one from that height for the rise animation.
    m_restingHeights.push_back(static_cast<float>(m_areaY) + m_buttonHeight * 0.5f);
    // The y of 0 lasts only until update sets each button's y from its resting height.
    m_shown[i]->setXY(static_cast<float>(xs[i]), 0.0f);
    m_shown[i]->setVisible(true);
  }
}

void GameObjectMenu::update(float dt) {
  LogicLevel* level = GameView::current().getLevel();
  // In level state 2 the menu hides at once and keeps its fade and selection.
  if (level != nullptr && level->getState() == 2) {
    setVisible(false);
    return;
  }
  GameObject* previous = m_selected;
  m_selected = m_source->getSelected();
  // A changed or empty selection starts the fade-out.
  if (m_selected != previous || m_selected == nullptr) m_showing = false;
  // The next row appears only once the fade is back at exactly 0, which the fade-out branch below
  // sets.
  if (!m_showing && m_fade == 0.0f && m_selected != nullptr) {
    setVisible(true);
    m_showing = true;
    refreshName();
    refreshButtons();
    for (GameObjectButton* button : m_shown) button->setState(0);
  } else if (m_selected != nullptr) {
    // The name follows a new level, and a ruin rebuilt while selected (its "broken" form goes).
    LogicGameObject* logic = m_selected->getLogicObject();
    if (logic != nullptr && logic->getType() == LogicGameObject::kTypeBuilding) {
      const auto* building = static_cast<LogicBuilding*>(logic);
      if (building->getUpgradeLevel() != m_shownLevel || building->isLocked() != m_shownLocked) {
        refreshName();
      }
    }
  }
  if (m_showing && !m_source->isInputBlocked()) {
    setVisible(true);
    m_fade += kFadeSpeed * dt;
    // Once full, the fade passes 1 again on every frame with dt above 0, so the row is rebuilt
    // each frame while shown and its prices and greyed states stay current.
    if (m_fade > 1.0f) {
      refreshButtons();
      m_fade = 1.0f;
    }
  } else {
    m_fade -= kFadeSpeed * dt;
    if (m_fade < 0.0f) {
      setVisible(false);
      refreshButtons();
      // Still showing at this point means input is blocked, so the row stays built for when the
      // block ends; otherwise it is emptied.
      if (m_showing) {
        for (GameObjectButton* button : m_shown) button->setState(0);
      } else {
        m_shown.clear();
      }
      m_fade = 0.0f;
    }
  }
  for (size_t i = 0; i < m_shown.size() && i < m_restingHeights.size(); ++i) {
    // Staggered rise with overshoot: v runs 0.2 ahead per button, is capped at 1.3, and values
    // above 1.15 fold back to 2.3 - v. At fade 0.5, button 0 has v 0.65 and sits 35 below its
    // rest. Button 2 has v 1.17, folded to 1.13, and sits 13 above it. At fade 1 every button has
    // v 1.0 and rests.
    float v = std::min(1.3f, (0.2f * static_cast<float>(i) + m_fade) * 1.3f);
    if (v > 1.15f) v = 2.3f - v;
    m_shown[i]->setY(m_restingHeights[i] + (1.0f - v) * 100.0f);
    m_shown[i]->setAlpha(m_fade);
  }
  if (m_nameText != nullptr) m_nameText->getColorTransform().setAlpha(std::clamp(m_fade, 0.0f, 1.0f));
}

}  // namespace ostrel
