/*
 * Turns touches on the world into selections, drags, taps and troop placements. GameInput keeps
 * one GameInputPress per live touch id plus a selected iso object, and sets itself as the watcher
 * of each. That lets objectRemoved clear its pointers, and letGo drops the mark only once no press
 * or selection holds the object. A press either becomes a drag after a long hold or, during an
 * attack, places units repeatedly through GameInputHost, which queues logic commands. update
 * advances the presses and animates the selection's bounce and glow.
 */
#include "client/world/game_input.h"

#include <algorithm>
#include <cmath>

#include "common/ostrel/arith32.h"

#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/easing.h"
#include "common/ostrel/flash/rect.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {


// The game object behind an iso object is its listener; any other listener, or no object, gives
// null.
GameObject* ownerOf(const IsoObject* object) {
  return object != nullptr ? dynamic_cast<GameObject*>(object->getListener()) : nullptr;
}

bool inCombat(int32_t state) {
  return state == LogicLevelMode::kStateAttack || state == LogicLevelMode::kStateDefend;
}

// Logic units (1/512 tile) of a tile position, truncated toward zero; saturated, so a position
// made infinite or NaN by a degenerate view gives a defined value (infinities the edge of the
// int range, off the map; NaN 0) instead of undefined behaviour.
int32_t toLogic(float tiles) { return FloatToInt32Saturated(static_cast<double>(tiles) * 512.0); }

}  // namespace

// A tile is usable when it exists, is passable and the map reports no buildings around it. A
// missing level or map means no.
bool GameInputHost::canPlaceTroopsAt(int32_t tileX, int32_t tileY) {
  LogicLevel* level = getLevel();
  LogicTileMap* map = level != nullptr ? level->getTileMap() : nullptr;
  const LogicTile* tile = map != nullptr ? map->getTile(tileX, tileY) : nullptr;
  if (tile == nullptr || !tile->isPassable()) return false;
  return map->isFreeOfBuildingsAround(tileX, tileY);
}

// Commands go to the level's command manager. Without one, the command is destructed and deleted
// here, so the caller gives up the command either way.
void GameInputHost::queueCommand(LogicCommand* command) {
  LogicLevel* level = getLevel();
  LogicGameMode* mode = level != nullptr ? level->getGameMode() : nullptr;
  LogicCommandManager* commands = mode != nullptr ? mode->getCommandManager() : nullptr;
  if (commands != nullptr) {
    commands->addCommand(command);
    return;
  }
  command->destruct();
  delete command;
}

void GameInputHost::collectResources(int32_t objectId) {
  queueCommand(new LogicCollectResourcesCommand(objectId));
}

void GameInputHost::clearObstacle(int32_t objectId) {
  queueCommand(new LogicClearObstacleCommand(objectId));
}

void GameInputHost::placeAttacker(const LogicCharacterData* character, int32_t x, int32_t y) {
  queueCommand(new LogicPlaceAttackerCommand(character, x, y));
}

void GameInputHost::placeAlliancePortal(const LogicData* portal, int32_t x, int32_t y) {
  queueCommand(new LogicPlaceAlliancePortalCommand(portal, x, y));
}

// --- GameInputPress ---

GameInputPress::GameInputPress(GameInput& input, const Touch& touch, IsoObject* object)
    : m_input(input), m_touchId(touch.id), m_object(object) {
  setPosition(touch);
  // A press is in placement mode only if its touch began during an attack.
  m_placementMode = input.getGameState() == LogicLevelMode::kStateAttack;
}

void GameInputPress::update(float dt) {
  const float previous = m_heldTime;
  m_heldTime += dt;
  GameInputHost& host = m_input.getHost();
  if (!m_placementMode) {
    // Fires once, on the frame the hold crosses kLongPressSeconds. It selects the movable object
    // without any action, starts its drag for this touch and takes the touch from the camera.
    if (previous <= GameInput::kLongPressSeconds && m_heldTime > GameInput::kLongPressSeconds &&
        m_object != nullptr) {
      GameObject* owner = ownerOf(m_object);
      if (owner != nullptr && owner->isMovable()) {
        IsoObject* object = m_object;
        m_input.handleTap(object, true);
        object->startDrag(m_touchId);
        host.cameraReleaseTouch(m_touchId);
      }
    }
    return;
  }
  // The first placement comes after kFirstPlacementSeconds of hold, and later ones every
  // kRepeatPlacementSeconds, with the timer restarting after each attempt. A failed first attempt
  // ends placement mode, and since the timer restarts, the hold can still become a drag.
  if ((m_placedCount == 0 && m_heldTime > GameInput::kFirstPlacementSeconds) ||
      (m_placedCount > 0 && m_heldTime > GameInput::kRepeatPlacementSeconds)) {
    if (placeUnit()) {
      // The first successful placement takes every touch from the camera.
      if (m_placedCount == 0) host.cameraReleaseAllTouches();
      ++m_placedCount;
    } else if (m_placedCount == 0) {
      m_placementMode = false;
    }
    m_heldTime = 0.0f;
  }
}

void GameInputPress::finish() {
  // A finger that placed the alliance portal while held does not place it again when lifted.
  if (m_placedCount == 0 && !m_portalPlaced) placeUnit();
}

// A chosen troop with a count left, from the alliance portal or character table, can be placed.
// Otherwise the press shows at most one message, which says whether another troop remains.
bool GameInputPress::canPlace(bool showMessage) {
  GameInputHost& host = m_input.getHost();
  int32_t count = 0;
  const LogicData* data = host.getChosenTroop(&count);
  if (data != nullptr && count > 0) {
    const int32_t table = data->getDataType();
    if (table == LogicDataType::kAlliancePortal || table == LogicDataType::kCharacter) return true;
  }
  if (showMessage && !m_messageShown) {
    m_messageShown = true;
    host.showMessage(
        String(host.hasOtherTroopLeft() ? "TID_OTHER_TROOP_LEFT" : "TID_ALL_TROOPS_USED"), true);
  }
  return false;
}

bool GameInputPress::placeUnit() {
  GameInputHost& host = m_input.getHost();
  if (m_input.getGameState() != LogicLevelMode::kStateAttack || !host.isTroopBarShown()) {
    return false;
  }
  int32_t count = 0;
  const LogicData* data = host.getChosenTroop(&count);
  // Records whether the chosen troop had any count before this attempt.
  const bool left = count > 0;
  IsoEngine* engine = m_input.getEngine();
  if (engine == nullptr) return false;
  const float tx = engine->screenToTileX(m_x, m_y);
  const float ty = engine->screenToTileY(m_x, m_y);
  bool placed = false;
  bool result = false;
  float px = 0.0f;
  float py = 0.0f;
  // Only a character placement returns true. A portal or any failure returns false, which stops
  // the repeats and, on a first attempt, ends placement mode.
  if (canPlace(true)) {
    if (findPlacementTile(tx, ty, &px, &py)) {
      host.unitDeployed();
      placed = true;
      if (data->getDataType() == LogicDataType::kAlliancePortal) {
        // The portal is placed once: the result stays false, so a held finger does not repeat
        // it, and the press remembers it so that lifting the finger does not place it again.
        host.triggerNamedEffectAt("Alliance", px, py);
        host.placeAlliancePortal(data, toLogic(px), toLogic(py));
        m_portalPlaced = true;
      } else {
        host.placeAttacker(static_cast<const LogicCharacterData*>(data), toLogic(px), toLogic(py));
        result = true;
      }
    } else if (m_placedCount == 0) {
      host.showMessage(String("TID_INVALID_PLACEMENT"), true);
      m_messageShown = true;
    }
  }
  // With troops left but nothing placed, the placement area blinks while attack time remains.
  if (left && !placed) {
    LogicLevel* level = host.getLevel();
    LogicGameMode* mode = level != nullptr ? level->getGameMode() : nullptr;
    if (mode != nullptr && mode->getRemainingAttackSeconds() > 0) host.blinkPlacementArea();
  }
  return result;
}

bool GameInputPress::findPlacementTile(float tileX, float tileY, float* x, float* y) {
  // A degenerate view gives no place; far positions are held well inside the int range, so
  // the neighbours' tile numbers cannot overflow.
  if (!std::isfinite(tileX) || !std::isfinite(tileY)) return false;
  // Bounding tile numbers at 2^24 keeps the neighbour offsets of -1..1 far from overflow.
  constexpr int32_t kFar = 1 << 24;
  const int32_t ix =
      std::clamp(FloatToInt32Saturated(std::floor(static_cast<double>(tileX))), -kFar, kFar);
  const int32_t iy =
      std::clamp(FloatToInt32Saturated(std::floor(static_cast<double>(tileY))), -kFar, kFar);
  GameInputHost& host = m_input.getHost();
  // k runs 4, 5, 6, 7, 8, 0, 1, 2, 3, so the centre (k 4, offset 0,0) is tried first. Then come
  // (1,0), (-1,1), (0,1), (1,1), the row above, and finally (-1,0).
  for (int32_t i = 0; i < 9; ++i) {
    const int32_t k = (i + 4) % 9;
    const int32_t dx = k % 3 - 1;
    const int32_t dy = k / 3 - 1;
    if (!host.canPlaceTroopsAt(ix + dx, iy + dy)) continue;
    // The centre keeps the exact touch point; a neighbour snaps to its integer tile coordinates.
    if (dx == 0 && dy == 0) {
      *x = tileX;
      *y = tileY;
    } else {
      *x = static_cast<float>(ix + dx);
      *y = static_cast<float>(iy + dy);
    }
    return true;
  }
  return false;
}

// --- GameInput ---

GameInput::GameInput(GameInputHost& host, WorldServices& world) : m_host(host), m_world(world) {}

// The lists are emptied before letting go, so holds no longer sees the presses or the selection
// and each object really loses its watcher.
GameInput::~GameInput() {
  std::vector<std::unique_ptr<GameInputPress>> presses;
  presses.swap(m_presses);
  IsoObject* selected = m_selected;
  m_selected = nullptr;
  letGo(selected);
  for (std::unique_ptr<GameInputPress>& press : presses) {
    letGo(press->getObject());
    press.reset();
  }
}

IsoEngine* GameInput::getEngine() const { return m_world.getIsoEngine(); }

// An object counts as held while the selection or any press points at it.
bool GameInput::holds(const IsoObject* object) const {
  if (object == m_selected) return true;
  for (const auto& press : m_presses) {
    if (press->getObject() == object) return true;
  }
  return false;
}

void GameInput::keep(IsoObject* object) {
  if (object != nullptr) object->setWatcher(this);
}

void GameInput::letGo(IsoObject* object) {
  if (object != nullptr && object->getWatcher() == this && !holds(object))
    object->setWatcher(nullptr);
}

int32_t GameInput::getGameState() const {
  LogicLevel* level = m_host.getLevel();
  return level != nullptr ? level->getState() : 0;
}

// Maps the screen point into the engine's local space, with a zero scale counting as 1, and
// searches layer 4 before layer 3. So a hit in layer 4 always wins. Example: engine x 100 and
// scale 2 map screen x 300 to local x 100. Within a layer it picks the interactive, visible child
// whose bounds contain the point and whose bounds centre is nearest.
IsoObject* GameInput::pickObject(float x, float y) const {
  IsoEngine* engine = getEngine();
  if (engine == nullptr) return nullptr;
  const float scale = engine->getScale() != 0.0f ? engine->getScale() : 1.0f;
  const float lx = (x - engine->getX()) / scale;
  const float ly = (y - engine->getY()) / scale;
  for (int32_t layerIndex : {4, 3}) {
    IsoObjectLayer* layer = engine->getLayer(layerIndex);
    IsoObject* best = nullptr;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < layer->getChildCount(); ++i) {
      auto* child = dynamic_cast<IsoObject*>(layer->getChildAt(i));
      if (child == nullptr || !child->isInteractive() || !child->isVisible()) continue;
      Rect bounds;
      child->getBounds(&bounds);
      const float left = bounds.left + child->getX();
      const float right = bounds.right + child->getX();
      const float top = bounds.top + child->getY();
      const float bottom = bounds.bottom + child->getY();
      // Bounds are relative to the child, so its position offsets them; points on an edge count as
      // inside.
      if (lx < left || lx > right || ly < top || ly > bottom) continue;
      const float cx = (left + right) * 0.5f - lx;
      const float cy = (top + bottom) * 0.5f - ly;
      const float distance = cx * cx + cy * cy;
      // On equal distances the earlier child wins.
      if (best == nullptr || distance < bestDistance) {
        best = child;
        bestDistance = distance;
      }
    }
    if (best != nullptr) return best;
  }
  return nullptr;
}

bool GameInput::touchBegan(const Touch& touch) {
  IsoObject* object = pickObject(touch.x, touch.y);
  // A press is recorded even over empty ground, so placement works without an object.
  m_presses.push_back(std::make_unique<GameInputPress>(*this, touch, object));
  keep(object);
  // Returns whether the touched object took the touch.
  return object != nullptr && object->touchBegan(touch);
}

bool GameInput::touchMoved(const Touch& touch) {
  const int32_t index = findTouchIndex(touch.id);
  if (index < 0) return false;
  GameInputPress* press = m_presses[static_cast<size_t>(index)].get();
  press->setPosition(touch);
  return press->getObject() != nullptr && press->getObject()->touchMoved(touch);
}

void GameInput::touchCancelled(int32_t touchId) {
  const int32_t index = findTouchIndex(touchId);
  if (index < 0) return;
  IsoObject* object = m_presses[static_cast<size_t>(index)]->getObject();
  removeTouch(touchId);
  if (object != nullptr) object->releaseTouch(touchId);
}

bool GameInput::touchEnded(const Touch& touch) {
  const int32_t index = findTouchIndex(touch.id);
  if (index < 0) return false;
  GameInputPress* press = m_presses[static_cast<size_t>(index)].get();
  // finish may place a unit before any tap handling runs.
  press->finish();
  // The object may have gone away during the placement; the press forgets it then.
  IsoObject* object = press->getObject();
  removeTouch(touch.id);

  // HUD panels close on every ended touch. If the HUD still keeps the input, no tap happens and
  // the object gets no touchEnded.
  m_host.closeHudPanels();
  if (m_host.hudKeepsInput()) return false;

  IsoObject* target = object;
  bool tap = true;
  // Ending a touch on the selection never reselects it. With the move tool on this object, a valid
  // position finishes the move and makes it draggable again, an invalid one plays Illegal
  // Position, and neither counts as a tap. Otherwise the tap goes to null, which deselects unless
  // a tool object blocks it.
  if (object != nullptr && object == m_selected) {
    if (m_host.hasTool() && m_host.isMoveTool()) {
      if (m_host.getToolObject() == m_selected) {
        if (m_host.isToolPositionValid()) {
          m_host.finishMoveTool();
          m_selected->setDraggable(true);
        } else {
          m_host.triggerNamedEffect("Illegal Position");
        }
        tap = false;
      }
    } else if (m_host.hasTool() && !m_host.isToolPositionValid()) {
      m_host.triggerNamedEffect("Illegal Position");
    }
    target = nullptr;
  }
  if (tap) handleTap(target, false);
  return object != nullptr && object->touchEnded(touch);
}

// Taps on objects are ignored in attack or defence. While a tool has an object, only that object
// may be tapped, and tapping the current selection does nothing.
void GameInput::handleTap(IsoObject* target, bool noAction) {
  if (target != nullptr && inCombat(getGameState())) return;
  if (m_host.hasTool()) {
    IsoObject* placed = m_host.getToolObject();
    if (placed != nullptr && placed != target) return;
  }
  if (target == m_selected) return;
  m_bounce = 1.0f;
  if (m_selected != nullptr) {
    IsoObject* old = m_selected;
    m_selected = nullptr;
    letGo(old);
    // Undoes the bounce and glow on the old sprite: unit scale, y 0 and a white multiply colour.
    if (DisplayObject* sprite = old->getSprite()) {
      sprite->setScaleX(1.0f);
      sprite->setScaleY(1.0f);
      sprite->setXY(sprite->getX(), 0.0f);
      sprite->getColorTransform().setMultiplyColor(1.0f, 1.0f, 1.0f);
    }
    old->setSelected(false);
  }
  GameObject* owner = ownerOf(target);
  // An action tap on a passable obstacle queues clearing it, and one on a building with bubble
  // kind 0, 1, 5 or 6 queues collecting. Both return with the selection left null.
  if (target != nullptr && !noAction && owner != nullptr) {
    const LogicGameObject* logic = owner->getLogicObject();
    if (logic != nullptr && logic->getType() == LogicGameObject::kTypeObstacle) {
      const auto* data = static_cast<const LogicObstacleData*>(logic->getData());
      if (data != nullptr && data->isPassable()) {
        m_host.clearObstacle(owner->getObjectId());
        return;
      }
    } else if (logic != nullptr && logic->getType() == LogicGameObject::kTypeBuilding &&
               owner->getHUD() != nullptr) {
      const int32_t bubble = owner->getHUD()->getBubbleKind();
      if (bubble == 0 || bubble == 1 || bubble == 5 || bubble == 6) {
        m_host.collectResources(owner->getObjectId());
        return;
      }
    }
  }
  m_selected = target;
  keep(target);
  if (target != nullptr) target->setSelected(true);
}

void GameInput::update(float dt) {
  // Combat clears the selection every frame. With a tool, its object is selected whenever anything
  // else is.
  if (inCombat(getGameState())) {
    handleTap(nullptr, false);
  } else if (m_host.hasTool()) {
    IsoObject* placed = m_host.getToolObject();
    if (placed != nullptr && placed != m_selected) handleTap(placed, false);
  }
  // A camera drag or zoom drops every press without finishing it, so there is no placement and no
  // tap.
  if (m_host.isCameraDraggingOrZooming()) {
    std::vector<std::unique_ptr<GameInputPress>> presses;
    presses.swap(m_presses);
    for (std::unique_ptr<GameInputPress>& press : presses) {
      letGo(press->getObject());
      press.reset();
    }
  }
  // A press may end the list (its placement can remove objects, never presses): by index.
  for (size_t i = 0; i < m_presses.size(); ++i) m_presses[i]->update(dt);

  // With no selection the phase resets to 1, so the next selection starts at full brightness.
  if (m_selected == nullptr) {
    m_glowPhase = 1.0f;
    return;
  }
  DisplayObject* sprite = m_selected->getSprite();
  if (m_bounce > 0.0f) {
    // m_bounce falls from 1 to 0 in 1/6 s, and p rises from 0 to 1 and back, so the eased lift
    // peaks midway. Example: a 3x3 building gives size 6, amplitude 12.6 and a peak scale of 1.1.
    m_bounce = m_bounce - 6.0f * dt > 0.0f ? m_bounce - 6.0f * dt : 0.0f;
    float size = 2.0f;
    if (GameObject* owner = ownerOf(m_selected)) {
      if (const LogicGameObject* logic = owner->getLogicObject()) {
        size = static_cast<float>(logic->getWidthInTiles() + logic->getHeightInTiles());
      }
    }
    if (size <= 0.0f) size = 2.0f;
    const float amplitude = size * (42.0f * 0.05f);
    const float p = 2.0f * m_bounce <= 1.0f ? 2.0f * m_bounce : 2.0f - 2.0f * m_bounce;
    const float e = tween::Quad::instance().easeOut(p, 0.0f, 1.0f, 1.0f);
    if (sprite != nullptr) {
      sprite->setXY(sprite->getX(), -(e * amplitude));
      sprite->setScaleX(1.0f + e * 0.6f / size);
      sprite->setScaleY(1.0f + e * 0.6f / size);
    }
  }
  // The phase wraps over 0..2 at 1.5 per second. The triangle wave c takes the multiply colour
  // from 0.5 to 1 and back about every 1.33 s.
  m_glowPhase += dt * 1.5f;
  if (m_glowPhase >= 2.0f) m_glowPhase -= 2.0f;
  const float c = m_glowPhase <= 1.0f ? m_glowPhase : 2.0f - m_glowPhase;
  const float m = 0.5f + 0.5f * c;
  if (sprite != nullptr) sprite->getColorTransform().setMultiplyColor(m, m, m);
}

void GameInput::objectRemoved(IsoObject* object) {
  if (object == nullptr) return;
  // Drops every reference here, selection and presses, without calling letGo, then clears the
  // watcher directly.
  if (object == m_selected) m_selected = nullptr;
  for (const auto& press : m_presses) {
    if (press->getObject() == object) press->clearObject();
  }
  if (object->getWatcher() == this) object->setWatcher(nullptr);
}

bool GameInput::isPlacingRepeatedly() const {
  for (const auto& press : m_presses) {
    if (press->isRepeatingPlacement()) return true;
  }
  return false;
}

GameObject* GameInput::getSelectedGameObject() const { return ownerOf(m_selected); }

int32_t GameInput::findTouchIndex(int32_t touchId) const {
  for (size_t i = 0; i < m_presses.size(); ++i) {
    if (m_presses[i]->getTouchId() == touchId) return static_cast<int32_t>(i);
  }
  return -1;
}

// The press leaves the list before letGo so holds no longer counts it, and it is deleted on
// return.
void GameInput::removeTouch(int32_t touchId) {
  const int32_t index = findTouchIndex(touchId);
  if (index < 0) return;
  std::unique_ptr<GameInputPress> press = std::move(m_presses[static_cast<size_t>(index)]);
  m_presses.erase(m_presses.begin() + index);
  letGo(press->getObject());
}

}  // namespace ostrel
