// The frame loop: the rest of the emulator thread's life after the boot. It stands in for the
// run loop of the guest's main thread. Each frame it
//   1. ticks the GL backend;
//   2. re-stores the guest's screen colour renderbuffer (and sets the viewport) when the
//      drawable size changed;
//   3. turns the queued input events into pending calls: touches (began, moved, ended,
//      cancelled) and zooms (zoomBy:atTouch:, a desktop's wheel and zoom keys) on the
//      touch-target view, typed text and backspace on the first responder, the application's
//      life cycle (applicationWillResignActive:, applicationDidEnterBackground:,
//      applicationWillEnterForeground:, applicationDidBecomeActive:) on the application
//      delegate, each only when the receiver has a guest method for it;
//   4. posts a call for every display link that is not paused;
//   5. drains the pending calls when at least one link fired; a frame without a firing link is
//      idle, and more than fps x 10 idle frames in a row end the loop;
//   6. sleeps until the frame's deadline (one period of the screen's rate later).
//
// Runs on the emulator thread only; the input queue is the GL backend's, filled on the host
// main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/platform/gl_backend.h"

namespace armv7re {
class FunctionTable;
}

namespace emu2 {

class Emulator;
class UIKitHost;

// GL enums the loop uses on the host.
inline constexpr uint32_t kGlRenderbuffer = 0x8D41;  // GL_RENDERBUFFER
inline constexpr uint32_t kGlRgba8 = 0x8058;         // GL_RGBA8 (GL_RGBA8_OES)

// How the loop keeps time. The default sleeps on the steady clock; tests and benchmarks either
// turn pacing off or hand in a clock and a sleep of their own.
struct FramePacing {
  using Clock = std::chrono::steady_clock;
  bool enabled = true;
  std::function<Clock::time_point()> now;               // null: Clock::now
  std::function<void(std::chrono::nanoseconds)> sleep;  // null: std::this_thread::sleep_for
};

class FrameLoop {
 public:
  // `table` is where the drain reads the function table from (see DrainContext); `host` gives
  // the frame rate (60 when null or when it answers 0). The backend and the Emulator must
  // outlive the loop.
  FrameLoop(Emulator& emulator, GLBackend& backend, armv7re::CpuState& cpu,
            armv7re::FunctionTable* const* table, UIKitHost* host, FramePacing pacing = {});
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // One frame, steps 1 to 6. False when the idle limit has been exceeded (the loop is over).
  bool RunFrame();
  // Frames until RunFrame answers false; answers the number of frames run.
  uint64_t Run();

  int32_t fps() const { return fps_; }
  uint64_t idle_limit() const { return idle_limit_; }
  uint64_t idle_frames() const { return idle_frames_; }
  std::chrono::nanoseconds period() const { return period_; }
  // Frames that drained (a display link fired in them).
  uint64_t drained_frames() const { return drained_frames_; }
  // Touches that have begun and not yet ended, as {touch id, touch object} in order of began.
  struct ActiveTouch {
    uint32_t id;
    uint32_t touch;
  };
  const std::vector<ActiveTouch>& active_touches() const { return active_touches_; }

  // One input event, as step 3 handles it (public for the benchmark and tests).
  void HandleInput(const InputEvent& event);

 private:
  void ResizeDrawable();
  void HandleTouch(const InputEvent& event);
  void HandleBackspace();
  void HandleText(const InputEvent& event);
  void HandleZoom(const InputEvent& event);
  void HandleLifecycle(const InputEvent& event);
  void Pace();
  FramePacing::Clock::time_point Now() const;

  Emulator& emulator_;
  GLBackend& backend_;
  armv7re::CpuState& cpu_;
  armv7re::FunctionTable* const* table_;
  FramePacing pacing_;

  int32_t fps_ = 60;
  uint64_t idle_limit_ = 600;
  uint64_t idle_frames_ = 0;
  uint64_t drained_frames_ = 0;
  std::chrono::nanoseconds period_{};
  FramePacing::Clock::time_point deadline_{};

  int32_t last_width_ = 0;
  int32_t last_height_ = 0;
  std::vector<ActiveTouch> active_touches_;
  std::vector<uint32_t> touch_scratch_;
  // Typed text (or a backspace) that came after a touch in one frame's input: it waits for the
  // next frame, so that the game has handled the touch (a tap that moves the keyboard's focus)
  // before the text reaches the first responder. The events after it stay in the backend's queue.
  std::optional<InputEvent> held_typing_;
  // Interned once: every frame's posts reuse them.
  uint32_t touch_selectors_[4] = {};
  uint32_t insert_text_selector_ = 0;
  uint32_t delete_backward_selector_ = 0;
  uint32_t zoom_selector_ = 0;
  uint32_t lifecycle_selectors_[4] = {};
  // The touch objects that carry the zooms' points, made on first use and reused in turn.
  static constexpr size_t kZoomPointRing = 16;
  uint32_t zoom_points_[kZoomPointRing] = {};
  size_t next_zoom_point_ = 0;
};

// Step 15 of the boot: the frame loop on the guest's main thread with its CpuState, when the
// Emulator has a GL backend (returns at once otherwise). Returns when the loop ends.
void RunFrameLoop(Emulator& emulator, armv7re::CpuState& cpu, armv7re::FunctionTable* const* table,
                  FramePacing pacing = {});

}  // namespace emu2
