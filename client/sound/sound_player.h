// The sound interface of the client world's effects: an effect row's sound is played through it
// with a pitch and a volume (1.0 = as recorded). It is served from the
// sound system through the game flow's SoundManager (client/sound/sound_manager.h); a player that
// does nothing stands in where there is none, and tests record what plays.
#pragma once

#include "common/ostrel/string.h"

namespace ostrel {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void playSound(const String& name, float pitch, float volume) = 0;
};

// A player that plays nothing.
class SilentSoundPlayer : public SoundPlayer {
 public:
  void playSound(const String& /*name*/, float /*pitch*/, float /*volume*/) override {}
};

}  // namespace ostrel
