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

// The ivar `name` of class `cls` in the object `self`.
template <typename T>
guestkit::GuestPtr<T> Ivar(guestkit::CpuState* cpu, uint32_t self, std::string_view cls,
                           std::string_view name) {
  return Image().Ivar<T>(cpu, self, cls, name);
}

}  // namespace guest_demo
