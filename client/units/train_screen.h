// TrainScreen: the troop window's training page (screen type 0) of a barracks: the troop grid
// (one TrainItem per character row, 127 x 127 cells, wrapping at the grid area's width), the
// five queue slots (TrainSlot) right to left above the arrow, the queue's total time, and the
// finish button with the diamond price of the whole queue (greyed while the army camps cannot
// take every queued unit; the camp check runs at most every 0.2 s). While the head unit waits
// for room the "housing_full" notice replaces time and button. It reads the queue every frame
// and changes it only through commands.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/units/unit_menu.h"

namespace ostrel {

class DataIcon;
class DisplayObject;
class LogicBuilding;
class MovieClip;
class ScrollArea;
class TextField;
class TrainItem;
class TrainSlot;
class UnitMenuContext;
class VanticButton;

class TrainScreen : public UnitScreenBase {
 public:
  static constexpr const char* kExport = "train_troops";
  static constexpr float kCellSize = 127.0f;
  static constexpr float kGreyRefreshSeconds = 0.2f;

  TrainScreen(UnitMenuContext& context, LogicBuilding* building);
  ~TrainScreen() override;

  void update(float dt) override;
  void buttonClicked(CustomButton* button) override;
  void resetButtonStates() override;
  int32_t getScreenType() const override { return UnitMenu::kScreenTrain; }

  TrainItem* getFirstTrainItem() const { return m_trainItems.empty() ? nullptr : m_trainItems[0]; }
  VanticButton* getFinishButton() const { return m_finishButton; }
  const std::vector<TrainItem*>& getTrainItems() const { return m_trainItems; }
  const std::vector<TrainSlot*>& getTrainSlots() const { return m_trainSlots; }
  ScrollArea* getScrollArea() const { return m_scrollArea.get(); }
  TextField* getTotalTimeText() const { return m_totalTimeText; }
  TextField* getTotalTimeTitle() const { return m_totalTimeTitle; }
  TextField* getFinishText() const { return m_finishText; }
  DisplayObject* getArrow() const { return m_arrow; }
  MovieClip* getHousingFull() const { return m_housingFull; }
  LogicBuilding* getBuilding() const { return m_building; }
  // How often the camp check ran (for the rate test).
  int32_t getCampCheckCount() const { return m_campCheckCount; }

 private:
  UnitMenuContext& m_context;
  LogicBuilding* m_building;
  std::vector<TrainItem*> m_trainItems;
  std::vector<TrainSlot*> m_trainSlots;
  std::unique_ptr<ScrollArea> m_scrollArea;
  // Every item, then every slot.
  std::vector<std::unique_ptr<DisplayObject>> m_ownedObjects;
  TextField* m_totalTimeText = nullptr;
  TextField* m_totalTimeTitle = nullptr;
  TextField* m_finishText = nullptr;
  VanticButton* m_finishButton = nullptr;
  DisplayObject* m_arrow = nullptr;
  float m_greyRefreshTimer = 0.0f;
  MovieClip* m_housingFull = nullptr;
  std::unique_ptr<DataIcon> m_housingIcon;
  int32_t m_campCheckCount = 0;
};

}  // namespace ostrel
