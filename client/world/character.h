// Character: the client view of one logic character, a troop deployed in a battle or a unit of
// the defending alliance castle. Its own iso object is an invisible, untouchable placeholder in
// layer 3 that carries the unit's pick bounds; the unit is drawn by a CharacterAnimator that
// follows the logic position plus a small random offset, with the animation of what the unit
// does (walking its path, attacking, idle, knocked back, dying), a bouncy pop-in when an
// attacker is placed, and a tumbling flight when a trap ejects it.
#pragma once

#include <cstdint>
#include <memory>

#include "client/world/game_object.h"

namespace ostrel {

class CharacterAnimator;
class HealthBar;
class LogicCharacter;

class Character : public GameObject {
 public:
  // Seconds of the flight of an ejected unit before it is hidden.
  static constexpr float kFlightSeconds = 2.0f;

  Character(WorldServices& services, LogicGameObject* logicCharacter);
  ~Character() override;

  void update(float dt) override;
  // A unit is never selected.
  void setSelected(bool /*selected*/) override {}

  CharacterAnimator* getAnimator() const { return m_animator.get(); }
  HealthBar* getHealthBar() const { return m_healthBar.get(); }
  int32_t getOffsetX() const { return m_offsetX; }
  int32_t getOffsetY() const { return m_offsetY; }
  float getPopInProgress() const { return m_popInProgress; }
  float getFlungTime() const { return m_flungTime; }
  LogicCharacter* getLogicCharacter() const;

 private:
  void chooseAnimation();
  void fly(float dt);

  std::unique_ptr<CharacterAnimator> m_animator;  // also a child of its iso layer
  std::unique_ptr<HealthBar> m_healthBar;          // also a child of the animator
  int32_t m_layer = 3;
  int32_t m_offsetX = 0;
  int32_t m_offsetY = 0;
  float m_flungTime = 0.0f;
  float m_popInProgress = 0.0f;
  float m_flungDriftX = 0.0f;
  float m_flungDriftY = 0.0f;
  float m_flungSpin = 0.0f;
};

}  // namespace ostrel
