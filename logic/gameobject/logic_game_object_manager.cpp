/*
 * Owns every game object of a level in seven lists, one per object type, together with the level's
 * component manager, the seeded random generator for obstacle respawns and the cycle of obstacle
 * diamond values. Objects enter through addGameObject, which gives them a global id that encodes
 * their type, records special buildings and puts them on the tile map; they leave through
 * removeGameObject or the purge at the start of tick, both of which destruct and delete them.
 * loadFromJSON needs an empty manager, checks the whole village before creating anything and
 * builds objects through the factory, while saveToJSON writes the same four arrays plus the
 * respawn variables. fastForwardTime advances every object and respawns obstacles from the seeded
 * generator, so a reload with the saved seed gives the same obstacles.
 */
#include "logic/gameobject/logic_game_object_manager.h"

#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_random.h"
#include "common/ostrel/string.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_component_filter.h"
#include "logic/component/logic_component_manager.h"
#include "logic/data/global_id.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_filter.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_worker_manager.h"
#include "logic/tilemap/logic_tile_map.h"
#include "logic/wire/owned_record.h"

namespace ostrel {

namespace {

// The values getNextObstacleDiamonds returns in turn, cycling through all 20.
constexpr int32_t kObstacleDiamonds[20] = {0, 3, 0, 1, 2, 0, 1, 1, 0, 0,
                                           3, 1, 0, 2, 2, 0, 0, 3, 0, 1};
// How many random places respawnObstacle tries before it gives up on one respawn.
constexpr int32_t kRespawnAttempts = 21;
// The four arrays of the village JSON, in load and save order.
constexpr const char* kArrayKeys[4] = {"buildings", "obstacles", "traps", "decos"};
// The object type saved under the key of kArrayKeys at the same index.
constexpr int32_t kSavedTypes[4] = {LogicGameObject::kTypeBuilding, LogicGameObject::kTypeObstacle,
                                    LogicGameObject::kTypeTrap, LogicGameObject::kTypeDeco};

// The row tables whose elements the village load turns into objects.
bool isLoadedTable(int32_t table) {
  // Elements of other tables pass validation and are skipped by loadGameObjects.
  return table == LogicDataType::kBuilding || table == LogicDataType::kObstacle ||
         table == LogicDataType::kTrap || table == LogicDataType::kDeco;
}

bool isObjectType(int32_t type) { return type >= 0 && type < LogicGameObject::kTypeCount; }

// One element of a village array: whether loading it would pass every assertion of the load.
bool isValidElement(const LogicJSONNode* node) {
  if (!node || node->getType() != LogicJSONNode::kTypeObject) return false;
  const auto* element = static_cast<const LogicJSONObject*>(node);
  const LogicJSONNode* dataNode = element->get("data");
  if (!dataNode || dataNode->getType() != LogicJSONNode::kTypeNumber) return false;
  const LogicData* data =
      LogicDataTables::getDataById(static_cast<const LogicJSONNumber*>(dataNode)->getIntValue());
  if (!data) return false;
  int32_t table = data->getDataType();
  // A row of another table is accepted without further checks, since the load skips it.
  if (!isLoadedTable(table)) return true;
  // Only the presence of "x" and "y" is checked; a non-number falls back to tile 0 with a warning
  // in LogicGameObject::load.
  if (!element->get("x") || !element->get("y")) return false;
  if (table == LogicDataType::kBuilding) {
    const LogicJSONNode* level = element->get("lvl");
    // A building needs "lvl"; a numeric level below -1 is refused, while a "lvl" of another kind
    // passes here.
    if (!level) return false;
    if (level->getType() == LogicJSONNode::kTypeNumber &&
        static_cast<const LogicJSONNumber*>(level)->getIntValue() < -1) {
      return false;
    }
  }
  return true;
}

}  // namespace

LogicGameObjectManager::LogicGameObjectManager(LogicLevel* level)
    : m_globalIdCounters(),
      m_pListener(new LogicGameObjectManagerListener()),
      m_pLevel(level),
      m_pComponentManager(new LogicComponentManager(level)),
      m_pRespawnRandom(new LogicRandom()),
      m_pObstacleDiamonds(new LogicArrayList<int32_t>(20)) {
  for (auto& list : m_pGameObjects) list = new LogicArrayList<LogicGameObject*>(32);
  // The constant table is copied into the list that getNextObstacleDiamonds indexes.
  for (int32_t diamonds : kObstacleDiamonds) m_pObstacleDiamonds->add(diamonds);
}

LogicGameObjectManager::~LogicGameObjectManager() {
  // The listener goes first, so it hears no objectRemoved for the objects deleted below.
  destroyListener();
  for (auto& list : m_pGameObjects) {
    for (int32_t i = 0; i < list->size(); ++i) {
      LogicGameObject* object = list->get(i);
      // Each object is destructed, then deleted; this path does not call
      // removeGameObjectReferences.
      object->destruct();
      delete object;
    }
    delete list;
    list = nullptr;
  }
  // In the old order, each still held while it goes.
  releaseHeld(m_pObstacleDiamonds);
  releaseHeld(m_pComponentManager);
  releaseHeld(m_pRespawnRandom);
}

void LogicGameObjectManager::destroyListener() {
  if (!m_pListener) return;
  m_pListener->destruct();
  m_pListener.reset();
}

void LogicGameObjectManager::setListener(LogicGameObjectManagerListener* listener) {
  // Handing over the listener already held changes nothing, so it is not destroyed while in use.
  if (listener == m_pListener.get()) return;
  destroyListener();
  // Null installs a fresh listener with empty operations, so m_pListener is never null afterwards.
  m_pListener.reset(listener ? listener : new LogicGameObjectManagerListener());
}

const LogicArrayList<LogicGameObject*>& LogicGameObjectManager::getGameObjects(int32_t type) const {
  static const LogicArrayList<LogicGameObject*> kEmpty;
  // An out-of-range type gets a shared empty list instead of an index past the array.
  return isObjectType(type) ? *m_pGameObjects[type] : kEmpty;
}

int32_t LogicGameObjectManager::generateGameObjectGlobalID(const LogicGameObject* gameObject) {
  int32_t type = gameObject->getType();
  if (!isObjectType(type)) {
    Debugger::error("LogicGameObjectManager::generateGameObjectGlobalID(). Index is out of bounds.");
  }
  // Each type has its own counter, read and then increased: the first building's id comes from
  // (500, 0) and the next from (500, 1). getGameObjectByID subtracts 500 from the class id to find
  // the list.
  return GlobalID::createGlobalID(type + 500, m_globalIdCounters[type]++);
}

void LogicGameObjectManager::addGameObject(LogicGameObject* gameObject) {
  int32_t type = gameObject->getType();
  // The id comes first, so LogicGameObject::setPositionXY updates the tile map from now on.
  gameObject->setGlobalID(generateGameObjectGlobalID(gameObject));
  if (type == LogicGameObject::kTypeBuilding) {
    auto* building = static_cast<LogicBuilding*>(gameObject);
    // A later town hall or alliance castle replaces the pointer to an earlier one.
    if (building->isTownHall()) m_pTownHall = building;
    if (building->isAllianceCastle()) m_pAllianceCastle = building;
    if (building->isWorkerBuilding()) m_pLevel->getWorkerManager()->incrementWorkerCount();
  }
  // List, tile map, then listener: the listener hears of the object only once it is on both.
  m_pGameObjects[type]->add(gameObject);
  m_pLevel->getTileMap()->addGameObject(gameObject);
  m_pListener->objectAdded(gameObject);
}

void LogicGameObjectManager::removeGameObject(LogicGameObject* gameObject) {
  int32_t type = gameObject->getType();
  if (!isObjectType(type)) return;
  LogicArrayList<LogicGameObject*>* list = m_pGameObjects[type];
  for (int32_t i = 0; i < list->size(); ++i) {
    // Objects are matched by global id, and only the first match is removed; an object not on its
    // list is neither destructed nor deleted.
    if (list->get(i)->getGlobalID() != gameObject->getGlobalID()) continue;
    list->remove(i);
    m_pLevel->getTileMap()->removeGameObject(gameObject);
    m_pListener->objectRemoved(gameObject);
    if (gameObject == m_pTownHall) m_pTownHall = nullptr;
    if (type == LogicGameObject::kTypeBuilding &&
        static_cast<LogicBuilding*>(gameObject)->isWorkerBuilding()) {
      m_pLevel->getWorkerManager()->decrementWorkerCount();
    }
    if (gameObject == m_pAllianceCastle) m_pAllianceCastle = nullptr;
    // Every object, the worker manager and the component manager are asked to drop references to
    // it before it is destructed and deleted.
    removeGameObjectReferences(gameObject);
    gameObject->destruct();
    delete gameObject;
    return;
  }
}

void LogicGameObjectManager::removeGameObjectReferences(LogicGameObject* gameObject) {
  for (auto* list : m_pGameObjects) {
    for (int32_t i = 0; i < list->size(); ++i) list->get(i)->removeGameObjectReferences(gameObject);
  }
  m_pLevel->getWorkerManager()->removeGameObjectReferences(gameObject);
  m_pComponentManager->removeGameObjectReferences(gameObject);
}

LogicGameObject* LogicGameObjectManager::getGameObjectByID(int32_t globalId) const {
  // The class id minus 500 gives the object type, the inverse of generateGameObjectGlobalID.
  int32_t type = GlobalID::getClassID(globalId) - 500;
  if (!isObjectType(type)) return nullptr;
  const LogicArrayList<LogicGameObject*>* list = m_pGameObjects[type];
  for (int32_t i = 0; i < list->size(); ++i) {
    if (list->get(i)->getGlobalID() == globalId) return list->get(i);
  }
  return nullptr;
}

int32_t LogicGameObjectManager::getGameObjectCountByData(const LogicData* data) const {
  int32_t count = 0;
  for (auto* list : m_pGameObjects) {
    // Only the first element's data table is checked, so a list is searched only when that
    // element's row comes from the same table as data.
    if (list->size() == 0 || list->get(0)->getData()->getDataType() != data->getDataType()) continue;
    for (int32_t i = 0; i < list->size(); ++i) {
      if (list->get(i)->getData() == data) ++count;
    }
  }
  return count;
}

LogicGameObject* LogicGameObjectManager::getClosestGameObject(
    int32_t x, int32_t y, const LogicGameObjectFilter& filter) const {
  if (filter.isComponentFilter()) {
    // With a component filter the component manager searches and the owner of the closest
    // component is returned.
    const LogicComponent* component = m_pComponentManager->getClosestComponent(
        x, y, static_cast<const LogicComponentFilter&>(filter));
    return component ? component->getParent() : nullptr;
  }
  LogicGameObject* closest = nullptr;
  int32_t closestDistance = 0;
  for (int32_t type = 0; type < LogicGameObject::kTypeCount; ++type) {
    if (!filter.isGameObjectTypePassing(type)) continue;
    const LogicArrayList<LogicGameObject*>* list = m_pGameObjects[type];
    for (int32_t i = 0; i < list->size(); ++i) {
      LogicGameObject* object = list->get(i);
      if (!filter.isPassing(object)) continue;
      // The distance is squared and measured to getPosition, the object's corner, not its
      // midpoint; with a strict comparison the first object found keeps a tie, lower types first.
      int32_t distance = object->getPosition()->getDistanceSquaredTo(x, y);
      if (!closest || distance < closestDistance) {
        closest = object;
        closestDistance = distance;
      }
    }
  }
  return closest;
}

void LogicGameObjectManager::getGameObjects(LogicArrayList<LogicGameObject*>& outList,
                                            const LogicGameObjectFilter& filter) const {
  // The list is cleared first, so the results replace what it held.
  outList.clear();
  if (filter.isComponentFilter()) {
    const auto& componentFilter = static_cast<const LogicComponentFilter&>(filter);
    const LogicArrayList<LogicComponent*>& components =
        m_pComponentManager->getComponents(componentFilter.getComponentType());
    // Only parents of components of the filter's component type are considered, and each must
    // still pass isPassing.
    for (int32_t i = 0; i < components.size(); ++i) {
      LogicGameObject* parent = components.get(i)->getParent();
      if (parent && filter.isPassing(parent)) outList.add(parent);
    }
    return;
  }
  for (int32_t type = 0; type < LogicGameObject::kTypeCount; ++type) {
    if (!filter.isGameObjectTypePassing(type)) continue;
    const LogicArrayList<LogicGameObject*>* list = m_pGameObjects[type];
    for (int32_t i = 0; i < list->size(); ++i) {
      if (filter.isPassing(list->get(i))) outList.add(list->get(i));
    }
  }
}

void LogicGameObjectManager::tick() {
  // The purge differs from removeGameObject on purpose: references are dropped before the
  // listener hears of the removal, the object leaves the tile map through its destruct, and
  // the town hall, alliance castle and worker count are left as they are.
  for (auto* list : m_pGameObjects) {
    // i advances only when the object stays, since remove shifts the next element into index i.
    for (int32_t i = 0; i < list->size();) {
      LogicGameObject* object = list->get(i);
      if (!object->shouldBeRemoved()) {
        ++i;
        continue;
      }
      list->remove(i);
      removeGameObjectReferences(object);
      m_pListener->objectRemoved(object);
      object->destruct();
      delete object;
    }
  }
  // The component manager ticks after the purge and before the objects tick.
  m_pComponentManager->tick();
  // A tick may add objects (spawns, projectiles): sizes are read again before each element.
  for (auto* list : m_pGameObjects) {
    for (int32_t i = 0; i < list->size(); ++i) list->get(i)->tick();
  }
}

void LogicGameObjectManager::subTick() {
  // The component manager sub-ticks first; then only characters, buildings and projectiles
  // sub-tick, in that order.
  m_pComponentManager->subTick();
  for (int32_t type : {LogicGameObject::kTypeCharacter, LogicGameObject::kTypeBuilding,
                       LogicGameObject::kTypeProjectile}) {
    const LogicArrayList<LogicGameObject*>* list = m_pGameObjects[type];
    for (int32_t i = 0; i < list->size(); ++i) list->get(i)->subTick();
  }
}

void LogicGameObjectManager::loadingFinished() {
  // Only buildings and obstacles hear loadingFinished; m_loading is false afterwards.
  for (int32_t type : {LogicGameObject::kTypeBuilding, LogicGameObject::kTypeObstacle}) {
    const LogicArrayList<LogicGameObject*>* list = m_pGameObjects[type];
    for (int32_t i = 0; i < list->size(); ++i) list->get(i)->loadingFinished();
  }
  m_loading = false;
}

void LogicGameObjectManager::saveToJSON(LogicJSONObject* root) const {
  // Arrays are written in kArrayKeys order, each holding the objects of the matching kSavedTypes
  // entry.
  for (int32_t k = 0; k < 4; ++k) {
    const LogicArrayList<LogicGameObject*>* list = m_pGameObjects[kSavedTypes[k]];
    auto* array = new LogicJSONArray(list->size());
    root->put(kArrayKeys[k], array);
    for (int32_t i = 0; i < list->size(); ++i) {
      const LogicGameObject* object = list->get(i);
      // A cleared obstacle that is fading out is gone for good: it is not saved.
      if (object->getType() == LogicGameObject::kTypeObstacle &&
          static_cast<const LogicObstacle*>(object)->isFadingOut()) {
        continue;
      }
      auto* element = new LogicJSONObject();
      // Each element starts with "data", the row's global id, before the object adds its own
      // members.
      element->put("data", new LogicJSONNumber(object->getData()->getGlobalID()));
      array->add(element);
      object->save(element);
    }
  }
  auto* respawn = new LogicJSONObject();
  respawn->put("secondsFromLastRespawn", new LogicJSONNumber(m_secondsFromLastRespawn));
  // The current iterated seed is saved, so a reload continues the same random sequence.
  respawn->put("respawnSeed", new LogicJSONNumber(m_pRespawnRandom->getIteratedRandomSeed()));
  respawn->put("obstacleClearCounter", new LogicJSONNumber(m_obstacleClearCounter));
  root->put("respawnVars", respawn);
}

bool LogicGameObjectManager::isValidVillage(const LogicJSONObject* root) {
  if (!root) return false;
  for (int32_t k = 0; k < 4; ++k) {
    const LogicJSONNode* node = root->get(kArrayKeys[k]);
    if (!node) {
      // Only "buildings" is required; the other arrays may be absent, but any present key must
      // hold an array whose elements all pass isValidElement.
      if (k == 0) return false;
      continue;
    }
    if (node->getType() != LogicJSONNode::kTypeArray) return false;
    const auto* array = static_cast<const LogicJSONArray*>(node);
    for (int32_t i = 0; i < array->size(); ++i) {
      if (!isValidElement(array->get(i))) return false;
    }
  }
  return true;
}

bool LogicGameObjectManager::loadFromJSON(const LogicJSONObject* root) {
  for (auto* list : m_pGameObjects) {
    // Loading needs an empty manager; any object already held is fatal.
    if (list->size() != 0) Debugger::error("LogicGameObjectManager::load - numGameObjects is non zero!");
  }
  // The check runs before any object is created, so a refused village leaves the manager empty.
  if (!isValidVillage(root)) {
    Debugger::warning("LogicGameObjectManager::load - village refused");
    return false;
  }
  for (int32_t k = 0; k < 4; ++k) {
    if (const LogicJSONArray* array = root->getJSONArray(kArrayKeys[k])) loadGameObjects(array);
  }
  const LogicJSONObject* respawn = root->getJSONObject("respawnVars");
  // Defaults are set before reading, so a missing member keeps its default; a missing
  // obstacleClearCounter gives no warning.
  m_secondsFromLastRespawn = 0;
  m_pRespawnRandom->setIteratedRandomSeed(kDefaultRespawnSeed);
  m_obstacleClearCounter = 0;
  if (!respawn) {
    Debugger::warning("Can't find respawn variables");
  } else {
    if (const LogicJSONNumber* seconds = respawn->getJSONNumber("secondsFromLastRespawn")) {
      m_secondsFromLastRespawn = seconds->getIntValue();
    } else {
      Debugger::warning("Can't find secondsFromLastRespawn");
    }
    if (const LogicJSONNumber* seed = respawn->getJSONNumber("respawnSeed")) {
      m_pRespawnRandom->setIteratedRandomSeed(seed->getIntValue());
    } else {
      Debugger::warning("Can't find respawnSeed");
    }
    if (const LogicJSONNumber* counter = respawn->getJSONNumber("obstacleClearCounter")) {
      m_obstacleClearCounter = counter->getIntValue();
    }
  }
  // Region indices are enabled only after a successful load.
  m_pLevel->getTileMap()->enableRegionIndices(true);
  return true;
}

void LogicGameObjectManager::loadGameObjects(const LogicJSONArray* array) {
  for (int32_t i = 0; i < array->size(); ++i) {
    LogicJSONObject* element = array->getJSONObject(i);
    if (!element) Debugger::error("LogicGameObjectManager::load - Building is NULL!");
    const LogicJSONNumber* dataId = element->getJSONNumber("data");
    if (!dataId) Debugger::error("LogicGameObjectManager::load - Data id was not found!");
    const LogicData* data = LogicDataTables::getDataById(dataId->getIntValue());
    if (!data) Debugger::error("LogicGameObjectManager::load - Data is NULL!");
    // Rows of other tables are skipped silently, as are rows the factory gives no object for.
    if (!isLoadedTable(data->getDataType())) continue;
    LogicGameObject* object = LogicGameObjectFactory::createGameObject(data, m_pLevel);
    if (!object) continue;
    // The object loads before it is added, so its position is set while its global id is still 0
    // and the tile map gets it only in addGameObject.
    object->load(element);
    addGameObject(object);
  }
}

void LogicGameObjectManager::fastForwardTime(int32_t seconds) {
  for (auto* list : m_pGameObjects) {
    for (int32_t i = 0; i < list->size(); ++i) list->get(i)->fastForwardTime(seconds);
  }
  m_secondsFromLastRespawn += seconds;
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  int32_t respawnSeconds = globals->getObstacleRespawnSeconds();
  int32_t countMax = globals->getObstacleCountMax();
  // The tombstone count is read once and subtracted from the obstacle count: with a maximum of 40,
  // 45 obstacles and 6 tombstones give 39, so one more may respawn.
  int32_t passable = m_pLevel->getTombStoneCount();
  // A respawn time below 1 would never end the loop; the data loader refuses it anyway.
  if (respawnSeconds < 1) return;
  // With 3600 respawn seconds and 8000 accumulated, one respawn leaves 4400, another leaves 800,
  // and 800 carries over; exactly 3600 would not respawn. Reaching the maximum discards the
  // accumulated time, and a respawn that finds no place still uses up its seconds.
  while (m_secondsFromLastRespawn > respawnSeconds) {
    if (m_pGameObjects[LogicGameObject::kTypeObstacle]->size() - passable >= countMax) {
      m_secondsFromLastRespawn = 0;
      break;
    }
    respawnObstacle();
    m_secondsFromLastRespawn -= respawnSeconds;
  }
}

void LogicGameObjectManager::respawnObstacle() {
  const LogicDataTable* table = LogicDataTables::getTable(LogicDataType::kObstacle);
  int32_t count = table->getItemCount();
  if (count == 0) return;
  // Weighted pick: weights 2, 0 and 3 give a total of 5; a pick of 2 reaches sums 2, 2, 5 and
  // takes the third row, a pick of 1 takes the first, and a weight of 0 is never taken.
  int32_t totalWeight = 0;
  for (int32_t i = 0; i < count; ++i) {
    totalWeight += static_cast<const LogicObstacleData*>(table->getItemAt(i))->getRespawnWeight();
  }
  int32_t pick = m_pRespawnRandom->rand(totalWeight);
  // The last row stands in when the loop ends without a break.
  const LogicObstacleData* row = static_cast<const LogicObstacleData*>(table->getItemAt(count - 1));
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    auto* candidate = static_cast<const LogicObstacleData*>(table->getItemAt(i));
    sum += candidate->getRespawnWeight();
    if (sum > pick) {
      row = candidate;
      break;
    }
  }
  int32_t width = row->getWidth();
  int32_t height = row->getHeight();
  const LogicTileMap* tileMap = m_pLevel->getTileMap();
  for (int32_t attempt = 0; attempt < kRespawnAttempts; ++attempt) {
    // Each try draws x and then y from the seeded generator, so failed tries also move the
    // sequence on.
    int32_t x = m_pRespawnRandom->rand(tileMap->getWidth() - width + 1);
    int32_t y = m_pRespawnRandom->rand(tileMap->getHeight() - height + 1);
    // After kRespawnAttempts failed places no obstacle is added.
    if (!m_pLevel->isValidPlaceForObstacle(x, y, width, height)) continue;
    LogicGameObject* obstacle = LogicGameObjectFactory::createGameObject(row, m_pLevel);
    // Tile coordinates shift to map units, 512 per tile.
    obstacle->setPositionXY(x << 9, y << 9);
    addGameObject(obstacle);
    return;
  }
}

int32_t LogicGameObjectManager::getNextObstacleDiamonds() {
  // The counter is increased before the read, so from 0 the value at index 1 is returned, and 19
  // wraps to 0.
  m_obstacleClearCounter = (m_obstacleClearCounter + 1) % m_pObstacleDiamonds->size();
  // A counter loaded from the village may be negative: the remainder keeps its sign.
  if (m_obstacleClearCounter < 0) m_obstacleClearCounter += m_pObstacleDiamonds->size();
  return m_pObstacleDiamonds->get(m_obstacleClearCounter);
}

int32_t LogicGameObjectManager::getRespawnSeed() const {
  return m_pRespawnRandom->getIteratedRandomSeed();
}

void LogicGameObjectManager::writeChecksum(ChecksumHelper* checksum) const {
  checksum->startObject("LogicGameObjectManager");
  int32_t total = 0;
  for (auto* list : m_pGameObjects) total += list->size();
  checksum->writeValue("numGameObjects", total);
  // The total counts objects of every type, but only buildings add their checksums, under an array
  // named "type0".
  checksum->startArray(String::format("type%d", 0).c_str());
  const LogicArrayList<LogicGameObject*>* buildings = m_pGameObjects[LogicGameObject::kTypeBuilding];
  for (int32_t i = 0; i < buildings->size(); ++i) buildings->get(i)->getChecksum(checksum);
  checksum->endArray();
  checksum->endObject();
}

}  // namespace ostrel
