// The villagers of the client world: figures that belong to no logic object. A `Villager` is a
// walker (a movement system on the villager manager's own path finder) and a figure (a
// character animator in iso layer 3) driven by a behaviour: `Conan` strolls from obstacle to
// building and finally to the town hall, `Worker` is a builder who rests in its hut and walks to
// the constructions and obstacle clearings it is given. Both derive from `TargetBehaviour`,
// which walks its villager to a target game object. They are decoration only: nothing here
// changes the logic world, and they move with the frame clock, not with logic ticks.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel {

class CharacterAnimator;
class GameObject;
class LogicDataTable;
class LogicMovementSystem;
class LogicPathFinder;
class VillagerManager;
class WorldServices;

class VillagerBehaviour {
 public:
  // Actions of the animation sets.
  static constexpr int32_t kActionWalk = 0;
  static constexpr int32_t kActionIdle = 1;
  static constexpr int32_t kActionCelebrate = 3;
  static constexpr int32_t kActionBusy = 5;

  VillagerBehaviour() = default;
  VillagerBehaviour(const VillagerBehaviour&) = delete;
  VillagerBehaviour& operator=(const VillagerBehaviour&) = delete;
  virtual ~VillagerBehaviour() = default;

  virtual bool isFinished() const = 0;
  virtual int32_t getAction() const = 0;
  virtual void update(float dt, LogicMovementSystem& movement, CharacterAnimator& animator) = 0;
};

// Walks its villager to a target game object, planning again when the target changes, when
// asked to, or when the target moved.
class TargetBehaviour : public VillagerBehaviour {
 public:
  explicit TargetBehaviour(VillagerManager& manager) : m_manager(manager) {}

  // Null: stay.
  virtual void setTarget(GameObject* target);
  // Half a tile inside the middle of the target's side toward larger x, in logic units. False
  // without a target.
  virtual bool getTargetPoint(int32_t* x, int32_t* y);
  void update(float dt, LogicMovementSystem& movement, CharacterAnimator& animator) override;
  // Sends the villager away for good: to the town hall, at speed 2500. Without a town hall
  // there is nowhere to go and the villager stops where it is.
  void dismiss();

  GameObject* getTarget() const { return m_target; }
  bool isTargetChanged() const { return m_targetChanged; }
  bool isDismissed() const { return m_dismissed; }

 protected:
  VillagerManager& m_manager;
  GameObject* m_target = nullptr;
  bool m_targetChanged = false;
  bool m_dismissed = false;
  int32_t m_targetX = -1;
  int32_t m_targetY = -1;

 private:
  void plan(LogicMovementSystem& movement);
};

// A builder: rests in its hut (hidden, the hut animating), walks to a building under
// construction or an obstacle being cleared, hammers there, moves to another spot along the
// same side every two seconds, and walks home when the work is done or gone.
class Worker : public TargetBehaviour {
 public:
  static constexpr int32_t kSpeedHandedOver = 2000;
  static constexpr int32_t kSpeedMovedOn = 1000;

  Worker(VillagerManager& manager, GameObject* home) : TargetBehaviour(manager), m_home(home) {}

  bool isFinished() const override { return m_done; }
  // Busy while working, idle while resting, else walking.
  int32_t getAction() const override;
  // A random spot along the target's side, except for the home or when dismissed.
  bool getTargetPoint(int32_t* x, int32_t* y) override;
  void update(float dt, LogicMovementSystem& movement, CharacterAnimator& animator) override;
  // Free for new work: the target is the home (or nothing), or its work has ended. A dismissed
  // builder is never free; a target of another kind logs "illegal target for worker".
  bool isTargetDone() const;
  void goHome() { setTarget(m_home); }

  GameObject* getHome() const { return m_home; }
  float getWorkTime() const { return m_workTime; }
  float getRestTime() const { return m_restTime; }

 private:
  void setHutAnimation(bool on) const;

  float m_workTime = 0.0f;
  float m_restTime = 0.0f;
  GameObject* m_home;
  bool m_movedOn = false;
  bool m_done = false;
};

// A wanderer: pauses two seconds at its start and at each target, visits four random places
// (a building with probability 81/256, an obstacle otherwise), then walks to the town hall and
// is finished when it stands there.
class Conan : public TargetBehaviour {
 public:
  static constexpr int32_t kVisits = 5;

  explicit Conan(VillagerManager& manager) : TargetBehaviour(manager) {}

  bool isFinished() const override { return m_finished; }
  // Celebrates while it waits, else walks.
  int32_t getAction() const override;
  void update(float dt, LogicMovementSystem& movement, CharacterAnimator& animator) override;

  int32_t getVisitsLeft() const { return m_visitsLeft; }
  float getWaitTime() const { return m_waitTime; }

 private:
  bool m_finished = false;
  int32_t m_visitsLeft = kVisits;
  float m_waitTime = 0.0f;
};

// A walking figure: a movement system on a path finder, ticked once per kTickSeconds of frame
// time, and the character animator that shows it, in an iso layer while the engine exists.
// Villagers and idle troops are each one.
class Walker {
 public:
  // The length of one movement tick in frame time, and the longest frame time one update uses.
  static constexpr float kTickSeconds = 1.0f / 60.0f;
  static constexpr float kMaxStep = 0.1f;

  // The figure of the animation set, its clips from the services' character clips, goes into
  // iso layer `layer`.
  Walker(int32_t speed, LogicPathFinder* pathFinder, const LogicDataTable* animation,
         WorldServices& services, int32_t layer);
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;
  ~Walker();

  // The movement ticks that step more seconds of frame time complete.
  void tick(float step);
  // The figure at the walker's position, played for step seconds facing its direction.
  void show(float step);

  LogicMovementSystem* movement() const { return m_movement.get(); }
  CharacterAnimator* animator() const { return m_animator.get(); }

 private:
  std::unique_ptr<LogicMovementSystem> m_movement;
  std::unique_ptr<CharacterAnimator> m_animator;  // also a child of its iso layer
  float m_tickAccumulator = 0.0f;
};

class Villager {
 public:
  // Takes the behaviour. The figure of the animation set, its clips from the services' character
  // clips, goes into iso layer 3 (when the engine exists); the walker stands at (0, 0) with no
  // path.
  Villager(VillagerBehaviour* behaviour, const LogicDataTable* animation, int32_t speed,
           LogicPathFinder* pathFinder, WorldServices& services);
  Villager(const Villager&) = delete;
  Villager& operator=(const Villager&) = delete;
  virtual ~Villager();

  // Movement ticks for the frame time (at most kMaxStep of it), the behaviour, then the figure.
  virtual void update(float dt);

  VillagerBehaviour* getBehaviour() const { return m_behaviour.get(); }
  LogicMovementSystem& getMovement() const { return *m_walker.movement(); }
  CharacterAnimator& getAnimator() const { return *m_walker.animator(); }

 private:
  std::unique_ptr<VillagerBehaviour> m_behaviour;
  Walker m_walker;
};

}  // namespace ostrel
