// GameMode, as far as the start-up needs it: the mode the mode manager builds when the game is
// entered. It holds the village handed over to it (the seven state-to-load values), the
// transition and the time the own home stays under attack. Loading and playing the village
// come with the game mode proper, which replaces this class.
//
// At most one exists; getInstance answers it (null when none): the constructor sets the
// instance pointer and the destructor clears it.
#pragma once

#include <cstdint>

#include "client/flow/mode_base.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

// The seven values a game mode loads: the village, its owner, the visitor (attacker or
// visitor; may be null), the seconds passed since the server stored it, the logic state (1 own
// home, 2 attack, 4 visit), the attack source (0 computer village, 1 direct, 2 revenge,
// 3 matchmaking) and its parameter. The objects are owned.
struct StateToLoad {
  OwnedRecord<LogicClientHome> home;
  OwnedRecord<LogicAvatar> homeOwner;
  OwnedRecord<LogicAvatar> visitor;
  int32_t passedTime = 0;
  int32_t logicState = 0;
  int32_t attackSource = 0;
  int32_t attackSourceParam = 0;
};

class GameMode : public ModeBase {
 public:
  // Transitions; any but kIdle pauses the logic.
  static constexpr int32_t kTransitionIdle = 1;
  static constexpr int32_t kTransitionAttack = 2;
  static constexpr int32_t kTransitionVisit = 3;
  static constexpr int32_t kTransitionGoHome = 4;

  explicit GameMode(LoadServices* load = nullptr);
  ~GameMode() override;

  static GameMode* getInstance();

  // Takes the state to load. A state arriving while one is held replaces it (the old objects
  // are released).
  virtual void setStateToLoad(StateToLoad state);
  // Whether a state was handed over, and what it is.
  bool hasStateToLoad() const { return m_state.homeOwner != nullptr; }
  const StateToLoad& getStateToLoad() const { return m_state; }
  // The logic state of the loaded village: 0 until a state is loaded.
  int32_t getLogicState() const { return 0; }

  int32_t getTransition() const { return m_transition; }
  // A second transition while one is under way (neither is idle) is the warning "GameMode:
  // Trying to set transition <new> even other transition is active (<current>)" and keeps the
  // one under way: the callers check first, so this only reports a disagreement.
  void setTransition(int32_t transition);
  float getWaitingToGoHomeTime() const { return m_waitingToGoHomeTime; }
  // Stores max(1.0, seconds); clearWaitingToGoHomeTime ends the wait.
  void setWaitingToGoHomeTime(float seconds);
  void clearWaitingToGoHomeTime() { m_waitingToGoHomeTime = 0.0f; }

 private:
  StateToLoad m_state;
  int32_t m_transition = kTransitionIdle;
  float m_waitingToGoHomeTime = 0.0f;
};

}  // namespace ostrel
