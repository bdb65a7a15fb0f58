// MapHotspot: one computer village on the single-player map, placed where the map clip has its
// placeholder. Its face is "locked_hotspot", "inactive_hotspot" or "active_hotspot" (selected),
// with the village's name and its stars ("star1".."star3": frame 0 earned, frame 1 not; all
// hidden without stars). A tap on an unlocked village selects it; the selected one carries the
// attack button, which sends AttackNpcMessage with the row's global id (refused during an
// announced server shutdown, without own troops, or while a request runs).
//
// A tap rebuilds the faces of every village, also of the one whose button handles the tap: the
// old face is only detached and kept until the next refresh or the hotspot's end, so no clip is
// deleted while its own touch handling runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/vantic_button.h"
#include "common/ostrel/string.h"

namespace ostrel {

class DisplayObject;
class LogicNpcData;
class MapScreen;
class MovieClip;

class MapHotspot : public VanticButton, public IButtonListener {
 public:
  static constexpr const char* kTrackingName = "map_hotspot";

  // Moves to the placeholder (floored), hides it, and builds the face.
  MapHotspot(MapScreen* mapScreen, DisplayObject* placeholder, const LogicNpcData* npcData);
  ~MapHotspot() override;

  // Rebuilds the face from the avatar and the selection.
  void refresh();
  void setSelected(bool selected);
  // 0 when locked, else the row's dependency depth + 1.
  int32_t getDepth() const;
  // An unlocked village asks the map to select it; a locked one does nothing (no sound, no
  // listener).
  void notifyClicked() override;

  const String& getName() override { return m_trackingName; }
  // The attack button's click.
  void buttonClicked(CustomButton* button) override;

  bool isLocked() const { return m_locked; }
  bool isSelected() const { return m_selected; }
  const LogicNpcData* getNpcData() const { return m_npcData; }
  MovieClip* getStateClip() const { return m_stateClip.get(); }
  VanticButton* getAttackButton() const { return m_attackButton.get(); }

 private:
  // Moves the current face and attack button aside (detached) and frees the ones retired
  // before, which no touch can be handling any more.
  void retireFace();

  bool m_locked = false;
  bool m_selected = false;
  const LogicNpcData* m_npcData;
  std::unique_ptr<MovieClip> m_stateClip;
  MapScreen* m_mapScreen;
  std::unique_ptr<VanticButton> m_attackButton;
  String m_trackingName;
  // The previous face and button, kept until the next refresh (see above).
  std::unique_ptr<MovieClip> m_retiredClip;
  std::unique_ptr<VanticButton> m_retiredButton;
};

}  // namespace ostrel
