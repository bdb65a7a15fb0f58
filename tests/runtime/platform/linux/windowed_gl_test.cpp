// The windowed backend on a real SDL window; needs an X display (tools/test runs it under Xvfb).
// Without one it is skipped, unless VARKO_REQUIRE_DISPLAY is set (as tools/test does): then a
// missing display or a window that cannot be made is a failure.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/platform/linux/gl_backend_linux.h"
#include "runtime/platform/linux/host_view.h"

// SDL's video start-up opens D-Bus, whose library keeps an allocation it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace emu2 {
namespace {

class Windowed : public testing::Test {
 protected:
  void SetUp() override {
    const bool required = std::getenv("VARKO_REQUIRE_DISPLAY") != nullptr;
    if (std::getenv("DISPLAY") == nullptr) {
      if (required) FAIL() << "no DISPLAY, and VARKO_REQUIRE_DISPLAY is set";
      GTEST_SKIP() << "no DISPLAY";
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (required) FAIL() << SDL_GetError();
      GTEST_SKIP() << SDL_GetError();
    }
    window_ = SDL_CreateWindow("platform test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               400, 200, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  SDL_Window* window_ = nullptr;
};

TEST_F(Windowed, PresentsTheGuestFrameIntoTheSdlWindow) {
  Frame frame;
  {
    LinuxGLBackend backend;
    ASSERT_TRUE(backend.AttachWindow(window_));
    LinuxHostView view(backend, 480, 320, 2);
    view.SetWindowSize(400, 200);  // frame (50, 0, 300, 200): contents scale 3.2
    EXPECT_EQ(view.frame(), (HostRect{50, 0, 300, 200}));

    testing::internal::CaptureStderr();
    ASSERT_TRUE(backend.EnsureWindow(480, 320, "Velmori - Nimbo"));
    int32_t w = 0, h = 0;
    backend.GetDrawableSize(&w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 640);

    for (int i = 0; i < 3; ++i) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) view.HandleSdlEvent(event);
      glBindFramebuffer(GL_FRAMEBUFFER, backend.DefaultFramebuffer());
      glViewport(0, 0, w, h);
      glClearColor(0, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      backend.Present();
    }
    ASSERT_TRUE(backend.ReadFrame(&frame));
    // Presenting leaves the guest's context current and its framebuffer bound.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), backend.DefaultFramebuffer());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  ASSERT_EQ(frame.width, 960);
  ASSERT_EQ(frame.height, 640);
  EXPECT_EQ(frame.rgba[2], 255);
  EXPECT_EQ(frame.rgba[0], 0);
}

}  // namespace
}  // namespace emu2
