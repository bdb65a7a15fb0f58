#pragma once

namespace ostrel {

class GameConfig;
class String;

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

  GameConfig* config = nullptr;  // not owned
  bool flag = false;
};

}  // namespace ostrel
