// The host view: the part of the window that shows the game, fitted to the game's aspect ratio.
// It turns what the window receives (SDL mouse, touch, text and key events) into InputEvent
// records on the GL backend's queue, and keeps the backend's drawable at the game's pixel size
// through its contents scale. The left mouse button is one finger, SDL touch events are fingers,
// SDL text input is the key input (while the view is first responder). The mouse wheel zooms
// about the pointer, and the keys + and - (the main keyboard's and the keypad's) about the
// view's centre, a step each, as a pinch of the fingers would (not while the view is first
// responder: then they are typed). The window's focus and its minimised state are the
// application's life cycle (event kinds 7 to 10), once a change has settled.
//
// Every member runs on the host main thread (the thread of the SDL event loop). Headless, the
// shell may drive the same members from its own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/platform/gl_backend.h"

union SDL_Event;

namespace emu2 {

class LinuxGLBackend;

struct HostRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const HostRect&) const = default;
};

// The largest rectangle of the game's aspect ratio centred in `bounds`; `bounds` itself when any
// of the four sizes is not positive.
HostRect AspectFitFrame(double game_width, double game_height, HostRect bounds);

// The contents scale that makes a view `bounds_width` wide game_width x game_scale pixels wide
// (the product taken in single precision); 0 when the width or the game width is not positive.
double ContentsScaleFor(float game_width, float game_scale, double bounds_width);

// One kind-4 event per composed character of `text`, in order: "\r" becomes "\n", a piece
// longer than 7 bytes is cut after its seventh byte, bytes that are not UTF-8 are left out.
std::vector<InputEvent> TextInputEvents(std::string_view text);

// The zoom of one step of a mouse wheel or one press of a zoom key: closer by this factor, or
// farther by its inverse.
inline constexpr float kZoomStepScale = 1.125f;

// A zoom event (kind 6) of `steps` wheel steps (positive: closer; fractions of a step from a
// smooth wheel) about the game point (x, y): scale kZoomStepScale to the power `steps`.
InputEvent ZoomSteps(float x, float y, float steps);

class LinuxHostView {
 public:
  // A touch in window coordinates.
  struct Touch {
    uint32_t id;
    double x;
    double y;
  };
  // The touch id of the left mouse button; SDL fingers get ids from 2 on.
  static constexpr uint32_t kMouseTouchId = 1;

  // Fitted into an empty window until SetWindowSize.
  LinuxHostView(LinuxGLBackend& backend, float game_width, float game_height, float game_scale);
  LinuxHostView(const LinuxHostView&) = delete;
  LinuxHostView& operator=(const LinuxHostView&) = delete;

  // The layout pass: fits the view into a window of this size (window coordinates).
  void SetWindowSize(double width, double height);
  // Sets the view's frame in window coordinates and updates the contents scale.
  void SetFrame(HostRect frame);
  HostRect frame() const { return frame_; }
  double contents_scale() const { return contents_scale_; }

  // Pushes one event of `kind` (0 to 3) per touch, converted to game points. While the view is
  // empty, touches neither begin nor move; one that ends (or is cancelled) still ends, at the
  // point where the guest last saw it.
  void PushTouches(uint32_t kind, std::span<const Touch> touches);
  void InsertText(std::string_view text);
  void DeleteBackward();
  // A zoom of `steps` steps about the window point (x, y); nothing when the point is outside the
  // view or the view is empty.
  void ZoomAt(float steps, double x, double y);
  // A zoom of `steps` steps about the centre of the game.
  void ZoomAtCentre(float steps);

  // Key input reaches the guest only while the view is first responder; SDL's text input is
  // started and stopped with it.
  void BecomeFirstResponder();
  void ResignFirstResponder();
  bool is_first_responder() const { return first_responder_; }


  // The application's life cycle as the window goes. Losing the focus resigns active, being
  // minimised (or hidden) enters the background; restored, the application enters the
  // foreground, and with the focus it becomes active. The guest hears a change (in UIKit's
  // order: resign active before the background, the foreground before becoming active) only
  // once the window has kept it for kLifecycleSettle: a focus lost and regained at once (the
  // shell's own dialog takes the focus while it shows, and the main thread, blocked by it,
  // reads both events after it) is no interruption.
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLifecycleSettle{250};
  // Pushes the events of a change that has settled by `now`; the shell's loop calls it every
  // turn.
  void UpdateLifecycle(Clock::time_point now);
  bool told_active() const { return told_active_; }
  bool told_foreground() const { return told_foreground_; }
  // Whether a change of the window has not reached the guest yet (UpdateLifecycle has work to
  // do once it settles): the shell's loop then looks again soon instead of sleeping.
  bool LifecyclePending() const {
    return told_foreground_ != !minimised_ || told_active_ != (!minimised_ && focused_);
  }

  // Turns one SDL event into input events on the backend's queue (and window size changes into
  // a layout pass, focus and minimised changes at `now` into the life cycle's state). Returns
  // whether the event was used.
  bool HandleSdlEvent(const SDL_Event& event, Clock::time_point now = Clock::now());

 private:
  struct Finger {
    int64_t device;
    int64_t finger;
    uint32_t id;
  };

  void UpdateContentsScale();
  void SetFocused(bool focused, Clock::time_point now);
  void SetMinimised(bool minimised, Clock::time_point now);
  bool HasArea() const;
  bool Contains(double x, double y) const;
  void PushOne(uint32_t kind, uint32_t id, double x, double y);
  uint32_t NewFingerId();

  LinuxGLBackend& backend_;
  float game_width_;
  float game_height_;
  float game_scale_;
  double window_width_ = 0;
  double window_height_ = 0;
  HostRect frame_;
  double contents_scale_ = 1.0;
  bool first_responder_ = false;
  bool mouse_down_ = false;
  std::vector<Finger> fingers_;
  // Where the guest last saw each touch that is down (game points), so that a touch ending
  // while the view is empty ends there.
  struct LastPoint {
    uint32_t id;
    float x;
    float y;
  };
  std::vector<LastPoint> last_points_;
  uint32_t next_finger_id_ = 2;
  // What the window is, and what the guest was last told (active and in the foreground from
  // the launch on).
  bool focused_ = true;
  bool minimised_ = false;
  bool told_active_ = true;
  bool told_foreground_ = true;
  Clock::time_point lifecycle_changed_{};
};

}  // namespace emu2
