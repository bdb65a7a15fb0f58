/*
 * Keeps the living team-0 characters in view: findFocus averages their positions, viewCentreFor
 * turns that point into the camera centre that shows it at kFocusHeight of the view, and update
 * glides the camera there unless the player has touched or moved the view within the last
 * kHoldOffSeconds.
 */
#include "client/world/raid_camera.h"

#include <algorithm>

#include "client/world/camera.h"
#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

bool RaidCamera::findFocus(const std::vector<GameObject*>& characters, float* x, float* y) {
  float sumX = 0.0f;
  float sumY = 0.0f;
  int32_t count = 0;
  for (const GameObject* character : characters) {
    if (character == nullptr) continue;
    const LogicGameObject* logic = character->getLogicObject();
    const LogicHitpointComponent* hitpoints =
        logic != nullptr ? logic->getHitpointComponent() : nullptr;
    const IsoObject* iso = character->getIsoObject();
    if (hitpoints == nullptr || hitpoints->getTeam() != 0 || !logic->isAlive() || iso == nullptr) {
      continue;
    }
    // The iso origin lies at content x 1280, as for an object's own follow.
    sumX += iso->getX() + Camera::kContentWidth * 0.5f;
    sumY += iso->getY();
    ++count;
  }
  // With no living team-0 character the outputs are left untouched.
  if (count == 0) return false;
  *x = sumX / static_cast<float>(count);
  *y = sumY / static_cast<float>(count);
  return true;
}

DragHandler::Point RaidCamera::viewCentreFor(const Camera& camera, float x, float y) {
  // A content point shows at H / 2 + zoom * (y - centre y) from the view's top.
  const float zoom = std::max(camera.getZoom(), 0.01f);
  return {x, y + (0.5f - kFocusHeight) * camera.getViewHeight() / zoom};
}

void RaidCamera::update(float dt, Camera& camera, const std::vector<GameObject*>& characters) {
  if (camera.getTouchCount() > 0 || camera.isDragging() || camera.isPinching() ||
      camera.isCoasting()) {
    // Any touch or camera motion restarts the full hold-off, so gliding resumes only after three
    // seconds without input.
    m_holdOff = kHoldOffSeconds;
    return;
  }
  if (m_holdOff > 0.0f) {
    m_holdOff = std::max(0.0f, m_holdOff - dt);
    return;
  }
  float x = 0.0f;
  float y = 0.0f;
  if (!findFocus(characters, &x, &y)) return;
  const DragHandler::Point centre = viewCentreFor(camera, x, y);
  camera.animateToWithSpeed(centre.x, centre.y, camera.getZoom(), kSpeed);
}

}  // namespace ostrel
