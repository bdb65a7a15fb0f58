// GameTransition: the game mode's transitions. While one other than kIdle runs, a server request
// that replaces the village on screen (the search for an opponent, a visit, the way home) is in
// flight and the logic pauses; a second such request waits for kIdle. The game mode keeps the
// transition; the screens read and set it through their ports (ActionEnv, TutorialGame).
#pragma once

#include <cstdint>

namespace ostrel {

struct GameTransition {
  static constexpr int32_t kIdle = 1;
  static constexpr int32_t kAttack = 2;
  static constexpr int32_t kVisit = 3;
  static constexpr int32_t kGoHome = 4;
};

}  // namespace ostrel
