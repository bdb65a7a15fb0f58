// The data rows' rules that ask the state of a game: the next worker's price (the level's
// workers), whether a mission is open and a computer village unlocked (the avatar's progress),
// and a resource pack's amount (the avatar's storage). Each is declared with its row in
// logic/data/, which sits below the level and the avatars and so includes neither; the bodies
// are here, where both are seen.
#include "logic/avatar/logic_avatar.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_worker_manager.h"

namespace ostrel {

// Declared in logic/data/logic_globals.h.
int32_t LogicGlobals::getWorkerCost(const LogicLevel* level) const {
  int32_t workers = level->getWorkerManager()->getTotalWorkers();
  if (workers <= 1) return m_workerCost2nd;
  if (workers == 2) return m_workerCost3rd;
  if (workers == 3) return m_workerCost4th;
  return m_workerCost5th;
}

// Declared in logic/data/logic_mission_data.h.
bool LogicMissionData::isOpenForAvatar(const LogicAvatar* avatar) const {
  if (avatar->isMissionCompleted(this)) return false;
  if (avatar->getExpLevel() > kMaxExpLevel) return false;
  for (int32_t i = 0; i < m_dependencies.size(); ++i) {
    if (!avatar->isMissionCompleted(m_dependencies.get(i))) return false;
  }
  return true;
}

// Declared in logic/data/logic_npc_data.h.
bool LogicNpcData::isUnlocked(const LogicAvatar* avatar) const {
  if (m_mapInstanceName.isEmpty()) return false;
  if (m_mapDependencies.size() == 0) return true;
  for (int32_t i = 0; i < m_mapDependencies.size(); ++i) {
    if (avatar->getNpcStars(m_mapDependencies.get(i)) > 0) return true;
  }
  return false;
}

// Declared in logic/data/logic_small_data.h.
int32_t LogicResourcePackData::getResourceAmount(const LogicAvatar* avatar) const {
  int32_t count = avatar->getResourceCount(m_resource);
  int32_t cap = avatar->getResourceCap(m_resource);
  if (m_capacityPercentage == 100) return cap - count;
  // Widened so that a large storage cannot overflow the product.
  return static_cast<int32_t>(static_cast<int64_t>(cap) * m_capacityPercentage / 100);
}

bool LogicResourcePackData::isAvailable(const LogicAvatar* avatar) const {
  int32_t amount = getResourceAmount(avatar);
  if (amount < 1) return false;
  int32_t count = avatar->getResourceCount(m_resource);
  int32_t cap = avatar->getResourceCap(m_resource);
  return cap <= count || amount <= cap - count || m_capacityPercentage >= 100;
}

}  // namespace ostrel
