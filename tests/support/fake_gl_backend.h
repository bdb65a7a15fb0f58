// The GL backend of the runtime's tests: no host GL at all. It records the backend operations it
// is asked for, answers with the drawable size and default framebuffer the test sets, hands out
// the host entries the test gives it (Add), and delivers the input events the test queues.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/platform/gl_backend.h"

namespace test_support {

class FakeGLBackend : public emu2::GLBackend {
 public:
  int32_t drawable_width = 0;
  int32_t drawable_height = 0;
  uint32_t default_framebuffer = 0;
  bool precision_qualifiers = true;
  bool entries_enabled = true;  // false: GetProcAddress finds nothing

  // "Name(args)" per backend operation and per call of a host entry that records itself
  // (RecordHostCall), in order.
  std::vector<std::string> calls;
  std::map<std::string, int> lookups;  // GetProcAddress calls per name
  int make_current = 0;
  int ticks = 0;
  std::function<void()> on_tick;
  std::deque<emu2::InputEvent> queue;

  // Makes GetProcAddress(name) answer `fn`.
  template <typename Fn>
  void Add(const char* name, Fn fn) {
    procs_[name] = reinterpret_cast<HostProc>(fn);
  }
  void Remove(const char* name) { procs_.erase(name); }

  // For host entries: appends to the calls of the backend that handed out an entry last.
  static void RecordHostCall(std::string call) {
    if (handing_out_ != nullptr) handing_out_->calls.push_back(std::move(call));
  }

  // Input events as the host view queues them.
  void Touch(uint32_t kind, uint32_t id, float x, float y) {
    emu2::InputEvent e;
    e.kind = kind;
    e.touch_id = id;
    e.x = x;
    e.y = y;
    queue.push_back(e);
  }
  void Text(const char* text) {
    emu2::InputEvent e;
    e.kind = emu2::InputEvent::kTextInserted;
    std::snprintf(e.text, sizeof e.text, "%s", text);
    queue.push_back(e);
  }
  void Backspace() {
    emu2::InputEvent e;
    e.kind = emu2::InputEvent::kBackspace;
    queue.push_back(e);
  }
  // A zoom (a desktop's wheel step or zoom key) by `scale` about the game point (x, y).
  void Zoom(float x, float y, float scale) {
    emu2::InputEvent e;
    e.kind = emu2::InputEvent::kZoom;
    e.x = x;
    e.y = y;
    e.scale = scale;
    queue.push_back(e);
  }

  ~FakeGLBackend() override {
    if (handing_out_ == this) handing_out_ = nullptr;
  }

  bool EnsureWindow(uint32_t width, uint32_t height, const char* title) override {
    calls.push_back("EnsureWindow(" + std::to_string(width) + "," + std::to_string(height) + "," +
                    title + ")");
    return true;
  }
  void MakeCurrent() override {
    ++make_current;
    calls.push_back("MakeCurrent()");
  }
  void Present() override { calls.push_back("Present()"); }
  void FrameTick() override {
    ++ticks;
    calls.push_back("FrameTick()");
    if (on_tick) on_tick();
  }
  HostProc GetProcAddress(const char* name) override {
    ++lookups[name];
    if (!entries_enabled) return nullptr;
    auto it = procs_.find(name);
    if (it == procs_.end()) return nullptr;
    handing_out_ = this;
    return it->second;
  }
  uint32_t DefaultFramebuffer() override { return default_framebuffer; }
  bool SupportsPrecisionQualifiers() override { return precision_qualifiers; }
  void GetDrawableSize(int32_t* width, int32_t* height) override {
    *width = drawable_width;
    *height = drawable_height;
  }
  void SetDrawableSize(uint32_t width, uint32_t height) override {
    calls.push_back("SetDrawableSize(" + std::to_string(width) + "," + std::to_string(height) +
                    ")");
  }
  bool PollEvent(emu2::InputEvent* out) override {
    if (queue.empty()) return false;
    *out = queue.front();
    queue.pop_front();
    return true;
  }

 private:
  std::map<std::string, HostProc> procs_;
  static inline FakeGLBackend* handing_out_ = nullptr;
};

}  // namespace test_support
