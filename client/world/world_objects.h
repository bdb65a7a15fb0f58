// The small kinds of client object: Deco (a decoration), Obstacle (a tree or stone a builder
// clears, fading out once cleared), Trap (hidden at home as its normal clip, in battle as the
// first frame of its triggered clip, fading out after it fired) and AlliancePortal (the portal
// of the attacker's alliance troops, with the attacker's alliance badge).
#pragma once

#include <cstdint>
#include <memory>

#include "client/world/game_object.h"

namespace ostrel {

class MovieClip;

class Deco : public GameObject {
 public:
  Deco(WorldServices& services, LogicGameObject* logicObject);
  void setSelected(bool selected) override;
  bool isMovable() const override;
};

class Obstacle : public GameObject {
 public:
  Obstacle(WorldServices& services, LogicGameObject* logicObject);
  void update(float dt) override;
  void setSelected(bool selected) override;
  bool isMovable() const override;
  // Clearing started: a builder walks over. Loaded while clearing: one is put there at once.
  void timerStarted(int32_t seconds) override;
  void loadingFinished() override;
  // Alpha of a cleared obstacle after fadeTime ms of its two-second fade.
  static float fadeAlpha(int32_t fadeTime) {
    return 1.0f + static_cast<float>(fadeTime) / -2000.0f;
  }
};

class Trap : public GameObject {
 public:
  Trap(WorldServices& services, LogicGameObject* logicObject);
  void update(float dt) override;
  void setSelected(bool selected) override;
  bool isMovable() const override;
  // The trap springs: its clip plays (in battle once, holding its last frame).
  void triggered() override;
  // Alpha after counter ms of the one-second fade of a fired trap.
  static float fadeAlpha(int32_t counter) {
    const float t = static_cast<float>(counter) / 1000.0f;
    return 1.0f - t * t;
  }
};

class AlliancePortal : public GameObject {
 public:
  AlliancePortal(WorldServices& services, LogicGameObject* logicObject);
  ~AlliancePortal() override;
  MovieClip* getAllianceBadge() const { return m_allianceBadge.get(); }

 private:
  // Also a child of the portal's clip; deleted before the iso object and its clip go.
  std::unique_ptr<MovieClip> m_allianceBadge;
};

}  // namespace ostrel
