/*
 * Loads every clip of an animation set once into slots, three per variation line, and shows one of
 * them at a time. setAnimation picks the action and a weighted variation; update then chooses the
 * slot from the facing sector, swaps the shown child clip and steps the animator's own time, which
 * sets the frame and whether a non-looping action has finished. syncToAction restarts an attack
 * clip so that its action frame lines up with the logic hit.
 */
#include "client/world/character_animator.h"

#include <cmath>

#include "client/world/world_random.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/resource_manager.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_data_table.h"

namespace ostrel {

CharacterAnimator::ClipSource CharacterAnimator::characterClips() {
  return [](const String& name) { return ResourceManager::getMovieClip("sc/characters.sc", name); };
}

CharacterAnimator::CharacterAnimator(const LogicDataTable* animationSet, WorldRandom& random,
                                     const ClipSource& clips)
    : IsoObject(nullptr), m_animationSet(animationSet), m_random(random) {
  const int32_t count = animationSet != nullptr ? animationSet->getItemCount() : 0;
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    auto* action = static_cast<const LogicAnimationData*>(animationSet->getItemAt(i));
    total += action->getVariationCount();
  }
  // Three slots per variation: a directional export with line index 2 fills slots 6, 7 and 8 from
  // name_1, name_2 and name_3, and a plain one fills only slot 6.
  m_clips.resize(static_cast<size_t>(total) * 3);
  for (int32_t i = 0; i < count; ++i) {
    auto* action = static_cast<const LogicAnimationData*>(animationSet->getItemAt(i));
    for (int32_t v = 0; v < action->getVariationCount(); ++v) {
      const int32_t base = action->getVariationLineIndex(v) * 3;
      const String name = action->getExportName(v);
      const int32_t n = action->hasDirections(v) ? 3 : 1;
      for (int32_t k = 0; k < n; ++k) {
        const int32_t slot = base + k;
        // A set whose lines are not numbered from 0 cannot reach past the clips array.
        if (slot < 0 || static_cast<size_t>(slot) >= m_clips.size()) continue;
        MovieClip* clip =
            clips ? clips(n == 3 ? String::format("%s_%d", name.c_str(), k + 1) : name) : nullptr;
        m_clips[static_cast<size_t>(slot)].reset(clip);
      }
    }
  }
  // Starts on action type 0 with a random variation of it.
  setAnimation(0, 0.0f);
}

CharacterAnimator::~CharacterAnimator() {
  // The shown clip is taken off before clear deletes it, so the animator keeps no deleted child.
  if (m_currentClip != nullptr && m_currentClip->getParent() == this) removeChild(m_currentClip);
  m_currentClip = nullptr;
  m_clips.clear();
  m_action = nullptr;
}

MovieClip* CharacterAnimator::clipAt(int32_t slot) const {
  if (slot < 0 || static_cast<size_t>(slot) >= m_clips.size()) return nullptr;
  return m_clips[static_cast<size_t>(slot)].get();
}

int32_t CharacterAnimator::pickVariation(const LogicAnimationData* action) {
  // A single variation draws no random number.
  if (action->getVariationCount() == 1) return 0;
  const int32_t total = action->getTotalVariationWeight();
  const int32_t r = total >= 1 ? m_random.rand() % total : 0;
  int32_t sum = 0;
  for (int32_t v = 0; v < action->getVariationCount(); ++v) {
    sum += action->getVariationWeight(v);
    // The first variation whose running weight exceeds r wins: with weights 3 and 1, r 0 to 2
    // gives variation 0 and r 3 gives variation 1. If every weight is zero, variation 0.
    if (sum > r) return v;
  }
  return 0;
}

void CharacterAnimator::setAnimation(int32_t actionType, float startTime) {
  // The same action again keeps its variation and time.
  if (m_action != nullptr && m_action->getActionType() == actionType) return;
  const LogicAnimationData* found = nullptr;
  const int32_t count = m_animationSet != nullptr ? m_animationSet->getItemCount() : 0;
  for (int32_t i = 0; i < count && found == nullptr; ++i) {
    auto* action = static_cast<const LogicAnimationData*>(m_animationSet->getItemAt(i));
    if (action->getActionType() == actionType) found = action;
  }
  if (found != nullptr) {
    m_action = found;
    m_variation = pickVariation(found);
  } else {
    Debugger::warning("CharacterAnimator: cant find animation");
  }
  // A missing action keeps the previous one. Looping actions keep their time across a switch;
  // update wraps it if it lies past the clip's end.
  if (m_action != nullptr && !m_action->isLooping()) m_time = startTime;
}

int32_t CharacterAnimator::sectorOf(int32_t angle) {
  // The C++ remainder keeps the sign, so one +360 brings any result into 0 to 359. Angle 0 gives
  // 135, sector 2; angle 90 gives 225, sector 3.
  int32_t a = (angle + 135) % 360;
  if (a < 0) a += 360;
  return a / 60;
}

void CharacterAnimator::update(float dt, int32_t angle) {
  if (m_action == nullptr) return;
  m_sector = sectorOf(angle);
  const bool directions = m_action->hasDirections(m_variation);
  // A variation without directions collapses to sector 0, or to 5 (the same clip mirrored) for
  // sectors 3 to 5.
  if (!directions) m_sector = (!m_noMirroring && m_sector > 2) ? 5 : 0;
  // Sectors 3 to 5 reuse clips 2, 1 and 0, mirrored.
  static constexpr int32_t kClipOfSector[6] = {0, 1, 2, 2, 1, 0};
  const int32_t slot =
      m_action->getVariationLineIndex(m_variation) * 3 + kClipOfSector[m_sector];
  MovieClip* clip = clipAt(slot);
  if (clip != m_currentClip) {
    if (m_currentClip != nullptr && m_currentClip->getParent() == this) removeChild(m_currentClip);
    m_currentClip = clip;
    if (clip != nullptr) addChild(clip);
  }
  m_finished = false;
  if (m_currentClip == nullptr) return;  // a missing export shows nothing
  m_currentClip->setScaleX(!m_noMirroring && m_sector >= 3 ? -1.0f : 1.0f);
  // The frame shown is that of the time before this update's dt is added.
  int32_t frame = static_cast<int32_t>(std::trunc(m_time * 24.0f));
  if (frame < 0) frame = 0;
  const int32_t frames = m_currentClip->getTotalFrames();
  if (frame < frames) {
    m_time += dt;
  } else if (m_action->isLooping()) {
    frame = 0;
    m_time = 0.0f;
  } else {
    m_finished = true;
    frame = frames > 0 ? frames - 1 : 0;
  }
  m_currentClip->gotoAndStop(frame);
  // The figure's label (its child "label", centred on its own origin) reads the right way
  // round on a mirrored figure: it is mirrored once more, in place.
  if (DisplayObject* label = m_currentClip->getChildByName("label")) {
    const float a = std::fabs(label->getScaleX());
    label->setScaleX(m_currentClip->getScaleX() < 0.0f ? -a : a);
  }
}

int32_t CharacterAnimator::getActionType() const {
  return m_action != nullptr ? m_action->getActionType() : -1;
}

void CharacterAnimator::syncToAction(int32_t timeA, int32_t timeB) {
  const int32_t f = m_action != nullptr ? m_action->getActionFrame() : 0;
  // The action frame's time in thousandths of a second, negated: frame 12 gives -500. The 64-bit
  // product cannot overflow for a large frame.
  const int64_t limit = -(static_cast<int64_t>(f) * 1000) / 24;
  // Nothing happens unless timeA is more than that time below timeB: with frame 12, 100 and 700
  // differ by -600 and pass.
  if (static_cast<int64_t>(timeA) - timeB >= limit) return;
  // A finished clip restarts with a new variation, a clip still before its action frame restarts
  // at 0, and one past it keeps playing.
  if (m_finished) {
    if (m_action != nullptr) m_variation = pickVariation(m_action);
    m_time = 0.0f;
  } else if (m_time < static_cast<float>(f) / 24.0f) {
    m_time = 0.0f;
  }
}

void CharacterAnimator::setRandomTime() {
  // A start of 0 to 511/512 of a second, up to about 24 frames, so figures started together are
  // out of step.
  m_time = static_cast<float>(m_random.rand() & 511) / 512.0f;
}

}  // namespace ostrel
