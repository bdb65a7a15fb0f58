// The application controller's display-link step and its frame state: one game frame through
// the engine's game interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "common/ostrel/game.h"
#include "runtime/guestkit/send.h"
#include "guest/engine/engine_views.h"

namespace ostrel {
class DisplayText;
class TouchManager;
}  // namespace ostrel

namespace guest_engine {

// What the application controller keeps between frames: the game (made by the engine's
// registered factory on the first frame), the display-text resources, the touch manager over
// the view and the time of the previous frame. One per controller instance, kept as the
// instance's host state (guestkit::InstanceState), so two runtimes never share it.
class GameFrame {
 public:
  GameFrame();
  ~GameFrame();
  GameFrame(const GameFrame&) = delete;
  GameFrame& operator=(const GameFrame&) = delete;

  // One frame of the controller's `update`: measures the time since the previous frame, lets
  // the touch manager poll the touch view (the game's own when it took the view's touch source
  // before its init), updates the game, then draws: presents the previous
  // frame (swapBuffers), chooses multisampling (off), binds the framebuffer to draw into (the
  // multisample one when it is in use and made, else the view's own) and lets the game draw.
  // The game is made on the first call; without one (no factory registered) frames do nothing.
  void run(guestkit::CpuState* cpu, uint32_t view);

  // Makes the display-text resources for the view's size in points (the screen metrics the
  // view recorded when its surface was made) and prints "Display text textures loaded" when
  // they exist. Called once at launch, after the view's context is current.
  void loadDisplayText(guestkit::CpuState* cpu);

  // Ends the game: the game object goes and the display-text resources are released.
  void shutDown();

  // The game; null before the first frame, without a factory, and after shutDown.
  ostrel::Game* game() const { return m_game.get(); }

 private:
  bool m_started = false;
  std::unique_ptr<ostrel::Game> m_game;
  std::unique_ptr<ostrel::DisplayText> m_displayText;
  ViewTouchSource m_source;
  std::unique_ptr<ostrel::TouchManager> m_touches;
  std::chrono::steady_clock::time_point m_last;
};

// The frame state of the application controller `controller` (made on first use).
GameFrame& FrameOf(uint32_t controller);
// Ends the controller's game and drops its frame state.
void ReleaseFrame(uint32_t controller);

}  // namespace guest_engine
