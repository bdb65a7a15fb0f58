// ModeManager: the state machine at the top of the game flow. It owns the one mode in force
// (start-up, loading or game mode), the loading screen that covers changes, and a pending
// request for the game mode with the state the new game mode is to load.
//
// A change is never made by the requester: requestGameMode records it and a later update makes
// it, once the loading screen is ready (at once during the start-up loading and while the
// start-up mode is in force, else once the screen covers the view). A new mode that is not
// loaded is first wrapped in a LoadingMode, which loads it a step per frame; at a progress of
// exactly 1.0, in a frame in which the screen is ready, the loaded mode takes over.
//
// The first mode is registered with the touch manager in the constructor, before the game
// object and the Stage; every later mode goes to the end of the listener list.
//
// It owns the sound manager (SoundManager::create, over the sound system and game settings
// that exist then), made after the first mode and before the loading screen, updated first in
// every update and destroyed last, after the modes. The alliance manager comes right after the
// sound manager and goes before it, and the alliance stream panel after both, going first. The
// three are lent to the engine context, so their getInstance() answers them. The alliance
// manager is handed a host over this manager's game mode, the panel the alliance windows'
// environment over it (GameAllianceHost, GameAllianceUi: the game mode in force or loading),
// current in the engine context while the manager lives.
//
// At most one exists (getInstance answers it from its construction to its destruction).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/flow/game_mode.h"
#include "common/ostrel/engine_context.h"

namespace ostrel {

class AllianceManager;
class AllianceManagerHost;
class AllianceUi;
class AllianceStream;
class LoadServices;
class LoadingMode;
class LoadingScreen;
class ModeManager;
class SoundManager;
class Sprite;
class TouchManager;

// What the modes need from the rest of the game; pointers are not owned and outlive the
// manager.
struct FlowContext {
  LoadServices* load = nullptr;  // null: LoadServices::defaults()
  // The server connection's state (6: logged in); empty: no connection (0).
  std::function<int32_t()> connectionState;
  Sprite* loadingLayer = nullptr;  // the game object's layer 1: the loading screen
  Sprite* popupLayer = nullptr;    // its layer 2: the popup above the loading screen
  // Asks the game for a restart at its next frame (the content update's); empty: nobody.
  std::function<void()> requestRestart;
};

// Makes the modes and the loading screen; tests give their own.
class ModeFactory {
 public:
  virtual ~ModeFactory() = default;
  virtual std::unique_ptr<ModeBase> createInitMode(ModeManager& manager);
  virtual std::unique_ptr<GameMode> createGameMode(ModeManager& manager);
  virtual std::unique_ptr<LoadingScreen> createLoadingScreen(ModeManager& manager);
};

class ModeManager {
 public:
  static constexpr int32_t kModeNone = 0;
  static constexpr int32_t kModeGame = 1;
  static constexpr int32_t kModeLoading = 2;
  static constexpr int32_t kModeInit = 3;

  // Enters the start-up mode at once (under a LoadingMode while it is not loaded) and
  // registers it with `touches` (not owned; may be null). `factory` null: the game's modes.
  ModeManager(TouchManager* touches, FlowContext context,
              std::unique_ptr<ModeFactory> factory = nullptr);
  virtual ~ModeManager();
  ModeManager(const ModeManager&) = delete;
  ModeManager& operator=(const ModeManager&) = delete;

  static ModeManager* getInstance();

  // Records a request for a new game mode that loads the given state; takes the objects. A
  // later request replaces the stored values (the replaced objects are released), except that
  // a request without a home owner keeps a state already held (the start-up mode's request
  // carries none; the server's own home may have come first), and a waiting time of 0 keeps
  // an earlier one.
  void requestGameMode(StateToLoad state, float waitingToGoHomeTime);
  // A server command for the own home held here (one that no game mode holds yet): kept with
  // it, for the game mode that takes it (true; `command` is emptied). Without such a home the
  // answer is false and the command stays with the caller. A later home replacing the held one
  // releases its commands: the server gives every command not yet sent back again after each
  // home it sends.
  bool holdServerCommand(OwnedRecord<LogicCommand>& command);

  void update(float dt);
  void render();

  // False only while a LoadingMode loads the start-up mode.
  bool isStartupLoadingDone() const;

  int32_t getModeId() const { return m_modeId; }
  int32_t getPendingModeId() const { return m_pendingModeId; }
  ModeBase* getCurrentMode() const { return m_currentMode.get(); }
  // The game mode this manager holds: the one in force, or the one a LoadingMode loads; null
  // while neither is a game mode.
  GameMode* getGameMode() const;
  LoadingScreen* getLoadingScreen() const { return m_loadingScreen.get(); }
  const FlowContext& getContext() const { return m_context; }
  // The state held for the next game mode.
  const StateToLoad& getHeldState() const { return m_state; }
  float getWaitingToGoHomeTime() const { return m_waitingToGoHomeTime; }
  bool isShutdownStarted() const { return m_shutdownStarted; }
  void setShutdownStarted() { m_shutdownStarted = true; }

  // The tutorial that goes on in the next village: the global id of its mission row (0: none).
  // The mission overlay of the village left puts it here and the next village's takes it, so
  // it lasts as long as this flow (a restart starts without one).
  void setCarriedTutorial(int32_t missionId) { m_carriedTutorial = missionId; }
  int32_t takeCarriedTutorial() {
    const int32_t missionId = m_carriedTutorial;
    m_carriedTutorial = 0;
    return missionId;
  }

 private:
  void changeMode(int32_t modeId);

  ContextInstance<ModeManager> m_instance{this};
  FlowContext m_context;
  std::unique_ptr<ModeFactory> m_factory;
  // The alliance manager's host, over this manager's game mode; outlives the alliance manager.
  std::unique_ptr<AllianceManagerHost> m_allianceHost;
  // Made after the first mode and destroyed after the last one, in the reverse order.
  LentService<SoundManager> m_soundManager;
  LentService<AllianceManager> m_allianceManager;
  // The alliance windows' environment over this manager's game mode, current while it lives;
  // the stream panel holds it.
  LentService<AllianceUi> m_allianceUi;
  LentService<AllianceStream> m_allianceStream;
  TouchManager* m_touches;
  int32_t m_modeId = kModeNone;
  std::unique_ptr<ModeBase> m_currentMode;
  // The mode a LoadingMode in force is loading, held here until the hand-over.
  std::unique_ptr<ModeBase> m_loadingTarget;
  int32_t m_pendingModeId = kModeNone;
  std::unique_ptr<LoadingScreen> m_loadingScreen;
  StateToLoad m_state;
  float m_waitingToGoHomeTime = 0.0f;
  bool m_shutdownStarted = false;
  int32_t m_carriedTutorial = 0;
};

}  // namespace ostrel
