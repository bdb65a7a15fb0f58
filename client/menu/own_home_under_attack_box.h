// OwnHomeUnderAttackBox: the popup shown while a village loads and the player's own home is
// still under attack: the "pop_up_combat_ongoing" clip of "sc/ui.sc", whose "time" text shows
// the game mode's waiting time in whole seconds.
#pragma once

#include <memory>

#include "common/ostrel/flash/sprite.h"

namespace ostrel {

class GameMode;
class MovieClip;
class TextField;

class OwnHomeUnderAttackBox : public Sprite {
 public:
  static constexpr const char* kFile = "sc/ui.sc";
  static constexpr const char* kExport = "pop_up_combat_ongoing";

  // Reads the waiting time of `gameMode`, which outlives the box.
  explicit OwnHomeUnderAttackBox(const GameMode& gameMode);
  ~OwnHomeUnderAttackBox() override;

  void update(float dt);

  TextField* getTimeField() const { return m_time; }

 private:
  const GameMode& m_gameMode;
  std::unique_ptr<MovieClip> m_clip;
  TextField* m_time = nullptr;  // owned by the clip
};

}  // namespace ostrel
