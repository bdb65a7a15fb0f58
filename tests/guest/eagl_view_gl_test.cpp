// The GL view on a real host GL (headless EGL pbuffer, Mesa): what is drawn into its screen
// framebuffer, or into its multisample framebuffer while multisampling is used, is what the
// backend shows after swapBuffers.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>

#include "runtime/platform/linux/gl_backend_linux.h"
#include "tests/guest/view_guest.h"
#include "tests/support/headless_egl.h"

namespace guest::engine {
namespace {

using guestkit::GuestRect;
using guestkit::Send;
using test::ViewGuest;
using u32 = uint32_t;

constexpr u32 kColorBufferBit = 0x4000;

class EAGLViewOnHostGL : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!test_support::HeadlessEglAvailable(&why)) GTEST_SKIP() << why;
    backend_.AttachPbuffer();
  }

  // Clears what is bound for drawing through the guest's GL imports.
  static void Clear(guestkit::CpuState* cpu, float r, float g, float b) {
    guestkit::CallImport(cpu, guestkit::FindImport("glClearColor"), r, g, b, 1.0f);
    guestkit::CallImport(cpu, guestkit::FindImport("glClear"), kColorBufferBit);
  }
  // The centre pixel the backend shows.
  std::array<uint8_t, 3> Shown() {
    emu2::Frame frame;
    EXPECT_TRUE(backend_.ReadFrame(&frame));
    if (frame.width == 0) return {};
    const size_t at = (static_cast<size_t>(frame.height / 2) * static_cast<size_t>(frame.width) +
                       static_cast<size_t>(frame.width / 2)) *
                      4;
    return {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2]};
  }

  emu2::LinuxGLBackend backend_;
};

TEST_F(EAGLViewOnHostGL, MultisampledFramesReachTheScreenThroughTheResolve) {
  ViewGuest v(
      [](test_support::FakeUIKitHost& h) {
        h.pad = true;
        h.machine = "iPad2,1";
        h.scale = 1;
        h.game_width = 32;
        h.game_height = 24;
      },
      &backend_);
  guestkit::CpuState* cpu = v.cpu();
  const u32 view = v.MakeView(kTouchView, GuestRect{0, 0, 32, 24});
  ASSERT_NE(view, 0u);
  ASSERT_TRUE(Send<bool>(cpu, view, "isMSAAprepared"));

  // Without multisampling: the view's own framebuffer is the screen.
  BindFramebuffer(cpu, Send(cpu, view, "framebuffer"));
  Clear(cpu, 0, 0, 1);
  Send<void>(cpu, view, "swapBuffers");
  EXPECT_EQ(Shown(), (std::array<uint8_t, 3>{0, 0, 255}));

  // A frame drawn into the multisample framebuffer is not shown unless it is resolved.
  BindFramebuffer(cpu, Send(cpu, view, "msaaFrameBuffer"));
  Clear(cpu, 1, 0, 0);
  Send<void>(cpu, view, "swapBuffers");
  EXPECT_EQ(Shown(), (std::array<uint8_t, 3>{0, 0, 255}));
  Send<void>(cpu, view, "setUseMSAA:", true);
  Send<void>(cpu, view, "swapBuffers");
  EXPECT_EQ(Shown(), (std::array<uint8_t, 3>{255, 0, 0}));
}

}  // namespace
}  // namespace guest::engine
