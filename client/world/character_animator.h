// CharacterAnimator: the iso object that draws a unit (troop, defender, villager, idle troop)
// by playing one movie clip of its animation set at a time: the clip of the current action, of
// a weighted random variation of it, and of the facing's screen sector (six sectors: three with
// clips of their own, three mirrored). The clip never plays by itself; update shows the frame of
// the animator's own time at 24 frames per second.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/world/iso_engine.h"
#include "common/ostrel/string.h"

namespace ostrel {

class LogicAnimationData;
class LogicDataTable;
class MovieClip;
class WorldRandom;

class CharacterAnimator : public IsoObject {
 public:
  // A new clip of that export name (the animator owns it), or null when there is none.
  using ClipSource = std::function<MovieClip*(const String& exportName)>;

  // Clips from "sc/characters.sc" of the resource manager.
  static ClipSource characterClips();

  CharacterAnimator(const LogicDataTable* animationSet, WorldRandom& random,
                    const ClipSource& clips = characterClips());
  ~CharacterAnimator() override;

  void setAnimation(int32_t actionType, float startTime);
  void update(float dt, int32_t angle);
  int32_t getActionType() const;
  bool isFinished() const { return m_finished; }
  void syncToAction(int32_t timeA, int32_t timeB);
  void setRandomTime();
  void setNoMirroring(bool noMirroring) { m_noMirroring = noMirroring; }

  // The facing sector 0 to 5 of an angle in whole degrees.
  static int32_t sectorOf(int32_t angle);
  int32_t getSector() const { return m_sector; }
  int32_t getVariation() const { return m_variation; }
  float getTime() const { return m_time; }
  MovieClip* getCurrentClip() const { return m_currentClip; }
  const LogicDataTable* getAnimationSet() const { return m_animationSet; }

 private:
  int32_t pickVariation(const LogicAnimationData* action);
  MovieClip* clipAt(int32_t slot) const;

  const LogicAnimationData* m_action = nullptr;
  int32_t m_variation = 0;
  float m_time = 0.0f;
  bool m_finished = false;
  int32_t m_sector = 0;
  const LogicDataTable* m_animationSet;
  MovieClip* m_currentClip = nullptr;
  std::vector<std::unique_ptr<MovieClip>> m_clips;  // by slot; the current one is also a child
  bool m_noMirroring = false;
  WorldRandom& m_random;
};

}  // namespace ostrel
