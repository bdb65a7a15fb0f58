#pragma once

#include <memory>

namespace ostrel {

class GameConfig;
class String;
class TouchSource;

// The engine's application interface: the platform layer (the guest's application controller
// and GL view) drives the game only through it; the game's main object implements it.
class Game {
 public:
  Game() = default;
  virtual ~Game() {
    config = nullptr;
    flag = false;
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  virtual void init() = 0;
  // One step of the game's logic; dt in seconds since the previous frame.
  virtual void update(float dt) = 0;
  virtual void draw() = 0;
  virtual void onResignActive() = 0;
  virtual void onEnterBackground() = 0;
  // Seconds per frame.
  virtual float getFrameTime() = 0;
  virtual void onRemoteNotificationRegistered(const void* /*token*/) {}
  virtual void onRemoteNotificationFailed(const void* /*error*/) {}
  virtual void configureSurface() {}
  // True when the URL was handled.
  virtual bool handleOpenURL(const String& /*url*/) { return false; }
  // Offered before init: true when the game reads the view's fingers through its own touch
  // manager (the platform then dispatches none itself); false leaves them to the platform.
  virtual bool takeTouchSource(TouchSource* /*source*/) { return false; }

  GameConfig* config = nullptr;  // not owned
  bool flag = false;
};

// Makes the game's main object. The engine's client registers one at start-up; the platform
// layer (the application controller) makes the game through createGame and never names it.
using GameFactory = std::unique_ptr<Game> (*)();
// Registers `factory` (nullptr: none) and returns the one registered before.
GameFactory setGameFactory(GameFactory factory);
// A new game from the registered factory, owned by the caller; null when none is registered.
std::unique_ptr<Game> createGame();

}  // namespace ostrel
