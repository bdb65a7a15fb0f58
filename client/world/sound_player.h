// The sound interface of the client world's effects: an effect row's sound is played through it
// with a pitch and a volume (1.0 = as recorded). The device services will serve it on the audio
// host; until then the game mode may hand a player that does nothing, and tests a recording one.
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
