// LogicHomeChangeListener: hears the changes the logic makes to a home record. Every operation
// does nothing here; the home owns one from its construction.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicHomeChangeListener {
 public:
  LogicHomeChangeListener() = default;
  LogicHomeChangeListener(const LogicHomeChangeListener&) = delete;
  LogicHomeChangeListener& operator=(const LogicHomeChangeListener&) = delete;
  virtual ~LogicHomeChangeListener() = default;

  // Called by the home right before it frees the listener.
  virtual void destruct() {}
  // The home was given a shield of that many seconds (earned in a defence or bought).
  virtual void shieldActivated(int32_t seconds) { (void)seconds; }
  // Reserved; never called.
  virtual void reservedNotification() {}
};

}  // namespace ostrel
