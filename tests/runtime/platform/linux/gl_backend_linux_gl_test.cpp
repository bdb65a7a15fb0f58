#include "runtime/platform/linux/gl_backend_linux.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/headless_egl.h"
#include "tests/support/sanitizers.h"
#include "tests/support/thread_state.h"

namespace emu2 {
namespace {

using test_support::HeadlessEglAvailable;

InputEvent Touch(uint32_t kind, float x, float y, uint32_t id) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.touch_id = id;
  return e;
}

InputEvent Text(const char* text) {
  InputEvent e;
  e.kind = InputEvent::kTextInserted;
  std::strncpy(e.text, text, 7);
  return e;
}

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t pos = haystack.find(needle); pos != std::string::npos;
       pos = haystack.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

TEST(LinuxGLBackendQueue, PollsEventsInPushOrderAndLeavesOutputAloneWhenEmpty) {
  LinuxGLBackend backend;
  InputEvent out = Text("x");
  EXPECT_FALSE(backend.PollEvent(&out));
  EXPECT_STREQ(out.text, "x");

  InputEvent backspace;
  backspace.kind = InputEvent::kBackspace;
  const InputEvent pushed[] = {Touch(0, 1, 2, 7), Text("\xC3\xA9"), Touch(0, 3, 4, 8),
                               Touch(1, 5, 6, 7), backspace,        Touch(2, 9, 10, 8)};
  for (const InputEvent& e : pushed) backend.PushInputEvent(e);
  for (const InputEvent& expected : pushed) {
    ASSERT_TRUE(backend.PollEvent(&out));
    EXPECT_EQ(0, std::memcmp(&out, &expected, sizeof(InputEvent)));
  }
  EXPECT_FALSE(backend.PollEvent(&out));
}

class HeadlessGL : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!HeadlessEglAvailable(&why)) GTEST_SKIP() << why;
  }

  // A backend on a pbuffer with a drawable of w x h pixels, ready to draw.
  void Start(int32_t w, int32_t h) {
    backend_.AttachPbuffer();
    backend_.SetDrawableSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    ASSERT_TRUE(backend_.EnsureWindow(100, 50, "test"));
    int32_t dw = 0, dh = 0;
    backend_.GetDrawableSize(&dw, &dh);
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    ASSERT_NE(backend_.DefaultFramebuffer(), 0u);
  }

  LinuxGLBackend backend_;
};

TEST_F(HeadlessGL, PresentBeforeEnsureWindowDoesNothing) {
  backend_.AttachPbuffer();
  backend_.MarkDrawableDirty();
  int hooked = 0;
  backend_.SetPresentHook([&](LinuxGLBackend&) { ++hooked; });
  testing::internal::CaptureStderr();
  backend_.Present();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(hooked, 0);
  EXPECT_TRUE(backend_.drawable_dirty());  // still pending for the first real frame
  Frame frame;
  EXPECT_FALSE(backend_.ReadFrame(&frame));
  int32_t w = -1, h = -1;
  backend_.GetDrawableSize(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(backend_.DefaultFramebuffer(), 0u);
}

TEST_F(HeadlessGL, EnsureWindowWithoutTargetFailsUntilAPbufferIsAttached) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(backend_.EnsureWindow(480, 320, "t"));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[E] [emu2] LinuxGLBackend: no window or pbuffer attached — the app shell must call "
            "emu2::platform::LinuxAttachWindow() or emu2::platform::LinuxAttachPbuffer() before "
            "the emulator boots\n");
  EXPECT_EQ(backend_.DefaultFramebuffer(), 0u);
  backend_.Present();  // still no context: nothing happens

  backend_.AttachPbuffer();
  EXPECT_TRUE(backend_.EnsureWindow(480, 320, "t"));
  int32_t w = 0, h = 0;
  backend_.GetDrawableSize(&w, &h);  // nothing else asked for a size: the window size is used
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 320);
  EXPECT_TRUE(backend_.EnsureWindow(1, 1, "t"));  // ready: answered at once
}

// The display prepared on another thread while the context is being made on this one (as the
// shell prepares it during the boot): the context comes up and draws. Without a target there is
// nothing to prepare.
TEST_F(HeadlessGL, ADisplayPreparedOnAnotherThreadMeanwhileServesTheContext) {
  EXPECT_FALSE(backend_.PrepareDisplay());
  backend_.AttachPbuffer();
  std::thread prepare([this] { EXPECT_TRUE(backend_.PrepareDisplay()); });
  EXPECT_TRUE(backend_.EnsureWindow(64, 32, "t"));
  prepare.join();
  EXPECT_TRUE(backend_.PrepareDisplay());  // again: already initialised
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  Frame frame;
  ASSERT_TRUE(backend_.ReadFrame(&frame));
  ASSERT_EQ(frame.width, 64);
  EXPECT_EQ(frame.rgba[1], 255);
}

TEST_F(HeadlessGL, FailedEnsureWindowIsRetriedNotReportedAsSuccess) {
  backend_.AttachPbuffer();
  backend_.SetLayerDrawableSize(1 << 30, 16);  // beyond any texture size limit
  testing::internal::CaptureStderr();
  EXPECT_FALSE(backend_.EnsureWindow(480, 320, "t"));
  EXPECT_FALSE(backend_.EnsureWindow(480, 320, "t"));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(log, "[E] [emu2] LinuxGLBackend: drawable storage of 1073741824x16 failed\n"), 2u)
      << log;
  EXPECT_EQ(backend_.DefaultFramebuffer(), 0u);
  backend_.Present();  // no half-built context to present

  backend_.SetLayerDrawableSize(64, 32);
  ASSERT_TRUE(backend_.EnsureWindow(480, 320, "t"));
  int32_t w = 0, h = 0;
  backend_.GetDrawableSize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
}

// Once the shell has all its frames, a guest that goes on presenting reaches neither the
// screen nor the hook.
TEST_F(HeadlessGL, NothingIsPresentedOrHookedOncePresentingStopped) {
  Start(8, 8);
  int hooked = 0;
  backend_.SetPresentHook([&](LinuxGLBackend& b) {
    if (++hooked == 2) b.StopPresenting();
  });
  for (int frame = 0; frame < 5; ++frame) backend_.Present();
  EXPECT_EQ(hooked, 2);
  EXPECT_TRUE(backend_.presenting_stopped());
}

TEST_F(HeadlessGL, GLErrorEveryFrameIsReportedOncePerCode) {
  Start(32, 16);
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 5; ++frame) {
    glEnable(0xFFFF);  // GL_INVALID_ENUM
    backend_.Present();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, backend_.DefaultFramebuffer());
  glViewport(0, 0, -1, -1);  // GL_INVALID_VALUE, a second code
  glEnable(0xFFFF);
  backend_.Present();
  backend_.Present();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[E] [emu2] LinuxGLBackend: GL error 0x500 during guest frame\n"
            "[E] [emu2] LinuxGLBackend: GL error 0x501 during guest frame\n");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // drained, never left to the guest
}

TEST_F(HeadlessGL, ReadFrameGivesTheDefaultFramebufferTopRowFirst) {
  Start(8, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, backend_.DefaultFramebuffer());
  glViewport(0, 0, 8, 4);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 2, 8, 2);  // GL's rows 2 and 3: the top half of the picture
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  Frame frame;
  backend_.SetPresentHook([&](LinuxGLBackend& b) { ASSERT_TRUE(b.ReadFrame(&frame)); });
  backend_.Present();
  ASSERT_EQ(frame.width, 8);
  ASSERT_EQ(frame.height, 4);
  ASSERT_EQ(frame.rgba.size(), 8u * 4u * 4u);
  for (int y = 0; y < 4; ++y) {
    const uint8_t* px = &frame.rgba[static_cast<size_t>(y) * 32 + 12];
    const bool top = y < 2;
    EXPECT_EQ(px[0], top ? 0 : 255) << "row " << y;
    EXPECT_EQ(px[1], top ? 255 : 0) << "row " << y;
    EXPECT_EQ(px[3], 255);
  }
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);  // the guest's binding is left as it was
}

// Every GL row a colour of its own, on a frame whose rows are wider than the block the rows are
// swapped through and whose middle row (odd height) stays where it is: each pixel of each row
// must come back whole and in the mirrored place.
TEST_F(HeadlessGL, ReadFrameMirrorsEveryRowOfWideOddFrames) {
  constexpr int32_t kW = 1100, kH = 5;  // 4,400 bytes a row
  Start(kW, kH);
  glBindFramebuffer(GL_FRAMEBUFFER, backend_.DefaultFramebuffer());
  glViewport(0, 0, kW, kH);
  glEnable(GL_SCISSOR_TEST);
  auto red = [](int glRow) { return static_cast<uint8_t>(40 * glRow + 10); };
  for (int glRow = 0; glRow < kH; ++glRow) {
    glScissor(0, glRow, kW, 1);
    glClearColor(static_cast<float>(red(glRow)) / 255.0f, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  Frame frame;
  backend_.SetPresentHook([&](LinuxGLBackend& b) { ASSERT_TRUE(b.ReadFrame(&frame)); });
  backend_.Present();
  ASSERT_EQ(frame.width, kW);
  ASSERT_EQ(frame.height, kH);
  ASSERT_EQ(frame.rgba.size(), static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    int wrong = 0;
    for (int x = 0; x < kW; ++x) {
      const uint8_t* px = &frame.rgba[(static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4];
      if (px[0] != red(kH - 1 - y) || px[1] != 0 || px[2] != 255 || px[3] != 255) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "row " << y;
  }
}

TEST_F(HeadlessGL, ScaleChangesBetweenFramesReallocateOnceAtTheLatestSize) {
  Start(48, 32);
  GLint texture_before = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_before);
  backend_.SetLayerDrawableSize(96, 64);
  backend_.MarkDrawableDirty();
  backend_.SetLayerDrawableSize(120, 80);
  backend_.MarkDrawableDirty();
  int32_t w = 0, h = 0;
  backend_.GetDrawableSize(&w, &h);
  EXPECT_EQ(w, 48);  // nothing changes before the frame is presented
  backend_.Present();
  EXPECT_FALSE(backend_.drawable_dirty());
  backend_.GetDrawableSize(&w, &h);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 80);
  GLint texture_after = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_after);
  EXPECT_EQ(texture_after, texture_before);

  // A size the implementation cannot store keeps the old drawable, which still works.
  backend_.SetLayerDrawableSize(1 << 30, 80);
  backend_.MarkDrawableDirty();
  testing::internal::CaptureStderr();
  backend_.Present();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[E] [emu2] LinuxGLBackend: drawable re-allocation failed\n");
  backend_.GetDrawableSize(&w, &h);
  EXPECT_EQ(w, 120);
  Frame frame;
  ASSERT_TRUE(backend_.ReadFrame(&frame));
  EXPECT_EQ(frame.width, 120);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

// Bytes of host heap in use: the sanitizer allocator's count under a sanitizer, else glibc's.
size_t HostHeapBytes() {
#if VARKO_TEST_ASAN || VARKO_TEST_TSAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// A headless Present has no swap to end the frame: unless it submits the frame's work, the
// driver keeps every frame's recorded commands and the heap grows by kilobytes a frame. A few
// hundred clear-and-draw frames must leave the host heap flat (no PNG reading in between, which
// would hide the fault by waiting for the frame).
TEST_F(HeadlessGL, PresentedFramesLeaveTheHostHeapFlat) {
  Start(480, 320);
  const GLuint program = glCreateProgram();
  const char* vertex_source = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
  const char* fragment_source =
      "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }";
  for (const auto& [type, source] : {std::pair{GLenum{GL_VERTEX_SHADER}, vertex_source},
                                     std::pair{GLenum{GL_FRAGMENT_SHADER}, fragment_source}}) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);
  const GLint colour = glGetUniformLocation(program, "c");
  const GLfloat triangle[] = {-1, -1, 1, -1, 0, 1};

  auto draw_frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      glBindFramebuffer(GL_FRAMEBUFFER, backend_.DefaultFramebuffer());
      glViewport(0, 0, 480, 320);
      glClearColor(0.1f, 0.2f, static_cast<float>(i % 10) / 10.0f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glUseProgram(program);
      glUniform4f(colour, 1, static_cast<float>(i % 7) / 7.0f, 0, 1);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, triangle);
      glEnableVertexAttribArray(0);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      backend_.Present();
    }
  };
  // The driver's pools grow to their working size over the first few hundred frames (a few
  // megabytes, more with more rasteriser threads) and stay there.
  draw_frames(400);
  const size_t before = HostHeapBytes();
  draw_frames(300);
  const size_t after = HostHeapBytes();
  // Unsubmitted frames of this size grow the heap by about 64 KB each: 19 MB here.
  EXPECT_LT(after, before + 2 * 1024 * 1024) << "heap " << before << " -> " << after << " bytes";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteProgram(program);
}

// A linked program of the two sources with the attribute "p" at 0; 0 when it does not link.
GLuint LinkProgram(const char* vertex_source, const char* fragment_source) {
  const GLuint program = glCreateProgram();
  for (const auto& [type, source] : {std::pair{GLenum{GL_VERTEX_SHADER}, vertex_source},
                                     std::pair{GLenum{GL_FRAGMENT_SHADER}, fragment_source}}) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  glDeleteProgram(program);
  return 0;
}

// Frames that take the rasteriser longer to draw than the frame loop takes to record them (a
// busy machine, a detailed village): a flush hands each one to the rasteriser threads and
// returns at once, so without a bound on the frames in flight the driver opens a new scene for
// every frame the threads have not finished (dozens of them) and keeps each scene's recorded
// commands until it reuses it. The headless application reached 1.2 GB that way.
TEST_F(HeadlessGL, FramesSlowerToDrawThanToRecordLeaveTheHostHeapFlat) {
  Start(480, 320);
  const GLuint program = LinkProgram(
      "attribute vec2 p; varying vec2 v; void main() { v = p; gl_Position = vec4(p, 0.0, 1.0); }",
      "precision mediump float; varying vec2 v; uniform vec4 c;"
      "void main() { vec4 s = c;"
      "  for (int i = 0; i < 3; ++i) s = sin(s * 1.7 + v.xyxy);"
      "  gl_FragColor = s; }");
  ASSERT_NE(program, 0u);
  const GLint colour = glGetUniformLocation(program, "c");
  // Many small triangles over the whole frame: each one is recorded in the frame's scene.
  std::vector<GLfloat> triangles;
  constexpr int kGrid = 32;
  for (int y = 0; y < kGrid; ++y) {
    for (int x = 0; x < kGrid; ++x) {
      const GLfloat x0 = -1.0f + 2.0f * static_cast<GLfloat>(x) / kGrid;
      const GLfloat y0 = -1.0f + 2.0f * static_cast<GLfloat>(y) / kGrid;
      const GLfloat d = 2.0f / kGrid;
      triangles.insert(triangles.end(), {x0, y0, x0 + d, y0, x0, y0 + d,  //
                                         x0 + d, y0, x0 + d, y0 + d, x0, y0 + d});
    }
  }
  const GLsizei vertices = static_cast<GLsizei>(triangles.size() / 2);
  auto draw_frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      glBindFramebuffer(GL_FRAMEBUFFER, backend_.DefaultFramebuffer());
      glViewport(0, 0, 480, 320);
      glClear(GL_COLOR_BUFFER_BIT);
      glUseProgram(program);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, triangles.data());
      glEnableVertexAttribArray(0);
      for (int layer = 0; layer < 2; ++layer) {
        glUniform4f(colour, static_cast<float>(i % 7) / 7.0f, static_cast<float>(layer), 0, 1);
        glDrawArrays(GL_TRIANGLES, 0, vertices);
      }
      backend_.Present();
    }
  };
  draw_frames(4);
  const size_t before = HostHeapBytes();
  draw_frames(48);
  const size_t after = HostHeapBytes();
  EXPECT_LT(after, before + 4 * 1024 * 1024) << "heap " << before << " -> " << after << " bytes";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteProgram(program);
}

// How long `work` kept the calling thread blocked (neither running nor waiting for a core), in
// nanoseconds: what it waited for, such as a frame being drawn. On a busy machine the wall time
// of a call is mostly its thread's wait for a core; this is not.
template <typename Work>
int64_t BlockedNs(Work&& work) {
  const pid_t self = test_support::currentThreadId();
  const auto cpu_ns = test_support::threadCpuNs;
  const int64_t cpu_before = cpu_ns();
  const int64_t delay_before = test_support::runDelayNs(self);
  const auto start = std::chrono::steady_clock::now();
  work();
  const int64_t wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  return wall - (cpu_ns() - cpu_before) - (test_support::runDelayNs(self) - delay_before);
}

// A headless Present hands its frame to the rasteriser threads and returns: the frame is drawn
// while the game makes the next one, and the next Present waits for it. A frame slow to draw
// then delays the frames after it only by what it takes beyond a frame's time. What ReadFrame
// gives back (the PNG frames) is the presented frame, drawn to the end.
TEST_F(HeadlessGL, PresentReturnsBeforeItsFrameIsDrawnAndReadFrameGivesTheDrawnFrame) {
  Start(480, 320);
  // A fragment shader slow enough that drawing the frame takes the rasteriser milliseconds;
  // green is always 0 (a sine is never above 2), red the uniform's.
  const GLuint program = LinkProgram(
      "attribute vec2 p; varying vec2 v; void main() { v = p; gl_Position = vec4(p, 0.0, 1.0); }",
      "precision highp float; varying vec2 v; uniform vec4 c;"
      "void main() { vec4 s = c + v.xyxy;"
      "  for (int i = 0; i < 256; ++i) s = sin(s * 1.7 + v.yxyx);"
      "  gl_FragColor = vec4(c.r, step(2.0, s.x), 0.0, 1.0); }");
  ASSERT_NE(program, 0u);
  const GLint colour = glGetUniformLocation(program, "c");
  static constexpr GLfloat kScreen[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
  auto draw = [&](float red) {
    glBindFramebuffer(GL_FRAMEBUFFER, backend_.DefaultFramebuffer());
    glViewport(0, 0, 480, 320);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniform4f(colour, red, 0, 0, 1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kScreen);
    glEnableVertexAttribArray(0);
    for (int layer = 0; layer < 4; ++layer) glDrawArrays(GL_TRIANGLES, 0, 6);
  };
  // How long the rasteriser takes to draw such a frame, in wall time: on a busy machine that is
  // longer, never shorter (the thread's own wait for a core may hide the drawing from a time
  // of blocking). The present is judged by the time its thread was blocked: a busy machine
  // delays the thread's runs, which is not a wait for the frame.
  draw(0.25f);
  const auto start = std::chrono::steady_clock::now();
  glFinish();
  const int64_t drawn_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  ASSERT_GT(drawn_ns, 2'000'000) << "the frame is too quick to draw to tell";

  draw(1.0f);
  const int64_t present_ns = BlockedNs([&] { backend_.Present(); });
  EXPECT_LT(present_ns, drawn_ns / 3)
      << "Present waited " << present_ns << " ns for a frame drawn in " << drawn_ns << " ns";
  Frame frame;
  const int64_t read_ns = BlockedNs([&] { ASSERT_TRUE(backend_.ReadFrame(&frame)); });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(frame.rgba.size(), 480u * 320u * 4u);
  for (size_t i = 0; i < frame.rgba.size(); i += 4 * 997) {
    ASSERT_EQ(frame.rgba[i], 255) << "pixel " << i / 4;
    ASSERT_EQ(frame.rgba[i + 1], 0) << "pixel " << i / 4;
    ASSERT_EQ(frame.rgba[i + 2], 0) << "pixel " << i / 4;
  }
  // ReadFrame waited for the frame's drawing, between this present and the next: the slow-frame
  // log reads that wait from the next Present, whose own frame is quick to draw.
  glBindFramebuffer(GL_FRAMEBUFFER, backend_.DefaultFramebuffer());
  glClear(GL_COLOR_BUFFER_BIT);
  // (What the read waited for is at most what it counted: a thread delayed long enough on a
  // busy machine may find the frame drawn and wait for nothing.)
  backend_.Present();
  EXPECT_GE(backend_.last_finish_ns(), read_ns)
      << "the present after a read counted " << backend_.last_finish_ns()
      << " ns of waiting, where the read waited " << read_ns << " ns for its frame";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteProgram(program);
}

TEST_F(HeadlessGL, ResolvesCoreAndExtensionEntryPoints) {
  Start(4, 4);
  EXPECT_NE(backend_.GetProcAddress("glBindRenderbuffer"), nullptr);
  EXPECT_NE(backend_.GetProcAddress("glViewport"), nullptr);
  EXPECT_NE(backend_.GetProcAddress("glGenVertexArraysOES"), nullptr);
  EXPECT_EQ(backend_.GetProcAddress("glNoSuchFunction"), nullptr);
  EXPECT_EQ(backend_.GetProcAddress(nullptr), nullptr);
}

}  // namespace
}  // namespace emu2
