// A UIKit host for tests: fixed answers (an "iPhone" with a 480 x 320 game at scale 2 unless
// told otherwise) and a record of every effect the handlers ask of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/uikit_host.h"

namespace uikit_test {

class FakeUIKitHost final : public emu2::UIKitHost {
 public:
  bool pad = false;
  float scale = 2.0f;
  float game_width = 480;
  float game_height = 320;
  int32_t fps = 60;
  uint32_t background_task = 7;
  std::vector<std::string> calls;  // "Name(arg,...)" per effect, in order

  std::string_view SystemVersion() override { return "8.0"; }
  std::string_view SystemName() override { return "iPhone OS"; }
  std::string_view Model() override { return pad ? "iPad" : "iPhone"; }
  std::string_view DeviceName() override { return pad ? "Test iPad" : "Test iPhone"; }
  std::string_view Machine() override { return pad ? "iPad1,1" : "iPhone5,1"; }
  uint32_t UserInterfaceIdiom() override { return pad ? 1 : 0; }
  float ScreenScale() override { return scale; }
  float GameWidth() override { return game_width; }
  float GameHeight() override { return game_height; }
  int32_t MaxFramesPerSecond() override { return fps; }
  float WindowScale() override { return 1.0f; }
  void OnSetDelegate(emu2::Emulator&, uint32_t delegate) override {
    Note("OnSetDelegate", delegate);
  }
  uint32_t ApplicationState() override { return 0; }
  uint32_t StatusBarOrientation() override { return 3; }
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
  void EndBackgroundTask(emu2::Emulator&, uint32_t task) override { Note("EndBackgroundTask", task); }
  uint32_t KeyWindow() override { return 0; }
  void Unused29() override {}
  void OnMakeKeyAndVisible(emu2::Emulator&, uint32_t window) override {
    Note("OnMakeKeyAndVisible", window);
  }
  void OnSetRootViewController(emu2::Emulator&, uint32_t window, uint32_t controller) override {
    Note("OnSetRootViewController", window, controller);
  }
  void OnGLLayerCreated(emu2::Emulator&, uint32_t, uint32_t) override {}
  void OnGLContextCreated(emu2::Emulator&, uint32_t, uint32_t) override {}
  bool SetCurrentGLContext(emu2::Emulator&, uint32_t) override { return true; }
  void SetKeyboardVisible(bool) override {}
  int32_t ShowModalAlert(std::string_view, std::string_view, std::string_view,
                         std::span<const std::string_view>) override {
    return 0;
  }

 private:
  template <typename... A>
  void Note(const char* name, A... args) {
    std::string s = std::string(name) + "(";
    bool first = true;
    ((s += (first ? "" : ","), s += std::to_string(static_cast<uint64_t>(args)), first = false), ...);
    calls.push_back(s + ")");
  }
};

}  // namespace uikit_test
