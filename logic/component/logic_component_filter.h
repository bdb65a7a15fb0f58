// LogicComponentFilter: a game-object filter that also asks for an enabled component of one
// kind, so that searches can run over the component manager's list of that kind.
#pragma once

#include <cstdint>

#include "logic/gameobject/logic_game_object_filter.h"

namespace ostrel {

class LogicComponent;

class LogicComponentFilter : public LogicGameObjectFilter {
 public:
  explicit LogicComponentFilter(int32_t componentType) : m_componentType(componentType) {}
  ~LogicComponentFilter() override { m_componentType = 0; }

  // False without an enabled component of the kind; otherwise the base rules.
  bool isPassing(const LogicGameObject* gameObject) const override;
  bool isComponentFilter() const override { return true; }
  bool isPassingComponent(const LogicComponent* component) const;
  int32_t getComponentType() const { return m_componentType; }

 private:
  int32_t m_componentType;
};

}  // namespace ostrel
