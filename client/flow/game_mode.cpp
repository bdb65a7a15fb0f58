#include "client/flow/game_mode.h"

#include <algorithm>

#include "common/ostrel/debugger.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/home/logic_client_home.h"

namespace ostrel {

namespace {
GameMode* g_instance = nullptr;
}  // namespace

GameMode::GameMode(LoadServices* load) : ModeBase(load) {
  if (g_instance != nullptr) Debugger::warning("GameMode: a second game mode replaces the first");
  g_instance = this;
}

GameMode::~GameMode() {
  if (g_instance == this) g_instance = nullptr;
}

GameMode* GameMode::getInstance() { return g_instance; }

void GameMode::setStateToLoad(StateToLoad state) {
  Debugger::doLog("[flow] game mode: state to load: logic state %d, %s, passed time %d s\n",
                  state.logicState, state.home != nullptr ? "a village" : "no village",
                  state.passedTime);
  m_state = std::move(state);
}

void GameMode::setTransition(int32_t transition) {
  if (m_transition != kTransitionIdle && transition != kTransitionIdle) {
    Debugger::warning(String::format(
        "GameMode: Trying to set transition %i even other transition is active (%i)", transition,
        m_transition));
    return;
  }
  m_transition = transition;
}

void GameMode::setWaitingToGoHomeTime(float seconds) {
  m_waitingToGoHomeTime = std::max(1.0f, seconds);
}

}  // namespace ostrel
