// The troop window (popup type 3): the barracks' training page, the laboratory's list of troop
// upgrades and the troop information page, shown one at a time inside one frame with a page
// stack. The window is opened from a selected building's context button with screen type 0
// (training) or 2 (laboratory) and shown through the HUD:
//
//   hud->showPopup(new UnitMenu(building, UnitMenu::kScreenTrain), true, true);
//
// An info button pushes the information page over the bottom page, which is only taken off
// the display list and keeps its state; the information page's back button asks for a pop,
// which the window carries out at its next update (never while the page and its button are
// still handling the click). The title describes the page on top; the training title follows
// the queue every frame.
//
// Ownership: the window owns its pages (one per screen type at most), its context and nothing
// of the building. A window whose building leaves the world closes itself and stops updating
// its pages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/text_box_base.h"
#include "client/gui/vantic_gui_container.h"
#include "client/units/unit_menu_context.h"

namespace ostrel {

class Building;
class LogicBuilding;
class LogicCharacterData;
class TextField;

// A page of the troop window: a game container over one exported clip of "sc/ui.sc".
class UnitScreenBase : public VanticGUIContainer {
 public:
  static constexpr const char* kFile = "sc/ui.sc";

  UnitScreenBase(const String& fileName, const String& exportName);
  ~UnitScreenBase() override = default;

  // 0 training, 1 troop information, 2 laboratory.
  virtual int32_t getScreenType() const = 0;
};

class UnitMenu : public TextBoxBase {
 public:
  static constexpr int32_t kScreenTrain = 0;
  static constexpr int32_t kScreenInfo = 1;
  static constexpr int32_t kScreenUpgrade = 2;
  static constexpr int32_t kScreenTypeCount = 3;
  static constexpr const char* kExport = "train_troops_background";
  static constexpr const char* kTitle = "title";

  // The window of the building (not owned) with the page of screenType (0 or 2) on top.
  // Without a context the base one (no game mode: see UnitMenuContext).
  UnitMenu(Building* building, int32_t screenType,
           std::unique_ptr<UnitMenuContext> context = nullptr);
  // The same over the logic building alone (tests and tools without a client world).
  UnitMenu(LogicBuilding* building, int32_t screenType,
           std::unique_ptr<UnitMenuContext> context = nullptr);
  ~UnitMenu() override;

  // Shows the page of that type (0 to 2), creating it when there is none; nothing is pushed.
  // Null for another type.
  UnitScreenBase* openScreen(int32_t screenType);
  // Pushes an information page of the troop (info mode from the training page, upgrade mode
  // from the laboratory). Nothing while an information page is open.
  void openUnitInfo(const LogicCharacterData* character, bool infoOnly);
  // Removes and deletes the top page and shows the one below (the bottom page is never
  // popped: it lives as long as the window).
  void popScreen();
  // popScreen at the window's next update: for the buttons of the page that would be deleted.
  void requestPopScreen() { m_popRequested = true; }
  bool isPopRequested() const { return m_popRequested; }
  // Pops the top page only when it is an information page.
  void closeUnitInfoScreen();
  // The top page, or null.
  UnitScreenBase* getCurrentScreen() const;
  UnitScreenBase* getScreenOfType(int32_t screenType) const;
  int32_t getStackSize() const { return static_cast<int32_t>(m_screenStack.size()); }
  // The title text of the page type.
  void updateTitle(int32_t screenType);

  void update(float dt) override;
  void buttonClicked(CustomButton* button) override;
  int32_t getPopupType() const override { return kTypeUnitMenu; }
  // The window's building left the world: the window closes and its pages stop updating.
  void gameObjectRemoved(GameObject* object) override;

  UnitMenuContext& getContext() const { return *m_context; }
  Building* getBuilding() const { return m_building; }
  LogicBuilding* getLogicBuilding() const { return m_logicBuilding; }
  TextField* getTitleText() const { return m_titleText; }
  bool isBuildingGone() const { return m_buildingGone; }

  // The open troop window of the host (not closing), or null.
  static UnitMenu* find(PopupHost* host);
  // What a selected building's train or troop-upgrade context button does: the window of that
  // screen type for the building the player has selected in the running game, shown through
  // the HUD (closing the other windows that are not modal); both come from the current
  // ActionEnv; the window takes `context` (the opener's game mode's). False, with a warning, when
  // no building is selected or it neither trains nor researches troops.
  static bool openForSelectedBuilding(int32_t screenType,
                                      std::unique_ptr<UnitMenuContext> context = nullptr);

 private:
  void init(int32_t screenType);

  std::unique_ptr<UnitMenuContext> m_context;
  std::vector<UnitScreenBase*> m_screenStack;  // not owning
  std::array<std::unique_ptr<UnitScreenBase>, kScreenTypeCount> m_screensByType;
  Building* m_building = nullptr;
  LogicBuilding* m_logicBuilding = nullptr;
  const LogicCharacterData* m_infoCharacter = nullptr;
  bool m_infoOnly = false;
  bool m_popRequested = false;
  bool m_buildingGone = false;
  TextField* m_titleText = nullptr;  // the window clip's
};

}  // namespace ostrel
