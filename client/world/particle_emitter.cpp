#include "client/world/particle_emitter.h"

#include <algorithm>
#include <cmath>

#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "client/world/world_random.h"
#include "common/ostrel/arith32.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/logic_math.h"
#include "common/ostrel/resource_manager.h"
#include "logic/data/logic_effect_data.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

namespace {

constexpr float kParticleLogicToTiles = 1.0f / 512.0f;
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

}  // namespace

FxClipSource resourceClips() {
  // An asset file that is not loaded gives no clip (the effect plays without it) rather than
  // ending the process.
  return [](const String& file, const String& exportName) -> MovieClip* {
    if (file.isEmpty() || exportName.isEmpty() || !ResourceManager::isResourceLoaded(file.c_str())) {
      return nullptr;
    }
    return ResourceManager::getMovieClip(file, exportName);
  };
}

ParticleEmitter::ParticleEmitter(const LogicParticleEmitterData* data, bool looping,
                                 GameObject* parent, WorldRandom& random, FxClipSource clips,
                                 int32_t particleCount)
    : Sprite(8),
      m_data(data),
      m_random(random),
      m_clips(std::move(clips)),
      m_looping(looping),
      m_parent(parent) {
  if (data != nullptr) {
    m_emitInterval = static_cast<float>(data->getEmissionInterval()) * 0.001f;
    m_fadeOutTime = static_cast<float>(data->getFadeOutTime()) * 0.001f;
    m_remaining = particleCount == -1 ? data->getParticleCount() : particleCount;
  }
}

ParticleEmitter::~ParticleEmitter() {
  removeAllChildren();
  for (size_t i = 0; i < m_particles.size(); ++i) releaseClip(i);
  m_particles.clear();
  m_isoObjects.clear();
  m_data = nullptr;
  m_parent = nullptr;
}

void ParticleEmitter::releaseClip(size_t index) {
  Particle& p = m_particles[index];
  if (m_worldSpace) {
    if (index < m_isoObjects.size()) m_isoObjects[index].reset();  // it holds the clip
  } else {
    delete p.clip;
  }
  p.clip = nullptr;
}

bool ParticleEmitter::isActive() const {
  if (m_looping && m_parent != nullptr) return true;
  if (m_aliveCount > 0) return true;
  // A looping emitter without a parent refills its count but emits nothing, and a row without
  // particle exports or clips can emit nothing: neither keeps the emitter active by its count.
  const bool canEmit = m_data != nullptr && m_data->getParticleExportNameCount() > 0 &&
                       !m_cannotEmit && !m_looping;
  return canEmit && m_remaining > 0;
}

void ParticleEmitter::objectRemoved(const GameObject* object) {
  if (m_parent == object) m_parent = nullptr;
}

int32_t ParticleEmitter::drawRange(int32_t a, int32_t b) {
  const int32_t lo = std::min(a, b);
  const int32_t hi = std::max(a, b);
  if (hi <= lo) return lo;
  // The span of two int32 values fits in 64 bits; the result stays below hi.
  const int64_t span = static_cast<int64_t>(hi) - lo;
  return static_cast<int32_t>(lo + m_random.rand() % span);
}

void ParticleEmitter::update(float dt) {
  if (m_data == nullptr) return;
  m_emitTimer -= dt;
  const float g = static_cast<float>(m_data->getGravity()) * dt * kParticleLogicToTiles;
  if (m_looping) m_remaining = m_data->getParticleCount();

  // Leaves when nothing could be spawned (a looping emitter without a parent, a row without
  // exports), so an interval of 0 cannot keep it here; and after as many spawns as records may
  // exist, so a huge count of particles that die at once (which a looping emitter reuses at
  // once) cannot either.
  for (int32_t spawned = 0;
       m_remaining >= 1 && m_emitTimer <= 0.0f && spawned < kMaxParticles; ++spawned) {
    if (!spawn()) break;
    m_emitTimer += m_emitInterval;
  }

  m_aliveCount = 0;
  const float s0 = static_cast<float>(m_data->getStartScale()) * 0.01f;
  const float ds = static_cast<float>(m_data->getEndScale()) * 0.01f - s0;
  for (size_t i = 0; i < m_particles.size(); ++i) {
    Particle& p = m_particles[i];
    if (!p.isAlive()) {
      if (p.clip != nullptr) p.clip->setVisible(false);
      continue;
    }
    animate(p, dt, g, s0, ds);
    ++m_aliveCount;
    if (m_worldSpace && i < m_isoObjects.size() && m_isoObjects[i] != nullptr) {
      m_isoObjects[i]->setPosition(p.x, p.y, p.z);
    } else if (p.clip != nullptr) {
      // Local mode: the projected position relative to the emitter.
      p.clip->setXY((p.x - p.y) * 28.0f, (p.x + p.y) * 21.0f - p.z * 42.0f);
    }
  }
}

void ParticleEmitter::animate(Particle& p, float dt, float g, float s0, float ds) {
  MovieClip* clip = p.clip;
  const float t = p.age / p.life;
  if (m_data->isScaleTimeline() && clip != nullptr) {
    clip->gotoAndStop(FloatToInt32Saturated(static_cast<float>(clip->getTotalFrames()) * t));
  }
  const float scale = s0 + ds * t;
  if (clip != nullptr) {
    if (m_rotation != 0.0f) {
      clip->setRotationAndScale(m_rotation * t, scale, scale);
    } else {
      clip->setScale(scale);
    }
    if (p.age > p.life - m_fadeOutTime) {
      const float alpha = std::min(1.0f, (p.life - p.age) / m_fadeOutTime);
      clip->setAlpha(alpha < 0.0f ? 0.0f : alpha);
    }
  }
  p.age += dt;

  p.vz -= g;
  p.x += p.vx * dt;
  p.y += p.vy * dt;
  p.z += p.vz * dt;

  // Drag grows with the square of the speed; components below one tile per second get none.
  const float k = static_cast<float>(m_data->getInertia()) * 0.01f * dt;
  if (k != 0.0f) {
    const float dx = p.vx * std::fabs(std::trunc(p.vx)) * k;
    const float dy = p.vy * std::fabs(std::trunc(p.vy)) * k;
    const float dz = p.vz * std::fabs(std::trunc(p.vz)) * k;
    if (k > 0.0f && dx * dx + dy * dy + dz * dz >= p.vx * p.vx + p.vy * p.vy + p.vz * p.vz) {
      p.vx = p.vy = p.vz = 0.0f;
    } else {
      p.vx -= dx;
      p.vy -= dy;
      p.vz -= dz;
    }
  }

  if (p.z < 0.0f && m_data->isBounceFromGround() && p.vz < 0.0f) {
    p.z *= -0.6f;
    p.vz *= -0.6f;
    p.vx *= 0.8f;
    p.vy *= 0.8f;
  }

  if (m_data->isOrientToMovement() && clip != nullptr) {
    const float sx = (p.x - p.y) * 28.0f;
    const float sy = (p.x + p.y) * 21.0f - p.z * 42.0f;
    // 1000 times the new position minus the old one, as the turn was always computed.
    const int32_t angle = LogicMath::getAngle(FloatToInt32Saturated(sx * 1000.0f - clip->getX()),
                                              FloatToInt32Saturated(sy * 1000.0f - clip->getY()));
    clip->setRotationAndScale(static_cast<float>(angle), 1.0f, 1.0f);
  }
}

bool ParticleEmitter::spawn() {
  if (m_cannotEmit || (m_looping && m_parent == nullptr)) return false;
  const int32_t exportCount = m_data->getParticleExportNameCount();
  if (exportCount < 1) return false;

  const int32_t exportIndex = m_random.rand() % exportCount;

  // A looping emitter takes a dead record, keeping its clip when it shows the same export;
  // otherwise a new record is appended. The search goes on from the last record reused:
  // records die about in the order they were emitted, so the next dead one is usually the
  // first looked at.
  const size_t count = m_particles.size();
  size_t index = count;
  if (m_looping) {
    for (size_t k = 0; k < count; ++k) {
      const size_t i = (m_reuseCursor + k) % count;
      if (!m_particles[i].isAlive()) {
        index = i;
        m_reuseCursor = i + 1;
        break;
      }
    }
  }
  if (index == count && count >= static_cast<size_t>(kMaxParticles)) {
    // The row's count comes from downloadable content: records never grow past the cap. A
    // looping emitter waits for a record to die; any other drops the rest of its count.
    if (!m_looping) m_remaining = 0;
    return false;
  }
  MovieClip* clip = nullptr;
  const bool reused = index < m_particles.size();
  if (reused && m_particles[index].exportIndex == exportIndex &&
      m_particles[index].clip != nullptr) {
    clip = m_particles[index].clip;
    clip->setVisible(true);
    clip->setAlpha(1.0f);
    clip->getMatrix() = Matrix2x3();
    clip->gotoAndStop(0);
    clip->play();
  } else {
    clip = m_clips ? m_clips(m_data->getParticleSWF(), m_data->getParticleExportName(exportIndex))
                   : nullptr;
    // A clip without frames has nothing to show: it counts as missing art.
    if (clip != nullptr && clip->getTotalFrames() < 1) {
      delete clip;
      clip = nullptr;
    }
    if (clip == nullptr) {
      // The row's art is missing: nothing more is emitted (and nothing asked again each frame).
      m_cannotEmit = true;
      return false;
    }
    // World-space mode: the record's iso object stays and takes the new clip (deleting the old).
    if (reused && !m_worldSpace) releaseClip(index);
  }

  if (!reused) m_particles.emplace_back();
  Particle& p = m_particles[index];
  const bool newClip = p.clip != clip;
  p = Particle();
  p.clip = clip;
  p.exportIndex = exportIndex;

  const int32_t minRotate = m_data->getMinRotate();
  const int32_t maxRotate = m_data->getMaxRotate();
  m_rotation = static_cast<float>(minRotate);
  if (maxRotate > minRotate) {
    m_rotation += static_cast<float>(
        m_random.rand() % (static_cast<int64_t>(maxRotate) - static_cast<int64_t>(minRotate)));
  }
  if (m_data->isScaleTimeline()) clip->gotoAndStop(0);

  if (newClip) {
    if (m_worldSpace) {
      if (index >= m_isoObjects.size()) m_isoObjects.resize(index + 1);
      std::unique_ptr<IsoObject>& iso = m_isoObjects[index];
      if (iso == nullptr) {
        iso = std::make_unique<IsoObject>(nullptr);
        if (m_worldLayer != nullptr) m_worldLayer->addChild(iso.get());
      }
      iso->setSprite(clip);
    } else {
      addChild(clip);
    }
  }

  float h = static_cast<float>(drawRange(m_data->getMinHorizAngle(), m_data->getMaxHorizAngle()));
  if (m_data->isOrientToParent() && m_parent != nullptr) {
    if (const LogicGameObject* logic = m_parent->getLogicObject()) {
      h += static_cast<float>(logic->getDirection());
    }
  }
  const double a = static_cast<double>(h * kDegreesToRadians);
  double vx = std::cos(a);
  double vy = std::sin(a);
  const int32_t vertical = drawRange(m_data->getMinVertAngle(), m_data->getMaxVertAngle());
  const double e = static_cast<double>(static_cast<float>(vertical) * kDegreesToRadians);
  vx *= std::cos(e);
  vy *= std::cos(e);
  const float speed = static_cast<float>(drawRange(m_data->getMinSpeed(), m_data->getMaxSpeed())) *
                      kParticleLogicToTiles;
  p.vx = static_cast<float>(vx) * speed;
  p.vy = static_cast<float>(vy) * speed;
  p.vz = static_cast<float>(std::sin(e)) * speed;
  p.life = static_cast<float>(drawRange(m_data->getMinLife(), m_data->getMaxLife())) * 0.001f;
  p.age = 0.0f;
  p.z = static_cast<float>(m_data->getStartZ()) * kParticleLogicToTiles;

  const float r = static_cast<float>(m_data->getStartRadius()) * kParticleLogicToTiles;
  if (r != 0.0f) {
    float dx = p.vx, dy = p.vy, dz = p.vz;
    const float lengthSquared = dx * dx + dy * dy + dz * dz;
    if (lengthSquared > 1e-5f) {
      const float inverse = 1.0f / std::sqrt(lengthSquared);
      dx *= inverse;
      dy *= inverse;
      dz *= inverse;
    }
    if (speed < 0.0f) {
      dx = -dx;
      dy = -dy;
      dz = -dz;
    }
    p.x += dx * r;
    p.y += dy * r;
    p.z += dz * r;
  }
  if (m_worldSpace) {
    p.x += m_originX;
    p.y += m_originY;
    p.z += m_originZ;
  }
  m_remaining -= 1;
  if (!m_looping && m_particles.size() >= static_cast<size_t>(kMaxParticles)) m_remaining = 0;
  return true;
}

}  // namespace ostrel
