#include "logic/level/logic_level.h"

#include "logic/avatar/logic_avatar.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_time.h"

namespace ostrel {

LogicLevel::LogicLevel() : m_pTime(new LogicTime()), m_pGameListener(new LogicGameListener()) {}

LogicLevel::~LogicLevel() {
  m_pTime->destruct();
  delete m_pTime;
  m_pGameListener->destruct();
  delete m_pGameListener;
  releaseAvatar(m_pHomeOwnerAvatar);
  releaseAvatar(m_pVisitorAvatar);
}

void LogicLevel::releaseAvatar(LogicAvatar* avatar) {
  if (!avatar) return;
  avatar->destruct();
  delete avatar;
}

void LogicLevel::setGameListener(LogicGameListener* listener) {
  if (listener == m_pGameListener) return;
  m_pGameListener->destruct();
  delete m_pGameListener;
  m_pGameListener = listener ? listener : new LogicGameListener();
}

void LogicLevel::setHomeOwnerAvatar(LogicAvatar* avatar) {
  if (avatar == m_pHomeOwnerAvatar) return;
  releaseAvatar(m_pHomeOwnerAvatar);
  m_pHomeOwnerAvatar = avatar;
  if (avatar) avatar->setLevel(this);
}

void LogicLevel::setVisitorAvatar(LogicAvatar* avatar) {
  if (avatar == m_pVisitorAvatar) return;
  releaseAvatar(m_pVisitorAvatar);
  m_pVisitorAvatar = avatar;
  if (avatar) avatar->setLevel(this);
}

LogicAvatar* LogicLevel::getPlayerAvatar() const {
  return m_state == kStateHome || m_state == kStateDefend ? m_pHomeOwnerAvatar : m_pVisitorAvatar;
}

}  // namespace ostrel
