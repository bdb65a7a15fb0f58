// LogicGameObject: the common base of everything that stands or moves on a level: its position
// in map units (512 per tile), its data row, its level, its global id, its table of ten
// components and the listener that mirrors it in the client view.
//
// Owners release an object with destruct() and then delete it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_vector2.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_hitpoint_component.h"

namespace ostrel {

class ChecksumHelper;
class LogicAvatar;
class LogicComponent;
class LogicData;
class LogicGameObjectListener;
class LogicHitpointComponent;
class LogicJSONObject;
class LogicLevel;

class LogicGameObject {
 public:
  // Object types: the value of getType and the index of the manager's lists.
  static constexpr int32_t kTypeBuilding = 0;
  static constexpr int32_t kTypeCharacter = 1;
  static constexpr int32_t kTypeProjectile = 2;
  static constexpr int32_t kTypeObstacle = 3;
  static constexpr int32_t kTypeTrap = 4;
  static constexpr int32_t kTypeAlliancePortal = 5;
  static constexpr int32_t kTypeDeco = 6;
  static constexpr int32_t kTypeCount = 7;
  // Size of the component table: one entry per component type.
  static constexpr int32_t kComponentCount = 10;

  LogicGameObject(const LogicData* data, LogicLevel* level);
  LogicGameObject(const LogicGameObject&) = delete;
  LogicGameObject& operator=(const LogicGameObject&) = delete;
  virtual ~LogicGameObject();

  // The listener every object starts with: all operations empty, never deleted.
  static LogicGameObjectListener* getDefaultListener();

  // Sets the position without any tile-map update, then tells the listener.
  virtual void setInitialPosition(int32_t x, int32_t y);
  virtual void tick() {}
  virtual void subTick() {}
  // True without an enabled hitpoint component, else its hitpoints are above 0. Inline, like
  // the position reads below (no kind overrides them): the battle asks every object for them
  // many times per tick.
  bool isAlive() const {
    const LogicHitpointComponent* hitpoints = getHitpointComponent();
    return !hitpoints || hitpoints->getHitpoints() > 0;
  }
  virtual void onDestroyed();
  const LogicVector2* getPosition() const { return &m_position; }
  int32_t getX() const { return m_position.getX(); }
  int32_t getY() const { return m_position.getY(); }
  virtual int32_t getMidX() const { return getX() + getWidthInTiles() * 256; }
  virtual int32_t getMidY() const { return getY() + getHeightInTiles() * 256; }
  int32_t getTileX() const { return getX() >> 9; }
  int32_t getTileY() const { return getY() >> 9; }
  // "x" and "y" tiles, then each component's members.
  virtual void save(LogicJSONObject* json) const;
  // Reads "x" and "y" (and the components' members) and moves the object there. A missing
  // "x" or "y" is fatal ("LogicGameObject::load - x or y is NULL!"); a member that is present
  // but not a number gives a warning and tile 0.
  virtual void load(LogicJSONObject* json);
  virtual void loadingFinished();
  virtual void fastForwardTime(int32_t seconds);
  virtual int32_t getWidthInTiles() const { return 1; }
  virtual int32_t getHeightInTiles() const { return 1; }
  void setPosition(const LogicVector2& position) { setPositionXY(position.getX(), position.getY()); }
  // Moves the object; on the tile map too once it has a global id.
  virtual void setPositionXY(int32_t x, int32_t y);
  virtual const LogicData* getData() const { return m_pData; }
  // Width in half-tile cells of the footprint's border that stays walkable.
  virtual int32_t getPassableBorder() const { return 1; }
  virtual int32_t getType() const;
  virtual bool isPassable() const { return true; }
  virtual bool blocksBuilding() const { return false; }
  virtual int32_t getPathCost() const { return 0; }
  virtual bool isWall() const { return false; }
  virtual bool shouldBeRemoved() const { return false; }
  // The object owns listener unless it is the default listener. The listener it replaces
  // hears objectDestroyed and is deleted. Null stands for the default listener; handing over
  // the listener already held changes nothing.
  virtual void setListener(LogicGameObjectListener* listener);
  virtual LogicGameObjectListener* getListener() const { return m_pListener; }
  // Leaves the tile map, destroys the components, the position and an own listener.
  virtual void destruct();
  // Takes ownership of component and registers it with the level's component manager.
  // Fatal when its entry is taken ("LogicGameObject::addComponent - Component is already added.").
  virtual void addComponent(LogicComponent* component);
  virtual void removeComponent(int32_t type);
  virtual void enableComponent(int32_t type, bool enabled);
  // The component of that type when present and enabled, else null. Inline and read from the
  // object's own table: the battle asks it for every object many times per tick.
  LogicComponent* getComponent(int32_t type) const {
    LogicComponent* component = m_components[type];
    return component && component->isEnabled() ? component : nullptr;
  }
  virtual bool isStaticObject() const { return true; }
  virtual int32_t getDirection() const { return 0; }
  virtual void removeGameObjectReferences(LogicGameObject* /*gameObject*/) {}
  virtual void getChecksum(ChecksumHelper* checksum) const;

  LogicHitpointComponent* getHitpointComponent() const {
    return static_cast<LogicHitpointComponent*>(getComponent(LogicComponent::kTypeHitpoint));
  }
  // Gives the avatar the experience and shows it on this object when it is the player's.
  void addExperience(int32_t amount, LogicAvatar* avatar);

  int32_t getGlobalID() const { return m_globalId; }
  void setGlobalID(int32_t globalId) { m_globalId = globalId; }
  LogicLevel* getLevel() const { return m_pLevel; }

 protected:
  // The owned listener hears objectDestroyed and is deleted; m_pListener is left as it was.
  void releaseOwnedListener();

  int32_t m_globalId;
  LogicLevel* m_pLevel;
  // The listener told of changes: m_ownedListener, or the shared default listener
  // (getDefaultListener), which nobody frees; null after destruct.
  LogicGameObjectListener* m_pListener;
  // The listener handed over by setListener (null while the default one listens); it hears
  // objectDestroyed before it goes (destruct, setListener).
  std::unique_ptr<LogicGameObjectListener> m_ownedListener;
  const LogicData* m_pData;
  LogicVector2 m_position;
  // The components by kind, owned; enabled or not.
  // Owned: destruct releases each (destruct, then delete); indexed by component type.
  LogicComponent* m_components[kComponentCount] = {};
  bool m_destructed = false;
};

}  // namespace ostrel
