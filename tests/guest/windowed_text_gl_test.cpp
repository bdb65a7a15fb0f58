// Typing through SDL into the engine's input field, on a real SDL window (tools/test runs it
// under Xvfb; without a display it is skipped, unless VARKO_REQUIRE_DISPLAY is set): the field
// asks for the keyboard, the guest's KeyInput becomes first responder, the UIKit host makes the
// host view take SDL text input on the main thread, SDL text and key events go through the host
// view and the input queue, and the frame loop hands them to KeyInput, which reports to the
// field.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/ostrel/gui/input_field.h"
#include "common/platform/host_platform.h"
#include "guest/text_input/key_input.h"
#include "runtime/platform/linux/gl_backend_linux.h"
#include "runtime/platform/linux/host_view.h"
#include "runtime/platform/linux/main_queue.h"
#include "runtime/platform/linux/uikit_host_linux.h"
#include "runtime/root/emulation_setup.h"
#include "runtime/core/runtime/pending_calls.h"
#include "runtime/root/frame_loop.h"
#include "tests/support/synthetic_guest.h"

// SDL's video start-up opens D-Bus, whose library keeps an allocation it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace guest::text_input {
namespace {

const guestkit::BuiltImage* g_image = nullptr;
const guestkit::BuiltImage& TestImage() { return *g_image; }

class KeyInputPlatform : public ostrel::HostPlatform {
 public:
  explicit KeyInputPlatform(guestkit::CpuState* cpu) : m_cpu(cpu) {}
  std::unique_ptr<ostrel::TextInputEditor> createTextInput() override {
    return NewKeyInputEditor(m_cpu);
  }

 private:
  guestkit::CpuState* m_cpu;
};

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
    window_ = SDL_CreateWindow("text test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 480,
                               320, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // Hands every queued SDL event to the host view.
  // Answers how many the view used.
  static int Pump(emu2::LinuxHostView& view) {
    int used = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) used += view.HandleSdlEvent(event) ? 1 : 0;
    return used;
  }
  void PushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(window_);
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  void PushKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(window_);
    event.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  SDL_Window* window_ = nullptr;
};

TEST_F(Windowed, TypedTextReachesTheInputFieldThroughSdl) {
  emu2::MainQueue queue;  // this thread is its main thread
  emu2::LinuxUIKitConfig config;
  config.window_width = 480;
  config.window_height = 320;
  config.main_queue = &queue;
  config.alert_parent = window_;
  emu2::LinuxUIKitHost host(config);
  emu2::LinuxGLBackend backend;
  ASSERT_TRUE(backend.AttachWindow(window_));
  emu2::LinuxHostView view(backend, host.GameWidth(), host.GameHeight(), host.GameScale());
  view.SetWindowSize(480, 320);
  host.SetHostView(&view);

  test_support::Guest guest(&host, &backend);
  emu2::RunEmulationSetup(guest.emulator());
  guestkit::ImageBuilder b;
  AddKeyInput(b, &TestImage);
  guest.Boot(b.Build());
  g_image = &guest.image();
  emu2::FrameLoop loop(guest.emulator(), backend, guest.cpu(), nullptr, &host,
                       emu2::FramePacing{false, nullptr, nullptr});
  KeyInputPlatform platform(&guest.cpu());
  ostrel::ScopedPlatform installed(&platform);

  {
    ostrel::InputField field(nullptr);
    field.setText("Village");
    field.setKeyboardVisible(true);
    PushText("x");  // before the host view is first responder: not taken
    Pump(view);
    queue.Drain();  // the UIKit host's keyboard request runs on the main thread
    ASSERT_TRUE(view.is_first_responder());

    PushText(" h\xC3\xA9");
    PushText("!");
    PushKey(SDLK_BACKSPACE);
    EXPECT_EQ(Pump(view), 3);
    loop.RunFrame();
    armv7re::DrainPendingCalls({&guest.emulator(), &guest.cpu(), nullptr});
    EXPECT_EQ(std::string(field.getText().c_str()), "Village h\xC3\xA9");

    PushKey(SDLK_RETURN);  // the keyboard closes
    Pump(view);
    loop.RunFrame();
    armv7re::DrainPendingCalls({&guest.emulator(), &guest.cpu(), nullptr});
    queue.Drain();
    EXPECT_FALSE(field.isKeyboardVisible());
    EXPECT_FALSE(view.is_first_responder());
    EXPECT_EQ(std::string(field.getText().c_str()), "Village h\xC3\xA9");
  }
  g_image = nullptr;
}

// Two fields, as the alliance form's name and description: the tap on the second hides the
// first's keyboard and asks for its own, and what is typed after it goes into the second only,
// however the main thread's keyboard requests and the typed events interleave.
TEST_F(Windowed, TypingAfterTheFocusMovesGoesIntoTheTappedField) {
  emu2::MainQueue queue;  // this thread is its main thread
  emu2::LinuxUIKitConfig config;
  config.window_width = 480;
  config.window_height = 320;
  config.main_queue = &queue;
  config.alert_parent = window_;
  emu2::LinuxUIKitHost host(config);
  emu2::LinuxGLBackend backend;
  ASSERT_TRUE(backend.AttachWindow(window_));
  emu2::LinuxHostView view(backend, host.GameWidth(), host.GameHeight(), host.GameScale());
  view.SetWindowSize(480, 320);
  host.SetHostView(&view);

  test_support::Guest guest(&host, &backend);
  emu2::RunEmulationSetup(guest.emulator());
  guestkit::ImageBuilder b;
  AddKeyInput(b, &TestImage);
  guest.Boot(b.Build());
  g_image = &guest.image();
  emu2::FrameLoop loop(guest.emulator(), backend, guest.cpu(), nullptr, &host,
                       emu2::FramePacing{false, nullptr, nullptr});
  KeyInputPlatform platform(&guest.cpu());
  ostrel::ScopedPlatform installed(&platform);
  const auto typeAndRun = [&](const char* text) {
    PushText(text);
    Pump(view);
    loop.RunFrame();
    armv7re::DrainPendingCalls({&guest.emulator(), &guest.cpu(), nullptr});
  };

  {
    ostrel::InputField name(nullptr);
    ostrel::InputField description(nullptr);
    name.setKeyboardVisible(true);
    queue.Drain();
    typeAndRun("Oak");
    // The tap on the description: the form hides every keyboard and shows the tapped field's.
    name.setKeyboardVisible(false);
    description.setKeyboardVisible(false);
    description.setKeyboardVisible(true);
    queue.Drain();
    ASSERT_TRUE(view.is_first_responder());
    typeAndRun("We hold");
    EXPECT_EQ(std::string(name.getText().c_str()), "Oak");
    EXPECT_EQ(std::string(description.getText().c_str()), "We hold");
    EXPECT_FALSE(name.isKeyboardVisible());
    EXPECT_TRUE(description.isKeyboardVisible());
    // And back to the name.
    description.setKeyboardVisible(false);
    name.setKeyboardVisible(true);
    queue.Drain();
    typeAndRun(" Guard");
    EXPECT_EQ(std::string(name.getText().c_str()), "Oak Guard");
    EXPECT_EQ(std::string(description.getText().c_str()), "We hold");
  }
  g_image = nullptr;
}

}  // namespace
}  // namespace guest::text_input
