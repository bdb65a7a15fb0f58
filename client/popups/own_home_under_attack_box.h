// OwnHomeUnderAttackBox: the box the loading mode shows while the player's own home is still
// under attack and the server makes the return wait: the "pop_up_combat_ongoing" window of
// "sc/ui.sc", whose "time" text shows the game mode's waiting time in the short duration form,
// truncated to whole seconds and never below 1 (the box never shows 0). It has no buttons and
// is not a HUD popup: the loading mode creates, places, updates and deletes it.
#pragma once

#include <cstdint>
#include <functional>

#include "client/gui/vantic_gui_container.h"

namespace ostrel {

class TextField;

class OwnHomeUnderAttackBox : public VanticGUIContainer {
 public:
  static constexpr const char* kFile = "sc/ui.sc";
  static constexpr const char* kExport = "pop_up_combat_ongoing";

  // The game mode's waiting time in seconds, asked on every update.
  using WaitingTime = std::function<float()>;

  // Reads the waiting time through `waitingTime` (the game mode's, which outlives the box).
  explicit OwnHomeUnderAttackBox(WaitingTime waitingTime);
  ~OwnHomeUnderAttackBox() override;

  void update(float dt) override;

  // The whole seconds the box shows for a waiting time (at least 1).
  static int32_t shownSeconds(float waitingSeconds);

  TextField* getTimeField() const { return m_time; }

 private:
  WaitingTime m_waitingTime;
  TextField* m_time = nullptr;  // the window clip's
};

}  // namespace ostrel
