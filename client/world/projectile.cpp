/*
 * Draws one flying projectile from a ProjectileFlight (its target and step length) and an optional
 * LogicProjectileData row. Both constructors run init, which builds the clip, its "trail" child
 * and a world-space particle emitter, and records the launch point. Each update aims the clip
 * along the ground vector still to fly, lifts it on ballisticArc for ballistic rows and grows the
 * trail. While the logic is paused it also hides the view and drops the emitter.
 */
#include "client/world/projectile.h"

#include <algorithm>

#include "client/world/world_services.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/logic_vector2.h"
#include "logic/data/logic_projectile_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_projectile.h"

namespace ostrel {

namespace {

// The flight as the logic projectile flies it: its target point and height, and its speed in
// logic units per step.
class LogicProjectileFlight : public ProjectileFlight {
 public:
  // Keeps a pointer to the logic projectile, which must outlive this flight; the step length is
  // the projectile's speed, read on each call.
  explicit LogicProjectileFlight(const LogicProjectile* projectile) : m_projectile(projectile) {}
  int32_t getTargetX() const override { return m_projectile->getTargetX(); }
  int32_t getTargetY() const override { return m_projectile->getTargetY(); }
  int32_t getTargetHeight() const override { return m_projectile->getTargetHeight(); }
  int32_t getStepLength() const override { return m_projectile->getSpeed(); }

 private:
  const LogicProjectile* m_projectile;
};

}  // namespace

// The caller's flight is held by reference, so it must live as long as this projectile;
// m_ownFlight stays empty.
Projectile::Projectile(WorldServices& services, LogicGameObject* logicObject,
                       const ProjectileFlight& flight, const LogicProjectileData* data,
                       WorldRandom& random, const FxClipSource& clips)
    : GameObject(services, logicObject, true, false), m_flight(flight), m_data(data) {
  init(data, random, clips);
}

// m_ownFlight is declared before m_flight, so it is built first and m_flight binds to the owned
// adapter; swapping their declarations would bind the reference through an empty pointer.
Projectile::Projectile(WorldServices& services, LogicProjectile* logicProjectile)
    : GameObject(services, logicProjectile, true, false),
      m_ownFlight(std::make_unique<LogicProjectileFlight>(logicProjectile)),
      m_flight(*m_ownFlight),
      m_data(logicProjectile->getProjectileData()) {
  init(m_data, services.getRandom(), [](const String& file, const String& exportName) {
    return loadWorldClip(file, exportName);
  });
}

void Projectile::init(const LogicProjectileData* data, WorldRandom& random,
                      const FxClipSource& clips) {
  LogicGameObject* logicObject = getLogicObject();
  if (data != nullptr) {
    m_clip = clips ? clips(data->getSWF(), data->getExportName()) : nullptr;
    if (m_clip != nullptr) {
      m_trail = m_clip->getChildByName("trail");
      getIsoObject()->setSprite(m_clip);
    }
    if (const LogicParticleEmitterData* row = data->getParticleEmitter()) {
      m_emitter = std::make_unique<ParticleEmitter>(row, true, this, random, clips);
      m_emitter->setWorldSpace(true, m_services.getIsoLayer(3));
      getIsoObject()->addChild(m_emitter.get());
    }
    // Start height is in hundredths of a tile: 150 gives 1.5 tiles.
    m_height = static_cast<float>(data->getStartHeight()) / 100.0f;
  }
  positionChanged();
  if (logicObject != nullptr) {
    // The launch point is the logic position at creation; update measures the ballistic flight
    // from it and falls back to it once the logic object is gone.
    m_launchX = logicObject->getX();
    m_launchY = logicObject->getY();
  }
}

Projectile::~Projectile() {
  m_emitter.reset();
  m_trail = nullptr;
  m_clip = nullptr;  // the iso object deletes its sprite
}

Projectile::Arc Projectile::ballisticArc(int32_t totalLength, int32_t remainingLength,
                                         int32_t stepLength, float z0, float z1) {
  if (totalLength <= 0 || stepLength <= 0) return {z0, 0.0f};
  // t is the flight in steps and flown the steps covered; arc is a parabola that is zero at both
  // ends and peaks at 0.00025 * t * t, and the straight change from z0 to z1 uses the next step's
  // share. Example: D 10000, R 5000, S 100, z0 1, z1 0 give t 100, flown 50, height 2.5 + 1 - 0.51
  // = 2.99 and dz -0.001 - 0.01 = -0.011.
  const float t = static_cast<float>(totalLength) / static_cast<float>(stepLength);
  const float flown = t - static_cast<float>(remainingLength) / static_cast<float>(stepLength);
  auto arc = [t](float s) { return 0.001f * s * (t - s); };
  const float f = std::clamp((flown + 1.0f) / t, 0.0f, 1.0f);
  return {arc(flown) + z0 + (z1 - z0) * f, arc(flown + 1.0f) - arc(flown) + (z1 - z0) / t};
}

void Projectile::update(float dt) {
  const bool paused = m_services.isLogicPaused();
  IsoObject* iso = getIsoObject();
  if (paused) {
    // Pausing destroys the emitter rather than hiding it, and init is the only place that makes
    // one.
    m_emitter.reset();
    iso->setVisible(false);
  } else {
    iso->setVisible(true);
  }
  const LogicGameObject* logic = getLogicObject();
  const int32_t x = logic != nullptr ? logic->getX() : m_launchX;
  const int32_t y = logic != nullptr ? logic->getY() : m_launchY;
  LogicVector2 v(m_flight.getTargetX() - x, m_flight.getTargetY() - y);

  if (m_emitter != nullptr) {
    m_emitter->setOrigin(iso->getTileX(), iso->getTileY(), iso->getTileZ());
    m_emitter->update(dt);
  }

  const int32_t step = m_flight.getStepLength();
  float dz = 0.0f;
  if (m_data != nullptr && m_data->isBallistic()) {
    LogicVector2 flight(m_flight.getTargetX() - m_launchX, m_flight.getTargetY() - m_launchY);
    // Target height is in logic units at 512 per tile, so a flying target's 1000 gives about 1.95
    // tiles.
    const Arc arc =
        ballisticArc(flight.getLength(), v.getLength(), step,
                     static_cast<float>(m_data->getStartHeight()) / 100.0f,
                     static_cast<float>(m_flight.getTargetHeight()) / 512.0f);
    m_height = arc.height;
    dz = arc.dz;
  }

  // Aims only when about 3.3 units or more remain and a clip exists. Normalising to step * 1000 /
  // 512 puts the vector in thousandths of a tile per step, the scale of dz: a step of 512 gives
  // length 1000.
  if (v.getLengthSquared() >= 11 && m_clip != nullptr) {
    v.normalize(step * 1000 / 512);
    const float angle = IsoEngine::getScreenAngle(static_cast<float>(v.getX()) / 1000.0f,
                                                  static_cast<float>(v.getY()) / 1000.0f, dz);
    m_clip->setRotationAndScale(angle - 90.0f, 1.0f, 1.0f);
  }

  if (m_trail != nullptr) {
    // The scale shown is the previous frame's length; growth is speed * dt * 0.005, so speed 400
    // at dt 0.05 adds 0.1 per frame.
    m_trail->setScaleY(m_trailLength);
    const float speed = m_data != nullptr ? static_cast<float>(m_data->getSpeed()) : 0.0f;
    // Held within 0 .. 10 (a row with a negative speed would shrink it without end).
    m_trailLength = std::clamp(m_trailLength + speed * dt * 0.005f, 0.0f, kMaxTrailLength);
  }

  GameObject::update(dt);
  // Set after the base update, so the clip ends each frame matching the pause state.
  if (m_clip != nullptr) m_clip->setVisible(!paused);
}

}  // namespace ostrel
