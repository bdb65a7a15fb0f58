/*
 * Offers to rebuild one building. The constructor loads the "repair_clan_castle" window, puts the
 * building's repair price on its repair button and shows the icon of the resource that pays it.
 * buttonClicked queues an unlock command for that building on each press of any button except the
 * close button, and the window stays open.
 */
#include "client/popups/castle_repair_screen.h"

#include "client/gui/game_view.h"
#include "client/gui/ui_actions.h"
#include "client/gui/vantic_button.h"
#include "client/popups/action_env.h"
#include "common/ostrel/flash/movie_clip.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/gameobject/logic_building.h"

namespace ostrel {

CastleRepairScreen::CastleRepairScreen(LogicBuilding* building)
    : TextBoxBase(String("sc/ui.sc"), String("repair_clan_castle"), false), m_building(building) {
  setName(String("castle_repair_screen"));
  initCloseButton();
  // If the cast yields null, the button gets no price or icon.
  m_repairButton = dynamic_cast<VanticButton*>(addButton(String("repair_button")));
  const LogicBuildingData* data = building != nullptr ? building->getBuildingData() : nullptr;
  if (m_repairButton != nullptr && data != nullptr) {
    // The price is the build cost of entry 0, computed with the current GameView's level.
    m_repairButton->setTextNumber(data->getBuildCost(0, GameView::current().getLevel()));
    // The price's icon is that of the resource it is paid in.
    const LogicResourceData* resource = data->getBuildResource(0);
    if (MovieClip* face = m_repairButton->getTextClip()) {
      // Each icon is visible only for its own resource, so a resource that is neither gold nor
      // elixir hides both icons.
      if (DisplayObject* gold = face->getChildByName("gold")) {
        gold->setVisible(resource == LogicDataTables::getGoldData());
      }
      if (DisplayObject* elixir = face->getChildByName("elixir")) {
        elixir->setVisible(resource == LogicDataTables::getElixirData());
      }
    }
  }
}

// A null button does nothing. Without a building, a press of the repair button is ignored too.
void CastleRepairScreen::buttonClicked(CustomButton* button) {
  if (button == nullptr) return;
  if (button == getCloseButton()) {
    close();
    return;
  }
  if (m_building != nullptr) {
    ActionEnv::get().commands().addCommand(new LogicUnlockBuildingCommand(m_building->getGlobalID()));
  }
}

}  // namespace ostrel
