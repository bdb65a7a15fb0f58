// CastleRepairScreen: the alliance castle's ruin asks to be rebuilt (popup type 16): the window
// "repair_clan_castle" whose "repair_button" shows the level-0 build cost of the castle's row
// (with the icon, "gold" or "elixir", of the resource it is paid in) and queues
// LogicUnlockBuildingCommand (the building's id) on each press; the window stays open (its close
// button or a tap outside closes it).
#pragma once

#include "client/gui/text_box_base.h"

namespace ostrel {

class LogicBuilding;

class CastleRepairScreen : public TextBoxBase {
 public:
  // The building is not owned.
  explicit CastleRepairScreen(LogicBuilding* building);

  void buttonClicked(CustomButton* button) override;
  int32_t getPopupType() const override { return kTypeCastleRepairScreen; }

  VanticButton* getRepairButton() const { return m_repairButton; }

 private:
  LogicBuilding* m_building;
  VanticButton* m_repairButton = nullptr;  // owned by the container's button list
};

}  // namespace ostrel
