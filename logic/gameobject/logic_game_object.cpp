/*
 * Implements the behaviour every game object shares: moving while keeping the tile map and the
 * listener in step, saving and loading a tile position plus each component's members, and owning
 * the components and a replaceable listener. Components sit in a fixed table indexed by component
 * type, and save, load, loadingFinished, fastForwardTime, checksum and destruct all walk it in
 * index order. The tile map hears of moves only once the object has a nonzero global id. destruct
 * runs at most once because of m_destructed, so an owner's call followed by the destructor's call
 * does the work a single time.
 */
#include "logic/gameobject/logic_game_object.h"

#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {

// The shared default listener holds no state, so one constant instance serves every object.
LogicGameObjectListener& defaultListener() {
  // A function-local static is built on first use and keeps one address for the whole run;
  // setListener and destruct compare against that address to tell the shared listener from an
  // owned one.
  static LogicGameObjectListener listener;
  return listener;
}

// The integer of a member that must be a number: a warning and 0 for another kind.
int32_t tileMember(const LogicJSONNode* node, const char* key) {
  if (node->getType() == LogicJSONNode::kTypeNumber) {
    return static_cast<const LogicJSONNumber*>(node)->getIntValue();
  }
  Debugger::warning(String::format("LogicGameObject::load - %s is not a number", key));
  return 0;
}

}  // namespace

LogicGameObjectListener* LogicGameObject::getDefaultListener() { return &defaultListener(); }

LogicGameObject::LogicGameObject(const LogicData* data, LogicLevel* level)
    : m_globalId(0),
      m_pLevel(level),
      m_pListener(getDefaultListener()),
      m_pData(data),
      m_position() {}

LogicGameObject::~LogicGameObject() {
  // Owners call destruct first; this only covers an object that never reached its owner.
  if (!m_destructed) LogicGameObject::destruct();
}

void LogicGameObject::setInitialPosition(int32_t x, int32_t y) {
  m_position.set(x, y);
  m_pListener->positionChanged();
}

// The tile map re-reads this object now that it is destroyed; then the view hears of the state
// change.
void LogicGameObject::onDestroyed() {
  m_pLevel->getTileMap()->refreshGameObject(this);
  m_pListener->stateChanged();
}

void LogicGameObject::save(LogicJSONObject* json) const {
  // The position is saved in whole tiles, so the offset inside a tile is lost: x = 1300 saves as 2
  // and loads back as 1024.
  json->put("x", new LogicJSONNumber(getTileX()));
  json->put("y", new LogicJSONNumber(getTileY()));
  for (int32_t i = 0; i < kComponentCount; ++i) {
    if (LogicComponent* component = m_components[i]) component->save(json);
  }
}

void LogicGameObject::load(LogicJSONObject* json) {
  const LogicJSONNode* x = json->get("x");
  const LogicJSONNode* y = json->get("y");
  // Components read their members first; the position is applied afterwards through setPositionXY.
  for (int32_t i = 0; i < kComponentCount; ++i) {
    if (LogicComponent* component = m_components[i]) component->load(json);
  }
  if (!x || !y) Debugger::error("LogicGameObject::load - x or y is NULL!");
  // Tiles shift back to map units at the tile's corner, tile 2 becoming 1024. During the village
  // load the object has no global id yet, so only the listener hears of this move.
  setPositionXY(tileMember(x, "x") << 9, tileMember(y, "y") << 9);
}

void LogicGameObject::loadingFinished() {
  for (int32_t i = 0; i < kComponentCount; ++i) {
    if (LogicComponent* component = m_components[i]) component->loadingFinished();
  }
}

void LogicGameObject::fastForwardTime(int32_t seconds) {
  for (int32_t i = 0; i < kComponentCount; ++i) {
    LogicComponent* component = m_components[i];
    // A disabled component skips fast-forwarding, while save, load and loadingFinished reach every
    // component present.
    if (component && component->isEnabled()) component->fastForwardTime(seconds);
  }
}

void LogicGameObject::setPositionXY(int32_t x, int32_t y) {
  // An unchanged position returns early, so neither the tile map nor the listener hears of it.
  if (m_position.getX() == x && m_position.getY() == y) return;
  // The old tile is read before the move so the tile map can move the object from that tile to the
  // new one.
  int32_t oldTileX = getTileX();
  int32_t oldTileY = getTileY();
  m_position.set(x, y);
  // The manager sets the global id when it adds the object; before that the object is not on the
  // tile map.
  if (m_globalId != 0) m_pLevel->getTileMap()->gameObjectMoved(this, oldTileX, oldTileY);
  m_pListener->positionChanged();
}

int32_t LogicGameObject::getType() const {
  Debugger::error("LogicGameObject::getType() function must be overridden");
}

void LogicGameObject::setListener(LogicGameObjectListener* listener) {
  if (!listener) listener = getDefaultListener();
  // Handing over the listener already held returns here, so it is not deleted while still in use.
  if (listener == m_pListener) return;
  releaseOwnedListener();
  m_pListener = listener;
  // The shared listener never goes into m_ownedListener, so it is never deleted.
  if (listener != getDefaultListener()) m_ownedListener.reset(listener);
}

void LogicGameObject::releaseOwnedListener() {
  if (!m_ownedListener) return;
  m_ownedListener->objectDestroyed();
  m_ownedListener.reset();
}

void LogicGameObject::destruct() {
  // A second call returns at once, which makes the destructor's call after an owner's call do
  // nothing.
  if (m_destructed) return;
  m_destructed = true;
  if (m_pLevel) m_pLevel->getTileMap()->removeGameObject(this);
  for (int32_t i = 0; i < kComponentCount; ++i) {
    if (LogicComponent* component = m_components[i]) {
      // The entry is cleared before the component is destructed, so getComponent returns null for
      // that type while it goes.
      m_components[i] = nullptr;
      component->destruct();
      delete component;
    }
  }
  releaseOwnedListener();
  // All links are cleared, so after destruct the object has no level, listener or data row.
  m_globalId = 0;
  m_pLevel = nullptr;
  m_pListener = nullptr;
  m_pData = nullptr;
}

void LogicGameObject::addComponent(LogicComponent* component) {
  int32_t type = component->getComponentType();
  // The component's type picks its table entry; a type already present is fatal.
  if (m_components[type]) Debugger::error("LogicGameObject::addComponent - Component is already added.");
  // The component is registered with the level's component manager before it is stored in the
  // table.
  m_pLevel->getComponentManager()->addComponent(component);
  m_components[type] = component;
}

void LogicGameObject::removeComponent(int32_t type) {
  LogicComponent* component = m_components[type];
  // An absent type does nothing; otherwise the component is destructed, deleted and its entry
  // cleared.
  if (!component) return;
  component->destruct();
  delete component;
  m_components[type] = nullptr;
}

void LogicGameObject::enableComponent(int32_t type, bool enabled) {
  if (LogicComponent* component = m_components[type]) component->setEnabled(enabled);
}

void LogicGameObject::getChecksum(ChecksumHelper* checksum) const {
  checksum->startObject("LogicGameObject");
  for (int32_t i = 0; i < kComponentCount; ++i) {
    if (LogicComponent* component = m_components[i]) component->getChecksum(checksum);
  }
  checksum->endObject();
}

void LogicGameObject::addExperience(int32_t amount, LogicAvatar* avatar) {
  const LogicDataTable* levels = LogicDataTables::getTable(LogicDataType::kExperienceLevel);
  // The view shows the experience only below the top experience level, in the home state, and for
  // the player's own avatar; the avatar gains it in every case.
  if (avatar->getExpLevel() < levels->getItemCount() &&
      m_pLevel->getState() == LogicLevelMode::kStateHome && m_pLevel->getPlayerAvatar() == avatar) {
    m_pListener->xpGained(amount);
  }
  avatar->xpGained(amount);
}

}  // namespace ostrel
