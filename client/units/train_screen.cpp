/*
 * Builds the barracks' training page. Its parts are a fixed-size grid of TrainItems (one per
 * character row) inside a non-scrolling area, a housing-full notice with the army camp's icon, and
 * a row of TrainSlots placed above the arrow. m_ownedObjects owns the items and slots, while
 * m_trainItems and m_trainSlots keep raw pointers for the per-frame loops. update ticks every
 * child, then shows one of three states from the production component: housing full, idle, or
 * training with total time and finish cost. The finish button issues a speed-up command only when
 * every unit can be stored.
 */
#include "client/units/train_screen.h"

#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/gui/vantic_button.h"
#include "client/units/train_item.h"
#include "client/units/train_slot.h"
#include "client/units/unit_helpers.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_building.h"
#include "logic/level/logic_game_rules.h"

namespace ostrel {

TrainScreen::TrainScreen(UnitMenuContext& context, LogicBuilding* building)
    : UnitScreenBase(String(kFile), String(kExport)), m_context(context), m_building(building) {
  MovieClip* root = getMovieClip();
  if (root == nullptr) return;
  constexpr const char* who = "TrainScreen";
  float areaWidth = 0.0f;
  // Without a troop_area marker there is no scroll area and areaWidth stays 0, so the wrap test
  // below puts every item on its own row.
  if (TextField* area = GUIHelpers::findTextField(root, "troop_area", who)) {
    areaWidth = area->getWidth();
    m_scrollArea = std::make_unique<ScrollArea>(areaWidth, area->getHeight());
    m_scrollArea->setZoomEnabled(false);
    m_scrollArea->setScrollHorizontal(false);
    m_scrollArea->setScrollVertical(false);
    m_scrollArea->setPixelXY(area->getX(), area->getY());
    root->addChild(m_scrollArea.get());
  }
  m_arrow = root->getChildByName("arrow");
  m_totalTimeText = GUIHelpers::findTextField(root, "total_time", who);
  m_totalTimeTitle = GUIHelpers::findTextField(root, "total_time_title", who);
  if (m_totalTimeTitle != nullptr) {
    m_totalTimeTitle->setText(GameView::current().getText("TID_TOTAL_TRAINING_TIME"));
  }
  m_finishText = GUIHelpers::findTextField(root, "TID_FINISH_TRAINING", who);
  m_finishButton = static_cast<VanticButton*>(addButton(String("finish_button")));

  // The grid: one cell of 127 x 127 per troop kind, the item's origin at the cell's centre.
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  float x = 0.0f;
  float y = 0.0f;
  for (int32_t i = 0; characters != nullptr && i < characters->getItemCount(); ++i) {
    auto item = std::make_unique<TrainItem>(
        context, static_cast<const LogicCharacterData*>(characters->getItemAt(i)), building);
    item->setXY(x + kCellSize / 2.0f, y + kCellSize / 2.0f);
    if (m_scrollArea != nullptr) m_scrollArea->addContent(item.get());
    m_trainItems.push_back(item.get());
    x += kCellSize;
    // The next item's right edge is tested after x has advanced. With areaWidth 400 and items 120
    // wide, x = 127 and 254 pass (247 and 374), but x = 381 gives 501, so a row holds three items.
    if (x + item->getWidth() >= areaWidth) {
      y += kCellSize;
      x = 0.0f;
    }
    // The raw pointer stays valid after the move, because only the owning pointer moves, not the
    // item.
    m_ownedObjects.push_back(std::move(item));
  }

  m_housingFull = root->getMovieClipByName("housing_full");
  if (m_housingFull != nullptr) {
    // The army camp's row: "Troop Housing" by name, or the project's "Army Camp".
    const LogicBuildingData* camp =
        LogicDataTables::getBuildingByName(String("Troop Housing"), nullptr);
    if (camp == nullptr) camp = LogicDataTables::getBuildingByName(String("Army Camp"), nullptr);
    m_housingIcon = std::make_unique<DataIcon>(camp);
    m_housingIcon->replaceInstanceWithIcon(m_housingFull, String("icon"), false);
  }

  // The queue row, right to left from the marker's right edge, above the arrow.
  if (TextField* slots = GUIHelpers::findTextField(root, "slot_area", who)) {
    float right = slots->getX() + slots->getWidth();
    const float top = slots->getY();
    // Every slot is inserted at this same index, just after the arrow, or at the end when there is
    // no arrow; each later slot goes in front of the ones inserted before it.
    const int32_t index = m_arrow != nullptr ? root->getChildIndex(m_arrow) + 1 : root->getChildCount();
    for (int32_t k = 0; k < TrainSlot::kSlotCount; ++k) {
      auto slot = std::make_unique<TrainSlot>(context, k, building);
      // Slot 0 sits at the right edge: with a right edge of 500 and slots 80 wide, slot 0 starts
      // at 420 and slot 1 at 340.
      right -= slot->getWidth();
      slot->setXY(right, top);
      root->addChildAt(slot.get(), index);
      m_trainSlots.push_back(slot.get());
      m_ownedObjects.push_back(std::move(slot));
    }
  }
}

TrainScreen::~TrainScreen() {
  // The raw lists are emptied before m_ownedObjects destroys the objects they point to.
  m_trainItems.clear();
  m_trainSlots.clear();
  m_ownedObjects.clear();
  m_scrollArea.reset();
  m_housingIcon.reset();
  m_building = nullptr;
}

void TrainScreen::update(float dt) {
  // The timer runs down even while nothing trains, so the finish button's grey state is refreshed
  // at once when training starts.
  m_greyRefreshTimer -= dt;
  if (m_scrollArea != nullptr) m_scrollArea->update(dt);
  for (TrainItem* item : m_trainItems) item->update(dt);
  for (TrainSlot* slot : m_trainSlots) slot->update(dt);
  LogicUnitProductionComponent* production =
      m_building != nullptr ? m_building->getUnitProductionComponent() : nullptr;
  if (production == nullptr) return;
  auto showTraining = [this](bool shown) {
    for (DisplayObject* object : {static_cast<DisplayObject*>(m_totalTimeTitle),
                                  static_cast<DisplayObject*>(m_totalTimeText),
                                  static_cast<DisplayObject*>(m_finishButton),
                                  static_cast<DisplayObject*>(m_finishText)}) {
      if (object != nullptr) object->setVisible(shown);
    }
  };
  // While units wait for housing space, only the notice shows and the arrow keeps whatever
  // visibility it had.
  if (production->isWaitingForSpace()) {
    if (m_housingFull != nullptr) m_housingFull->setVisible(true);
    showTraining(false);
    return;
  }
  if (m_housingFull != nullptr) m_housingFull->setVisible(false);
  if (production->getCurrentlyTrainedUnit() == nullptr) {
    if (m_arrow != nullptr) m_arrow->setVisible(false);
    showTraining(false);
    return;
  }
  if (m_arrow != nullptr) m_arrow->setVisible(true);
  showTraining(true);
  const int32_t seconds = production->getTotalRemainingSeconds();
  if (m_finishButton != nullptr) {
    // The finish cost follows the remaining time every frame, but the housing check behind the
    // grey state runs at most once per kGreyRefreshSeconds.
    m_finishButton->setTextNumber(LogicGameRules::getSpeedUpCost(seconds));
    if (m_greyRefreshTimer <= 0.0f) {
      ++m_campCheckCount;
      units::setGrey(m_finishButton, !production->canStoreAllUnits());
      m_greyRefreshTimer = kGreyRefreshSeconds;
    }
  }
  if (m_totalTimeText != nullptr) m_totalTimeText->setText(TimeText::formatDuration(seconds, true));
}

void TrainScreen::buttonClicked(CustomButton* button) {
  if (button == nullptr || button != m_finishButton || m_building == nullptr) return;
  LogicUnitProductionComponent* production = m_building->getUnitProductionComponent();
  if (production == nullptr) return;
  // Speeding up is refused with a warning while the camps cannot hold every queued unit.
  if (production->canStoreAllUnits()) {
    m_context.addCommand(new LogicSpeedUpTrainingCommand(m_building->getGlobalID()));
  } else {
    m_context.showMessage(GameView::current().getText("TID_NOT_ENOUGH_HOUSING_SPACE"), true);
  }
}

void TrainScreen::resetButtonStates() {
  VanticGUIContainer::resetButtonStates();
  // The items and their info buttons are reset here as well, after the container's own buttons.
  for (TrainItem* item : m_trainItems) item->resetStates();
}

}  // namespace ostrel
