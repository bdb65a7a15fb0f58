#pragma once

#include <cstdint>
#include <memory>

namespace ostrel {

class GameConfig;
class String;
class TouchSource;

// What the game asks of the GL view before it exists: the depth-buffer bits and the colour
// format. -1 in a field: no preference. The view reads colour 565 as RGB565 (anything else
// RGBA8) and depth 0 as none, 24 as 24 bits (anything else 16 bits).
struct SurfaceConfig {
  int32_t depth = -1;
  int32_t color = -1;
};

// The engine's application interface: the platform layer (the guest's application controller
// and GL view) drives the game only through it; the game's main object implements it.
class Game {
 public:
  Game() = default;
  virtual ~Game() = default;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Starts the game on the device described by `config` (owned by the caller, who keeps it
  // alive as long as the game). False when the game could not start.
  virtual bool init(GameConfig* config) = 0;
  // One step of the game: seconds since the first tick and since the previous one.
  virtual void update(float sinceStart, float sincePrevious) = 0;
  // Called after the previous frame was presented; the controller passes 1.0.
  virtual void draw(float alpha) = 0;
  // True when the application leaves the active state, false when it comes back.
  virtual void onResignActive(bool leaving) = 0;
  // True when the application goes to the background, false when it comes back.
  virtual void onEnterBackground(bool leaving) = 0;
  // Seconds per frame.
  virtual float getFrameTime() = 0;
  // Lets the game ask for a depth buffer and a colour format; left as given by default.
  virtual void configureSurface(SurfaceConfig& /*config*/) {}
  // A URL handed to the application; true when the game handled it.
  virtual bool handleOpenURL(const String& /*url*/) { return false; }
  // Offered before init: true when the game reads the view's fingers through its own touch
  // manager (the platform then dispatches none itself); false leaves them to the platform.
  virtual bool takeTouchSource(TouchSource* /*source*/) { return false; }
};

// Makes the game's main object. The engine's client registers one at start-up; the platform
// layer (the application controller) makes the game through createGame and never names it.
using GameFactory = std::unique_ptr<Game> (*)();
// Registers `factory` (nullptr: none) and returns the one registered before.
GameFactory setGameFactory(GameFactory factory);
// A new game from the registered factory, owned by the caller; null when none is registered.
std::unique_ptr<Game> createGame();

// Who else hears that the application is interrupted (it resigns or goes to the background)
// and resumes: the sound system registers itself while it exists. The application controller
// calls it on the game's thread, after the game's own notice.
class InterruptionListener {
 public:
  virtual ~InterruptionListener() = default;
  virtual void beginInterruption() = 0;
  virtual void endInterruption() = 0;
};
// Registers `listener` (not owned; nullptr: none) and returns the one registered before.
InterruptionListener* setInterruptionListener(InterruptionListener* listener);
// The registered listener; null when none.
InterruptionListener* interruptionListener();

}  // namespace ostrel
