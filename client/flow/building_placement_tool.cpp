/*
 * Places objects on the iso grid by dragging: the buy tool drags a ghost of a building, trap or
 * decoration row and queues a buy command, and the move tool drags an existing object and queues a
 * move command. Their shared base puts a marker clip under each footprint tile, tints the markers
 * green or red as the place turns valid or invalid, and plays a moving effect as the object
 * changes tile. All level, world and resource access goes through PlacementHost, which
 * GameModePlacementHost answers over a GameMode. The factories make the host, pass it to the tool
 * by reference, then have the tool adopt it.
 */
#include "client/flow/building_placement_tool.h"

#include <cmath>

#include "client/flow/game_mode_world.h"
#include "client/gui/gui_helpers.h"
#include "client/hud/area_of_effect_hud.h"
#include "client/hud/move_building_hud.h"
#include "client/world/camera.h"
#include "client/world/building.h"
#include "client/world/character_animator.h"
#include "client/world/effect_manager.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/resource_manager.h"
#include "common/ostrel/flash/stage.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_clip_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// Null is ignored; otherwise the logic objects' two-step release runs, destruct then delete.
void releaseCommand(LogicCommand* command) {
  if (command == nullptr) return;
  command->destruct();
  delete command;
}

// True only for building rows flagged as walls; the static_cast is reached only after the type
// check.
bool isWallRow(const LogicData* row) {
  return row != nullptr && row->getDataType() == LogicDataType::kBuilding &&
         static_cast<const LogicBuildingData*>(row)->isWall();
}

}  // namespace

// Buildings carry their own size, while obstacle, trap and decoration rows share LogicClipData's
// width and height. A null row returns a default TileXY silently; any other type returns one after
// a warning.
TileXY placementFootprint(const LogicData* row) {
  if (row == nullptr) return {};
  switch (row->getDataType()) {
    case LogicDataType::kBuilding: {
      const auto* building = static_cast<const LogicBuildingData*>(row);
      return {building->getWidth(), building->getHeight()};
    }
    case LogicDataType::kObstacle:
    case LogicDataType::kTrap:
    case LogicDataType::kDeco: {
      const auto* clip = static_cast<const LogicClipData*>(row);
      return {clip->getWidth(), clip->getHeight()};
    }
    default:
      Debugger::warning("Illegal logicData class in BuildingPlacementToolBase");
      return {};
  }
}

// One offset per footprint tile, row by row, projected onto the iso diamond: x grows with c - r
// and y with c + r, each in half tiles. A 2 by 1 footprint gives (0, 0), then (kTileWidth / 2,
// kTileHeight / 2). A width or height of zero or less gives an empty list.
std::vector<std::pair<float, float>> tileMarkerOffsets(int32_t width, int32_t height) {
  std::vector<std::pair<float, float>> offsets;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      offsets.emplace_back(static_cast<float>(c - r) * BuildingPlacementToolBase::kTileWidth * 0.5f,
                           static_cast<float>(c + r) * BuildingPlacementToolBase::kTileHeight *
                               0.5f);
    }
  }
  return offsets;
}

// Scans offsets from -8 to 8 on both axes (dx outer, dy inner) and keeps the valid one with the
// smallest squared distance. On a tie the strict comparison keeps the first found: with (0, -1)
// and (1, 0) both valid, (0, -1) wins because its dx is scanned first. validAt is asked only where
// the distance would improve. With no valid offset the default TileXY comes back.
TileXY nearestFreeOffset(const std::function<bool(int32_t, int32_t)>& validAt) {
  int32_t best = -1;
  TileXY offset;
  for (int32_t dx = -8; dx <= 8; ++dx) {
    for (int32_t dy = -8; dy <= 8; ++dy) {
      const int32_t d = dx * dx + dy * dy;
      if ((d < best || best == -1) && validAt(dx, dy)) {
        offset = {dx, dy};
        best = d;
      }
    }
  }
  return offset;
}

TileXY chainDirection(const ChainState& state, int32_t x, int32_t y, int32_t width,
                      int32_t height, const LogicData* row, PlacementHost& host) {
  // A tile one step from the last confirmed one continues the line in that step's direction: last
  // (5, 5) and now (6, 5) give (1, 0).
  if (state.placedCount >= 1 && std::abs(x - state.lastX) + std::abs(y - state.lastY) == 1) {
    if (x < state.lastX) return {-1, 0};
    if (x > state.lastX) return {1, 0};
    if (y < state.lastY) return {0, -1};
    return {0, 1};
  }
  // Otherwise the chain runs away from a neighbouring object of the same row. Failing that, it
  // heads to the first valid neighbouring place in the order +x, -x, +y, and it falls back to (0,
  // -1).
  if (host.hasObjectOfRowAt(x - 1, y, row)) return {1, 0};
  if (host.hasObjectOfRowAt(x + 1, y, row)) return {-1, 0};
  if (host.hasObjectOfRowAt(x, y - 1, row)) return {0, 1};
  if (host.hasObjectOfRowAt(x, y + 1, row)) return {0, -1};
  if (host.isValidPlace(x + 1, y, width, height, nullptr)) return {1, 0};
  if (host.isValidPlace(x - 1, y, width, height, nullptr)) return {-1, 0};
  if (host.isValidPlace(x, y + 1, width, height, nullptr)) return {0, 1};
  return {0, -1};
}

// ---- BuildingPlacementToolBase --------------------------------------------------------------

BuildingPlacementToolBase::BuildingPlacementToolBase(PlacementHost& host, IsoObject* dragged,
                                                     const LogicData* data)
    : m_host(host), m_dragged(dragged), m_data(data) {}

BuildingPlacementToolBase::~BuildingPlacementToolBase() { releaseDragged(); }

// The flag and the nulled pointer make a second call do nothing. The dragged object is only made
// undraggable and forgotten, never deleted here; the buy tool's ghost stays owned by m_ghost.
void BuildingPlacementToolBase::releaseDragged() {
  if (m_markersCreated) {
    // One at a time: each marker leaves its parent before it is deleted.
    while (!m_markers.empty()) {
      std::unique_ptr<MovieClip> marker = std::move(m_markers.back());
      m_markers.pop_back();
      if (Sprite* parent = marker->getParent()) parent->removeChild(marker.get());
    }
    m_markersCreated = false;
  }
  if (m_dragged != nullptr) m_dragged->setDraggable(false);
  m_dragged = nullptr;
}

TileXY BuildingPlacementToolBase::draggedTile() const {
  if (m_dragged == nullptr) return {};
  // The casts truncate the float tile position towards zero; with no dragged object a default
  // TileXY comes back.
  return {static_cast<int32_t>(m_dragged->getTileX()), static_cast<int32_t>(m_dragged->getTileY())};
}

std::vector<MovieClip*> BuildingPlacementToolBase::getTileMarkers() const {
  return borrowedView<MovieClip>(m_markers);
}

// Markers are attached to the dragged object, so it must already stand where it starts. It goes to
// iso layer 4 and loses its ground and defenders. Each footprint tile then gets a marker at child
// index 0, below the object's own graphic.
void BuildingPlacementToolBase::createTileMarkers() {
  if (m_dragged != nullptr) m_host.moveToIsoLayer(m_dragged, 4);
  setOwnerPartsHidden(true);
  const TileXY size = placementFootprint(m_data);
  m_width = size.x;
  m_height = size.y;
  for (const auto& [x, y] : tileMarkerOffsets(m_width, m_height)) {
    MovieClip* marker = m_host.createMarkerClip();
    // A missing marker clip (buildings.sc not loaded) is skipped, so there can be fewer markers
    // than tiles.
    if (marker == nullptr) continue;
    marker->setXY(x, y);
    m_markers.emplace_back(marker);
    marker->getColorTransform().setMultiplyColor(0.0f, 1.0f, 0.0f);
    if (m_dragged != nullptr) m_dragged->addChildAt(marker, 0);
  }
  // Markers start green and m_lastValidity matches that, so update recolours them only once the
  // place turns invalid.
  m_lastValidity = true;
  if (m_dragged != nullptr) m_dragged->setDraggable(true);
  m_markersCreated = true;
}

void BuildingPlacementToolBase::colourMarkers(bool valid) {
  for (const auto& marker : m_markers) {
    // A valid place multiplies by (0, 1, 0), giving green; an invalid one by (1, 0, 0), giving
    // red.
    marker->getColorTransform().setMultiplyColor(valid ? 0.0f : 1.0f, valid ? 1.0f : 0.0f, 0.0f);
  }
}

void BuildingPlacementToolBase::setOwnerPartsHidden(bool hidden) {
  if (m_dragged == nullptr) return;
  // Works only when the dragged object's listener is a GameObject. Defenders are handled only for
  // type 0 objects that really are Buildings.
  auto* owner = dynamic_cast<GameObject*>(m_dragged->getListener());
  if (owner == nullptr) return;
  m_dragged->setGroundHidden(hidden);
  if (owner->getType() == 0) {
    if (auto* building = dynamic_cast<Building*>(owner)) {
      for (CharacterAnimator* defender : building->getDefenders()) defender->setVisible(!hidden);
    }
  }
}

void BuildingPlacementToolBase::update(float dt) {
  ToolBase::update(dt);
  const bool valid = isPlacementValid();
  // Recolouring runs only when validity changes, not every frame.
  if (valid != m_lastValidity) {
    colourMarkers(valid);
    m_lastValidity = valid;
  }
  m_effectTimer += dt;
  if (m_dragged == nullptr) return;
  const float tx = m_dragged->getTileX();
  const float ty = m_dragged->getTileY();
  // The timer runs even with nothing dragged. The effect fires only when the tile differs from the
  // last effect's tile and more than kEffectInterval has passed, so tiles crossed within one
  // interval play nothing. The stored tile is truncated to int.
  if ((tx != static_cast<float>(m_lastEffectX) || ty != static_cast<float>(m_lastEffectY)) &&
      m_effectTimer > kEffectInterval) {
    m_effectTimer = 0.0f;
    m_host.playMovingEffect(tx, ty);
    m_lastEffectX = static_cast<int32_t>(tx);
    m_lastEffectY = static_cast<int32_t>(ty);
  }
}

// ---- BuyBuildingTool ------------------------------------------------------------------------

BuyBuildingTool::BuyBuildingTool(PlacementHost& host, const LogicData* row, MovieClip* ghostClip)
    : BuildingPlacementToolBase(host, nullptr, row), m_ghost(std::make_unique<IsoObject>(nullptr)) {
  // The base was given null because the ghost did not exist yet; m_dragged must point at it before
  // createTileMarkers runs below.
  m_dragged = m_ghost.get();
  if (ghostClip != nullptr) {
    // The ghost shows a still frame: a resource clip stops at half its frames; otherwise a turret
    // clip stops at frame 0.
    ghostClip->stop();
    if (MovieClip* resource = ghostClip->getMovieClipByName("resource")) {
      resource->gotoAndStop(resource->getTotalFrames() / 2);
    } else if (MovieClip* turret = ghostClip->getMovieClipByName("turret")) {
      turret->gotoAndStop(0);
    }
    m_ghost->setSprite(ghostClip);
  }
  const TileXY size = placementFootprint(row);
  // The arrows around the footprint, below the ghost's own graphic.
  m_moveArrows = std::make_unique<MoveBuildingHUD>(
      static_cast<float>(size.x), static_cast<float>(size.y),
      [&host](const char* exportName) { return host.createUiClip(exportName); });
  m_ghost->addChildAt(m_moveArrows.get(), 0);
  // The ghost starts with its footprint centred on the screen's centre tile, then takes the
  // nearest valid offset. For example, centre (20, 20) and a 3 by 3 footprint start at (19, 19).
  // If no place within 8 tiles is valid, the ghost stays there, invalid.
  const TileXY centre = host.screenCentreTile();
  const int32_t startX = centre.x - size.x / 2;
  const int32_t startY = centre.y - size.y / 2;
  const TileXY best = nearestFreeOffset([&](int32_t dx, int32_t dy) {
    return host.isValidPlace(startX + dx, startY + dy, size.x, size.y, nullptr);
  });
  m_ghost->setPosition(static_cast<float>(startX + best.x), static_cast<float>(startY + best.y));
  createTileMarkers();
  // A defence's range display, attached once the ghost is in its layer of the engine (so the
  // rings go to the engine's ground layer 1 under it).
  if (row != nullptr && row->getDataType() == LogicDataType::kBuilding) {
    const auto* building = static_cast<const LogicBuildingData*>(row);
    // Only rows whose range at index 0 is above zero get the range display.
    if (building->getAttackRange(0) > 0) {
      m_range = std::make_unique<AreaOfEffectHUD>(
          static_cast<float>(building->getMinAttackRange()),
          static_cast<float>(building->getAttackRange(0)), static_cast<float>(size.x),
          static_cast<float>(size.y), m_ghost.get(), host.createRangeMarkerClip());
    }
  }
  // Made last, because the placement clip sits at the ghost's bounds top, which needs the ghost's
  // sprite.
  createButtons();
}

void BuyBuildingTool::createButtons() {
  // Without ui.sc no clip comes back and no buttons are made; the holder is still made and placed,
  // so update can move it.
  m_hudClip.reset(m_host.createUiClip(kPlacementHudExport));
  m_holder = std::make_unique<IsoObject>(nullptr);
  if (m_hudClip != nullptr) {
    // Over the top of the ghost's graphic; the clip takes touches so that its buttons do.
    m_hudClip->setY(m_ghost->getBoundsTop());
    m_hudClip->setInteractive(true);
    m_holder->addChild(m_hudClip.get());
    m_accept = std::make_unique<ConfirmToolButton>(*this);
    m_cancel = std::make_unique<CancelToolButton>(*this);
    if (DisplayObject* face = m_hudClip->getChildByName("accept")) {
      m_accept->setMovieClip(face, true);
      m_hudClip->addChild(m_accept.get());
    } else {
      Debugger::warning("BuyBuildingTool: no accept face in building_placement_hud");
    }
    if (DisplayObject* face = m_hudClip->getChildByName("cancel")) {
      m_cancel->setMovieClip(face, true);
      m_hudClip->addChild(m_cancel.get());
    } else {
      Debugger::warning("BuyBuildingTool: no cancel face in building_placement_hud");
    }
  }
  // The holder goes to layer 5, above the ghost's layer 4, and update keeps it on the ghost's
  // tile.
  m_holder->setPosition(m_ghost->getTileX(), m_ghost->getTileY());
  m_host.moveToIsoLayer(m_holder.get(), 5);
}

BuyBuildingTool::~BuyBuildingTool() {
  // The range display first: its iso object is attached to the ghost, which would otherwise
  // delete it a second time.
  m_range.reset();
  // The buttons leave the placement clip before either goes, the clip leaves the holder.
  if (m_hudClip != nullptr) {
    if (m_accept != nullptr && m_accept->getParent() != nullptr) {
      m_accept->getParent()->removeChild(m_accept.get());
    }
    if (m_cancel != nullptr && m_cancel->getParent() != nullptr) {
      m_cancel->getParent()->removeChild(m_cancel.get());
    }
  }
  if (m_holder != nullptr) {
    m_holder->removeAllChildren();
    if (Sprite* parent = m_holder->getParent()) parent->removeChild(m_holder.get());
  }
  if (m_moveArrows != nullptr && m_moveArrows->getParent() != nullptr) {
    m_moveArrows->getParent()->removeChild(m_moveArrows.get());
  }
  m_moveArrows.reset();
  // The markers go, then the ghost (the tool's own) leaves its layer and is deleted.
  releaseDragged();
  if (m_ghost != nullptr) {
    if (Sprite* parent = m_ghost->getParent()) parent->removeChild(m_ghost.get());
  }
  m_ghost.reset();
  m_accept.reset();
  m_cancel.reset();
  m_hudClip.reset();
  m_holder.reset();
}

// Walls and traps are placed in chains: confirming keeps the tool open and moves the ghost on.
bool BuyBuildingTool::isChain() const {
  const LogicData* row = getData();
  return isWallRow(row) || (row != nullptr && row->getDataType() == LogicDataType::kTrap);
}

// Nothing is ignored, so every existing object blocks the new one.
bool BuyBuildingTool::isPlacementValid() {
  const TileXY tile = draggedTile();
  return m_host.isValidPlace(tile.x, tile.y, getWidth(), getHeight(), nullptr);
}

void BuyBuildingTool::update(float dt) {
  BuildingPlacementToolBase::update(dt);
  // A greyed accept button still takes clicks (an invalid spot then places nothing).
  if (m_accept != nullptr) m_accept->setGreyscale(!getLastValidity());
  if (m_holder != nullptr) m_holder->setPosition(m_ghost->getTileX(), m_ghost->getTileY());
  if (m_range != nullptr) m_range->update(dt);
}

// A tool that asked to be cleared ignores its buttons until the game mode clears it: a second
// click in the same touch poll would place the building twice.
void ConfirmToolButton::notifyClicked() {
  if (m_tool.isClearRequested()) return;
  VanticButton::notifyClicked();
  // The tool asks to be cleared only when confirm returns true, which chain placement never does.
  if (m_tool.confirm()) m_tool.requestClear();
}

void CancelToolButton::notifyClicked() {
  if (m_tool.isClearRequested()) return;
  VanticButton::notifyClicked();
  m_tool.requestClear();
}

bool BuyBuildingTool::confirm() {
  const TileXY tile = draggedTile();
  // The direction is taken before lastX and lastY move on, so it compares this tile with the
  // previously confirmed one.
  const TileXY dir =
      chainDirection(m_chain, tile.x, tile.y, getWidth(), getHeight(), getData(), m_host);
  m_chain.lastX = tile.x;
  m_chain.lastY = tile.y;
  const bool chain = isChain();
  bool placed = false;
  if (isPlacementValid()) {
    const LogicData* row = getData();
    // Building purchases also tell the host the layout changed; traps and decorations do not.
    switch (row->getDataType()) {
      case LogicDataType::kBuilding:
        m_host.queueCommand(new LogicBuyBuildingCommand(row, tile.x, tile.y));
        m_host.onLayoutChanged();
        break;
      case LogicDataType::kTrap:
        m_host.queueCommand(new LogicBuyTrapCommand(row, tile.x, tile.y));
        break;
      case LogicDataType::kDeco:
        m_host.queueCommand(new LogicBuyDecoCommand(row, tile.x, tile.y));
        break;
      default:
        break;
    }
    ++m_chain.placedCount;
    placed = true;
  }
  // The chain moves on once placedCount has reached 1 at any confirm, even when this one placed
  // nothing.
  if (chain && m_chain.placedCount >= 1) {
    // The ghost moves one footprint along the direction, and the camera follows by the iso
    // projection of that step. Direction (1, 0) and width 1 give ox 1 and oy 0, a camera move of
    // (28, 21) over 0.2 seconds.
    const int32_t ox = dir.x * getWidth();
    const int32_t oy = dir.y * getHeight();
    m_host.moveCameraBy(static_cast<float>(ox - oy) * 28.0f, static_cast<float>(ox + oy) * 21.0f,
                        0.2f);
    m_ghost->setPosition(static_cast<float>(tile.x + ox), static_cast<float>(tile.y + oy));
  }
  // True only for a non-chain placement; a chain tool stays open after each piece.
  return placed && !chain;
}

// ---- MoveBuildingTool -----------------------------------------------------------------------

MoveBuildingTool::MoveBuildingTool(PlacementHost& host, GameObject* object)
    : BuildingPlacementToolBase(host, object != nullptr ? object->getIsoObject() : nullptr,
                                object != nullptr && object->getLogicObject() != nullptr
                                    ? object->getLogicObject()->getData()
                                    : nullptr),
      m_object(object) {
  createTileMarkers();
}

MoveBuildingTool::~MoveBuildingTool() {
  if (m_object == nullptr || m_dragged == nullptr) {
    releaseDragged();
    return;
  }
  // Without a committed move the object returns to the tile it stands on in the logic.
  if (!m_committed) {
    if (LogicGameObject* logic = m_object->getLogicObject()) {
      m_dragged->setPosition(static_cast<float>(logic->getTileX()),
                             static_cast<float>(logic->getTileY()));
    }
  }
  // Back among the buildings, sorted afresh there.
  m_dragged->resetSortState();
  m_host.moveToIsoLayer(m_dragged, 3);
  setOwnerPartsHidden(false);
  releaseDragged();
}

bool MoveBuildingTool::isPlacementValid() {
  LogicGameObject* logic = m_object != nullptr ? m_object->getLogicObject() : nullptr;
  if (logic == nullptr) return false;
  const TileXY tile = draggedTile();
  // The object's own footprint is ignored so it never blocks itself. The size comes from the logic
  // object, not from the markers' footprint.
  return m_host.isValidPlace(tile.x, tile.y, logic->getWidthInTiles(), logic->getHeightInTiles(),
                             logic);
}

bool MoveBuildingTool::confirm() {
  if (!isPlacementValid()) return false;
  const TileXY tile = draggedTile();
  LogicGameObject* logic = m_object->getLogicObject();
  // An unchanged tile sends no command and plays no effect, but still commits and ends the drag.
  if (tile.x != logic->getTileX() || tile.y != logic->getTileY()) {
    if (isWallRow(logic->getData())) {
      // Walls are relinked from the logic's old tile to the new one before the move command is
      // queued.
      m_host.relinkWall(m_object, {logic->getTileX(), logic->getTileY()}, tile);
    }
    m_host.queueCommand(new LogicMoveBuildingCommand(logic->getGlobalID(), tile.x, tile.y));
    // The placing effect of a building or a trap (a decoration plays none).
    const LogicEffectData* effect = nullptr;
    if (logic->getType() == LogicGameObject::kTypeBuilding) {
      m_host.onLayoutChanged();
      effect = static_cast<const LogicBuildingData*>(logic->getData())->getPlacingEffect();
    } else if (logic->getType() == LogicGameObject::kTypeTrap) {
      effect = static_cast<const LogicTrapData*>(logic->getData())->getPlacingEffect();
    }
    // It plays at the middle of the footprint's new place.
    if (effect != nullptr) {
      // Tile (10, 4) with a 3 by 2 footprint plays at (11.5, 5.0).
      m_host.playEffectAt(effect,
                          static_cast<float>(tile.x) + 0.5f * static_cast<float>(getWidth()),
                          static_cast<float>(tile.y) + 0.5f * static_cast<float>(getHeight()));
    }
  }
  if (m_dragged != nullptr) m_dragged->setDraggable(false);
  // Once committed, the destructor leaves the object at its new tile instead of returning it.
  m_committed = true;
  return true;
}

// ---- the running game's host ----------------------------------------------------------------

bool GameModePlacementHost::isValidPlace(int32_t x, int32_t y, int32_t width, int32_t height,
                                         const LogicGameObject* ignored) {
  LogicLevel* level = m_mode.getLevel();
  return level != nullptr && level->isValidPlaceForBuilding(x, y, width, height, ignored);
}

bool GameModePlacementHost::hasObjectOfRowAt(int32_t x, int32_t y, const LogicData* row) {
  GameModeWorld* world = m_mode.getWorld();
  GameObjectManager* objects = world != nullptr ? world->getGameObjectManager() : nullptr;
  return objects != nullptr && objects->getGameObjectAt(row, x, y) != nullptr;
}

void GameModePlacementHost::queueCommand(LogicCommand* command) {
  LogicCommandManager* commands = m_mode.getCommandManager();
  // The host takes every command passed in: without a command manager the command is released
  // here.
  if (commands == nullptr) {
    releaseCommand(command);
    return;
  }
  commands->addCommand(command);
}

void GameModePlacementHost::playMovingEffect(float tileX, float tileY) {
  GameModeWorld* world = m_mode.getWorld();
  EffectManager* effects = world != nullptr ? world->getEffectManager() : nullptr;
  // The effect is looked up by name on each call; a missing effect or effect manager plays
  // nothing.
  const LogicEffectData* moving = LogicDataTables::getEffectByName(String("Moving"), nullptr);
  if (effects == nullptr || moving == nullptr) return;
  // Every tile the object reaches plays it, however fast it is dragged.
  effects->setThrottled(false);
  effects->triggerEffectAt(moving, tileX, tileY, 0.0f, -1);
  // Throttling is set back on afterwards, whatever it was before.
  effects->setThrottled(true);
}

void GameModePlacementHost::playEffectAt(const LogicEffectData* effect, float tileX,
                                         float tileY) {
  GameModeWorld* world = m_mode.getWorld();
  if (EffectManager* effects = world != nullptr ? world->getEffectManager() : nullptr) {
    effects->triggerEffectAt(effect, tileX, tileY, 0.0f, -1);
  }
}

MovieClip* GameModePlacementHost::createMarkerClip() {
  // Null until buildings.sc is loaded; createTileMarkers skips null markers.
  if (!ResourceManager::isResourceLoaded("sc/buildings.sc")) return nullptr;
  return ResourceManager::getMovieClip("sc/buildings.sc", "marker_1");
}

TileXY GameModePlacementHost::screenCentreTile() {
  GameModeWorld* world = m_mode.getWorld();
  IsoEngine* engine = world != nullptr ? world->getIsoEngine() : nullptr;
  Stage* stage = Stage::getInstance();
  if (engine == nullptr || stage == nullptr) return {};
  // The stage's centre point in stage units is converted to tile coordinates and truncated.
  // Without an engine or a stage the default TileXY comes back.
  const float sx = static_cast<float>(stage->getWidth()) / 2.0f;
  const float sy = static_cast<float>(stage->getHeight()) / 2.0f;
  return {static_cast<int32_t>(engine->screenToTileX(sx, sy)),
          static_cast<int32_t>(engine->screenToTileY(sx, sy))};
}

void GameModePlacementHost::moveToIsoLayer(IsoObject* object, int32_t layer) {
  GameModeWorld* world = m_mode.getWorld();
  IsoObjectLayer* target = world != nullptr ? world->getIsoLayer(layer) : nullptr;
  if (object == nullptr || target == nullptr) return;
  // The object leaves its current parent first, so it is never a child of two layers. A missing
  // layer or object leaves everything as it was.
  if (Sprite* parent = object->getParent()) parent->removeChild(object);
  target->addChild(object);
}

void GameModePlacementHost::moveCameraBy(float dx, float dy, float seconds) {
  Camera* camera = m_mode.getCamera();
  if (camera == nullptr) return;
  const auto at = camera->getPosition();
  camera->animateTo(at.x + dx, at.y + dy, camera->getZoom(), seconds);
}

void GameModePlacementHost::relinkWall(GameObject* wall, TileXY from, TileXY to) {
  GameModeWorld* world = m_mode.getWorld();
  GameObjectManager* objects = world != nullptr ? world->getGameObjectManager() : nullptr;
  auto* segment = dynamic_cast<Wall*>(wall);
  if (objects == nullptr || segment == nullptr) return;
  // The old tile is relinked with no wall, then the new tile with the moved segment. Only objects
  // that are Walls get relinked.
  objects->updateWallConnections(from.x, from.y, nullptr);
  objects->updateWallConnections(to.x, to.y, segment);
}

MovieClip* GameModePlacementHost::createUiClip(const char* exportName) {
  if (!ResourceManager::isResourceLoaded("sc/ui.sc")) return nullptr;
  return GUIHelpers::getMovieClip(String("sc/ui.sc"), String(exportName));
}

MovieClip* GameModePlacementHost::createRangeMarkerClip() {
  if (!ResourceManager::isResourceLoaded("sc/buildings.sc")) return nullptr;
  return ResourceManager::getMovieClip("sc/buildings.sc", "cannon_range_marker");
}

std::unique_ptr<ToolBase> makeBuyBuildingTool(GameMode& mode, const LogicData* row) {
  auto host = std::make_unique<GameModePlacementHost>(mode);
  MovieClip* ghost = nullptr;
  if (row != nullptr) {
    if (row->getDataType() == LogicDataType::kBuilding) {
      const auto* building = static_cast<const LogicBuildingData*>(row);
      // Buildings show their export at index 0 with false, and clip rows their single export.
      // Other or null rows get no ghost clip.
      ghost = ResourceManager::getMovieClip(building->getSWF(), building->getExportName(0, false));
    } else if (row->getDataType() == LogicDataType::kObstacle ||
               row->getDataType() == LogicDataType::kTrap ||
               row->getDataType() == LogicDataType::kDeco) {
      const auto* clip = static_cast<const LogicClipData*>(row);
      ghost = ResourceManager::getMovieClip(clip->getSWF(), clip->getExportName());
    }
  }
  auto tool = std::make_unique<BuyBuildingTool>(*host, row, ghost);
  // The tool holds the host by reference from its constructor on and takes ownership only now, so
  // the host then lives as long as the tool keeps it.
  tool->adoptHost(std::move(host));
  return tool;
}

std::unique_ptr<ToolBase> makeMoveBuildingTool(GameMode& mode, GameObject* object) {
  auto host = std::make_unique<GameModePlacementHost>(mode);
  auto tool = std::make_unique<MoveBuildingTool>(*host, object);
  tool->adoptHost(std::move(host));
  return tool;
}

}  // namespace ostrel
