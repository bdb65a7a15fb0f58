// The windowed backend on a real SDL window; needs an X display (tools/test runs it under Xvfb).
// Without one it is skipped, unless VARKO_REQUIRE_DISPLAY is set (as tools/test does): then a
// missing display or a window that cannot be made is a failure.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/platform/linux/dialog_process.h"
#include "runtime/platform/linux/gl_backend_linux.h"
#include "runtime/platform/linux/host_view.h"
#include "runtime/platform/linux/sdl_native_window.h"
#include "runtime/platform/linux/uikit_host_linux.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"
#include "tests/support/project_texts.h"
#include "tests/support/x11/x11_display.h"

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

// Polls `done` every 50 ms for up to `seconds`.
bool Within(double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Pumps SDL's events into the view until the window has the size asked for (X applies it
// without a window manager at once; up to 5 s). The window goes to the screen's corner: X
// reads back only the pixels of a window that is wholly on the screen.
void ResizeWindow(SDL_Window* window, LinuxHostView& view, int width, int height) {
  SDL_SetWindowPosition(window, 0, 0);
  SDL_SetWindowSize(window, width, height);
  for (int i = 0; i < 250; ++i) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) view.HandleSdlEvent(event);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w == width && h == height) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  view.SetWindowSize(width, height);
}

// A frame with its top half red, its bottom half blue and a green column at its left edge.
void DrawMarkedFrame(LinuxGLBackend& backend, int32_t w, int32_t h) {
  glBindFramebuffer(GL_FRAMEBUFFER, backend.DefaultFramebuffer());
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, h / 2, w, h - h / 2);  // GL's rows count from the bottom
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, 0, 8, h);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// On the software renderer a window that shows the frame one pixel per pixel (1136 x 640: the
// view is 960 x 640 at (88, 0)) gets it through the X server's shared image, with no
// presenter's pass and no swap: the window shows the frame the right way up at the view's
// place, with black bars. A scaled view (400 x 200) is drawn and swapped by the presenter as
// before, and shows the same frame scaled. The guest's framebuffer and pixel-pack state come
// back as they were.
TEST_F(Windowed, TheSoftwareRendererPresentsThroughTheSharedImage) {
  test_support::X11Display x;
  ASSERT_TRUE(x.ok());
  uint64_t xid = 0;
  std::string why;
  ASSERT_TRUE(SdlX11WindowId(window_, &xid, &why)) << why;
  LinuxGLBackend backend;
  ASSERT_TRUE(backend.AttachWindow(window_));
  LinuxHostView view(backend, 480, 320, 2);
  ResizeWindow(window_, view, 1136, 640);
  ASSERT_EQ(view.frame(), (HostRect{88, 0, 960, 640}));
  ASSERT_TRUE(backend.EnsureWindow(480, 320, "surface"));
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer.find("llvmpipe") == std::string::npos &&
      renderer.find("softpipe") == std::string::npos) {
    GTEST_SKIP() << "a renderer with a GPU (" << renderer << ") presents through EGL";
  }
  int32_t w = 0, h = 0;
  backend.GetDrawableSize(&w, &h);
  ASSERT_EQ(w, 960);
  ASSERT_EQ(h, 640);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);  // the guest's own pack state
  std::string seen;  // what the window showed last, for the failure's message
  auto shows = [&](int32_t ww, int32_t wh, const std::vector<std::pair<int, int>>& points,
                   const std::vector<uint32_t>& colours) {
    int32_t pw = 0, ph = 0;
    const std::vector<uint32_t> pixels = x.pixels(xid, &pw, &ph);
    seen = std::to_string(pw) + " x " + std::to_string(ph) + ":";
    if (pw != ww || ph != wh) return false;
    bool all = true;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto [px, py] = points[i];
      const uint32_t p =
          pixels[static_cast<size_t>(py) * static_cast<size_t>(pw) + static_cast<size_t>(px)];
      char text[48];
      std::snprintf(text, sizeof text, " (%d, %d) %06x", px, py, p);
      seen += text;
      all = all && p == colours[i];
    }
    return all;
  };
  for (int i = 0; i < 3; ++i) {
    DrawMarkedFrame(backend, w, h);
    backend.Present();
  }
  EXPECT_EQ(backend.shared_presents(), 3u);
  EXPECT_EQ(backend.swapped_presents(), 0u);
  const std::vector<std::pair<int, int>> points = {
      {88 + 480, 100}, {88 + 480, 540}, {88 + 2, 300}, {88 + 20, 300}, {40, 300}, {1136 - 40, 300}};
  EXPECT_TRUE(Within(5, [&] {
    return shows(1136, 640, points,
                 {0xFF0000u, 0x0000FFu, 0x00FF00u, 0xFF0000u /* row 300: top half */, 0, 0});
  })) << "the window does not show the frame one pixel per pixel at (88, 0) with black bars: "
       << seen;
  GLint bound = 0, alignment = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  EXPECT_EQ(static_cast<uint32_t>(bound), backend.DefaultFramebuffer());
  EXPECT_EQ(alignment, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Scaled: the presenter's pass, the frame 300 x 200 at (50, 0).
  ResizeWindow(window_, view, 400, 200);
  DrawMarkedFrame(backend, w, h);
  backend.Present();
  EXPECT_EQ(backend.shared_presents(), 3u);
  EXPECT_EQ(backend.swapped_presents(), 1u);
  EXPECT_TRUE(Within(5, [&] {
    DrawMarkedFrame(backend, w, h);
    backend.Present();
    return shows(400, 200, {{200, 40}, {200, 160}, {20, 100}}, {0xFF0000u, 0x0000FFu, 0});
  })) << "the scaled window does not show the frame: " << seen;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child process of the shell: while its dialog is up, the process that shows it (the shell's
// own program in message-box mode); 0 when there is none.
pid_t ChildOf(pid_t shell) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadWhole(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (parent == shell && state != 'Z') return static_cast<pid_t>(std::stoi(name));
  }
  return 0;
}

// The shell's message-box process while its dialog is up (its own program started with
// "--message-box"; other children, such as a session bus a notification library starts for
// itself, are passed over); 0 when there is none.
pid_t MessageBoxOf(pid_t shell) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadWhole(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (parent != shell || state == 'Z') continue;
    const std::string cmdline = ReadWhole(entry.path() / "cmdline");
    if (cmdline.find("--message-box") != std::string::npos) {
      return static_cast<pid_t>(std::stoi(name));
    }
  }
  return 0;
}

// Gone, or a zombie nobody has reaped yet.
bool Ended(pid_t pid) {
  const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

bool EndsWithin(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 50 && !Ended(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Ended(pid);
}

// The windowed shell with its connection-failed dialog up (nothing listens on loopback port 1):
// Ctrl-C or SIGTERM ends it at once with status 130, and SIGKILL too ends it, each time taking
// the dialog (its message box process) with it.
TEST_F(Windowed, TheShellEndsAtOnceWithItsDialogUp) {
  const std::filesystem::path shell_binary =
      std::filesystem::path(test_support::projectBuildDir()) / "app" / "varkorealm";
  ASSERT_TRUE(std::filesystem::exists(shell_binary)) << shell_binary;
  const std::filesystem::path dir = test_support::makeTempDirectory("varko_dialog");
  ASSERT_FALSE(dir.empty());
  for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig);
    const std::filesystem::path log = dir / ("log" + std::to_string(sig) + ".txt");
    test_support::ChildProcess shell({shell_binary.string(), "--server", "127.0.0.1:1"}, log,
                                     test_support::appSandbox(dir / "sandbox"));
    pid_t box = 0;
    for (int i = 0; i < 1200 && box == 0; ++i) {  // up to 120 s: the loading comes first
      ASSERT_FALSE(shell.hasEnded()) << ReadWhole(log);
      ASSERT_EQ(ReadWhole(log).find("message box failed"), std::string::npos)
          << "the X display shows no message box (are its fonts installed?)\n" << ReadWhole(log);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      box = MessageBoxOf(shell.pid());
    }
    ASSERT_NE(box, 0) << "no dialog came up\n" << ReadWhole(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // shown, and waited for
    ASSERT_FALSE(Ended(box)) << ReadWhole(log);
    const pid_t shown_by = ChildOf(box);  // the process SDL forks to show it
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(shell.signal(sig));
    shell.wait(10);  // a shell still running then is killed, and has no exit code
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    if (sig != SIGKILL) {
      EXPECT_EQ(shell.exitCode(), std::optional<int>(130)) << "not ended by the signal\n"
                                                           << ReadWhole(log);
    }
    for (const pid_t dialog : {box, shown_by}) {
      if (dialog == 0) continue;
      EXPECT_TRUE(EndsWithin(dialog, 5)) << "the dialog outlived the shell";
      if (!Ended(dialog)) kill(dialog, SIGKILL);
    }
  }
  std::filesystem::remove_all(dir);
}

// The alert a windowed player meets when a link does not open (the settings' feedback link on a
// desktop without a mail program): the project's texts with the link in place of <url>, shown
// by the shell's message box child. The dialog, one long line before, is no wider than the
// shell's game window, and its Return key still answers it.
TEST_F(Windowed, TheLinkAlertIsNoWiderThanTheGameWindow) {
  test_support::X11Display x;
  ASSERT_TRUE(x.ok());
  const std::filesystem::path shell_binary =
      std::filesystem::path(test_support::projectBuildDir()) / "app" / "varkorealm";
  ASSERT_TRUE(std::filesystem::exists(shell_binary)) << shell_binary;
  const std::map<std::string, std::string> texts = test_support::projectTexts();
  AlertRequest request;
  request.title = texts.at("TID_LINK_NOT_OPENED_TITLE");
  request.message = texts.at("TID_LINK_NOT_OPENED");
  const std::string link =
      "mailto:feedback@varkorealm.example?subject=Varkorealm%20feedback%20v:1.70.0%20id:0-1";
  request.message.replace(request.message.find("<url>"), 5, link);
  request.buttons = {texts.at("TID_BUTTON_OKAY")};
  int32_t answer = -2;
  std::thread shown([&] { answer = ShowMessageBoxInChild(request, shell_binary.string()); });
  test_support::X11Display::WindowId dialog = 0;
  const bool up = Within(20, [&] { return (dialog = x.windowTitled(request.title)) != 0; });
  int32_t width = 0, height = 0;
  if (up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // mapped and drawn
    x.size(dialog, &width, &height);
    // Its picture, for a person to look at ("link_alert.png").
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> picture = x.pixels(dialog, &w, &h);
    if (!picture.empty()) {
      std::vector<uint8_t> rgba;
      for (const uint32_t p : picture) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                 static_cast<uint8_t>(p), 255});
      }
      ostrel::test::writePng(test_support::testOutputPath("link_alert.png"), w, h, rgba);
    }
    x.pressReturn(dialog);
  }
  shown.join();
  ASSERT_TRUE(up) << "no dialog came up";
  std::printf("link alert: %d x %d pixels\n", width, height);
  EXPECT_GT(width, 0);
  EXPECT_LE(width, static_cast<int32_t>(LinuxUIKitConfig{}.window_width))
      << "the alert is wider than the game window";
  EXPECT_EQ(answer, 0);
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// On X without a window manager (the virtual display of the windowed tests) nobody gives a
// window the focus: the windowed shell takes it back itself when that is the player's
// intent, or its game, paused while the window lost it, would never go on. Against the
// project's game server, once the village shows:
// - the window unmapped (as a desktop tool hides it) and mapped again: the game pauses, and
//   once shown again the window has the focus and the game draws (before, it stayed black);
// - the connection lost (the server stopped), its dialog up and given the focus (as a window
//   manager gives it to a new window), the server back and the dialog answered with Return:
//   the window has the focus again at once, so the game does not pause, and it logs in again.
TEST_F(Windowed, WithoutAWindowManagerTheShellTakesTheFocusBack) {
  test_support::X11Display x;
  ASSERT_TRUE(x.ok());
  if (x.hasWindowManager()) GTEST_SKIP() << "a window manager runs on this display";
  ASSERT_TRUE(test_support::builtProgramsExist());
  const std::filesystem::path dir = test_support::makeTempDirectory("varko_focus");
  ASSERT_FALSE(dir.empty());
  const std::filesystem::path db = dir / "game.sqlite";
  std::unique_ptr<test_support::ChildProcess> server;
  const std::string port = test_support::startGameServer(&server, db, dir / "server1.log");
  ASSERT_FALSE(port.empty()) << ReadWhole(dir / "server1.log");
  const std::filesystem::path log = dir / "shell.log";
  test_support::ChildProcess shell(
      {test_support::projectBuildDir() + "/app/varkorealm", "--server", "127.0.0.1:" + port},
      log, test_support::appSandbox(dir / "sandbox"));
  ASSERT_TRUE(Within(120, [&] {
    return shell.hasEnded() || ReadWhole(log).find("[tutorial] Defend Village: step 1") !=
                                   std::string::npos;
  })) << ReadWhole(log);
  ASSERT_FALSE(shell.hasEnded()) << ReadWhole(log);
  const test_support::X11Display::WindowId window = x.windowOfProcess(shell.pid());
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(Within(5, [&] { return x.focus() == window; })) << "SDL gives a new window the focus";
  ASSERT_TRUE(Within(5, [&] { return x.litPixels(window) > 100; })) << "the village is drawn";

  // Hidden and shown again.
  x.unmap(window);
  ASSERT_TRUE(Within(5, [&] { return Occurrences(ReadWhole(log), "[flow] paused") == 1; }))
      << ReadWhole(log);
  x.map(window);
  x.paintBlack(window);  // what X kept of the window's picture goes: only new frames show
  EXPECT_TRUE(Within(5, [&] { return x.focus() == window; }))
      << "the window shown again has no focus: " << x.focus();
  EXPECT_TRUE(Within(10, [&] { return x.litPixels(window) > 100; }))
      << "the game shown again draws nothing";
  if (x.focus() != window) x.setFocus(window);  // the next part on its own
  ASSERT_TRUE(Within(10, [&] {
    return ReadWhole(log).find("[flow] back after") != std::string::npos;
  })) << ReadWhole(log);

  // The server stops (it tells its players first): the maintenance dialog takes the focus, and
  // is answered once the server is back.
  server->stop();
  test_support::X11Display::WindowId dialog = 0;
  ASSERT_TRUE(Within(20, [&] { return (dialog = x.windowTitled("Maintenance")) != 0; }))
      << ReadWhole(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // shown, and waited for
  x.setFocus(dialog);
  const size_t loads = Occurrences(ReadWhole(log), "logic state 1 loaded");
  ASSERT_FALSE(
      test_support::startGameServer(&server, db, dir / "server2.log", {"--port", port}).empty())
      << ReadWhole(dir / "server2.log");
  x.pressReturn(dialog);
  EXPECT_TRUE(Within(5, [&] { return x.focus() == window; }))
      << "the focus stays where the dialog left it: " << x.focus() << ", the root "
      << x.root();
  if (x.focus() != window) x.setFocus(window);  // the game goes on to log in again
  EXPECT_TRUE(Within(60, [&] {
    return Occurrences(ReadWhole(log), "logic state 1 loaded") > loads;
  })) << ReadWhole(log);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // past the life cycle's settling
  EXPECT_EQ(Occurrences(ReadWhole(log), "[flow] paused"), 1u) << "paused by the dialog\n"
                                                       << ReadWhole(log);
  x.paintBlack(window);
  EXPECT_TRUE(Within(10, [&] { return x.litPixels(window) > 100; })) << "the game draws again";

  shell.stop();
  server->stop();
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace emu2
