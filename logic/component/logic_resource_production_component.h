// LogicResourceProductionComponent: a collector's production. It is not ticked: one timer
// counts down to the moment the collector is full, the amount produced follows from the time
// left, and taking resources out sets the timer back so that the formula gives the rest.
#pragma once

#include <cstdint>
#include <optional>

#include "logic/level/logic_timer.h"
#include "logic/component/logic_component.h"

namespace ostrel {

class LogicResourceData;

class LogicResourceProductionComponent : public LogicComponent {
 public:
  LogicResourceProductionComponent(LogicGameObject* parent, const LogicResourceData* resource);
  ~LogicResourceProductionComponent() override;

  void destruct() override;
  int32_t getComponentType() const override { return kTypeResourceProduction; }
  // The timer ends that many seconds sooner (at the earliest now).
  void fastForwardTime(int32_t seconds) override;
  // "res_time": the timer's seconds left.
  void save(LogicJSONObject* json) const override;
  // "res_time" capped at the full time; an empty collector without it.
  void load(LogicJSONObject* json) override;
  // "m_maxAmount", "m_productionPerHour", "m_availableLoot", "m_pTimer" (seconds left).
  void getChecksum(ChecksumHelper* checksum) const override;

  const LogicResourceData* getResourceData() const { return m_pResourceData; }
  int32_t getProductionPerHour() const { return m_productionPerHour; }
  int32_t getMaxAmount() const { return m_maxAmount; }
  // Stores the rate and maximum and restarts empty.
  void setProduction(int32_t perHour, int32_t maxAmount);
  // Empty: the timer runs the full time again.
  void restartTimer();
  // The seconds from empty to full: max * 3600 / rate, 0 without production.
  int32_t getFullTime() const;
  int32_t getRemainingSeconds() const;
  // Produced and not yet collected: rate * hours + rate * minutes / 60 + rate * seconds /
  // 3600 of the elapsed time, each part truncated; the maximum once the timer has run out.
  int32_t getResourceCount() const;
  int32_t getStealableResourceCount() const;
  // Takes up to amount out; the timer is set back so that the count gives the rest.
  void decreaseResourceCount(int32_t amount);
  // Moves what was produced into the home owner's storages, as much as fits. A full storage
  // is told to the listeners only when notify is set.
  void collectResources(bool notify);
  // An attacker takes numerator / denominator of the stealable amount.
  void lootResources(int32_t numerator, int32_t denominator);
  // Nothing in a computer village; otherwise the count * the production loot percentage / 100.
  void recalculateAvailableLoot();

 private:
  const LogicResourceData* m_pResourceData;
  int32_t m_productionPerHour = 0;
  int32_t m_maxAmount = 0;
  int32_t m_availableLoot = 0;
  std::optional<LogicTimer> m_timer;  // made with the component
};

}  // namespace ostrel
