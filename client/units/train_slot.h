// TrainSlot: one production slot of the barracks' training queue on the training page (queue
// index 0 to 4, right to left): the troop's icon, its count ("3x") and a minus button that
// cancels units (LogicCancelUnitProductionCommand; held, it repeats like a train item); the head
// slot also shows the training progress and the time left, or "TID_TRAINING_SLOT_STOPPED" while
// its finished unit waits for room in the army camps. An index past the queue's end is hidden.
//
// The face is rebuilt only when the slot turns empty or filled or another troop moves into it.
// A rebuild never deletes the minus button while a finger holds it: the slot keeps its old
// face, without repeating, until that touch ends, then rebuilds.
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/vantic_gui_container.h"

namespace ostrel {

class DataIcon;
class LogicBuilding;
class LogicCharacterData;
class LogicUnitProductionComponent;
class ProgressBar;
class TextField;
class UnitMenuContext;
class VanticButton;

class TrainSlot : public VanticGUIContainer {
 public:
  static constexpr const char* kExport = "active_slot";
  static constexpr int32_t kSlotCount = 5;

  TrainSlot(UnitMenuContext& context, int32_t index, LogicBuilding* building);
  ~TrainSlot() override;

  // Rebuilds the face when the slot's troop or emptiness changed, or always with force (unless
  // the minus button is held).
  void refresh(bool force);
  void update(float dt) override;
  void buttonClicked(CustomButton* button) override;
  // The clip's size at the last rebuild.
  float getWidth() override { return m_width; }
  float getHeight() override { return m_height; }

  // The head bar's fill: 1 - remaining / total, 0 for a total of 0 (no division by zero).
  static float headProgress(int32_t remainingMillis, int32_t trainingSeconds);

  const LogicCharacterData* getCharacter() const { return m_character; }
  bool isEmpty() const { return m_empty; }
  bool isRebuildPending() const { return m_rebuildPending; }
  int32_t getIndex() const { return m_index; }
  VanticButton* getMinusButton() const { return m_minusButton; }
  ProgressBar* getProgressBar() const { return m_progressBar.get(); }
  TextField* getTimeText() const { return m_timeText; }
  TextField* getCountText() const { return m_countText; }
  DataIcon* getIcon() const { return m_icon.get(); }
  int32_t getRebuildCount() const { return m_rebuildCount; }

 private:
  LogicUnitProductionComponent* production() const;

  UnitMenuContext& m_context;
  const LogicCharacterData* m_character = nullptr;
  float m_width = 0.0f;
  float m_height = 0.0f;
  std::unique_ptr<DataIcon> m_icon;
  LogicBuilding* m_building;
  bool m_empty = true;
  VanticButton* m_minusButton = nullptr;  // in the container's button list, which owns it
  int32_t m_index;
  std::unique_ptr<ProgressBar> m_progressBar;
  TextField* m_timeText = nullptr;
  TextField* m_countText = nullptr;
  // The queue changed under a held minus button: rebuild once the touch ends.
  bool m_rebuildPending = false;
  int32_t m_rebuildCount = 0;
};

}  // namespace ostrel
