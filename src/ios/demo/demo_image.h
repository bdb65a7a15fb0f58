// What the demo guest's files share: the built image and its ivar access.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/guestkit/guest_ptr.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"

namespace guest_demo {

// The demo's image, registered into the process image before the program entry.
const guestkit::BuiltImage& Image();

// The guest's class reference of a framework class: its import slot.
inline uint32_t ClassRef(const char* name) { return guestkit::ClassImport(name); }

// The ivar `name` of class `cls` in the object `self`, as compiled guest code reaches it: the
// object's address plus the offset read from the class's ivar offset variable.
template <typename T>
guestkit::GuestPtr<T> Ivar(guestkit::CpuState* cpu, uint32_t self, std::string_view cls,
                           std::string_view name) {
  const uint32_t offset =
      guestkit::GuestPtr<uint32_t>(Image().IvarOffsetAddress(cls, name)).Load(cpu);
  return guestkit::GuestPtr<T>(self + offset);
}

}  // namespace guest_demo
