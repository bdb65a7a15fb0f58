// The EAGL context handlers on a real host GL (headless EGL pbuffer, Mesa): the context's
// creation makes the backend's drawable, renderbuffer storage "from the layer" reaches the
// renderbuffer the guest bound through the GL imports, and presenting presents the backend.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/linux/gl_backend_linux.h"
#include "tests/support/fake_uikit_host.h"
#include "tests/support/headless_egl.h"

namespace quartz_test {
namespace {

using u32 = uint32_t;

constexpr u32 kStackTop = 0x06000000;
constexpr u32 kCallerLr = 0x00001000;

class EAGLContextOnHostGL : public testing::Test {
 protected:
  EAGLContextOnHostGL() : emulator_(Config(&backend_, &host_)) {}

  void SetUp() override {
    std::string why;
    if (!test_support::HeadlessEglAvailable(&why)) GTEST_SKIP() << why;
    backend_.AttachPbuffer();
    backend_.SetPresentHook([this](emu2::LinuxGLBackend&) { ++presents_; });
    emu2::SetBootedEmulator(&emulator_);
    emu2::RegisterFoundationCoreHandlers(emulator_.objc_runtime());
    emu2::RegisterEAGLContextHandlers(emulator_.objc_runtime());
    cpu_.mem = emulator_.mem();
    cpu_.r[13] = kStackTop;
  }
  void TearDown() override { emu2::SetBootedEmulator(nullptr); }

  static emu2::EmulatorConfig Config(emu2::GLBackend* backend, emu2::UIKitHost* host) {
    emu2::EmulatorConfig config;
    config.gl_backend = backend;
    config.uikit_host = host;
    return config;
  }

  u32 Send(u32 receiver, const char* selector, u32 r2 = 0, u32 r3 = 0) {
    const u32 sel =
        emu2::InternSelector(emulator_, selector, std::char_traits<char>::length(selector));
    cpu_.r[14] = kCallerLr;
    return armv7re::Lo(
        emu2::ObjcMsgSend(armv7re::Pack(receiver, sel), armv7re::Pack(r2, r3), &cpu_));
  }
  // A GL import called as guest code calls it (all arguments in registers).
  u32 CallGL(const char* name, u32 r0, u32 r1 = 0, u32 r2 = 0, u32 r3 = 0) {
    armv7re::HostFunction fn = emu2::FindGlImport(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn ? armv7re::Lo(fn(armv7re::Pack(r0, r1), armv7re::Pack(r2, r3), &cpu_)) : 0;
  }
  // The guest's colour renderbuffer, generated and bound through the GL imports; answers its
  // host name.
  u32 BindGuestRenderbuffer() {
    const u32 names = emulator_.heap().Allocate(16);
    CallGL("glGenRenderbuffers", 1, names);
    const u32 guest = emu2::LoadU32(emulator_.mem(), names);
    CallGL("glBindRenderbuffer", GL_RENDERBUFFER, guest);
    return emu2::GlPassthroughOf(emulator_).names(emu2::GlObjectKind::kRenderbuffer).ToHost(guest);
  }
  GLint RenderbufferParameter(u32 host_name, GLenum pname) {
    backend_.MakeCurrent();
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    glBindRenderbuffer(GL_RENDERBUFFER, host_name);
    GLint value = -1;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, pname, &value);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bound));
    return value;
  }

  emu2::LinuxGLBackend backend_;
  test_support::FakeUIKitHost host_;
  emu2::Emulator emulator_;
  armv7re::CpuState cpu_{};
  int presents_ = 0;
};

TEST_F(EAGLContextOnHostGL, RenderbufferStorageGivesTheBoundRenderbufferTheDrawableSize) {
  // The host view asks for a drawable of 1179 x 786 pixels; the screen alone would give
  // 960 x 640 (scale 2 x 480 x 320).
  backend_.SetLayerDrawableSize(1179, 786);
  const u32 cls = emulator_.objc_runtime().GetOrCreateClass("EAGLContext");
  const u32 context = Send(Send(cls, "alloc"), "initWithAPI:", 2);
  ASSERT_NE(context, 0u);
  int32_t width = 0, height = 0;
  backend_.GetDrawableSize(&width, &height);
  ASSERT_EQ(width, 1179);
  ASSERT_EQ(height, 786);
  EXPECT_EQ(Send(cls, "setCurrentContext:", context), 1u);

  const u32 renderbuffer = BindGuestRenderbuffer();
  ASSERT_NE(renderbuffer, 0u);
  EXPECT_EQ(Send(context, "renderbufferStorage:fromDrawable:", GL_RENDERBUFFER, 0x08001000), 1u);
  EXPECT_EQ(RenderbufferParameter(renderbuffer, GL_RENDERBUFFER_WIDTH), 1179);
  EXPECT_EQ(RenderbufferParameter(renderbuffer, GL_RENDERBUFFER_HEIGHT), 786);
  EXPECT_EQ(RenderbufferParameter(renderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT), GL_RGBA8_OES);
  EXPECT_EQ(emu2::UIKitStateOf(emulator_).screen_colour_renderbuffer, renderbuffer);
  backend_.MakeCurrent();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EAGLContextOnHostGL, PresentRenderbufferPresentsTheBackend) {
  const u32 cls = emulator_.objc_runtime().GetOrCreateClass("EAGLContext");
  const u32 context = Send(Send(cls, "alloc"), "initWithAPI:", 2);
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_EQ(Send(context, "presentRenderbuffer:", GL_RENDERBUFFER), 1u);
    EXPECT_EQ(presents_, frame);
  }
  // The drawable was sized from the screen: scale 2 x 480 x 320.
  int32_t width = 0, height = 0;
  backend_.GetDrawableSize(&width, &height);
  EXPECT_EQ(width, 960);
  EXPECT_EQ(height, 640);
}

}  // namespace
}  // namespace quartz_test
