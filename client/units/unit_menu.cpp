/*
 * Runs the troop window as a popup and manages its pages. Pages are created on demand, one per
 * type, in `m_screensByType`, while `m_screenStack` holds raw pointers in navigation order.
 * `openScreen` detaches the current top page, creates or reuses the requested one, attaches it and
 * sets the title; callers push the page themselves. `popScreen` deletes the top page and shows the
 * one beneath it. Pops requested by a page are deferred to the window's `update`, which also runs
 * the top page and refreshes the training title. Removal of the window's building closes it.
 */
#include "client/units/unit_menu.h"

#include <utility>

#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/popup_host.h"
#include "client/gui/vantic_button.h"
#include "client/popups/action_env.h"
#include "client/units/train_screen.h"
#include "client/units/unit_info_screen.h"
#include "client/units/upgrade_screen.h"
#include "client/world/building.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"

namespace ostrel {

UnitScreenBase::UnitScreenBase(const String& fileName, const String& exportName) {
  if (MovieClip* clip = GUIHelpers::getMovieClip(fileName, exportName)) setMovieClip(clip);
}

UnitMenu::UnitMenu(Building* building, int32_t screenType,
                   std::unique_ptr<UnitMenuContext> context)
    : TextBoxBase(String(UnitScreenBase::kFile), String(kExport), false),
      m_context(context != nullptr ? std::move(context) : std::make_unique<UnitMenuContext>()),
      m_building(building),
      m_logicBuilding(building != nullptr ? building->getLogicBuilding() : nullptr) {
  // This constructor keeps the client `Building`, which `gameObjectRemoved` compares against to
  // close the window.
  init(screenType);
}

UnitMenu::UnitMenu(LogicBuilding* building, int32_t screenType,
                   std::unique_ptr<UnitMenuContext> context)
    : TextBoxBase(String(UnitScreenBase::kFile), String(kExport), false),
      m_context(context != nullptr ? std::move(context) : std::make_unique<UnitMenuContext>()),
      m_logicBuilding(building) {
  init(screenType);
}

void UnitMenu::init(int32_t screenType) {
  setInteractive(true);
  initCloseButton();
  m_titleText = GUIHelpers::findTextField(getMovieClip(), kTitle, "UnitMenu");
  // The first page becomes the stack's bottom, which `popScreen` never removes.
  if (UnitScreenBase* page = openScreen(screenType)) m_screenStack.push_back(page);
}

UnitMenu::~UnitMenu() {
  // The pages go before the window's clip and buttons; each detaches itself.
  m_screenStack.clear();
  for (auto& page : m_screensByType) page.reset();
  m_building = nullptr;
  m_logicBuilding = nullptr;
  m_infoCharacter = nullptr;
}

UnitScreenBase* UnitMenu::openScreen(int32_t screenType) {
  // An out-of-range type returns null and leaves the current page attached.
  if (screenType < 0 || screenType >= kScreenTypeCount) return nullptr;
  if (!m_screenStack.empty() && m_screenStack.back() != nullptr) {
    m_screenStack.back()->removeFromParent();
  }
  std::unique_ptr<UnitScreenBase>& slot = m_screensByType[static_cast<size_t>(screenType)];
  if (slot == nullptr) {
    switch (screenType) {
      case kScreenTrain:
        slot = std::make_unique<TrainScreen>(*m_context, m_logicBuilding);
        break;
      case kScreenInfo:
        slot = std::make_unique<UnitInfoScreen>(*m_context, m_infoCharacter, m_infoOnly);
        break;
      // Every in-range type other than training and info gets the upgrade page.
      default:
        slot = std::make_unique<UpgradeScreen>(*m_context, m_logicBuilding);
        break;
    }
  }
  UnitScreenBase* page = slot.get();
  // A reused page has its button states reset before it is shown again.
  page->resetButtonStates();
  addChild(page);
  updateTitle(screenType);
  return page;
}

void UnitMenu::openUnitInfo(const LogicCharacterData* character, bool infoOnly) {
  // Only one info page can exist at a time. `m_infoCharacter` and `m_infoOnly` are set before
  // `openScreen` because the page reads them at construction.
  if (character == nullptr || m_screensByType[kScreenInfo] != nullptr) return;
  m_infoCharacter = character;
  m_infoOnly = infoOnly;
  if (UnitScreenBase* page = openScreen(kScreenInfo)) m_screenStack.push_back(page);
}

void UnitMenu::popScreen() {
  // The bottom page stays: only a page pushed over it is removed.
  if (m_screenStack.size() < 2 || m_screenStack.back() == nullptr) return;
  UnitScreenBase* top = m_screenStack.back();
  m_screenStack.pop_back();
  const int32_t type = top->getScreenType();
  top->removeFromParent();
  // The popped page is deleted, so opening that type again builds a new page.
  m_screensByType[static_cast<size_t>(type)].reset();
  if (!m_screenStack.empty() && m_screenStack.back() != nullptr) {
    // The page below is already on the stack. `openScreen` only re-attaches it and sets its title,
    // without pushing it again.
    openScreen(m_screenStack.back()->getScreenType());
  }
}

void UnitMenu::closeUnitInfoScreen() {
  UnitScreenBase* top = getCurrentScreen();
  if (top != nullptr && top->getScreenType() == kScreenInfo) popScreen();
}

UnitScreenBase* UnitMenu::getCurrentScreen() const {
  return m_screenStack.empty() ? nullptr : m_screenStack.back();
}

UnitScreenBase* UnitMenu::getScreenOfType(int32_t screenType) const {
  if (screenType < 0 || screenType >= kScreenTypeCount) return nullptr;
  return m_screensByType[static_cast<size_t>(screenType)].get();
}

void UnitMenu::updateTitle(int32_t screenType) {
  if (m_titleText == nullptr) return;
  GameView& view = GameView::current();
  switch (screenType) {
    case kScreenTrain: {
      LogicUnitProductionComponent* production =
          m_logicBuilding != nullptr ? m_logicBuilding->getUnitProductionComponent() : nullptr;
      int32_t queued = 0;
      int32_t capacity = 0;
      if (production != nullptr) {
        LogicLevel* level = view.getLevel();
        LogicMissionManager* missions = level != nullptr ? level->getMissionManager() : nullptr;
        // During a current mission the title counts queued and owned units against the tutorial
        // limit. Otherwise it counts the total against the maximum capacity. Example: 12 and 20
        // give "12/20" in place of `<limit>`.
        if (missions != nullptr && !missions->hasNoCurrentMission()) {
          queued = production->getQueuedAndOwnedUnitCount();
          capacity = production->getTutorialUnitLimit();
        } else {
          queued = production->getTotalCount();
          capacity = production->getMaxTrainingCapacity();
        }
      }
      m_titleText->setText(
          view.getText("TID_POPUP_TRAIN_TITLE")
              .replace(String("<limit>"), String::format("%d/%d", queued, capacity)));
      break;
    }
    case kScreenInfo: {
      if (m_infoCharacter == nullptr) return;
      LogicLevel* level = view.getLevel();
      const LogicAvatar* avatar = level != nullptr ? level->getPlayerAvatar() : nullptr;
      const int32_t unitLevel = avatar != nullptr ? avatar->getUnitUpgradeLevel(m_infoCharacter) : 0;
      // The level is stored from 0. Example: level index 2 shows "3" in info mode, and "4" in
      // upgrade mode for the level being researched.
      if (m_infoOnly) {
        m_titleText->setText(
            view.getText("TID_ITEM_LEVEL")
                .replace(String("<number>"), String::format("%i", unitLevel + 1))
                .replace(String("<item>"), view.getText(m_infoCharacter->getTID().c_str())));
      } else {
        m_titleText->setText(view.getText("TID_POPUP_UPGRADE_TITLE")
                                 .replace(String("<number>"), String::format("%i", unitLevel + 2)));
      }
      break;
    }
    case kScreenUpgrade:
      m_titleText->setText(view.getText("TID_POPUP_UPGRADE_TROOP_TITLE"));
      break;
    default:
      break;
  }
}

void UnitMenu::update(float dt) {
  TextBoxBase::update(dt);
  // After the building is removed, nothing but the base update runs, so no page reads the cleared
  // building.
  if (m_buildingGone) return;
  // A pop asked for by a page's button runs here, outside that page's functions.
  if (m_popRequested) {
    m_popRequested = false;
    popScreen();
  }
  UnitScreenBase* top = getCurrentScreen();
  if (top == nullptr) return;
  top->update(dt);
  // The training counts change while the page is open, so its title is rebuilt every frame.
  if (top->getScreenType() == kScreenTrain) updateTitle(kScreenTrain);
}

void UnitMenu::buttonClicked(CustomButton* button) {
  if (button != nullptr && button == getCloseButton()) close();
}

void UnitMenu::gameObjectRemoved(GameObject* object) {
  if (object == nullptr || object != static_cast<GameObject*>(m_building)) return;
  m_buildingGone = true;
  m_logicBuilding = nullptr;
  close();
}

bool UnitMenu::openForSelectedBuilding(int32_t screenType,
                                       std::unique_ptr<UnitMenuContext> context) {
  ActionEnv& env = ActionEnv::get();
  GameObject* selected = env.getSelectedGameObject();
  PopupHost* hud = env.popups();
  LogicGameObject* logic = selected != nullptr ? selected->getLogicObject() : nullptr;
  // Only a selected building can host the window. The type check here is what allows the cast
  // below.
  if (hud == nullptr || logic == nullptr || logic->getType() != LogicGameObject::kTypeBuilding) {
    Debugger::warning("UnitMenu: no building is selected");
    return false;
  }
  auto* building = static_cast<Building*>(selected);
  LogicBuilding* logicBuilding = building->getLogicBuilding();
  // Only the training and upgrade pages can be opened this way. Any other type, including info,
  // fails this check and returns false.
  const bool fits = screenType == kScreenTrain
                        ? logicBuilding->getUnitProductionComponent() != nullptr
                        : screenType == kScreenUpgrade &&
                              logicBuilding->getUnitUpgradeComponent() != nullptr;
  if (!fits) {
    Debugger::warning(String::format("UnitMenu: the selected building has no page %d", screenType));
    return false;
  }
  Debugger::print(String::format("UnitMenu: the troop window %d of %s", screenType,
                                 logicBuilding->getData()->getName().c_str()));
  return hud->showPopup(new UnitMenu(building, screenType, std::move(context)), true, true);
}

UnitMenu* UnitMenu::find(PopupHost* host) {
  if (host == nullptr) return nullptr;
  // Returns null when no popup of that type is open or when the open one is not a `UnitMenu`.
  return dynamic_cast<UnitMenu*>(host->getOpenPopup(kTypeUnitMenu));
}

}  // namespace ostrel
