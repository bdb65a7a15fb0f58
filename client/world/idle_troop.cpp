/*
 * Moves one decorative troop figure around its housing building. A Walker supplies the movement
 * system and animator, which are kept as pointers, and every action ends by placing the figure at
 * a point or handing the movement a path. Targets are in logic units of 512 per tile: wander
 * points come from the border band of the building's footprint, and edge points come from the tile
 * map's half-tile path-finder grid. update clamps the frame step, ticks the walker, counts idle
 * time while the path is empty and starts a new wander once the idle duration has passed. A figure
 * marked leaving reports finished once its path is empty.
 */
#include "client/world/idle_troop.h"

#include "client/world/building.h"
#include "client/world/character_animator.h"
#include "client/world/iso_engine.h"
#include "client/world/villager.h"
#include "client/world/villager_manager.h"
#include "client/world/world_services.h"
#include "logic/component/logic_movement_system.h"
#include "logic/data/logic_character_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {

constexpr int32_t kWalk = VillagerBehaviour::kActionWalk;
constexpr int32_t kIdle = VillagerBehaviour::kActionIdle;
constexpr int32_t kCelebrate = VillagerBehaviour::kActionCelebrate;

// Null without a villager manager; the walker then gets no path finder.
LogicPathFinder* villagerPathFinder(const WorldServices& services) {
  VillagerManager* manager = services.getVillagerManager();
  return manager != nullptr ? manager->getPathFinder() : nullptr;
}

// 0 without a villager manager, which walkTo reads as having no usable path finder.
uint32_t villagerSerial(const WorldServices& services) {
  VillagerManager* manager = services.getVillagerManager();
  return manager != nullptr ? manager->getSerial() : 0;
}

}  // namespace

IdleTroop::IdleTroop(WorldServices& services, Building* building,
                     const LogicCharacterData* character)
    : m_services(services),
      m_character(character),
      m_building(building),
      m_walker(character != nullptr ? character->getSpeed() : 0, villagerPathFinder(services),
               character != nullptr ? character->getAnimations() : nullptr, services,
               character != nullptr && character->isFlying() ? 4 : 3),
      m_movement(m_walker.movement()),
      m_animator(m_walker.animator()),
      m_pathFinderSerial(villagerSerial(services)) {
  // Balloon goblins are never mirrored by the animator.
  if (character != nullptr && character->isBalloonGoblin()) m_animator->setNoMirroring(true);
  const int32_t housing = character != nullptr ? character->getHousingSpace() : 0;
  // The wait grows with housing space: housing 5 waits 5 * 1.5 + 3 = 10.5 s, and housing 1 waits
  // 4.5 s.
  m_idleDuration = static_cast<float>(housing) * 1.5f + 3.0f;
  // Figures made together do not start walking together.
  m_idleTime = static_cast<float>(services.randomInt() % 255) / 255.0f * m_idleDuration;
}

// Reached through the owning building's logic level; null at any missing link.
const LogicTileMap* IdleTroop::tileMap() const {
  const LogicBuilding* building = m_building != nullptr ? m_building->getLogicBuilding() : nullptr;
  const LogicLevel* level = building != nullptr ? building->getLevel() : nullptr;
  return level != nullptr ? level->getTileMap() : nullptr;
}

LogicVector2 IdleTroop::pickWanderTarget() {
  const LogicBuilding* b = m_building != nullptr ? m_building->getLogicBuilding() : nullptr;
  // Without a logic building the target is the figure's current position, so it stays where it is.
  if (b == nullptr) return LogicVector2(m_movement->getPosition().getX(),
                                        m_movement->getPosition().getY());
  // Example: a 3-tile footprint with a 1-tile border gives w 1536, m 512, h 256 and hi 1280. A
  // draw lands on the band when either coordinate is below 256 or above 1280.
  const LogicVector2 corner(b->getTileX() * 512, b->getTileY() * 512);
  const int32_t w = b->getWidthInTiles() * 512;  // both axes
  const int32_t m = b->getPassableBorder() * 512;
  // A zero-size footprint or a zero border has no band, and the corner is returned.
  if (w < 1 || m < 1) return corner;
  const int32_t h = m >> 1;
  const int32_t hi = w - m + h;
  // The band of width h along the footprint's edges, never the base in its middle. The draws
  // are bounded; a footprint whose band is too thin to hit keeps its corner.
  for (int32_t i = 0; i < kMaxWanderDraws; ++i) {
    const int32_t rx = m_services.randomInt() % w;
    const int32_t ry = m_services.randomInt() % w;
    if (ry < h || rx < h || ry > hi || rx > hi) {
      return LogicVector2(corner.getX() + rx, corner.getY() + ry);
    }
  }
  return corner;
}

LogicVector2 IdleTroop::pickEdgePoint(bool arriving) {
  const LogicTileMap* map = tileMap();
  // Path-finder cells are half tiles, so the grid is twice the tile map in each direction; without
  // a map there are 0 cells.
  const int32_t cells = map != nullptr ? map->getWidth() * 2 : 0;
  const int32_t rows = map != nullptr ? map->getHeight() * 2 : 0;
  // A quarter of the edge's cells; a map narrower than two tiles has one to choose from.
  const int32_t quarter = cells / 4 > 0 ? cells / 4 : 1;
  int32_t cx = 0;
  int32_t cy = 0;
  int32_t step = 1;
  // Arriving starts on row 0 within the first quarter of the columns and scans right. Leaving
  // starts on the last row within the last quarter and scans left.
  if (arriving) {
    cx = m_services.randomInt() % quarter;
  } else {
    cx = (cells - 1) - m_services.randomInt() % quarter;
    cy = rows - 1;
    step = -1;
  }
  // After kEdgeTries closed cells the next neighbour is taken unchecked.
  for (int32_t i = 0; i < kEdgeTries; ++i) {
    if (map != nullptr && map->isPassablePathFinderTile(cx, cy)) break;
    cx += step;
  }
  // A cell is 256 logic units, and adding 128 puts the point at the cell's centre: cell (3,0)
  // becomes (896,128).
  return LogicVector2(cx * 256 + 128, cy * 256 + 128);
}

void IdleTroop::walkTo(const LogicVector2& target) {
  if (m_character != nullptr && m_character->isFlying()) {
    // A straight flight.
    m_movement->clearPath();
    m_movement->addPathPoint(target.getX(), target.getY());
    return;
  }
  // The path finder is used only while the villager manager that supplied it is still the current
  // one (same non-zero serial). Otherwise, or when moveTo finds no way, the figure jumps straight
  // to the target.
  if (m_pathFinderSerial == 0 || m_pathFinderSerial != villagerSerial(m_services) ||
      !m_movement->moveTo(target.getX(), target.getY(), tileMap(), true)) {
    m_movement->setPosition(target.getX(), target.getY());
  }
  // The walk clip starts even after a jump; update switches to idle once the path is empty.
  m_animator->setAnimation(kWalk, 0.0f);
}

void IdleTroop::placeAt(const LogicVector2& point) {
  m_movement->setPosition(point.getX(), point.getY());
  // The animator takes tile units, so logic units are divided by 512.
  m_animator->setPosition(static_cast<float>(point.getX()) / 512.0f,
                          static_cast<float>(point.getY()) / 512.0f, 0.0f);
}

void IdleTroop::wander() { walkTo(pickWanderTarget()); }

// The same as arriveFromEdge but with the leaving flag set, so the figure is finished once it
// reaches its wander point.
void IdleTroop::enter() {
  m_leaving = true;
  placeAt(pickEdgePoint(true));
  wander();
}

void IdleTroop::arriveFromEdge() {
  placeAt(pickEdgePoint(true));
  wander();
}

void IdleTroop::arriveFrom(const LogicGameObject* source) {
  if (source == nullptr) {
    arriveFromEdge();
    return;
  }
  if (m_building != nullptr && source == m_building->getLogicBuilding()) {
    // Already stored: shown standing beside the building, each at its own point of the idle clip.
    placeAt(pickWanderTarget());
    m_animator->setAnimation(kIdle, 0.0f);
    m_animator->setRandomTime();
    return;
  }
  // Trained elsewhere: from the source's far corner, a quarter tile inside it.
  placeAt(LogicVector2((source->getTileX() + source->getWidthInTiles()) * 512 - 128,
                       (source->getTileY() + source->getHeightInTiles()) * 512 - 128));
  wander();
}

void IdleTroop::leave() {
  m_leaving = true;
  walkTo(pickEdgePoint(false));
}

void IdleTroop::update(float dt) {
  // A long frame is cut to Walker::kMaxStep, so one stall does not jump the figure far along its
  // path.
  const float step = dt < Walker::kMaxStep ? dt : Walker::kMaxStep;
  // The celebrate timer counts down, then is clamped back to 0 on the first frame after it runs
  // out.
  if (m_celebrateTimer > 0.0f) {
    m_celebrateTimer -= step;
  } else {
    m_celebrateTimer = 0.0f;
  }
  m_walker.tick(step);
  if (m_movement->isPathEmpty()) {
    m_idleTime += step;
    const int32_t wanted = m_celebrateTimer > 0.0f ? kCelebrate : kIdle;
    if (m_animator->getActionType() != wanted) m_animator->setAnimation(wanted, 0.0f);
    // After wandering, the idle clock restarts at 0 and the walk clip is set, even when walkTo has
    // just put the figure at its target.
    if (m_idleTime > m_idleDuration) {
      wander();
      m_idleTime = 0.0f;
      m_animator->setAnimation(kWalk, 0.0f);
    }
  }
  m_walker.show(step);
}

// Only enter and leave set the leaving flag, so a figure that arrived any other way is never
// finished.
bool IdleTroop::isFinished() const { return m_leaving && m_movement->isPathEmpty(); }

}  // namespace ostrel
