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

// The host side of typing, on the fixture's window: the main-thread queue (this thread is its
// main thread), the UIKit host, the GL backend and host view, a guest with KeyInput, the frame
// loop, and the platform whose text inputs are KeyInputs. Made in that order and undone in the
// reverse one.
struct TypingRig {
  explicit TypingRig(SDL_Window* window) : host(Config(window, &queue)) {
    if (!backend.AttachWindow(window)) return;
    view.emplace(backend, host.GameWidth(), host.GameHeight(), host.GameScale());
    view->SetWindowSize(480, 320);
    host.SetHostView(&*view);
    guest.emplace(&host, &backend);
    emu2::RunEmulationSetup(guest->emulator());
    guestkit::ImageBuilder b;
    AddKeyInput(b, &TestImage);
    guest->Boot(b.Build());
    g_image = &guest->image();
    loop.emplace(guest->emulator(), backend, guest->cpu(), nullptr, &host,
                 emu2::FramePacing{false, nullptr, nullptr});
    platform.emplace(&guest->cpu());
    installed.emplace(&*platform);
  }
  ~TypingRig() {
    installed.reset();
    platform.reset();
    loop.reset();
    g_image = nullptr;
    guest.reset();
    host.SetHostView(nullptr);
    view.reset();
  }
  bool ready() const { return installed.has_value(); }
  // Runs one frame and the guest calls it posted.
  void RunFrame() {
    loop->RunFrame();
    armv7re::DrainPendingCalls({&guest->emulator(), &guest->cpu(), nullptr});
  }

  static emu2::LinuxUIKitConfig Config(SDL_Window* window, emu2::MainQueue* queue) {
    emu2::LinuxUIKitConfig config;
    config.window_width = 480;
    config.window_height = 320;
    config.main_queue = queue;
    config.alert_parent = window;
    return config;
  }

  emu2::MainQueue queue;
  emu2::LinuxUIKitHost host;
  emu2::LinuxGLBackend backend;
  std::optional<emu2::LinuxHostView> view;
  std::optional<test_support::Guest> guest;
  std::optional<emu2::FrameLoop> loop;
  std::optional<KeyInputPlatform> platform;
  std::optional<ostrel::ScopedPlatform> installed;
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
  TypingRig rig(window_);
  ASSERT_TRUE(rig.ready());
  emu2::MainQueue& queue = rig.queue;
  emu2::LinuxHostView& view = *rig.view;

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
    rig.RunFrame();
    EXPECT_EQ(std::string(field.getText().c_str()), "Village h\xC3\xA9");

    PushKey(SDLK_RETURN);  // the keyboard closes
    Pump(view);
    rig.RunFrame();
    queue.Drain();
    EXPECT_FALSE(field.isKeyboardVisible());
    EXPECT_FALSE(view.is_first_responder());
    EXPECT_EQ(std::string(field.getText().c_str()), "Village h\xC3\xA9");
  }
}

// Two fields, as the alliance form's name and description: the tap on the second hides the
// first's keyboard and asks for its own, and what is typed after it goes into the second only,
// however the main thread's keyboard requests and the typed events interleave.
TEST_F(Windowed, TypingAfterTheFocusMovesGoesIntoTheTappedField) {
  TypingRig rig(window_);
  ASSERT_TRUE(rig.ready());
  emu2::MainQueue& queue = rig.queue;
  emu2::LinuxHostView& view = *rig.view;
  const auto typeAndRun = [&](const char* text) {
    PushText(text);
    Pump(view);
    rig.RunFrame();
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
}

}  // namespace
}  // namespace guest::text_input
