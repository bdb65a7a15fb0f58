// UnitPlacementItem: one troop slot of the combat HUD's unit bar: a selectable button in the
// bar's radio group showing the troop's name and "x<count>" of what is left to place, greyed
// out at 0. An empty slot (no data, no list) only fills the bar. Its art: "unit_slot" with the
// text fields "name" and "count", "unit_empty" for an empty slot.
#pragma once

#include <cstdint>
#include <functional>

#include "client/gui/vantic_selectable_button.h"

namespace ostrel {

class LogicAvatar;
class LogicData;
class LogicLevel;
class MovieClip;
class TextField;

class UnitPlacementItem : public VanticSelectableButton {
 public:
  // A new clip of an export (owned by the caller), or null.
  using ClipSource = std::function<MovieClip*(const char* exportName)>;

  // `level`: the battle whose visitor places the troops (read on every update).
  UnitPlacementItem(const LogicData* data, SelectableButtonList* list, const LogicLevel* level,
                    const ClipSource& clips, const String& name);

  const LogicData* getData() const { return m_data; }
  // For a character row the visitor's count of it; for the alliance portal row 1 while the
  // visitor holds alliance troops and the level has no portal yet; 0 for an empty slot.
  int32_t getAvailableCount() const;
  // Shows the count and greys the slot out at 0.
  void update(float dt);

 private:
  const LogicData* m_data;
  const LogicLevel* m_level;
  TextField* m_count = nullptr;  // held by the face
  int32_t m_shownCount = -1;
};

}  // namespace ostrel
