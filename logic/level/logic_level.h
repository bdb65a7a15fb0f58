// LogicLevel: the world of one game, as far as it exists so far: the clock, the workers, the
// game listener and the two avatars, with the state the game mode reports.
#pragma once

#include <cstdint>

#include "logic/level/logic_worker_manager.h"

namespace ostrel {

class LogicAvatar;
class LogicGameListener;
class LogicTime;

class LogicLevel {
 public:
  // Game-mode states the level answers for.
  static constexpr int32_t kStateHome = 1;
  static constexpr int32_t kStateAttack = 2;
  static constexpr int32_t kStateDefend = 3;
  static constexpr int32_t kStateVisit = 4;

  // A clock at sub-tick 0, no avatars, the default game listener.
  LogicLevel();
  // Releases the clock, the listener and both avatars (each through its destruct).
  ~LogicLevel();
  LogicLevel(const LogicLevel&) = delete;
  LogicLevel& operator=(const LogicLevel&) = delete;

  LogicWorkerManager* getWorkerManager() { return &m_workerManager; }
  const LogicWorkerManager* getWorkerManager() const { return &m_workerManager; }

  LogicTime* getTime() const { return m_pTime; }

  // The game mode's state (0 none, 1 home, 2 attack, 3 defend, 4 visit). Set by the game
  // mode that drives the level.
  int32_t getState() const { return m_state; }
  void setState(int32_t state) { m_state = state; }

  LogicGameListener* getGameListener() const { return m_pGameListener; }
  // Takes ownership of listener; the listener held before hears destruct and is freed.
  // Handing over the listener the level already holds changes nothing.
  void setGameListener(LogicGameListener* listener);

  LogicAvatar* getHomeOwnerAvatar() const { return m_pHomeOwnerAvatar; }
  LogicAvatar* getVisitorAvatar() const { return m_pVisitorAvatar; }
  // The level owns the avatar from now on and binds it (LogicAvatar::setLevel). A different
  // avatar held before is destructed and freed.
  void setHomeOwnerAvatar(LogicAvatar* avatar);
  void setVisitorAvatar(LogicAvatar* avatar);
  // The local player: the home owner in the home and defend states, the visitor otherwise.
  LogicAvatar* getPlayerAvatar() const;

 private:
  static void releaseAvatar(LogicAvatar* avatar);

  LogicTime* m_pTime;
  LogicGameListener* m_pGameListener;
  LogicAvatar* m_pHomeOwnerAvatar = nullptr;
  LogicAvatar* m_pVisitorAvatar = nullptr;
  int32_t m_state = 0;
  LogicWorkerManager m_workerManager;
};

}  // namespace ostrel
