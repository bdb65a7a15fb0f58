// Test doubles for the QuartzCore and EAGL handlers: a UIKit host with a configurable screen
// that records what the context handlers tell it, and a GL backend that records the calls the
// handlers make of it (including the host glRenderbufferStorage it hands out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/gl_backend.h"
#include "runtime/platform/uikit_host.h"

namespace quartz_test {

class ScreenHost final : public emu2::UIKitHost {
 public:
  float scale = 2.0f;
  float window_scale = 1.0f;
  float game_width = 480;
  float game_height = 320;
  bool set_current_answer = true;
  std::vector<std::string> calls;  // "Name(arg,...)" for the GL context and layer operations

  std::string_view SystemVersion() override { return "8.0"; }
  std::string_view SystemName() override { return "iPhone OS"; }
  std::string_view Model() override { return "iPhone"; }
  std::string_view DeviceName() override { return "Test iPhone"; }
  std::string_view Machine() override { return "iPhone5,1"; }
  uint32_t UserInterfaceIdiom() override { return 0; }
  float ScreenScale() override { return scale; }
  float GameWidth() override { return game_width; }
  float GameHeight() override { return game_height; }
  int32_t MaxFramesPerSecond() override { return 60; }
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
  void Unused29() override {}
  void OnMakeKeyAndVisible(emu2::Emulator&, uint32_t) override {}
  void OnSetRootViewController(emu2::Emulator&, uint32_t, uint32_t) override {}
  void OnGLLayerCreated(emu2::Emulator&, uint32_t view, uint32_t layer) override {
    Note("OnGLLayerCreated", view, layer);
  }
  void OnGLContextCreated(emu2::Emulator&, uint32_t context, uint32_t api) override {
    Note("OnGLContextCreated", context, api);
  }
  bool SetCurrentGLContext(emu2::Emulator&, uint32_t context) override {
    Note("SetCurrentGLContext", context);
    return set_current_answer;
  }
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

// Records every backend operation as "Name(args)"; the drawable size is whatever the test sets.
class RecordingBackend final : public emu2::GLBackend {
 public:
  int32_t drawable_width = 0;
  int32_t drawable_height = 0;
  bool has_renderbuffer_storage = true;
  std::vector<std::string> calls;

  bool EnsureWindow(uint32_t width, uint32_t height, const char* title) override {
    calls.push_back("EnsureWindow(" + std::to_string(width) + "," + std::to_string(height) + "," +
                    title + ")");
    return true;
  }
  void MakeCurrent() override { calls.push_back("MakeCurrent()"); }
  void Present() override { calls.push_back("Present()"); }
  bool IsAvailable() override { return true; }
  void FrameTick() override { calls.push_back("FrameTick()"); }
  HostProc GetProcAddress(const char* name) override {
    if (std::string(name) == "glRenderbufferStorage" && has_renderbuffer_storage) {
      recording_ = this;
      return reinterpret_cast<HostProc>(&RenderbufferStorage);
    }
    return nullptr;
  }
  uint32_t DefaultFramebuffer() override { return 0; }
  bool SupportsPrecisionQualifiers() override { return true; }
  void GetDrawableSize(int32_t* width, int32_t* height) override {
    *width = drawable_width;
    *height = drawable_height;
  }
  void SetDrawableSize(uint32_t width, uint32_t height) override {
    calls.push_back("SetDrawableSize(" + std::to_string(width) + "," + std::to_string(height) + ")");
  }
  bool PollEvent(emu2::InputEvent*) override { return false; }

 private:
  // The host entry handed out; it records into the backend that handed it out last.
  static void RenderbufferStorage(uint32_t target, uint32_t format, int32_t width, int32_t height) {
    recording_->calls.push_back("glRenderbufferStorage(" + std::to_string(target) + "," +
                                std::to_string(format) + "," + std::to_string(width) + "," +
                                std::to_string(height) + ")");
  }
  static inline RecordingBackend* recording_ = nullptr;
};

}  // namespace quartz_test
