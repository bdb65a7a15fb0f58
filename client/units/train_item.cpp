/*
 * Builds one cell of the troop grid as a button that also acts as its own listener. The
 * constructor picks the locked face or the train face from the barracks level, and in the unlocked
 * case reads the troop's cost for the avatar's upgrade level. update then re-tints the cost each
 * frame, shows the queued count and greys the train button from the building's production
 * component. A click on the item queues units through the context, and a click on the info button
 * opens the troop page in the unit menu.
 */
#include "client/units/train_item.h"

#include <algorithm>

#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/units/unit_helpers.h"
#include "client/units/unit_menu.h"
#include "common/ostrel/flash/matrix2x3.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/gameobject/logic_building.h"

namespace ostrel {

TrainItem::TrainItem(UnitMenuContext& context, const LogicCharacterData* character,
                     LogicBuilding* building)
    : m_context(context), m_listenerName("train_screen"), m_character(character),
      m_building(building) {
  const LogicAvatar* avatar = units::homeOwnerAvatar(GameView::current().getLevel());
  setListener(this);
  const int32_t barrackLevel = building != nullptr ? building->getUpgradeLevel() : -1;
  // A missing building passes level -1, and a missing character always counts as locked; an
  // unlocked item therefore always has a non-null character.
  m_locked = character == nullptr || !character->isUnlockedForBarrackLevel(barrackLevel);
  if (m_locked) {
    MovieClip* face = ResourceManager::getMovieClip(UnitScreenBase::kFile, kLockedExport);
    setMovieClip(face, true);
    if (face != nullptr && character != nullptr) {
      m_icon = std::make_unique<DataIcon>(character);
      m_icon->replaceInstanceWithIcon(face, String("icon"), false);
      m_icon->setGreyscale(true);
      m_icon->setAlpha(0.5f);
      if (TextField* text = GUIHelpers::findTextField(face, "Text", "TrainItem")) {
        // The required level is shown one higher than stored, so a stored 4 reads as 5.
        text->setText(GameView::current()
                          .getText("TID_REQUIRED_BARRACK_LEVEL")
                          .replace(String("<number>"),
                                   String::format("%i", character->getRequiredBarrackLevel() + 1)));
      }
    }
    makeInfoButton(face);
    return;
  }
  MovieClip* face = GUIHelpers::getMovieClip(String(UnitScreenBase::kFile), String(kTrainExport));
  setMovieClip(face, true);
  setHoldRepeat(true);
  makeInfoButton(face);
  // Without a face the item stays a bare button, and m_cost stays 0.
  if (face == nullptr) return;
  m_trainButton = GUIHelpers::findMovieClip(face, "train_button", "TrainItem");
  if (m_trainButton != nullptr) {
    m_countText = GUIHelpers::findTextField(m_trainButton, "count", "TrainItem");
    m_icon = std::make_unique<DataIcon>(character);
    m_icon->replaceInstanceWithIcon(m_trainButton, String("icon"), false);
    m_costText = GUIHelpers::findTextField(m_trainButton, "cost", "TrainItem");
  }
  // A missing home avatar prices the troop at upgrade level 0.
  const int32_t level = avatar != nullptr ? avatar->getUnitUpgradeLevel(character) : 0;
  m_cost = character->getTrainingCost(level);
  m_costResource = character->getTrainingResource();
  if (m_costText != nullptr) m_costText->setNumber(m_cost, 0);
}

TrainItem::~TrainItem() {
  // Both sit inside the face, which the button deletes after this.
  m_infoButton.reset();
  m_icon.reset();
  // These three point into the face and are not owned, so they are only cleared.
  m_costText = nullptr;
  m_countText = nullptr;
  m_trainButton = nullptr;
}

void TrainItem::makeInfoButton(MovieClip* face) {
  DisplayObject* child = face != nullptr ? face->getChildByName("info_button") : nullptr;
  if (child == nullptr) return;
  m_infoButton = std::make_unique<VanticButton>();
  // The button takes the child's place (index and matrix) in the face, and the child as its own
  // face, as GUIContainer::addButton does.
  face->replaceChild(child, m_infoButton.get());
  // The child's own matrix goes back to identity, so the placement now carried by the button is
  // not applied a second time.
  child->getMatrix() = Matrix2x3();
  m_infoButton->setMovieClip(child, true);
  m_infoButton->setListener(this);
  face->setOwnInteractive(true);
}

int32_t TrainItem::unitsForRepeat(int32_t repeatCount) {
  // Integer division with a floor of 1 and a cap of kMaxUnitsPerClick: a repeat count of 0 to 5
  // gives 1, 7 gives 2, and 45 would give 15 but is clamped to 10.
  return std::clamp(repeatCount / 3, 1, kMaxUnitsPerClick);
}

void TrainItem::buttonClicked(CustomButton* button) {
  if (button == this) {
    // On a locked item, checkUnlocked(true) shows the level message before the click is dropped.
    if (!checkUnlocked(true) || m_building == nullptr) return;
    m_context.addCommand(new LogicTrainUnitCommand(m_building->getGlobalID(), m_character,
                                                   unitsForRepeat(getHoldRepeatCount())));
  } else if (button != nullptr && button == m_infoButton.get()) {
    if (UnitMenu* menu = UnitMenu::find(m_context.getPopupHost())) {
      menu->openUnitInfo(m_character, true);
    }
  }
}

bool TrainItem::checkUnlocked(bool showMessage) {
  // The message needs the character for its number, so a locked item without one stays silent.
  if (m_locked && showMessage && m_character != nullptr) {
    m_context.showMessage(
        GameView::current()
            .getText("TID_REQUIRED_BARRACK_LEVEL")
            .replace(String("<number>"),
                     String::format("%i", m_character->getRequiredBarrackLevel() + 1)),
        true);
  }
  return !m_locked;
}

void TrainItem::update(float dt) {
  // A locked item has neither hold repeat nor cost and count texts, so it skips the refresh.
  if (m_locked) return;
  updateHoldRepeat(dt);
  units::tintAffordable(m_costText,
                        units::canPay(GameView::current().getLevel(), m_costResource, m_cost));
  LogicUnitProductionComponent* production =
      m_building != nullptr ? m_building->getUnitProductionComponent() : nullptr;
  if (m_countText != nullptr) {
    bool shown = false;
    if (production != nullptr) {
      // The first queue slot holding this troop gives the count; without one, or without
      // production, the text is hidden.
      for (int32_t i = 0; i < production->getSlotCount(); ++i) {
        if (production->getSlotCharacter(i) == m_character) {
          m_countText->setText(String::format("%ix", production->getSlotUnitCount(i)));
          shown = true;
          break;
        }
      }
    }
    m_countText->setVisible(shown);
  }
  // The train button is greyed when the building has no production component or the queue cannot
  // take this troop.
  units::setGrey(m_trainButton, production == nullptr || !production->canAddUnit(m_character));
}

void TrainItem::resetStates() {
  setState(kIdle);
  if (m_infoButton != nullptr) m_infoButton->setState(kIdle);
}

}  // namespace ostrel
