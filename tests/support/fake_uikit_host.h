// The UIKit host of the runtime's tests: the fixed answers of an "iPhone" with a 480 x 320 game
// at scale 2 (each a field a test may change), a record of the effects the handlers ask of it,
// and alerts answered from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/platform/uikit_host.h"

namespace test_support {

// One alert as the host was asked to show it.
struct AlertShown {
  std::string title;
  std::string message;
  std::string cancel_title;
  std::vector<std::string> other_titles;
};

class FakeUIKitHost final : public emu2::UIKitHost {
 public:
  // Answers.
  bool pad = false;
  float scale = 2.0f;
  float window_scale = 1.0f;
  float game_width = 480;
  float game_height = 320;
  int32_t fps = 60;
  uint32_t background_task = 7;
  bool set_current_answer = true;
  std::string system_version = "8.0";
  std::string machine;                // empty: "iPad1,1" on a pad, else "iPhone5,1"
  std::deque<int32_t> alert_answers;  // one per alert, in order; 0 once the script is empty

  // Effects: "Name(arg,...)" per call, in order, each argument as an unsigned number; the GL
  // layer notices, keyboard requests and alerts also in lists of their own.
  std::vector<std::string> calls;
  std::vector<std::pair<uint32_t, uint32_t>> gl_layers;  // (view, layer) per OnGLLayerCreated
  std::vector<bool> keyboard;                            // per SetKeyboardVisible
  std::vector<AlertShown> alerts;

  std::string_view SystemVersion() override { return system_version; }
  std::string_view SystemName() override { return "iPhone OS"; }
  std::string_view Model() override { return pad ? "iPad" : "iPhone"; }
  std::string_view DeviceName() override { return pad ? "Test iPad" : "Test iPhone"; }
  std::string_view Machine() override {
    if (!machine.empty()) return machine;
    return pad ? "iPad1,1" : "iPhone5,1";
  }
  uint32_t UserInterfaceIdiom() override { return pad ? 1 : 0; }
  float ScreenScale() override { return scale; }
  float GameWidth() override { return game_width; }
  float GameHeight() override { return game_height; }
  int32_t MaxFramesPerSecond() override { return fps; }
  float WindowScale() override { return window_scale; }
  uint32_t ApplicationState() override { return 0; }
  uint32_t StatusBarOrientation() override { return 3; }
  uint32_t KeyWindow() override { return 0; }

  void OnSetDelegate(emu2::Emulator&, uint32_t delegate) override {
    Note("OnSetDelegate", delegate);
  }
  void SetStatusBarHidden(bool hidden) override { Note("SetStatusBarHidden", hidden); }
  void SetStatusBarStyle(uint32_t style) override { Note("SetStatusBarStyle", style); }
  void SetStatusBarOrientation(uint32_t orientation, bool animated) override {
    Note("SetStatusBarOrientation", orientation, animated);
  }
  void SetIdleTimerDisabled(bool disabled) override { Note("SetIdleTimerDisabled", disabled); }
  void SetNetworkActivityIndicatorVisible(bool visible) override {
    Note("SetNetworkActivityIndicatorVisible", visible);
  }
  void BeginIgnoringInteractionEvents() override { Note("BeginIgnoringInteractionEvents"); }
  void EndIgnoringInteractionEvents() override { Note("EndIgnoringInteractionEvents"); }
  bool OpenURL(emu2::Emulator&, uint32_t url) override {
    Note("OpenURL", url);
    return false;
  }
  bool CanOpenURL(emu2::Emulator&, uint32_t url) override {
    Note("CanOpenURL", url);
    return false;
  }
  void RegisterForRemoteNotifications(emu2::Emulator&) override {
    Note("RegisterForRemoteNotifications");
  }
  uint32_t BeginBackgroundTask(emu2::Emulator&) override {
    Note("BeginBackgroundTask");
    return background_task;
  }
  void EndBackgroundTask(emu2::Emulator&, uint32_t task) override {
    Note("EndBackgroundTask", task);
  }
  void OnMakeKeyAndVisible(emu2::Emulator&, uint32_t window) override {
    Note("OnMakeKeyAndVisible", window);
  }
  void OnSetRootViewController(emu2::Emulator&, uint32_t window, uint32_t controller) override {
    Note("OnSetRootViewController", window, controller);
  }
  void OnGLLayerCreated(emu2::Emulator&, uint32_t view, uint32_t layer) override {
    Note("OnGLLayerCreated", view, layer);
    gl_layers.emplace_back(view, layer);
  }
  void OnGLContextCreated(emu2::Emulator&, uint32_t context, uint32_t api) override {
    Note("OnGLContextCreated", context, api);
  }
  bool SetCurrentGLContext(emu2::Emulator&, uint32_t context) override {
    Note("SetCurrentGLContext", context);
    return set_current_answer;
  }
  void SetKeyboardVisible(bool visible) override {
    Note("SetKeyboardVisible", visible);
    keyboard.push_back(visible);
  }
  int32_t ShowModalAlert(std::string_view title, std::string_view message,
                         std::string_view cancel_title,
                         std::span<const std::string_view> other_titles) override {
    alerts.push_back({std::string(title), std::string(message), std::string(cancel_title),
                      std::vector<std::string>(other_titles.begin(), other_titles.end())});
    if (alert_answers.empty()) return 0;
    const int32_t answer = alert_answers.front();
    alert_answers.pop_front();
    return answer;
  }

 private:
  template <typename... A>
  void Note(const char* name, A... args) {
    std::string s = std::string(name) + "(";
    bool first = true;
    ((s += (first ? "" : ","), s += std::to_string(static_cast<uint64_t>(args)), first = false),
     ...);
    calls.push_back(s + ")");
  }
};

}  // namespace test_support
