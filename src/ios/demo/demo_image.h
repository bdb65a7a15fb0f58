// What the demo guest's files share: the built image and the GL view's part of it.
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

// DemoEAGLView: a UIView subclass whose layer is a CAEAGLLayer. It draws one textured square,
// kQuadSize points wide, centred on the last touch (the screen centre at first), on a clear
// colour, once per display-link frame.
inline constexpr float kQuadSize = 64.0f;
inline constexpr float kClearColour[3] = {0.1f, 0.2f, 0.4f};
inline constexpr uint8_t kQuadColour[3] = {255, 160, 0};

// Adds the view's class, shaders and data to the image.
void AddGLView(guestkit::ImageBuilder& builder);

// [[DemoEAGLView alloc] initWithFrame:frame], then its GL set-up: the layer, an EAGL context
// with the colour renderbuffer from the layer, the program and texture, and a display link
// that draws each frame. Answers the view.
uint32_t MakeGLView(guestkit::CpuState* cpu, guestkit::GuestRect frame);

}  // namespace guest_demo
