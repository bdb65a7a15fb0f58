/*
 * Runs the decorative villagers: each Villager clamps the frame time, steps its Walker's movement
 * system on a fixed tick, lets its behaviour steer that movement and choose an action, then places
 * and animates the figure. TargetBehaviour plans a path whenever its target changes or moves, and
 * puts the walker onto the point when no path is found. Worker moves between its hut and the work
 * it is given; Conan strolls among random places and then heads to the town hall.
 */
#include "client/world/villager.h"

#include "client/world/building.h"
#include "client/world/character_animator.h"
#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "client/world/villager_manager.h"
#include "client/world/world_services.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_math.h"
#include "logic/component/logic_movement_system.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_obstacle.h"

namespace ostrel {

namespace {

// The speed parameter of a villager sent away.
constexpr int32_t kSpeedDismissed = 2500;
// Seconds a builder works at one spot and a wanderer waits at one target.
constexpr float kWorkSpotSeconds = 2.0f;
constexpr float kWaitSeconds = 2.0f;
// Of 256, the chance that a wanderer's next place is a building rather than an obstacle.
constexpr int32_t kBuildingChance = 81;

}  // namespace

// --- TargetBehaviour ---------------------------------------------------------------------------

void TargetBehaviour::setTarget(GameObject* target) {
  m_target = target;
  // The flag forces the next update to plan even when the target stands where the last one did.
  m_targetChanged = true;
}

bool TargetBehaviour::getTargetPoint(int32_t* x, int32_t* y) {
  const LogicGameObject* o = m_target != nullptr ? m_target->getLogicObject() : nullptr;
  if (o == nullptr) return false;
  *x = o->getX() + o->getWidthInTiles() * 512 - 256;
  *y = o->getY() + o->getHeightInTiles() * 512 / 2;
  return true;
}

void TargetBehaviour::update(float /*dt*/, LogicMovementSystem& movement,
                             CharacterAnimator& /*animator*/) {
  const LogicGameObject* o = m_target != nullptr ? m_target->getLogicObject() : nullptr;
  if (o == nullptr) {
    // Sent away with no town hall to walk to: it stops, and its behaviour finishes it.
    if (m_dismissed) movement.clearPath();
    return;
  }
  if (o->getX() == m_targetX && o->getY() == m_targetY && !m_targetChanged) return;
  m_targetX = o->getX();
  m_targetY = o->getY();
  plan(movement);
  m_targetChanged = false;
}

void TargetBehaviour::plan(LogicMovementSystem& movement) {
  // The dismissed speed is applied on every plan, after any speed the subclass set earlier in its
  // update.
  if (m_dismissed) movement.setSpeed(kSpeedDismissed);
  int32_t x = 0;
  int32_t y = 0;
  if (!getTargetPoint(&x, &y)) return;
  // The old path is cleared before moveTo, so a failed search cannot leave the walker on a stale
  // route.
  movement.clearPath();
  // Without a path the villager is put onto the point.
  if (m_manager.getPathFinder() == nullptr || !movement.moveTo(x, y, m_manager.getTileMap(), false)) {
    movement.setPosition(x, y);
  }
}

void TargetBehaviour::dismiss() {
  m_dismissed = true;
  m_targetChanged = true;
  // The town hall may be null; update then clears the path, which Worker and Conan treat as
  // finishing.
  m_target = m_manager.getTownHall();
}

// --- Worker ------------------------------------------------------------------------------------

int32_t Worker::getAction() const {
  if (m_workTime > 0.0f) return kActionBusy;
  if (m_restTime > 0.0f) return kActionIdle;
  return kActionWalk;
}

bool Worker::getTargetPoint(int32_t* x, int32_t* y) {
  if (!TargetBehaviour::getTargetPoint(x, y)) return false;
  if (m_dismissed || m_target == m_home) return true;
  // A random spot along the side; a target without height keeps the middle.
  const int32_t side = m_target->getLogicObject()->getHeightInTiles() * 512;
  // Example: a target 2 tiles high gives a side of 1024, so y lands between its y and y + 1023,
  // while x stays half a tile inside the far side.
  if (side > 0) *y = m_target->getLogicObject()->getY() + m_manager.random() % side;
  return true;
}

bool Worker::isTargetDone() const {
  if (m_dismissed) return false;
  if (m_target == m_home || m_target == nullptr) return true;
  LogicGameObject* o = m_target->getLogicObject();
  if (o == nullptr) return true;
  switch (o->getType()) {
    case LogicGameObject::kTypeObstacle:
      return !static_cast<const LogicObstacle*>(o)->isClearingOnGoing();
    case LogicGameObject::kTypeBuilding:
      return !static_cast<const LogicBuilding*>(o)->isConstructing();
    default:
      Debugger::warning("illegal target for worker");
      return false;
  }
}

void Worker::setHutAnimation(bool on) const {
  // Only a home that is a Building animates; any other home is ignored.
  if (auto* hut = dynamic_cast<Building*>(m_home)) hut->setWorkerHutAnimation(on);
}

void Worker::update(float dt, LogicMovementSystem& movement, CharacterAnimator& animator) {
  if (m_targetChanged) {
    // A change made from outside, such as a new job, walks at 2000; a change this behaviour made
    // in its previous update, marked by m_movedOn, walks at 1000.
    movement.setSpeed(m_movedOn ? kSpeedMovedOn : kSpeedHandedOver);
    m_movedOn = false;
    setHutAnimation(false);
  }
  TargetBehaviour::update(dt, movement, animator);
  animator.setVisible(true);
  if (movement.isPathEmpty()) {
    if (m_dismissed) {
      m_done = true;
    } else if (m_target == m_home) {
      // Rest time is zero only on the first frame home, so the hut animation starts once per stay.
      if (m_restTime == 0.0f) setHutAnimation(true);
      // Inside the hut.
      animator.setVisible(false);
      m_restTime += dt;
    } else {
      // At the start of each spot the builder turns once toward the target's middle.
      if (m_workTime == 0.0f && m_target != nullptr && m_target->getLogicObject() != nullptr) {
        const LogicGameObject* o = m_target->getLogicObject();
        movement.setDirection(LogicMath::getAngle(o->getMidX() - movement.getPosition().getX(),
                                                  o->getMidY() - movement.getPosition().getY()));
      }
      m_workTime += dt;
      // On to another spot along the same side.
      if (m_workTime > kWorkSpotSeconds) m_targetChanged = true;
    }
  } else {
    m_workTime = 0.0f;
    m_restTime = 0.0f;
  }
  // Finished work sends the builder home, which sets the changed flag and so the slower speed
  // below.
  if (m_target != nullptr && m_target != m_home && isTargetDone()) setTarget(m_home);
  // Hops along the work and the walk home after finished work go at the slower speed.
  if (m_targetChanged) m_movedOn = true;
}

// --- Conan -------------------------------------------------------------------------------------

int32_t Conan::getAction() const { return m_waitTime > 0.0f ? kActionCelebrate : kActionWalk; }

void Conan::update(float dt, LogicMovementSystem& movement, CharacterAnimator& animator) {
  TargetBehaviour::update(dt, movement, animator);
  // Waiting also runs at the very start, since the villager begins with no path and no target.
  if (movement.isPathEmpty()) {
    m_waitTime += dt;
    if (m_visitsLeft <= 0 || m_dismissed) m_finished = true;
  }
  // With five visits, the draws at 5, 4, 3 and 2 pick random places, at 1 the town hall, and
  // standing there with none left finishes the wanderer.
  if (m_waitTime > kWaitSeconds) {
    m_waitTime = 0.0f;
    GameObject* next = nullptr;
    if (m_visitsLeft == 1) {
      next = m_manager.getTownHall();
    } else {
      // Up to three draws for a place that exists and differs from the current target; if all
      // miss, the last draw is used, and a null one sets nothing while the visit still counts.
      for (int32_t draw = 0; draw < 3; ++draw) {
        next = (m_manager.random() & 255) < kBuildingChance ? m_manager.randomBuilding()
                                                            : m_manager.randomObstacle();
        if (next != nullptr && next != m_target) break;
      }
    }
    if (next != nullptr) setTarget(next);
    --m_visitsLeft;
  }
}

// --- Walker ------------------------------------------------------------------------------------

Walker::Walker(int32_t speed, LogicPathFinder* pathFinder, const LogicDataTable* animation,
               WorldServices& services, int32_t layer)
    : m_movement(std::make_unique<LogicMovementSystem>(speed, nullptr, pathFinder)),
      m_animator(std::make_unique<CharacterAnimator>(animation, services.getRandom(),
                                                     services.characterClips())) {
  // Without that iso layer the figure is made but added to no layer.
  if (IsoObjectLayer* target = services.getIsoLayer(layer)) target->addChild(m_animator.get());
}

Walker::~Walker() {
  // The movement system goes before the animator, the reverse of the default member order.
  m_movement.reset();
  m_animator.reset();
}

void Walker::tick(float step) {
  m_tickAccumulator += step;
  // A fixed-step accumulator: a step of 0.04 runs two ticks and carries about 0.0067 seconds into
  // the next call.
  while (m_tickAccumulator > kTickSeconds) {
    m_movement->update();
    m_tickAccumulator -= kTickSeconds;
  }
}

void Walker::show(float step) {
  m_animator->setPosition(static_cast<float>(m_movement->getPosition().getX()) / 512.0f,
                          static_cast<float>(m_movement->getPosition().getY()) / 512.0f, 0.0f);
  m_animator->update(step, m_movement->getDirection());
}

// --- Villager ----------------------------------------------------------------------------------

Villager::Villager(VillagerBehaviour* behaviour, const LogicDataTable* animation, int32_t speed,
                   LogicPathFinder* pathFinder, WorldServices& services)
    : m_behaviour(behaviour), m_walker(speed, pathFinder, animation, services, 3) {
  m_walker.movement()->clearPath();
  m_walker.movement()->setPosition(0, 0);
  m_walker.animator()->setAnimation(VillagerBehaviour::kActionWalk, 0.0f);
}

Villager::~Villager() {
  m_behaviour.reset();  // before the walker it steered
}

void Villager::update(float dt) {
  // Clamping to kMaxStep caps one frame at six movement ticks, and the behaviour and figure see
  // the same clamped step.
  const float step = dt < Walker::kMaxStep ? dt : Walker::kMaxStep;
  m_walker.tick(step);
  m_behaviour->update(step, *m_walker.movement(), *m_walker.animator());
  m_walker.show(step);
  // The action is set after the behaviour has run, so it matches this frame's state.
  m_walker.animator()->setAnimation(m_behaviour->getAction(), 0.0f);
}

}  // namespace ostrel
