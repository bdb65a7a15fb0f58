// TrainItem: one cell of the training page's troop grid: a button for one troop kind of the
// barracks. A troop the barracks' level does not unlock shows the locked face with the level
// it needs; an unlocked one shows its icon, its training cost (red while the player cannot pay
// it), how many are queued, and greys while the queue cannot take another one. A tap queues one
// unit (LogicTrainUnitCommand); holding repeats the click, with more units per repeat the
// longer it is held (repeatCount). Its info button opens the troop's information page.
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/vantic_button.h"
#include "common/ostrel/string.h"

namespace ostrel {

class DataIcon;
class LogicBuilding;
class LogicCharacterData;
class LogicResourceData;
class MovieClip;
class TextField;
class UnitMenuContext;

class TrainItem : public VanticButton, public IButtonListener {
 public:
  static constexpr const char* kTrainExport = "train_item";
  static constexpr const char* kLockedExport = "locked_troop";
  // Units per repeat never exceed this.
  static constexpr int32_t kMaxUnitsPerClick = 10;

  TrainItem(UnitMenuContext& context, const LogicCharacterData* character,
            LogicBuilding* building);
  ~TrainItem() override;

  // IButtonListener: the item's own clicks and its info button's.
  const String& getName() override { return m_listenerName; }
  void buttonClicked(CustomButton* button) override;

  // Whether the troop is unlocked; a locked one with showMessage shows the barracks level it
  // needs as a warning line.
  bool checkUnlocked(bool showMessage);
  void update(float dt);
  // The item and its info button back to Idle.
  void resetStates();

  // Units a click of the hold's repeat trains (or a minus button's repeat cancels): repeat / 3,
  // at least 1 and at most 10.
  static int32_t unitsForRepeat(int32_t repeatCount);

  const LogicCharacterData* getCharacter() const { return m_character; }
  bool isLocked() const { return m_locked; }
  int32_t getCost() const { return m_cost; }
  DataIcon* getIcon() const { return m_icon.get(); }
  TextField* getCostText() const { return m_costText; }
  TextField* getCountText() const { return m_countText; }
  MovieClip* getTrainButton() const { return m_trainButton; }
  VanticButton* getInfoButton() const { return m_infoButton.get(); }

 private:
  void makeInfoButton(MovieClip* face);

  UnitMenuContext& m_context;
  String m_listenerName;
  const LogicCharacterData* m_character;
  std::unique_ptr<DataIcon> m_icon;
  TextField* m_costText = nullptr;
  LogicBuilding* m_building;
  int32_t m_cost = 0;
  bool m_locked = false;
  const LogicResourceData* m_costResource = nullptr;
  std::unique_ptr<VanticButton> m_infoButton;
  MovieClip* m_trainButton = nullptr;
  TextField* m_countText = nullptr;
};

}  // namespace ostrel
