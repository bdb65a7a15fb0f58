// LogicGameObjectFilter: which objects a search of the object manager or the component
// manager accepts: by object type, by team (enemies or friends, living only) and by an ignore
// list of global ids.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class LogicGameObject;

class LogicGameObjectFilter {
 public:
  LogicGameObjectFilter() = default;
  LogicGameObjectFilter(const LogicGameObjectFilter&) = delete;
  LogicGameObjectFilter& operator=(const LogicGameObjectFilter&) = delete;
  virtual ~LogicGameObjectFilter();

  virtual bool isPassing(const LogicGameObject* gameObject) const;
  virtual bool isComponentFilter() const { return false; }

  // Types 0 to 6; other values are ignored.
  void addGameObjectType(int32_t type);
  bool isGameObjectTypePassing(int32_t type) const;
  // Only living objects of another team than gameObject's (or, for friends, of its team);
  // without a hitpoint component the team test is switched off.
  void passEnemyOnly(const LogicGameObject* gameObject);
  void passFriendlyOnly(const LogicGameObject* gameObject);
  void addIgnoreObject(const LogicGameObject* gameObject);
  void removeAllIgnoreObjects();

 protected:
  std::unique_ptr<bool[]> m_pGameObjectTypes;
  int32_t m_team = -1;
  bool m_enemyOnly = false;
  std::unique_ptr<LogicArrayList<int32_t>> m_pIgnoredGameObjects;
};

}  // namespace ostrel
