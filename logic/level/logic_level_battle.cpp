// The level's battle bookkeeping: the destruction percentage and the shields it earns the
// defender as buildings fall, and the end of the battle when nothing is left to fight for.
#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/home/logic_client_home.h"
#include "logic/home/logic_home_change_listener.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_level_mode.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

constexpr int32_t kSecondsPerHour = 3600;

}  // namespace

void LogicLevel::activateShieldIfCrossed(int32_t before, int32_t now, int32_t limit,
                                         int32_t hours) {
  if (before <= limit || now > limit) return;
  if (LogicHomeChangeListener* listener = m_pHome ? m_pHome->getChangeListener() : nullptr) {
    listener->shieldActivated(WrapMul(hours, kSecondsPerHour));
  }
  m_pGameListener->shieldActivated(hours);
}

int32_t LogicLevel::getLivingAttackerCount() const {
  const LogicArrayList<LogicComponent*>& components =
      getComponentManager()->getComponents(LogicComponent::kTypeHitpoint);
  int32_t count = 0;
  for (int32_t i = 0; i < components.size(); ++i) {
    const auto* hitpoints = static_cast<const LogicHitpointComponent*>(components.get(i));
    if (hitpoints->getParent()->getType() == LogicGameObject::kTypeCharacter &&
        hitpoints->getHitpoints() >= 1 && hitpoints->getTeam() == 0) {
      ++count;
    }
  }
  return count;
}

void LogicLevel::updateBattleStatus() {
  // A death outside a battle (a fight that goes on in the tick that ended a defence) changes
  // no battle and must not end the game.
  if (!isInCombatState()) {
    Debugger::warning("updateBattleStatus in non combat state.");
    return;
  }
  const int32_t alive = getBuildingCount(false);
  if (m_state == LogicLevelMode::kStateAttack && alive < m_aliveBuildingCount &&
      m_buildingCount > 0) {
    // Shares of the buildings still standing, now and at the last count.
    const int32_t now = alive * 100 / m_buildingCount;
    const int32_t before = m_aliveBuildingCount * 100 / m_buildingCount;
    m_pBattleLog->setDestructionPercentage(100 - now);
    if (m_pHomeOwnerAvatar && m_pHomeOwnerAvatar->isClientAvatar()) {
      const LogicGlobals* globals = LogicDataTables::getGlobals();
      activateShieldIfCrossed(before, now, globals->getLowShieldLimitPercentage(),
                              globals->getLowShieldHours());
      activateShieldIfCrossed(before, now, globals->getMediumShieldLimitPercentage(),
                              globals->getMediumShieldHours());
    }
  }
  m_aliveBuildingCount = alive;
  const int32_t attackers = getLivingAttackerCount();
  // Without a visitor nobody has units left to deploy.
  const int32_t undeployed = m_pVisitorAvatar ? m_pVisitorAvatar->getUnitsTotalCount() : 0;
  if (alive == 0 || (undeployed == 0 && attackers == 0)) endBattle();
}

void LogicLevel::endBattle() {
  // Several deaths in one tick can each find the battle over; the first ending counts, so the
  // battle time is not overwritten by the full attack length of a settled attack.
  if (m_pBattleLog->isBattleEnded()) return;
  int32_t seconds = 0;
  if (m_state == LogicLevelMode::kStateAttack && m_pLevelMode) {
    seconds = LogicDataTables::getGlobals()->getAttackLengthSec() -
              m_pLevelMode->getRemainingAttackSeconds();
  }
  if (m_pLevelMode) m_pLevelMode->endAttackState();
  m_pBattleLog->setBattleEnded(seconds);
}

}  // namespace ostrel
