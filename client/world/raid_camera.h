// RaidCamera: keeps a computer raid on the own village in view. The logic announces only the
// raid's first unit (npcSpawned), whose client object then follows it for five seconds; after
// that the raiders walk on into the village and the fight would go on outside the view. During
// a defence the game mode asks this camera every frame to glide toward the middle of the living
// raiders (the team-0 characters), placed at kFocusHeight of the view's height from its top:
// the lower half of the view is where the tutorial's character and speech bubble stand. A
// player who moves the view keeps it: the raid camera waits until the view has been left alone
// for kHoldOffSeconds.
#pragma once

#include <vector>

#include "common/ostrel/gui/drag_handler.h"

namespace ostrel {

class Camera;
class GameObject;

class RaidCamera {
 public:
  // Content pixels per second, the speed of an object's own camera follow.
  static constexpr float kSpeed = 250.0f;
  // Where the raid shows, as a share of the view's height from its top.
  static constexpr float kFocusHeight = 0.3f;
  static constexpr float kHoldOffSeconds = 3.0f;

  // The middle of the living team-0 characters among `characters`, in content coordinates
  // (iso x + 1280, iso y); false when none lives.
  static bool findFocus(const std::vector<GameObject*>& characters, float* x, float* y);
  // The view centre at which content point (x, y) shows at kFocusHeight of the view's height
  // (horizontally centred), at the camera's zoom.
  static DragHandler::Point viewCentreFor(const Camera& camera, float x, float y);

  void update(float dt, Camera& camera, const std::vector<GameObject*>& characters);
  float getHoldOff() const { return m_holdOff; }

 private:
  float m_holdOff = 0.0f;
};

}  // namespace ostrel
