/*
 * Shows one training-queue slot and rebuilds its face from the `active_slot` clip only when the
 * slot's troop or emptiness changes. `update` first calls `refresh(false)`, then draws the count
 * and, for the head slot, the time and the progress bar. While the minus button is touched,
 * `refresh` defers the rebuild by setting `m_rebuildPending`, and `update` and `buttonClicked`
 * then stand still. A minus click sends a cancel command for the troop the face was built for. The
 * command is sent only if the queue still holds that troop at this index.
 */
#include "client/units/train_slot.h"

#include <algorithm>

#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/progress_bar.h"
#include "client/gui/time_text.h"
#include "client/gui/vantic_button.h"
#include "client/units/train_item.h"
#include "client/units/unit_menu.h"
#include "common/ostrel/flash/matrix2x3.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/gameobject/logic_building.h"

namespace ostrel {

TrainSlot::TrainSlot(UnitMenuContext& context, int32_t index, LogicBuilding* building)
    : m_context(context), m_building(building), m_index(index) {
  setInteractive(true);
  refresh(true);
}

// Releases the bar and icon this slot owns. The text fields and the minus button are only pointers
// into the clip and the button list, so they are nulled here and not deleted.
TrainSlot::~TrainSlot() {
  m_progressBar.reset();
  m_icon.reset();
  m_timeText = nullptr;
  m_countText = nullptr;
  m_minusButton = nullptr;
}

LogicUnitProductionComponent* TrainSlot::production() const {
  return m_building != nullptr ? m_building->getUnitProductionComponent() : nullptr;
}

// Example: 3000 ms remaining of a 10 s unit gives a total of 10000, so the result is 1 - 0.3 =
// 0.7. A remaining time above the total clamps to 0, and a negative remaining time clamps to 1.
float TrainSlot::headProgress(int32_t remainingMillis, int32_t trainingSeconds) {
  const float total = static_cast<float>(trainingSeconds) * 1000.0f;
  if (total <= 0.0f) return 1.0f;
  return std::clamp(1.0f - static_cast<float>(remainingMillis) / total, 0.0f, 1.0f);
}

void TrainSlot::refresh(bool force) {
  LogicUnitProductionComponent* queue = production();
  if (queue == nullptr) return;
  const int32_t count = queue->getSlotCount();
  const LogicCharacterData* troop = m_index < count ? queue->getSlotCharacter(m_index) : nullptr;
  // An index at or past the slot count is empty. For example, with 2 slots queued, indices 2 to 4
  // are empty and get no character.
  const bool empty = count <= m_index;
  if (!force && empty == m_empty && troop == m_character) {
    // Nothing changed, so any pending rebuild is dropped. This covers a queue that went back to
    // the old troop while the button was held.
    m_rebuildPending = false;
    return;
  }
  // The minus button under a finger stays until the finger lifts: deleting it would pull the
  // button out from under its own touch.
  if (m_minusButton != nullptr && !m_minusButton->getActiveTouches().empty()) {
    m_rebuildPending = true;
    return;
  }
  m_rebuildPending = false;
  ++m_rebuildCount;
  m_empty = empty;
  m_character = troop;
  // Every part of the old face is released before the new clip is set, so no pointer outlives the
  // clip it pointed into.
  m_progressBar.reset();
  m_timeText = nullptr;
  m_countText = nullptr;
  m_icon.reset();
  deleteButtons();
  m_minusButton = nullptr;
  MovieClip* clip = ResourceManager::getMovieClip(UnitScreenBase::kFile, kExport);
  setMovieClip(clip);
  // The size is kept even for an empty slot, so the screen's layout gets the same width for every
  // slot.
  m_width = clip != nullptr ? clip->getWidth() : 0.0f;
  m_height = clip != nullptr ? clip->getHeight() : 0.0f;
  if (m_empty || clip == nullptr) {
    setVisible(!m_empty);
    return;
  }
  setVisible(true);
  MovieClip* bar = GUIHelpers::findMovieClip(clip, "bar", "TrainSlot");
  if (bar != nullptr) {
    m_progressBar = std::make_unique<ProgressBar>(bar, 0.0f, false);
    bar->setVisible(false);
  }
  m_countText = GUIHelpers::findTextField(clip, "count", "TrainSlot");
  m_timeText = GUIHelpers::findTextField(clip, "time", "TrainSlot");
  if (troop != nullptr) {
    m_icon = std::make_unique<DataIcon>(troop);
    m_icon->replaceInstanceWithIcon(clip, String("icon"), false);
  }
  // The clip's placeholder child is swapped for a real button, and the face becomes that button's
  // clip. The face's own matrix is reset to identity so it draws at the button's origin. The
  // button starts hidden; `update` shows it once the slot is filled and settled.
  if (DisplayObject* face = clip->getChildByName("minus_button")) {
    auto* minus = new VanticButton();
    clip->replaceChild(face, minus);
    face->getMatrix() = Matrix2x3();
    minus->setMovieClip(face, true);
    adoptButton(minus);
    minus->setHoldRepeat(true);
    minus->setVisible(false);
    m_minusButton = minus;
  }
}

void TrainSlot::update(float dt) {
  refresh(false);
  LogicUnitProductionComponent* queue = production();
  if (queue == nullptr) return;
  // The bar is hidden on every frame. Only the head slot turns it back on below, so slots 1 to 4
  // never show it.
  if (m_progressBar != nullptr && m_progressBar->getBarClip() != nullptr) {
    m_progressBar->getBarClip()->setVisible(false);
  }
  // A face waiting for its rebuild shows what it showed and repeats nothing.
  if (m_empty || m_character == nullptr || m_rebuildPending) return;
  if (m_minusButton != nullptr) m_minusButton->updateHoldRepeat(dt);
  if (m_index == 0) {
    const bool waiting = queue->isWaitingForSpace();
    if (!waiting) {
      if (m_timeText != nullptr) {
        m_timeText->setText(TimeText::formatDuration(queue->getRemainingSeconds(), true));
      }
      if (m_progressBar != nullptr) {
        m_progressBar->setProgress(
            headProgress(queue->getRemainingMS(), queue->getCurrentUnitTrainingSeconds()));
      }
    } else if (m_timeText != nullptr) {
      m_timeText->setText(GameView::current().getText("TID_TRAINING_SLOT_STOPPED"));
    }
    if (m_progressBar != nullptr && m_progressBar->getBarClip() != nullptr) {
      m_progressBar->getBarClip()->setVisible(!waiting);
    }
  }
  if (m_minusButton != nullptr) m_minusButton->setVisible(true);
  // The index is checked against the live count because the queue may have shrunk since the last
  // rebuild.
  if (m_countText != nullptr && m_index < queue->getSlotCount()) {
    m_countText->setText(String::format("%ix", queue->getSlotUnitCount(m_index)));
  }
}

void TrainSlot::buttonClicked(CustomButton* button) {
  if (button == nullptr || button != m_minusButton || m_building == nullptr ||
      m_character == nullptr || m_rebuildPending) {
    return;
  }
  LogicUnitProductionComponent* queue = production();
  // The queue may have shifted since the face was built. Cancelling only when this index still
  // holds `m_character` keeps a click from cancelling a different troop.
  if (queue == nullptr || m_index >= queue->getSlotCount() ||
      queue->getSlotCharacter(m_index) != m_character) {
    return;
  }
  // The cancel command refunds its whole count, queued or not: never ask for more units than
  // the slot holds.
  const int32_t count = std::min(TrainItem::unitsForRepeat(m_minusButton->getHoldRepeatCount()),
                                 queue->getSlotUnitCount(m_index));
  if (count < 1) return;
  m_context.addCommand(
      new LogicCancelUnitProductionCommand(m_building->getGlobalID(), m_character, count));
}

}  // namespace ostrel
