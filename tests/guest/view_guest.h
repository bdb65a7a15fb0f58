// A guest for the engine views' tests: an Emulator of its own with the application's handler
// table (the one-time set-up), a fake UIKit host and GL backend (no host GL), and an image made
// of the engine views plus a controller class whose `update` (the display link's target) runs
// a hook of the test. Views are made and driven by message sends from the guest's CpuState.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"
#include "runtime/root/emulation_setup.h"
#include "runtime/root/frame_loop.h"
#include "guest/engine/engine_views.h"
#include "tests/support/fake_gl_backend.h"
#include "tests/support/fake_uikit_host.h"
#include "tests/support/synthetic_guest.h"

namespace guest::engine::test {

using guestkit::GuestRect;
using u32 = uint32_t;

inline const guestkit::BuiltImage* g_image = nullptr;
inline const guestkit::BuiltImage& TestImage() { return *g_image; }

// What the controller's `update` runs; empty: nothing.
inline std::function<void()> g_on_update;
inline int g_updates = 0;

inline void ControllerUpdate(u32 /*self*/, u32 /*cmd*/) {
  ++g_updates;
  if (g_on_update) g_on_update();
}

// An acceleration object: x, y and z (doubles) at offsets 8, 16 and 24.
template <uint32_t kOffset>
double AccelerationAxis(guestkit::GuestCall& call, u32 self, u32 /*cmd*/) {
  return guestkit::GuestPtr<double>(self + kOffset).Load(call.cpu);
}

inline guestkit::BuiltImage MakeViewImage() {
  guestkit::ImageBuilder b;
  AddEngineViews(b, &TestImage);
  b.AddClass("TestController", guestkit::ClassRef::Import("NSObject"))
      .InstanceMethod("update", guestkit::GuestFunction<&ControllerUpdate>);
  b.AddClass("TestAcceleration", guestkit::ClassRef::Import("NSObject"))
      .InstanceSize(32)
      .InstanceMethod("x", guestkit::GuestFunction<&AccelerationAxis<8>>)
      .InstanceMethod("y", guestkit::GuestFunction<&AccelerationAxis<16>>)
      .InstanceMethod("z", guestkit::GuestFunction<&AccelerationAxis<24>>);
  return b.Build();
}

class ViewGuest {
 public:
  // The host's answers are set before the guest boots (the device answers are remembered).
  // `gl` replaces the fake GL backend (a host GL for pixel tests).
  explicit ViewGuest(std::function<void(test_support::FakeUIKitHost&)> configure = {},
                     emu2::GLBackend* gl = nullptr) {
    if (configure) configure(host_);
    g_updates = 0;
    g_on_update = nullptr;
    guest_.emplace(&host_, gl != nullptr ? gl : &backend_);
    emu2::RunEmulationSetup(guest_->emulator());
    guest_->Boot(MakeViewImage());
    g_image = &guest_->image();
    controller_ = New("TestController");
    SetApplicationController(cpu(), controller_);
  }
  ~ViewGuest() {
    g_on_update = nullptr;
    guest_.reset();
    g_image = nullptr;
  }
  ViewGuest(const ViewGuest&) = delete;
  ViewGuest& operator=(const ViewGuest&) = delete;

  test_support::Guest& g() { return *guest_; }
  guestkit::CpuState* cpu() { return &guest_->cpu(); }
  emu2::Emulator& emulator() { return guest_->emulator(); }
  emu2::GlPassthrough& gl() { return emu2::GlPassthroughOf(emulator()); }
  test_support::FakeUIKitHost& host() { return host_; }
  test_support::FakeGLBackend& backend() { return backend_; }
  u32 controller() const { return controller_; }

  u32 New(const char* cls) {
    return guestkit::Send(cpu(), guestkit::Send(cpu(), guest_->Class(cls), "alloc"), "init");
  }
  // [[cls alloc] initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:].
  u32 MakeView(const char* cls, GuestRect frame, u32 format = kGlRGBA8, u32 depth = 0) {
    const u32 view = guestkit::Send(cpu(), guest_->Class(cls), "alloc");
    return guestkit::Send(cpu(), view,
                          "initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:", frame,
                          format, depth, false);
  }

  // An ivar of a view as compiled code reaches it.
  template <typename T>
  T Ivar(u32 object, const char* cls, const char* name) {
    return guest_->image().Ivar<T>(cpu(), object, cls, name).Load(cpu());
  }
  template <typename T>
  void SetIvar(u32 object, const char* cls, const char* name, T value) {
    guest_->image().Ivar<T>(cpu(), object, cls, name).Store(cpu(), value);
  }
  u32 ViewWord(u32 view, const char* name) { return Ivar<u32>(view, kEAGLView, name); }
  bool ViewFlag(u32 view, const char* name) { return Ivar<uint8_t>(view, kEAGLView, name) != 0; }

  // The display links that fire now.
  size_t FiringLinks() {
    size_t n = 0;
    for (const emu2::DisplayLinkRecord& r : emu2::DisplayLinks(emulator()))
      if (!r.paused && r.imp != 0) ++n;
    return n;
  }

  // Replaces (or adds) a host handler on the guest's runtime.
  void Handle(std::span<const emu2::HostMethodRow> rows) {
    emu2::RegisterHostMethods(guest_->runtime(), rows);
  }

  // A frame loop over the fake backend: its queued touches reach the touch-target view.
  emu2::FrameLoop MakeLoop() {
    return emu2::FrameLoop(emulator(), backend_, guest_->cpu(), nullptr, &host_,
                           emu2::FramePacing{false, nullptr, nullptr});
  }

 private:
  test_support::FakeUIKitHost host_;
  test_support::FakeGLBackend backend_;
  std::optional<test_support::Guest> guest_;
  u32 controller_ = 0;
};

}  // namespace guest::engine::test
