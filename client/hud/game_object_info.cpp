/*
 * A window that shows a game object's information or, for a building, its upgrade to the next
 * level. When the window's movie clip exists, the constructor runs buildWindow. buildWindow
 * replaces "info_area" with a horizontal scroll area, sets up the upgrade button and the time box,
 * and calls buildContent for the stat lines and lists. Each stat line is created the first time
 * updateStatLine runs for its kind, and update refreshes every existing line on each frame. Clips
 * made by ownedClip are owned by m_ownedObjects; each icon is placed in front of its clip there so
 * the destructor removes the icon first. update closes an upgrade window once the building reaches
 * its last level, and gameObjectRemoved closes the window when its object goes.
 */
#include "client/hud/game_object_info.h"

#include <algorithm>

#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/gui/ui_actions.h"
#include "client/gui/vantic_button.h"
#include "client/hud/game_object_stats.h"
#include "client/popups/action_env.h"
#include "client/units/unit_helpers.h"
#include "client/world/game_object.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// Passed to the GUIHelpers lookups as the caller's name.
constexpr const char* kWho = "GameObjectInfo";

LogicGameObject* logicOf(const GameObject* object) {
  return object != nullptr ? object->getLogicObject() : nullptr;
}

// Index of the last upgrade level, clamped to 0: 10 levels give 9, and 0 levels give 0 rather than
// -1.
int32_t lastLevelOf(const LogicBuildingData& data) {
  return std::max(0, data.getUpgradeLevelCount() - 1);
}

}  // namespace

GameObjectInfo::GameObjectInfo(GameObject* object, bool infoMode)
    : TextBoxBase(String(kFile), String(kExport), false),
      m_infoMode(infoMode),
      m_gameObject(object) {
  setName(String("game_object_info"));
  initCloseButton();
  // Without a movie clip the window stays empty.
  if (getMovieClip() != nullptr) buildWindow();
}

GameObjectInfo::~GameObjectInfo() {
  // The stat lines are raw pointers into owned clips, so they are cleared before the owned objects
  // are released.
  m_statLines = {};
  m_listItems.clear();
  // Front to back: an icon leaves its clip before the clip goes.
  for (std::unique_ptr<DisplayObject>& object : m_ownedObjects) object.reset();
  m_ownedObjects.clear();
  m_itemIcon.reset();
  m_scrollArea.reset();
  m_gameObject = nullptr;
}

LogicBuilding* GameObjectInfo::building() const {
  LogicGameObject* logic = logicOf(m_gameObject);
  if (logic == nullptr || logic->getType() != LogicGameObject::kTypeBuilding) return nullptr;
  auto* result = static_cast<LogicBuilding*>(logic);
  // Also null for a building without data, so callers may dereference getBuildingData without
  // checking.
  return result->getBuildingData() != nullptr ? result : nullptr;
}

String GameObjectInfo::text(const char* textId) const {
  return GameView::current().getText(textId);
}

void GameObjectInfo::setClipText(const char* instance, const String& value) {
  setText(instance, value, false);
}

MovieClip* GameObjectInfo::getStatLine(int32_t kind) const {
  // Any kind outside the table gives null.
  return kind >= 0 && kind < kStatKinds ? m_statLines[static_cast<size_t>(kind)] : nullptr;
}

void GameObjectInfo::buildWindow() {
  MovieClip* root = getMovieClip();
  // The scroll area takes the place of "info_area" (horizontal only, clipped, no zoom).
  if (TextField* area = GUIHelpers::findTextField(root, "info_area", kWho)) {
    m_scrollArea = std::make_unique<ScrollArea>(area->getWidth(), area->getHeight());
    m_scrollArea->setScrollVertical(false);
    m_scrollArea->setZoomEnabled(false);
    m_scrollArea->setAlignFlags(5);
    m_scrollArea->clipContent = true;
    m_scrollArea->setXY(area->getX(), area->getY());
    // Inserted at the text field's child index so the scroll area takes its depth.
    root->addChildAt(m_scrollArea.get(), root->getChildIndex(area));
  }
  if (DisplayObject* cantUpgrade = root->getChildByName("cant_upgrade")) {
    cantUpgrade->setVisible(false);
  }
  // The upgrade button starts hidden, and only buildUpgradeMode shows it.
  m_upgradeButton = dynamic_cast<VanticButton*>(addButton(String("upgrade_button")));
  if (m_upgradeButton != nullptr) {
    if (MovieClip* face = m_upgradeButton->getTextClip()) {
      m_upgradeCostText = face->getTextFieldByName("Text");
    }
    m_upgradeButton->setVisible(false);
  }
  if (DisplayObject* timeBox = root->getChildByName("time_box")) timeBox->setVisible(false);
  // May be null; the stat lines then start at 0, 0.
  m_barArea = GUIHelpers::findTextField(root, "bar_area", kWho);

  LogicGameObject* logic = logicOf(m_gameObject);
  if (m_infoMode && m_gameObject != nullptr) {
    // Only information mode takes the object's name as the title; buildUpgradeMode sets the
    // upgrade title itself.
    setClipText("title", m_gameObject->getDisplayName(true));
  }
  buildContent();

  // Objects other than buildings show their first level's icon (their rows may have one level).
  int32_t iconLevel = 0;
  // Obstacles show their clear time, or a duration of 0 when they have no data.
  if (logic != nullptr && logic->getType() == LogicGameObject::kTypeObstacle) {
    const LogicObstacleData* data = static_cast<LogicObstacle*>(logic)->getObstacleData();
    if (MovieClip* timeBox = GUIHelpers::findMovieClip(root, "time_box", kWho)) {
      timeBox->setVisible(true);
      if (TextField* caption = timeBox->getTextFieldByName("time1")) {
        caption->setText(text("TID_OBSTACLE_CLEAR_TIME"));
      }
      if (TextField* duration = timeBox->getTextFieldByName("time2")) {
        duration->setText(
            TimeText::formatDuration(data != nullptr ? data->getClearTimeSeconds() : 0, false));
      }
    }
  }
  if (LogicBuilding* shown = building()) {
    const LogicBuildingData& data = *shown->getBuildingData();
    const int32_t level = shown->getUpgradeLevel();
    // Information mode shows the current level's icon; upgrade mode shows the next level's,
    // clamped. With 5 levels, level 3 gives min(4, 4) = 4, and level 4 also gives 4.
    iconLevel = m_infoMode ? level : std::min(level + 1, lastLevelOf(data));
    if (m_infoMode) {
      // The info text goes to "text_area_2" when the current level does damage or the first level
      // has nonzero housing space, and to "text_area_1" otherwise.
      const bool listBelow = data.getDamage(level) >= 1 || data.getHousingSpace(0) != 0;
      setClipText(listBelow ? "text_area_2" : "text_area_1", text(data.getInfoTID().c_str()));
    } else {
      buildUpgradeMode(*shown);
    }
  }
  // The icon is built only when the logic object has data. The logged level is one-based, and is 1
  // for objects that are not buildings.
  if (logic != nullptr && logic->getData() != nullptr) {
    // What the window shows, for the logs of scripted sessions.
    const LogicBuilding* logged = building();
    Debugger::doLog("[hud] %s window of %s, level %d%s\n",
                    m_infoMode ? "information" : "upgrade", logic->getData()->getName().c_str(),
                    logged != nullptr ? logged->getUpgradeLevel() + 1 : 1,
                    logged != nullptr && logged->isConstructing() ? ", under construction" : "");
    m_itemIcon = std::make_unique<DataIcon>(logic->getData(), iconLevel);
    m_itemIcon->replaceInstanceWithIcon(root, String("item_icon"), false);
  }
}

void GameObjectInfo::buildUpgradeMode(LogicBuilding& shown) {
  MovieClip* root = getMovieClip();
  const LogicBuildingData& data = *shown.getBuildingData();
  const int32_t level = shown.getUpgradeLevel();
  // The window is offered below the last level only; at the last level it shows that level's
  // values and closes at its first update.
  const int32_t next = std::min(level + 1, lastLevelOf(data));
  if (MovieClip* timeBox = GUIHelpers::findMovieClip(root, "time_box", kWho)) {
    timeBox->setVisible(true);
    if (TextField* caption = timeBox->getTextFieldByName("time1")) {
      caption->setText(text("TID_UPGRADE_TIME"));
    }
    if (TextField* duration = timeBox->getTextFieldByName("time2")) {
      // The next level's build time; 0 seconds shows the instant text instead of a duration.
      const int32_t seconds = data.getBuildTime(next);
      duration->setText(seconds == 0 ? text("TID_BUILD_TIME_INSTANT")
                                     : TimeText::formatDuration(seconds, false));
    }
  }
  if (m_upgradeButton != nullptr) m_upgradeButton->setVisible(true);
  // The level index is zero-based and shown one-based, so the next level shows as level + 2: index
  // 2, shown as level 3, gives "4".
  setClipText("title", text("TID_POPUP_UPGRADE_TITLE")
                           .replace(String("<number>"), String::format("%i", level + 2)));
  setClipText("item_name", text(data.getTID().c_str()));
  if (m_upgradeButton != nullptr) {
    if (MovieClip* face = m_upgradeButton->getTextClip()) {
      // Only the icon of the next level's resource stays: a gold cost hides "elixir", and any
      // other resource hides "gold".
      const bool gold = data.getBuildResource(next) == LogicDataTables::getGoldData();
      if (DisplayObject* icon = face->getChildByName(gold ? "elixir" : "gold")) {
        icon->setVisible(false);
      }
    }
    m_upgradeButton->setText(
        String::format("%i", data.getBuildCost(next, GameView::current().getLevel())));
  }
  // Town halls skip the town-hall requirement check. The required level is shown one-based, as
  // required + 1.
  if (!data.isTownHall()) {
    const int32_t required = data.getRequiredTownHallLevel(next);
    const LogicLevel* village = GameView::current().getLevel();
    const int32_t townHall = village != nullptr ? village->getTownHallLevel() : 0;
    if (townHall < required) {
      if (MovieClip* cant = GUIHelpers::findMovieClip(root, "cant_upgrade", kWho)) {
        if (TextField* field = cant->getTextFieldByName("town_hall_level")) {
          field->setText(text("TID_TOWN_HALL_LEVEL_TOO_LOW")
                             .replace(String("<number>"), String::format("%i", required + 1)));
        }
        cant->setVisible(true);
      }
    }
  }
}

void GameObjectInfo::buildContent() {
  LogicBuilding* shown = building();
  if (shown == nullptr) return;
  const LogicBuildingData& data = *shown->getBuildingData();
  const int32_t level = shown->getUpgradeLevel();
  // The troops title is set when the current level has any housing space.
  if (m_infoMode && data.getHousingSpace(level) > 0) {
    setClipText("title2", text("TID_HOUSING_TROOPS_INSIDE"));
  }
  // The lines stack in creation order, hitpoints last; the lists fill the scroll area.
  const std::vector<int32_t> kinds = buildingStatKinds(*shown);
  for (int32_t kind : kinds) {
    // Hitpoints are left out here and added at the end of the function, so their line is always
    // stacked last.
    if (kind != kStatHitpoints) updateStatLine(kind);
  }
  if (!m_infoMode && data.isTownHall()) addUnlockList(level);
  if (!m_infoMode && shown->getUnitProductionComponent() != nullptr) addTroopUnlockList(level);
  // Integer arithmetic: damage 3 with attack speed 3 gives 9 / 10 = 0, so no defence fields are
  // added.
  if (data.getDamage(level) * data.getAttackSpeed(level) / 10 != 0) addDefenceInfoFields();
  if (m_infoMode &&
      (shown->getUnitStorageComponent() != nullptr || shown->getBunkerComponent() != nullptr)) {
    addHousedTroops();
  }
  updateStatLine(kStatHitpoints);
}

MovieClip* GameObjectInfo::ownedClip(const char* exportName) {
  MovieClip* clip = ResourceManager::getMovieClip(kFile, exportName);
  // Only clips that loaded are owned, so callers must check for null.
  if (clip != nullptr) m_ownedObjects.emplace_back(clip);
  return clip;
}

void GameObjectInfo::putIcon(MovieClip* clip, std::unique_ptr<DataIcon> icon) {
  icon->replaceInstanceWithIcon(clip, String("icon"), false);
  // The icon must go before its clip: put it in front of the clip in the owned list.
  auto at = std::find_if(m_ownedObjects.begin(), m_ownedObjects.end(),
                         [clip](const std::unique_ptr<DisplayObject>& o) { return o.get() == clip; });
  // When the clip is not in the list, the iterator is the end and the icon is appended.
  m_ownedObjects.insert(at, std::move(icon));
}

void GameObjectInfo::addListItem(MovieClip* item) {
  // Without a scroll area the items are still tracked in m_listItems.
  if (m_scrollArea != nullptr) m_scrollArea->addContent(item);
  m_listItems.push_back(item);
}

void GameObjectInfo::setStatLineIcon(MovieClip* line, int32_t kind) {
  auto icon = std::make_unique<DataIcon>(nullptr);
  // An icon with no data whose clip is the kind's stat icon from the window's file.
  icon->setClip(ResourceManager::getMovieClip(kFile, statIcon(kind)));
  putIcon(line, std::move(icon));
}

void GameObjectInfo::updateStatLine(int32_t kind) {
  LogicBuilding* shown = building();
  if (shown == nullptr || kind < 0 || kind >= kStatKinds) return;
  // A reference, so a newly created line is stored straight into the table.
  MovieClip*& line = m_statLines[static_cast<size_t>(kind)];
  if (line == nullptr) {
    line = ownedClip("bar");
    if (line == nullptr) return;
    const float x = m_barArea != nullptr ? m_barArea->getX() : 0.0f;
    const float y = m_barArea != nullptr ? m_barArea->getY() : 0.0f;
    // Each new line goes below the earlier ones: the third line (count 2) sits at y + 2 × (height
    // + kLineGap).
    line->setXY(x, y + (line->getHeight() + kLineGap) * static_cast<float>(m_statLineCount));
    getMovieClip()->addChild(line);
    setStatLineIcon(line, kind);
    m_statLineOrder.push_back(kind);
    ++m_statLineCount;
  }
  const StatValues values = statValues(*shown, kind, m_infoMode);
  String label = text(statLabel(kind));
  // Storage labels also replace "<resource>" with the resource's name.
  if (kind == kStatGoldStorage || kind == kStatElixirStorage) {
    const LogicResourceData* resource = kind == kStatGoldStorage ? LogicDataTables::getGoldData()
                                                                 : LogicDataTables::getElixirData();
    if (resource != nullptr) label = label.replace(String("<resource>"), resource->getName());
  }
  if (TextField* field = line->getTextFieldByName("text")) {
    field->setText(label.replace(String("<number>"), statValueText(values, m_infoMode)));
  }
  MovieClip* green = line->getMovieClipByName("green_bar");
  MovieClip* extra = line->getMovieClipByName("extra_bar");
  if (green != nullptr) {
    // statBarFrames returns a pair: its first value is the green bar's frame and its second the
    // extra bar's.
    green->gotoAndStop(statBarFrames(values, m_infoMode, green->getTotalFrames()).first);
  }
  if (extra != nullptr) {
    extra->gotoAndStop(statBarFrames(values, m_infoMode, extra->getTotalFrames()).second);
  }
}

void GameObjectInfo::addUnlockList(int32_t level) {
  setClipText("title2", text("TID_UNLOCK_BUILDINGS"));
  float x = 0.0f;
  // The first clip sits at kUnlockGap, and each later one at the previous clip's right edge plus
  // kUnlockGap.
  for (const UnlockItem& item : townHallUnlocks(level)) {
    MovieClip* clip = ownedClip("unlock_shop_items");
    if (clip == nullptr) return;
    putIcon(clip, std::make_unique<DataIcon>(item.row, 0));
    if (TextField* countX = clip->getTextFieldByName("count_x")) {
      // New items show TID_NEW and no count; the others show "x" and the number added.
      countX->setText(item.isNew ? text("TID_NEW") : String("x"));
    }
    if (!item.isNew) {
      if (TextField* count = clip->getTextFieldByName("count")) count->setNumber(item.added, 0);
    }
    clip->setXY(x + kUnlockGap, 0.0f);
    x = clip->getX() + clip->getWidth();
    addListItem(clip);
  }
}

void GameObjectInfo::addTroopUnlockList(int32_t level) {
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  if (characters == nullptr) return;
  float x = 0.0f;
  bool listed = false;
  for (int32_t i = 0; i < characters->getItemCount(); ++i) {
    const auto* character = static_cast<const LogicCharacterData*>(characters->getItemAt(i));
    // A troop is listed only when its required barrack level equals level + 1. The title is set
    // only if at least one troop was listed.
    if (character->getRequiredBarrackLevel() != level + 1) continue;
    MovieClip* slot = ownedClip("capacity_slot");
    if (slot == nullptr) return;
    if (DisplayObject* background = slot->getChildByName("count_bg")) {
      background->setVisible(false);
    }
    putIcon(slot, std::make_unique<DataIcon>(character, 0));
    slot->setXY(x, 0.0f);
    addListItem(slot);
    x += slot->getWidth() + kTroopGap;
    listed = true;
  }
  if (listed) setClipText("title2", text("TID_UNLOCK_BARRACK_TROOP"));
}

void GameObjectInfo::addDefenceInfoFields() {
  LogicBuilding* shown = building();
  if (shown == nullptr) return;
  const LogicBuildingData& data = *shown->getBuildingData();
  const String range = text("TID_INFO_RANGE_VALUE")
                           .replace(String("<number>"),
                                    defenceRangeText(data.getMinAttackRange(),
                                                     data.getAttackRange(shown->getUpgradeLevel())));
  // The three fields stack in this order: range, damage type, target type.
  const std::pair<const char*, String> fields[] = {
      {"TID_INFO_RANGE", range},
      {"TID_INFO_DAMAGE_TYPE", text(defenceDamageTypeText(*shown))},
      {"TID_INFO_TARGET_TYPE", text(defenceTargetTypeText(*shown))},
  };
  // The fields stack downward from kFieldGap, each one kFieldGap below the previous one.
  float y = kFieldGap;
  for (const auto& [title, value] : fields) {
    MovieClip* field = ownedClip("info_field");
    if (field == nullptr) return;
    if (TextField* t = field->getTextFieldByName("info_title")) t->setText(text(title));
    if (TextField* v = field->getTextFieldByName("info_value")) v->setText(value);
    field->setXY(0.0f, y);
    y += field->getHeight() + kFieldGap;
    addListItem(field);
  }
}

void GameObjectInfo::addHousedTroops() {
  LogicBuilding* shown = building();
  if (shown == nullptr) return;
  const LogicUnitStorageComponent* storage = shown->getUnitStorageComponent();
  // The unit storage component is used first, and the bunker only as a fallback.
  if (storage == nullptr) storage = shown->getBunkerComponent();
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  const int32_t types = storage != nullptr ? storage->getUnitTypeCount() : 0;
  const int32_t rows = characters != nullptr ? characters->getItemCount() : 0;
  float x = 0.0f;
  // Runs to the larger of the two counts: 2 stored types and 10 character rows give 2 filled slots
  // and 8 empty ones. With no storage, every slot is empty.
  for (int32_t i = 0; i < types || i < rows; ++i) {
    MovieClip* slot = nullptr;
    if (i < types) {
      slot = ownedClip("capacity_slot");
      if (slot == nullptr) return;
      putIcon(slot, std::make_unique<DataIcon>(storage->getUnitType(i), 0));
      if (TextField* count = slot->getTextFieldByName("count")) {
        count->setNumber(storage->getUnitCount(i), 0);
      }
      if (TextField* countX = slot->getTextFieldByName("count_x")) countX->setText(String("x"));
    } else {
      slot = ownedClip("empty_capacity_slot");
      if (slot == nullptr) return;
    }
    slot->setXY(x, 0.0f);
    addListItem(slot);
    x += slot->getWidth() + kSlotGap;
  }
}

void GameObjectInfo::buttonClicked(CustomButton* button) {
  if (button == nullptr) return;
  if (button == getCloseButton()) {
    close();
    return;
  }
  // Only the upgrade button acts, and only in upgrade mode.
  if (button != m_upgradeButton || m_infoMode) return;
  LogicBuilding* shown = building();
  // With notification: a town hall that is too low is told through the game's listener. The
  // window stays open; the listener closes it once the upgrade has started.
  if (shown != nullptr && shown->canUpgrade(true)) {
    ActionEnv::get().commands().addCommand(new LogicUpgradeBuildingCommand(shown->getGlobalID()));
  }
}

void GameObjectInfo::update(float dt) {
  TextBoxBase::update(dt);
  // A window that is closing skips its stat and button refresh.
  if (isClosing()) return;
  LogicBuilding* shown = building();
  if (!m_infoMode && shown != nullptr && shown->isMaxUpgradeLevel()) {
    close();
    return;
  }
  for (int32_t kind = 0; kind < kStatKinds; ++kind) {
    if (m_statLines[static_cast<size_t>(kind)] != nullptr) updateStatLine(kind);
  }
  if (m_scrollArea != nullptr) m_scrollArea->update(dt);
  if (m_infoMode || shown == nullptr || m_upgradeButton == nullptr) return;
  // The greyscale check runs without notification. A greyed button can still be clicked, and the
  // click checks again with notification.
  m_upgradeButton->setGreyscale(!shown->canUpgrade(false));
  // The cost turns to its unaffordable tint when the player lacks the next level's resource, or
  // when there is no player avatar.
  if (m_upgradeButton->isVisible() && m_upgradeCostText != nullptr) {
    const LogicBuildingData& data = *shown->getBuildingData();
    const int32_t next = std::min(shown->getUpgradeLevel() + 1, lastLevelOf(data));
    LogicClientAvatar* player = GameView::current().getPlayerClientAvatar();
    const bool affordable =
        player != nullptr &&
        player->hasEnoughResources(data.getBuildResource(next),
                                   data.getBuildCost(next, GameView::current().getLevel()), false,
                                   nullptr);
    units::tintAffordable(m_upgradeCostText, affordable);
  }
}

void GameObjectInfo::gameObjectRemoved(GameObject* object) {
  // Only the window's own object closes it. The pointer is cleared first, so building() returns
  // null from then on.
  if (object == nullptr || object != m_gameObject) return;
  m_gameObject = nullptr;
  close();
}

}  // namespace ostrel
