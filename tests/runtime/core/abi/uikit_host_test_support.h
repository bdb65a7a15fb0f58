// The base of the UIKit hosts the handler tests use: the fixed answers of an "iPhone" with a
// 480 x 320 game at scale 2 (each a field a test may change), every effect a no-op, and a
// record of calls that subclasses fill with Note() for the effects they want to observe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/uikit_host.h"

namespace abi_test {

class TestUIKitHost : public emu2::UIKitHost {
 public:
  bool pad = false;
  float scale = 2.0f;
  float window_scale = 1.0f;
  float game_width = 480;
  float game_height = 320;
  int32_t fps = 60;
  std::vector<std::string> calls;  // "Name(arg,...)" per noted effect, in order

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
  float WindowScale() override { return window_scale; }
  void OnSetDelegate(emu2::Emulator&, uint32_t) override {}
  uint32_t ApplicationState() override { return 0; }
  uint32_t StatusBarOrientation() override { return 3; }
  void SetStatusBarHidden(bool) override {}
  void SetStatusBarStyle(uint32_t) override {}
  void SetStatusBarOrientation(uint32_t, bool) override {}
  void SetIdleTimerDisabled(bool) override {}
  void SetNetworkActivityIndicatorVisible(bool) override {}
  void BeginIgnoringInteractionEvents() override {}
  void EndIgnoringInteractionEvents() override {}
  bool OpenURL(emu2::Emulator&, uint32_t) override { return false; }
  bool CanOpenURL(emu2::Emulator&, uint32_t) override { return false; }
  void RegisterForRemoteNotifications(emu2::Emulator&) override {}
  uint32_t BeginBackgroundTask(emu2::Emulator&) override { return 0; }
  void EndBackgroundTask(emu2::Emulator&, uint32_t) override {}
  uint32_t KeyWindow() override { return 0; }
  void OnMakeKeyAndVisible(emu2::Emulator&, uint32_t) override {}
  void OnSetRootViewController(emu2::Emulator&, uint32_t, uint32_t) override {}
  void OnGLLayerCreated(emu2::Emulator&, uint32_t, uint32_t) override {}
  void OnGLContextCreated(emu2::Emulator&, uint32_t, uint32_t) override {}
  bool SetCurrentGLContext(emu2::Emulator&, uint32_t) override { return true; }
  void SetKeyboardVisible(bool) override {}
  int32_t ShowModalAlert(std::string_view, std::string_view, std::string_view,
                         std::span<const std::string_view>) override {
    return 0;
  }

 protected:
  // Appends "name(arg,...)" to calls, each argument as an unsigned number.
  template <typename... A>
  void Note(const char* name, A... args) {
    std::string s = std::string(name) + "(";
    bool first = true;
    ((s += (first ? "" : ","), s += std::to_string(static_cast<uint64_t>(args)), first = false),
     ...);
    calls.push_back(s + ")");
  }
};

}  // namespace abi_test
