// AllianceButton: the alliance actions that are not list rows. Its mode, fixed at construction,
// decides a tap: 0 join (14305, the window closes), 1 leave (the leave question), 2 the
// settings screen of the open window, 3 a new alliance window on the default tab, 4 the
// join-request popup of an invite-only alliance (with its badge and name). Any other mode only
// clicks.
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/vantic_button.h"

namespace ostrel {

class LogicData;
class LogicLong;

class AllianceButton : public VanticButton {
 public:
  enum Mode : int32_t { kJoin = 0, kLeave = 1, kEdit = 2, kOpenMenu = 3, kJoinRequest = 4 };

  // Takes allianceId (may be null).
  AllianceButton(LogicLong* allianceId, int32_t mode);
  ~AllianceButton() override;
  void notifyClicked() override;
  void setJoinRequestInfo(const LogicData* badge, const String& name);
  int32_t getMode() const { return m_mode; }
  const LogicLong* getAllianceId() const { return m_allianceId.get(); }

 private:
  std::unique_ptr<LogicLong> m_allianceId;
  int32_t m_mode;
  String m_allianceName;
  const LogicData* m_badge = nullptr;
};

}  // namespace ostrel
