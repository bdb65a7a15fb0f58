// GameObjectProgressBar: the construction and clearing bar above a building or obstacle
// ("building_progress_bar" of "sc/ui.sc", with its "time" text field), which the object's HUD
// creates, shows and fills.
#pragma once

#include <cstdint>

#include "client/gui/progress_bar.h"

namespace ostrel {

class GameObject;
class TextField;

class GameObjectProgressBar : public ProgressBar {
 public:
  static constexpr const char* kFile = "sc/ui.sc";
  static constexpr const char* kExport = "building_progress_bar";
  static constexpr const char* kTimeField = "time";

  // The bar of the object (not owned), hidden until the object's HUD shows it, at the top of
  // the object's image.
  explicit GameObjectProgressBar(GameObject* object);
  ~GameObjectProgressBar() override;

  // The top of the object's image, plus the bar's offset while the bar is visible.
  float getTopY() const;
  // In the home state (level state 1): the progress (1 - remaining / total) and the remaining
  // time (short form, at least 1 s while time remains) of the object's construction or upgrade,
  // else of its barracks' troop in training (none while that troop waits for room), else of an
  // obstacle's clearing; fades in while there is one and out otherwise, at 4.0 a second.
  void update(float dt);
  float getFadeAlpha() const { return m_alpha; }

  TextField* getTimeText() const { return m_timeText; }
  GameObject* getObject() const { return m_object; }
  float getBarOffset() const { return m_barOffset; }

 private:
  float objectTop() const;

  TextField* m_timeText = nullptr;  // the bar clip's, or null when the clip lacks it
  GameObject* m_building = nullptr;
  GameObject* m_otherObject = nullptr;
  GameObject* m_object = nullptr;
  float m_barOffset = 0.0f;
  float m_alpha = 0.0f;
};

}  // namespace ostrel
