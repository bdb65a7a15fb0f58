// Test doubles for the QuartzCore and EAGL handlers: a UIKit host with a configurable screen
// that records what the context handlers tell it, and a GL backend that records the calls the
// handlers make of it (including the host glRenderbufferStorage it hands out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/gl_backend.h"
#include "tests/runtime/core/abi/uikit_host_test_support.h"

namespace quartz_test {

// Answers as the base host does, with a window scale the test sets; records the GL context
// and layer operations and answers SetCurrentGLContext with set_current_answer.
class ScreenHost final : public abi_test::TestUIKitHost {
 public:
  bool set_current_answer = true;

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
    calls.push_back("SetDrawableSize(" + std::to_string(width) + "," + std::to_string(height) +
                    ")");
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
