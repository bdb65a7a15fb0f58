// GlobalID: the id that names any data-table row in messages, commands and saved villages.
//
// id = class id * 1,000,000 + instance id, where the class id is the table index + 1 and the
// instance id is the row's position in its table. Signed 32-bit arithmetic; the division
// truncates and the remainder takes the sign of the id.
#pragma once

#include <cstdint>

namespace ostrel {

class GlobalID {
 public:
  GlobalID() = delete;

  static int32_t createGlobalID(int32_t classId, int32_t instanceId) {
    return classId * 1000000 + instanceId;
  }
  static int32_t getClassID(int32_t globalId) { return globalId / 1000000; }
  static int32_t getInstanceID(int32_t globalId) { return globalId % 1000000; }
};

}  // namespace ostrel
