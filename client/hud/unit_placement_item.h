// UnitPlacementItem: one troop slot of the combat HUD's unit bar: a selectable button in the
// bar's radio group (a tap selects it and makes no sound) showing the troop's icon (a DataIcon in the place of the face's "icon") and
// "x<count>" of what is left to place in its "text", greyed out at 0, with the "unit_selected"
// highlight over it while it is the selected slot. Its face is "unit_slot", or "unit_empty"
// for an empty slot (no data, no list), which only fills the bar and takes no touch. Face and
// highlight are moved so that their bounds start at the slot's origin.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/ostrel/gui/selectable_button.h"

namespace ostrel {

class DataIcon;
class LogicData;
class LogicLevel;
class MovieClip;
class TextField;

class UnitPlacementItem : public SelectableButton {
 public:
  // A new clip of an export (owned by the caller), or null.
  using ClipSource = std::function<MovieClip*(const char* exportName)>;

  // `level`: the battle whose visitor places the troops (read on every update).
  UnitPlacementItem(const LogicData* data, SelectableButtonList* list, const LogicLevel* level,
                    const ClipSource& clips);
  ~UnitPlacementItem() override;

  const LogicData* getData() const { return m_data; }
  // For a character row the visitor's count of it; for the alliance portal row 1 while the
  // visitor holds alliance troops and the level has no portal yet; 0 for an empty slot.
  int32_t getAvailableCount() const;
  // Shows the count and greys the slot out at 0.
  void update(float dt);
  // The highlight follows the selection.
  void setSelected(bool selected) override;

  DataIcon* getIcon() const { return m_icon.get(); }
  MovieClip* getSelectionHighlight() const { return m_selectionHighlight.get(); }
  TextField* getCountText() const { return m_count; }

 private:
  const LogicData* m_data;
  const LogicLevel* m_level;
  // In the face, which the button owns: the icon leaves the face when it goes, before the
  // button's part deletes the face.
  std::unique_ptr<DataIcon> m_icon;
  // A child of the slot, above the face.
  std::unique_ptr<MovieClip> m_selectionHighlight;
  TextField* m_count = nullptr;  // held by the face
  int32_t m_shownCount = -1;
};

}  // namespace ostrel
