// LogicComponent: the base of the ten component kinds that give game objects their behaviour.
// A component belongs to one game object, which owns it; the level's component manager keeps
// a reference to it in the list of its kind.
#pragma once

#include <cstdint>

namespace ostrel {

class ChecksumHelper;
class LogicGameObject;
class LogicGameObjectListener;
class LogicJSONObject;

class LogicComponent {
 public:
  // Component kinds: getComponentType, the index in the object's component table and in the
  // component manager's lists.
  static constexpr int32_t kTypeUnitStorage = 0;
  static constexpr int32_t kTypeCombat = 1;
  static constexpr int32_t kTypeHitpoint = 2;
  static constexpr int32_t kTypeUnitProduction = 3;
  static constexpr int32_t kTypeMovement = 4;
  static constexpr int32_t kTypeResourceProduction = 5;
  static constexpr int32_t kTypeResourceStorage = 6;
  static constexpr int32_t kTypeBunker = 7;
  static constexpr int32_t kTypeTrigger = 8;
  static constexpr int32_t kTypeUnitUpgrade = 9;
  static constexpr int32_t kTypeCount = 10;

  explicit LogicComponent(LogicGameObject* parent) : m_pParent(parent) {}
  LogicComponent(const LogicComponent&) = delete;
  LogicComponent& operator=(const LogicComponent&) = delete;
  virtual ~LogicComponent() = default;

  // Leaves the component manager and forgets the parent. Kinds that own memory free it and
  // call this.
  virtual void destruct();
  virtual void tick() {}
  virtual void subTick() {}
  virtual int32_t getComponentType() const { return -1; }
  virtual void fastForwardTime(int32_t /*seconds*/) {}
  // Plain (no kind overrides them): every component lookup of an object reads the flag.
  void setEnabled(bool enabled) { m_enabled = enabled; }
  bool isEnabled() const { return m_enabled; }
  // Writes and reads the kind's members in its object's own JSON object.
  virtual void save(LogicJSONObject* /*json*/) const {}
  virtual void load(LogicJSONObject* /*json*/) {}
  virtual void loadingFinished() {}
  virtual void removeGameObjectReferences(LogicGameObject* /*gameObject*/) {}
  virtual void getChecksum(ChecksumHelper* /*checksum*/) const {}

  LogicGameObject* getParent() const { return m_pParent; }
  LogicGameObjectListener* getParentListener() const;

 protected:
  LogicGameObject* m_pParent;
  bool m_enabled = true;
};

}  // namespace ostrel
