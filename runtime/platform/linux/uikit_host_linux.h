// emu2::UIKitHost on Linux: device answers from a small configuration, the keyboard toggle
// through SDL's text input, modal alerts through SDL message boxes or, headless, a scripted
// answer.
//
// The screen is the configured window: window_width x window_height window pixels at
// screen_scale pixels per point. The defaults model the machine the guest is told it runs on,
// an "iPhone5,1": a 1136 x 640 window = a 568 x 320 point screen at scale 2, 60 frames per
// second. From that screen the game size is fixed once, as large as the screen allows at the
// game's aspect ratio (1.5 on a phone, 4:3 on a pad): 480 x 320 points at game scale 2 for the
// defaults, so the drawable is 960 x 640 pixels.
//
// Main thread: the thread that drains the MainQueue (the shell's SDL loop). Keyboard requests
// are posted to it and not waited for. A modal alert is posted to it and the emulator thread
// waits for the answer; if the main thread does not pick the alert up within
// alert_pickup_timeout (no loop drains the queue, or the queue was closed) the alert counts as
// not shown and the answer is 0, so the emulator thread never waits for ever on an alert nobody
// can see. Headless there is no main-thread loop: keyboard requests run on the calling thread
// and alerts are answered by the scripted policy at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/uikit_host.h"

struct SDL_Window;

namespace emu2 {

class LinuxHostView;
class MainQueue;

// An alert as it is shown: texts are valid UTF-8; an empty title or message means none.
struct AlertRequest {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // position = the index reported to the guest
};

struct LinuxUIKitConfig {
  uint32_t window_width = 1136;  // 0 x 0: no screen (a phone gets 480 x 320 points)
  uint32_t window_height = 640;
  float screen_scale = 2.0f;           // window pixels per point; the game sees at most 2
  int32_t max_frames_per_second = 60;  // 0: unknown, 60 is used
  bool pad = false;                    // an "iPad1,1" instead of an "iPhone5,1"

  bool headless = false;
  int32_t headless_alert_button = 0;  // the scripted answer; 0 when out of range

  MainQueue* main_queue = nullptr;  // null: the process-wide queue
  SDL_Window* alert_parent = nullptr;
  std::chrono::milliseconds alert_pickup_timeout{3000};
  // Shows an alert on the main thread and returns the position of the tapped button, or a
  // negative value when it could not be shown or was closed without a button. Null: an SDL
  // message box.
  std::function<int32_t(const AlertRequest&)> alert_presenter;
};

// The game size the guest sees for a screen of screen_width x screen_height points whose scale
// is screen_scale (no screen when either size or the scale is not positive).
struct GameSize {
  float width;
  float height;
  float scale;  // game scale: 2 on a phone, 1 on a pad
};
GameSize ComputeGameSize(float screen_width, float screen_height, float screen_scale, bool pad);

class LinuxUIKitHost final : public UIKitHost {
 public:
  explicit LinuxUIKitHost(LinuxUIKitConfig config = {});
  ~LinuxUIKitHost() override = default;

  std::string_view SystemVersion() override { return "8.0"; }
  std::string_view SystemName() override { return "iPhone OS"; }
  std::string_view Model() override { return pad_ ? "iPad" : "iPhone"; }
  std::string_view DeviceName() override { return Model(); }
  std::string_view Machine() override { return pad_ ? "iPad1,1" : "iPhone5,1"; }
  uint32_t UserInterfaceIdiom() override { return pad_ ? 1 : 0; }
  float ScreenScale() override { return screen_scale_; }
  float GameWidth() override { return game_width_; }
  float GameHeight() override { return game_height_; }
  int32_t MaxFramesPerSecond() override { return max_fps_; }
  float WindowScale() override { return 1.0f; }
  void OnSetDelegate(Emulator&, uint32_t) override {}
  uint32_t ApplicationState() override { return 0; }      // active
  uint32_t StatusBarOrientation() override { return 3; }  // landscape, home button right
  void SetStatusBarHidden(bool) override {}
  void SetStatusBarStyle(uint32_t) override {}
  void SetStatusBarOrientation(uint32_t, bool) override {}
  void SetIdleTimerDisabled(bool) override {}
  void SetNetworkActivityIndicatorVisible(bool) override {}
  void BeginIgnoringInteractionEvents() override {}
  void EndIgnoringInteractionEvents() override {}
  bool OpenURL(Emulator&, uint32_t) override { return false; }
  bool CanOpenURL(Emulator&, uint32_t) override { return false; }
  void RegisterForRemoteNotifications(Emulator&) override {}
  uint32_t BeginBackgroundTask(Emulator&) override { return 0; }
  void EndBackgroundTask(Emulator&, uint32_t) override {}
  uint32_t KeyWindow() override { return 0; }
  void OnMakeKeyAndVisible(Emulator&, uint32_t) override {}
  void OnSetRootViewController(Emulator&, uint32_t, uint32_t) override {}
  void OnGLLayerCreated(Emulator&, uint32_t, uint32_t) override {}
  void OnGLContextCreated(Emulator&, uint32_t, uint32_t) override {}
  bool SetCurrentGLContext(Emulator&, uint32_t) override { return true; }
  void SetKeyboardVisible(bool visible) override;
  int32_t ShowModalAlert(std::string_view title, std::string_view message,
                         std::string_view cancel_title,
                         std::span<const std::string_view> other_titles) override;

  // The game scale (pixels per game point), for the shell's host view.
  float GameScale() const { return screen_scale_; }

  // The view whose text input the keyboard requests turn on and off (null: none). Set by the
  // shell on the main thread; the view must outlive the host or be detached first.
  void SetHostView(LinuxHostView* view) { host_view_.store(view, std::memory_order_release); }

  // The alert the guest's texts make: title and message dropped when empty or not UTF-8; the
  // cancel title (if not empty) and then every other title, empty ones included, as buttons,
  // ill-formed bytes shown as U+FFFD, so that no button goes missing and the indexes stay the
  // guest's; "OK" when there is no button.
  static AlertRequest MakeAlertRequest(std::string_view title, std::string_view message,
                                       std::string_view cancel_title,
                                       std::span<const std::string_view> other_titles);

 private:
  int32_t ShowOnMainThread(const AlertRequest& request);

  LinuxUIKitConfig config_;
  float screen_scale_ = 2.0f;
  float game_width_ = 0;
  float game_height_ = 0;
  bool pad_ = false;
  int32_t max_fps_ = 60;
  std::atomic<LinuxHostView*> host_view_{nullptr};
};

// An alert's message with line breaks put in, so that no line holds more than `columns`
// characters (UTF-8 code points): at the blank before a word that would not fit (the blank
// goes), and a word longer than a line (a link) cut into pieces of a line each, on a line of
// its own. Line breaks already there stay; nothing else changes.
inline constexpr size_t kAlertColumns = 60;
std::string WrapAlertMessage(std::string_view message, size_t columns = kAlertColumns);

// Shows `request` as an SDL message box (parent may be null); the tapped position or -1. SDL's
// box neither wraps its message nor limits its width, so the message is wrapped first
// (WrapAlertMessage): one long line (a link) made a dialog wider than the game's window.
int32_t ShowSdlMessageBox(const AlertRequest& request, SDL_Window* parent);

}  // namespace emu2
