// The laboratory page of the troop window (screen type 2): one UpgradeItem per troop kind
// (locked, laboratory too low, researchable with its cost, or at its last level; the others
// grey while a research runs) and, above the grid, the research in progress: its troop's icon,
// the remaining time and the finish button with its diamond price. A researchable item opens
// the troop's information page in upgrade mode, whose button starts the research.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/vantic_button.h"
#include "client/units/unit_menu.h"

namespace ostrel {

class DataIcon;
class DisplayObject;
class LogicBuilding;
class LogicCharacterData;
class LogicResourceData;
class ScrollArea;
class TextField;
class UnitMenuContext;

class UpgradeItem : public VanticButton {
 public:
  // The face states.
  enum class Look { kLocked, kLaboratoryTooLow, kResearchable, kMaxed };
  static constexpr const char* kLockedExport = "locked_upgrade_troop";
  static constexpr const char* kTooLowExport = "upgrade_item_locked";
  static constexpr const char* kResearchableExport = "upgrade_item";
  static constexpr const char* kMaxedExport = "upgrade_item_max";

  UpgradeItem(UnitMenuContext& context, const LogicCharacterData* character,
              LogicBuilding* laboratory);
  ~UpgradeItem() override;

  // Rebuilds the face when the troop's state changed, or always with force.
  void refresh(bool force);
  void update();
  void notifyClicked() override;

  Look getLook() const;
  const LogicCharacterData* getCharacter() const { return m_character; }
  bool isLocked() const { return m_locked; }
  bool isLaboratoryTooLow() const { return m_laboratoryTooLow; }
  bool isMaxed() const { return m_maxed; }
  int32_t getCost() const { return m_cost; }
  int32_t getShownLevel() const { return m_shownLevel; }
  int32_t getRequiredLaboratoryLevel() const { return m_requiredLaboratoryLevel; }
  TextField* getCostText() const { return m_costText; }
  DataIcon* getIcon() const { return m_icon.get(); }
  int32_t getFaceCount() const { return m_faceCount; }

 private:
  UnitMenuContext& m_context;
  const LogicCharacterData* m_character;
  std::unique_ptr<DataIcon> m_icon;
  TextField* m_costText = nullptr;
  LogicBuilding* m_laboratory;
  int32_t m_cost = 0;
  bool m_locked = false;
  bool m_laboratoryTooLow = false;
  bool m_maxed = false;
  const LogicResourceData* m_costResource = nullptr;
  int32_t m_shownLevel = 0;
  int32_t m_requiredLaboratoryLevel = 0;
  int32_t m_faceCount = 0;
};

class UpgradeScreen : public UnitScreenBase {
 public:
  static constexpr const char* kExport = "upgrade_troops";
  static constexpr float kCellSize = 127.0f;

  UpgradeScreen(UnitMenuContext& context, LogicBuilding* laboratory);
  ~UpgradeScreen() override;

  void update(float dt) override;
  void buttonClicked(CustomButton* button) override;
  void resetButtonStates() override;
  int32_t getScreenType() const override { return UnitMenu::kScreenUpgrade; }

  const std::vector<UpgradeItem*>& getItems() const { return m_items; }
  TextField* getTotalTimeText() const { return m_totalTimeText; }
  TextField* getTotalTimeTitle() const { return m_totalTimeTitle; }
  CustomButton* getFinishButton() const { return m_finishButton; }
  DataIcon* getResearchIcon() const { return m_researchIcon.get(); }

 private:
  UnitMenuContext& m_context;
  LogicBuilding* m_laboratory;
  std::vector<UpgradeItem*> m_items;
  std::unique_ptr<ScrollArea> m_troopArea;
  std::vector<std::unique_ptr<DisplayObject>> m_ownedObjects;
  TextField* m_totalTimeText = nullptr;
  TextField* m_totalTimeTitle = nullptr;
  CustomButton* m_finishButton = nullptr;
  std::unique_ptr<DataIcon> m_researchIcon;
};

}  // namespace ostrel
