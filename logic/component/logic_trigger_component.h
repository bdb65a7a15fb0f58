// LogicTriggerComponent: a trap's trigger. It notices the first attacking ground unit that
// comes within its radius (map units) and keeps a flag the trap acts on; the flag is never
// cleared and not saved.
#pragma once

#include <cstdint>

#include "logic/component/logic_component.h"

namespace ostrel {

class LogicTriggerComponent : public LogicComponent {
 public:
  LogicTriggerComponent(LogicGameObject* parent, int32_t triggerRadius)
      : LogicComponent(parent), m_triggerRadius(triggerRadius) {}

  void destruct() override;
  int32_t getComponentType() const override { return kTypeTrigger; }
  // "m_triggered" with 1 or 0.
  void getChecksum(ChecksumHelper* checksum) const override;

  bool isTriggered() const { return m_triggered; }
  int32_t getTriggerRadius() const { return m_triggerRadius; }
  // True when the unit (not a defender) stands within the radius of the trap's middle; the
  // trap's listener hears triggered for the first such unit only. Distances are compared as
  // unsigned 32-bit squares, wrapping as the server's do.
  bool triggeredBy(const LogicGameObject* gameObject);

 private:
  bool m_triggered = false;
  int32_t m_triggerRadius;
};

}  // namespace ostrel
