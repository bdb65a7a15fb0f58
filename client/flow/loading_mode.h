// LoadingMode: the mode the mode manager puts in front of a mode that is not loaded yet (the
// start-up mode at start, then each new game mode). Every frame it drives its target's load
// step while the target's progress is below 1.0; while the target is the game mode and the own
// home is under attack it counts the waiting time down (never below one second) and shows the
// waiting popup on the top layer once no file is pending. Its progress is the target's; at
// exactly 1.0 the mode manager hands over to the target.
//
// The target is not owned: the mode manager holds it and takes it back at the hand-over.
#pragma once

#include <cstdint>
#include <memory>

#include "client/flow/mode_base.h"

namespace ostrel {

class OwnHomeUnderAttackBox;
class Sprite;

class LoadingMode : public ModeBase {
 public:
  // `popupLayer` (not owned; may be null) receives the waiting popup.
  explicit LoadingMode(LoadServices* load = nullptr, Sprite* popupLayer = nullptr);
  ~LoadingMode() override;

  void setTarget(int32_t targetModeId, ModeBase* target);
  int32_t getTargetModeId() const { return m_targetModeId; }
  ModeBase* getTarget() const { return m_target; }

  void update(float dt) override;
  void render() override {}
  // The target's load step is driven from update.
  void loadStep() override {}
  float getLoadProgress() override;

  OwnHomeUnderAttackBox* getOwnHomeUnderAttackBox() const { return m_box.get(); }

 private:
  Sprite* m_popupLayer;
  int32_t m_targetModeId = 0;
  ModeBase* m_target = nullptr;
  std::unique_ptr<OwnHomeUnderAttackBox> m_box;
};

}  // namespace ostrel
