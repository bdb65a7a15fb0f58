// LogicMessageFactory: makes an empty message object for a received type id.
#pragma once

#include <cstdint>

namespace ostrel {

class PelagonMessage;

class LogicMessageFactory {
 public:
  LogicMessageFactory() = default;
  LogicMessageFactory(const LogicMessageFactory&) = delete;
  LogicMessageFactory& operator=(const LogicMessageFactory&) = delete;
  virtual ~LogicMessageFactory() = default;

  virtual void destruct() {}
  // A new, empty message of the class registered for the type, owned by the caller; null for
  // a type without a class.
  virtual PelagonMessage* createMessageByType(int32_t type) const = 0;
};

}  // namespace ostrel
