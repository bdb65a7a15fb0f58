#include "client/flow/mode_manager.h"

#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_stream.h"
#include "client/flow/game_ports.h"
#include "client/flow/init_mode.h"
#include "client/flow/loading_mode.h"
#include "client/flow/loading_screen.h"
#include "client/sound/sound_manager.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/touch_manager.h"
#include "common/platform/platform.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"

namespace ostrel {

std::unique_ptr<ModeBase> ModeFactory::createInitMode(ModeManager& manager) {
  return std::make_unique<InitMode>(manager);
}

std::unique_ptr<GameMode> ModeFactory::createGameMode(ModeManager& manager) {
  return std::make_unique<GameMode>(manager.getContext().load);
}

std::unique_ptr<LoadingScreen> ModeFactory::createLoadingScreen(ModeManager& manager) {
  return std::make_unique<LoadingScreen>(manager);
}

ModeManager::ModeManager(TouchManager* touches, FlowContext context,
                         std::unique_ptr<ModeFactory> factory)
    : m_context(std::move(context)),
      m_factory(factory != nullptr ? std::move(factory) : std::make_unique<ModeFactory>()),
      m_touches(touches) {
  if (m_instance.replacedAnother()) {
    Debugger::warning("ModeManager: a second mode manager replaces the first");
  }
  changeMode(kModeInit);
  EngineContext& engine = EngineContext::current();
  // The sound manager lives as long as the mode manager and outlives every mode.
  m_soundManager.reset(engine, SoundManager::create());
  // The alliance manager routes alliance traffic while the mode manager lives.
  m_allianceHost = std::make_unique<GameAllianceHost>(*this);
  m_allianceManager.reset(engine, std::make_unique<AllianceManager>(nullptr, m_allianceHost.get()));
  // The alliance stream panel: one for the program, shown by the HUD of each game mode.
  m_allianceUi.reset(engine, std::make_unique<GameAllianceUi>(*this));
  m_allianceStream.reset(engine, std::make_unique<AllianceStream>(m_allianceUi.get()));
  m_loadingScreen = m_factory->createLoadingScreen(*this);
}

ModeManager::~ModeManager() {
  m_loadingScreen.reset();
  if (m_currentMode != nullptr) {
    // The loading target goes first: the LoadingMode never deletes it.
    m_loadingTarget.reset();
    if (m_touches != nullptr) m_touches->removeListener(m_currentMode.get());
    m_currentMode->exit();
    m_currentMode.reset();
  }
  m_state = StateToLoad();
  m_allianceStream.reset();
  m_allianceUi.reset();
  m_allianceManager.reset();
  m_soundManager.reset();
  m_instance.reset();
}

ModeManager* ModeManager::getInstance() { return EngineContext::instance<ModeManager>(); }

GameMode* ModeManager::getGameMode() const {
  if (m_modeId == kModeGame) return static_cast<GameMode*>(m_currentMode.get());
  return dynamic_cast<GameMode*>(m_loadingTarget.get());
}

void ModeManager::requestGameMode(StateToLoad state, float waitingToGoHomeTime) {
  m_pendingModeId = kModeGame;
  if (state.homeOwner != nullptr || m_state.homeOwner == nullptr) {
    m_state = std::move(state);  // the replaced objects are released here
  }
  if (waitingToGoHomeTime != 0.0f) m_waitingToGoHomeTime = waitingToGoHomeTime;
}

bool ModeManager::holdServerCommand(OwnedRecord<LogicCommand>& command) {
  if (command == nullptr || m_state.homeOwner == nullptr ||
      m_state.logicState != LogicGameMode::kStateHome) {
    return false;
  }
  m_state.serverCommands.push_back(std::move(command));
  return true;
}

bool ModeManager::isStartupLoadingDone() const {
  if (m_modeId != kModeLoading) return true;
  return static_cast<const LoadingMode*>(m_currentMode.get())->getTargetModeId() != kModeInit;
}

void ModeManager::update(float dt) {
  if (SoundManager* sound = SoundManager::getInstance()) sound->update();
  m_loadingScreen->update(dt);
  if (m_loadingScreen->isShowingIntro()) return;
  if (m_pendingModeId != kModeNone) {
    const bool initLoading = m_modeId == kModeInit && m_currentMode->getLoadProgress() < 1.0f;
    if (!initLoading && m_modeId != kModeLoading && m_loadingScreen->isReadyForModeChange()) {
      changeMode(m_pendingModeId);
    }
  }
  if (m_currentMode == nullptr) return;
  m_currentMode->update(dt);
  if (m_modeId == kModeLoading && m_currentMode->getLoadProgress() == 1.0f &&
      m_loadingScreen->isReadyForModeChange()) {
    changeMode(static_cast<LoadingMode*>(m_currentMode.get())->getTargetModeId());
  }
}

void ModeManager::render() {
  if (m_currentMode != nullptr) m_currentMode->render();
}

void ModeManager::changeMode(int32_t modeId) {
  if (m_modeId != kModeLoading && modeId != kModeGame && modeId != kModeInit) {
    Debugger::warning(String::format("ModeManager::changeMode: no mode %d", modeId));
    return;
  }
  if (m_currentMode != nullptr) {
    if (m_touches != nullptr) m_touches->removeListener(m_currentMode.get());
    m_currentMode->exit();
  }
  std::unique_ptr<ModeBase> next;
  if (m_modeId == kModeLoading) {
    next = std::move(m_loadingTarget);
  } else if (modeId == kModeInit) {
    next = m_factory->createInitMode(*this);
  } else {
    // Every change to the game mode from outside a LoadingMode builds a fresh one; the old
    // one goes first.
    if (m_modeId == kModeGame) m_currentMode.reset();
    std::unique_ptr<GameMode> game = m_factory->createGameMode(*this);
    if (m_waitingToGoHomeTime > 0.0f) {
      game->setWaitingToGoHomeTime(m_waitingToGoHomeTime);
      m_waitingToGoHomeTime = 0.0f;
    }
    // Without a home owner nothing is handed over and the held values stay.
    if (m_state.homeOwner != nullptr) {
      game->setStateToLoad(std::move(m_state));
      m_state = StateToLoad();
    }
    next = std::move(game);
  }
  if (next == nullptr) {
    Debugger::warning("ModeManager::changeMode: no mode to change to");
    m_currentMode.reset();
    m_modeId = kModeNone;
    m_pendingModeId = kModeNone;
    return;
  }
  const float progress = next->getLoadProgress();
  m_currentMode.reset();
  if (progress < 1.0f) {
    auto loading = std::make_unique<LoadingMode>(m_context.load, m_context.popupLayer);
    loading->setTarget(modeId, next.get());
    m_loadingTarget = std::move(next);
    m_modeId = kModeLoading;
    m_currentMode = std::move(loading);
  } else {
    m_modeId = modeId;
    m_currentMode = std::move(next);
  }
  Debugger::doLog("[flow] mode %d in force%s\n", m_modeId,
                  m_modeId == kModeLoading ? (modeId == kModeInit ? " (loading the start-up mode)"
                                                                  : " (loading the game mode)")
                                           : "");
  m_currentMode->enter();
  if (m_touches != nullptr) m_touches->addListener(m_currentMode.get());
  m_pendingModeId = kModeNone;
  // A game built: the game before it (a restart's whole game included) and the loading's
  // buffers are freed, and their memory goes back to the system rather than staying with the
  // allocator, where each restart's new layout would leave more of it behind.
  if (m_modeId == kModeGame) platform().releaseFreeMemory();
}

}  // namespace ostrel
