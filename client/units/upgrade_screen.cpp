/*
 * Builds the laboratory page of the troop window: one UpgradeItem button per character in the
 * character table, laid out row by row in a non-scrolling area, plus the running research's icon,
 * remaining time and finish button above them. Each frame UpgradeScreen::update refreshes every
 * item, which rebuilds its face only when the troop's unlock, level or laboratory requirement
 * changed, then tints its cost by affordability and greys it while another troop is researched. A
 * researchable item's click pushes the troop's information page through the open UnitMenu, and the
 * finish button sends a speed-up command through the shared UnitMenuContext.
 */
#include "client/units/upgrade_screen.h"

#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/units/unit_helpers.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_unit_upgrade_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_building.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"

namespace ostrel {
namespace {

// Null when there is no laboratory or it has no unit upgrade component; every caller treats null
// as no research running.
LogicUnitUpgradeComponent* researchOf(LogicBuilding* laboratory) {
  return laboratory != nullptr ? laboratory->getUnitUpgradeComponent() : nullptr;
}

}  // namespace

UpgradeItem::UpgradeItem(UnitMenuContext& context, const LogicCharacterData* character,
                         LogicBuilding* laboratory)
    : m_context(context), m_character(character), m_laboratory(laboratory) {
  // Forced so the item has a face from the start, even though all its flags still equal their
  // defaults.
  refresh(true);
}

UpgradeItem::~UpgradeItem() {
  m_icon.reset();
  m_costText = nullptr;
}

UpgradeItem::Look UpgradeItem::getLook() const {
  if (m_locked) return Look::kLocked;
  if (m_laboratoryTooLow) return Look::kLaboratoryTooLow;
  if (m_maxed) return Look::kMaxed;
  return Look::kResearchable;
}

// The early return compares every flag that picks the face, so an unchanged troop keeps its clip
// and cost field, and m_faceCount counts only real rebuilds.
void UpgradeItem::refresh(bool force) {
  if (m_character == nullptr) return;
  LogicLevel* level = GameView::current().getLevel();
  const LogicAvatar* avatar = units::homeOwnerAvatar(level);
  const int32_t maxBarrack = level != nullptr && level->getComponentManager() != nullptr
                                 ? level->getComponentManager()->getMaxBarrackLevel()
                                 : 0;
  const int32_t requiredBarrack = m_character->getRequiredBarrackLevel();
  // A required barrack level of -1 keeps the troop locked whatever the barracks' level.
  const bool unlocked = requiredBarrack != -1 && requiredBarrack <= maxBarrack;
  const int32_t unitLevel = avatar != nullptr ? avatar->getUnitUpgradeLevel(m_character) : 0;
  const int32_t last = m_character->getUpgradeLevelCount() - 1;
  // The laboratory level needed for the next level; 0 at the last level, so a maxed troop is never
  // too low.
  const int32_t required =
      unitLevel < last ? m_character->getRequiredLaboratoryLevel(unitLevel + 1) : 0;
  const int32_t labLevel = m_laboratory != nullptr ? m_laboratory->getUpgradeLevel() : 0;
  if (!force && m_locked == !unlocked && m_maxed == (unitLevel >= last) &&
      m_shownLevel == unitLevel && m_laboratoryTooLow == (labLevel < required)) {
    return;
  }
  ++m_faceCount;
  // The old face's fields go with it, so the cost pointer is dropped before the clip is replaced.
  m_costText = nullptr;
  m_requiredLaboratoryLevel = required;
  m_locked = m_laboratoryTooLow = m_maxed = false;
  m_shownLevel = unitLevel;
  m_icon.reset();

  // The four cases are tested in getLook's order. Example: a unit at level 2 of 5 levels (last 4)
  // in a laboratory at level 1 that needs 3 shows the too-low face.
  const char* exportName = kMaxedExport;
  if (!unlocked) {
    m_locked = true;
    exportName = kLockedExport;
  } else if (unitLevel < last && labLevel < required) {
    m_laboratoryTooLow = true;
    exportName = kTooLowExport;
  } else if (unitLevel < last) {
    exportName = kResearchableExport;
  } else {
    m_maxed = true;
  }
  MovieClip* face = GUIHelpers::getMovieClip(String(UnitScreenBase::kFile), String(exportName));
  setMovieClip(face, true);
  if (m_locked) {
    // A locked face takes no clicks, and it gets no icon, level or cost.
    setOwnInteractive(false);
    return;
  }
  setOwnInteractive(true);
  if (face == nullptr) return;
  if (m_laboratoryTooLow) {
    if (TextField* text = face->getTextFieldByName("laboratory_level")) {
      // Laboratory levels are printed one higher than stored, so a stored requirement of 3 reads
      // 4.
      text->setText(GameView::current()
                        .getText("TID_REQUIRED_LABORATORY_LEVEL")
                        .replace(String("<number>"), String::format("%i", required + 1)));
    }
  }
  m_icon = std::make_unique<DataIcon>(m_character);
  m_icon->replaceInstanceWithIcon(face, String("icon"), false);
  if (TextField* text = face->getTextFieldByName("level")) {
    text->setText(GameView::current()
                      .getText("TID_UPDATE_TROOP_LEVEL")
                      .replace(String("<number>"), String::format("%i", unitLevel + 2)));
  }
  // Only a researchable face keeps a cost field; update tints it and leaves the other faces
  // untinted.
  if (unitLevel < last && required <= labLevel) {
    m_costText = face->getTextFieldByName("cost");
    m_cost = m_character->getUpgradeCost(unitLevel);
    m_costResource = m_character->getUpgradeResource();
    if (m_costText != nullptr) m_costText->setNumber(m_cost, 0);
  }
}

void UpgradeItem::update() {
  refresh(false);
  if (m_costText != nullptr) {
    units::tintAffordable(m_costText,
                          units::canPay(GameView::current().getLevel(), m_costResource, m_cost));
  }
  LogicUnitUpgradeComponent* research = researchOf(m_laboratory);
  const LogicCharacterData* researched =
      research != nullptr ? research->getCurrentlyUpgradedUnit() : nullptr;
  // While a research runs, every other troop is grey, and the researched one too when it is maxed
  // or its laboratory is too low; with none running, nothing is grey.
  const bool grey = researched != nullptr &&
                    (researched != m_character || m_maxed || m_laboratoryTooLow);
  units::setGrey(this, grey);
}

// Locked items do nothing, maxed and too-low items warn, and a researchable one opens the
// information page in upgrade mode only while the laboratory is idle.
void UpgradeItem::notifyClicked() {
  VanticButton::notifyClicked();
  if (m_locked) return;
  if (m_maxed) {
    m_context.showMessage(GameView::current().getText("TID_TROOP_ALREADY_AT_MAX_LEVEL"), true);
  } else if (m_laboratoryTooLow) {
    m_context.showMessage(
        GameView::current()
            .getText("TID_REQUIRED_LABORATORY_LEVEL")
            .replace(String("<number>"), String::format("%i", m_requiredLaboratoryLevel + 1)),
        true);
  } else {
    LogicUnitUpgradeComponent* research = researchOf(m_laboratory);
    if (research == nullptr || research->getCurrentlyUpgradedUnit() == nullptr) {
      if (UnitMenu* menu = UnitMenu::find(m_context.getPopupHost())) {
        menu->openUnitInfo(m_character, false);
      }
    } else {
      m_context.showMessage(GameView::current().getText("TID_TROOP_UPGRADE_ALREADY_ONGOING"), true);
    }
  }
}

UpgradeScreen::UpgradeScreen(UnitMenuContext& context, LogicBuilding* laboratory)
    : UnitScreenBase(String(kFile), String(kExport)), m_context(context), m_laboratory(laboratory) {
  MovieClip* root = getMovieClip();
  if (root == nullptr) return;
  constexpr const char* who = "UpgradeScreen";
  float areaWidth = 0.0f;
  // The placeholder text field only gives the grid's rectangle; the area neither zooms nor
  // scrolls. Without it the width stays 0, so each item starts a new row.
  if (TextField* area = GUIHelpers::findTextField(root, "troop_area", who)) {
    areaWidth = area->getWidth();
    m_troopArea = std::make_unique<ScrollArea>(areaWidth, area->getHeight());
    m_troopArea->setZoomEnabled(false);
    m_troopArea->setScrollHorizontal(false);
    m_troopArea->setScrollVertical(false);
    m_troopArea->setPixelXY(area->getX(), area->getY());
    root->addChild(m_troopArea.get());
  }
  m_totalTimeTitle = GUIHelpers::findTextField(root, "total_time_title", who);
  if (m_totalTimeTitle != nullptr) {
    m_totalTimeTitle->setText(GameView::current().getText("TID_TROOP_UPGRADE_TIME"));
  }
  m_totalTimeText = GUIHelpers::findTextField(root, "total_time", who);
  m_finishButton = addButton(String("finish_button"));

  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  float x = 0.0f;
  float y = 0.0f;
  // Cells are 127 wide and an item sits at its cell's centre. Example: area 500 wide and items 120
  // wide: items go at x 0, 127 and 254, then 381 + 120 reaches 500 and the next row starts at y
  // 127.
  for (int32_t i = 0; characters != nullptr && i < characters->getItemCount(); ++i) {
    auto item = std::make_unique<UpgradeItem>(
        context, static_cast<const LogicCharacterData*>(characters->getItemAt(i)), laboratory);
    item->setXY(x + kCellSize / 2.0f, y + kCellSize / 2.0f);
    if (m_troopArea != nullptr) m_troopArea->addContent(item.get());
    m_items.push_back(item.get());
    x += kCellSize;
    if (x + item->getWidth() >= areaWidth) {
      x = 0.0f;
      y += kCellSize;
    }
    // m_ownedObjects owns the items; m_items and the scroll area only point at them.
    m_ownedObjects.push_back(std::move(item));
  }
  // Starts without data; update gives it the researched troop.
  m_researchIcon = std::make_unique<DataIcon>(nullptr);
  m_researchIcon->replaceInstanceWithIcon(root, String("icon"), false);
}

UpgradeScreen::~UpgradeScreen() {
  // The pointer list goes first, so no pointer to a deleted item remains.
  m_items.clear();
  m_ownedObjects.clear();
  m_troopArea.reset();
  m_researchIcon.reset();
  m_laboratory = nullptr;
}

void UpgradeScreen::update(float dt) {
  if (m_troopArea != nullptr) m_troopArea->update(dt);
  for (UpgradeItem* item : m_items) item->update();
  LogicUnitUpgradeComponent* research = researchOf(m_laboratory);
  // Without a laboratory component the research widgets keep the visibility they had.
  if (research == nullptr) return;
  const LogicCharacterData* troop = research->getCurrentlyUpgradedUnit();
  const bool running = troop != nullptr;
  for (DisplayObject* object :
       {static_cast<DisplayObject*>(m_totalTimeTitle), static_cast<DisplayObject*>(m_totalTimeText),
        static_cast<DisplayObject*>(m_finishButton),
        static_cast<DisplayObject*>(m_researchIcon.get())}) {
    if (object != nullptr) object->setVisible(running);
  }
  if (!running) return;
  if (m_researchIcon != nullptr) m_researchIcon->setData(troop, 0);
  const int32_t seconds = research->getRemainingSeconds();
  // The diamond price comes from the remaining seconds, recomputed every frame.
  if (m_finishButton != nullptr) m_finishButton->setTextNumber(LogicGameRules::getSpeedUpCost(seconds));
  if (m_totalTimeText != nullptr) m_totalTimeText->setText(TimeText::formatDuration(seconds, true));
}

void UpgradeScreen::buttonClicked(CustomButton* button) {
  // Only the finish button acts; the context takes the command, queued or released.
  if (button == nullptr || button != m_finishButton || m_laboratory == nullptr) return;
  m_context.addCommand(new LogicSpeedUpUpgradeUnitCommand(m_laboratory->getGlobalID()));
}

void UpgradeScreen::resetButtonStates() {
  for (UpgradeItem* item : m_items) item->setState(CustomButton::kIdle);
}

}  // namespace ostrel
