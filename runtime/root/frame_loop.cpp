#include "runtime/root/frame_loop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/touch_objects.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/log.h"
#include "runtime/core/runtime/pending_calls.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

bool IsTouchKind(uint32_t kind) {
  return kind == InputEvent::kTouchBegan || kind == InputEvent::kTouchMoved ||
         kind == InputEvent::kTouchEnded || kind == InputEvent::kTouchCancelled;
}

using u32 = uint32_t;

constexpr std::string_view kTouchSelectors[4] = {
    "touchesBegan:withEvent:",
    "touchesMoved:withEvent:",
    "touchesEnded:withEvent:",
    "touchesCancelled:withEvent:",
};
constexpr std::string_view kInsertText = "insertText:";
constexpr std::string_view kDeleteBackward = "deleteBackward";
// The guest view's zoom (a desktop's mouse wheel and zoom keys): the scale, then a touch object
// at the zoom's point, which the view reads as it reads a finger's.
constexpr std::string_view kZoomBy = "zoomBy:atTouch:";
// The application delegate's life-cycle messages, in the order of the event kinds 7 to 10.
constexpr std::string_view kLifecycleSelectors[4] = {
    "applicationWillResignActive:",
    "applicationDidEnterBackground:",
    "applicationWillEnterForeground:",
    "applicationDidBecomeActive:",
};

using GlBindRenderbufferFn = void (*)(u32 target, u32 renderbuffer);
using GlRenderbufferStorageFn = void (*)(u32 target, u32 format, int32_t width, int32_t height);
using GlViewportFn = void (*)(int32_t x, int32_t y, int32_t width, int32_t height);

// The selector's guest address, interned on first use (and retried while the heap refuses).
u32 Selector(Emulator& emulator, u32& cached, std::string_view name) {
  if (cached == 0) cached = InternSelector(emulator, name.data(), name.size());
  return cached;
}

// The receiver's guest method for the selector; host handlers are never posted.
std::optional<u32> GuestMethod(Emulator& emulator, u32 receiver, std::string_view selector) {
  if (receiver == 0) return std::nullopt;
  return emulator.objc_runtime().FindGuestImp(receiver, selector);
}

}  // namespace

FrameLoop::FrameLoop(Emulator& emulator, GLBackend& backend, armv7re::CpuState& cpu,
                     armv7re::FunctionTable* const* table, UIKitHost* host, FramePacing pacing)
    : emulator_(emulator), backend_(backend), cpu_(cpu), table_(table), pacing_(std::move(pacing)) {
  const int32_t asked = host != nullptr ? host->MaxFramesPerSecond() : 0;
  // A negative rate would make a negative period and a limit that wraps: take 60 then too.
  fps_ = asked > 0 ? asked : 60;
  idle_limit_ = static_cast<uint64_t>(fps_) * 10;
  period_ = std::chrono::microseconds(1'000'000 / fps_);
  deadline_ = Now() + period_;
}

FramePacing::Clock::time_point FrameLoop::Now() const {
  return pacing_.now ? pacing_.now() : FramePacing::Clock::now();
}

bool FrameLoop::RunFrame() {
  backend_.FrameTick();  // 1
  ResizeDrawable();      // 2

  // 3: the input since the last frame, in order; typing that follows a touch of this frame
  // waits for the next one (the touch may move the keyboard's focus when the game handles it).
  bool touched = false;
  const auto deliver = [&](const InputEvent& event) {
    const bool typing = event.kind == InputEvent::kTextInserted || event.kind == InputEvent::kBackspace;
    if (typing && touched) {
      held_typing_ = event;
      return false;
    }
    touched = touched || IsTouchKind(event.kind);
    HandleInput(event);
    return true;
  };
  bool more = true;
  if (held_typing_) {
    const InputEvent held = *held_typing_;
    held_typing_.reset();
    more = deliver(held);
  }
  InputEvent event;
  while (more && backend_.PollEvent(&event)) more = deliver(event);

  const u32 fired = PostDisplayLinkCalls(emulator_);  // 4

  bool go_on = true;  // 5
  if (fired != 0) {
    armv7re::DrainPendingCalls(armv7re::DrainContext{&emulator_, &cpu_, table_});
    idle_frames_ = 0;
    ++drained_frames_;
  } else if (++idle_frames_ > idle_limit_) {
    go_on = false;
  }
  if (go_on) Pace();  // 6
  return go_on;
}

uint64_t FrameLoop::Run() {
  spdlog::info("[emu2] frame loop: {} frames per second, ends after {} idle frames", fps_,
               idle_limit_);
  uint64_t frames = 1;
  while (RunFrame()) ++frames;
  spdlog::info("[emu2] frame loop: ended after {} frames ({} idle in a row)", frames, idle_frames_);
  return frames;
}

void FrameLoop::Pace() {
  if (!pacing_.enabled) return;
  const auto now = Now();
  if (deadline_ > now) {
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline_ - now);
    if (pacing_.sleep)
      pacing_.sleep(wait);
    else
      std::this_thread::sleep_for(wait);
  }
  deadline_ += period_;
  // After a slow frame the next one starts at once and the schedule restarts from now, rather
  // than racing through frames to catch up.
  const auto after = Now();
  if (after > deadline_) deadline_ = after + period_;
}

void FrameLoop::ResizeDrawable() {
  int32_t width = 0;
  int32_t height = 0;
  backend_.GetDrawableSize(&width, &height);
  if (width == 0 || height == 0 || (width == last_width_ && height == last_height_)) return;

  backend_.MakeCurrent();
  const auto bind =
      reinterpret_cast<GlBindRenderbufferFn>(backend_.GetProcAddress("glBindRenderbuffer"));
  const auto storage =
      reinterpret_cast<GlRenderbufferStorageFn>(backend_.GetProcAddress("glRenderbufferStorage"));
  const auto viewport = reinterpret_cast<GlViewportFn>(backend_.GetProcAddress("glViewport"));
  const u32 screen = UIKitStateOf(emulator_).screen_colour_renderbuffer;
  if (screen != 0 && bind != nullptr && storage != nullptr) {
    const u32 bound = CurrentHostRenderbuffer(emulator_);
    bind(kGlRenderbuffer, screen);
    storage(kGlRenderbuffer, kGlRgba8, width, height);
    bind(kGlRenderbuffer, bound);
  }
  if (viewport != nullptr) viewport(0, 0, width, height);
  last_width_ = width;
  last_height_ = height;
}

void FrameLoop::HandleInput(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::kTouchBegan:
    case InputEvent::kTouchMoved:
    case InputEvent::kTouchEnded:
    case InputEvent::kTouchCancelled:
      HandleTouch(event);
      break;
    case InputEvent::kTextInserted:
      HandleText(event);
      break;
    case InputEvent::kBackspace:
      HandleBackspace();
      break;
    case InputEvent::kZoom:
      HandleZoom(event);
      break;
    case InputEvent::kWillResignActive:
    case InputEvent::kDidEnterBackground:
    case InputEvent::kWillEnterForeground:
    case InputEvent::kDidBecomeActive:
      HandleLifecycle(event);
      break;
    default:
      break;  // an unknown kind from the host: nothing to deliver
  }
}

void FrameLoop::HandleBackspace() {
  const u32 responder = UIKitStateOf(emulator_).first_responder;
  const std::optional<u32> imp = GuestMethod(emulator_, responder, kDeleteBackward);
  if (!imp) return;
  const u32 args[3] = {responder, Selector(emulator_, delete_backward_selector_, kDeleteBackward),
                       0};
  PostGuestCall(emulator_, *imp, args, 3, "key-backspace");
}

void FrameLoop::HandleText(const InputEvent& event) {
  const u32 responder = UIKitStateOf(emulator_).first_responder;
  // The text is at most 7 bytes and NUL-ended in a well-formed event; never read past the field.
  const size_t length = strnlen(event.text, sizeof event.text);
  if (length == 0) return;
  const std::optional<u32> imp = GuestMethod(emulator_, responder, kInsertText);
  if (!imp) return;
  const u32 text = NewGuestString(emulator_, event.text, static_cast<u32>(length));
  // A string without its text buffer would hand the guest a null pointer with a length.
  if (text == 0 || LoadU32(emulator_.mem(), text + kStringTextOffset) == 0) {
    spdlog::error("[emu2] frame loop: no guest memory for typed text");
    return;
  }
  const u32 args[3] = {responder, Selector(emulator_, insert_text_selector_, kInsertText), text};
  PostGuestCall(emulator_, *imp, args, 3, "key-insert");
}

void FrameLoop::HandleZoom(const InputEvent& event) {
  if (!(event.scale > 0.0f) || !std::isfinite(event.scale)) return;
  UIKitState& state = UIKitStateOf(emulator_);
  const u32 view = state.touch_target_view;
  const std::optional<u32> imp = GuestMethod(emulator_, view, kZoomBy);
  if (!imp) return;
  // A point object of its own per zoom of the ring: each call reads its own point, however
  // many zooms one frame delivers before the calls run.
  u32& point = zoom_points_[next_zoom_point_];
  if (point == 0) point = NewTouchObject(emulator_);
  if (point == 0) {
    spdlog::error("[emu2] frame loop: no guest memory for a zoom's point");
    return;
  }
  next_zoom_point_ = (next_zoom_point_ + 1) % kZoomPointRing;
  SetTouchLocation(emulator_.mem(), point, GuestPoint{event.x, event.y});
  const u32 args[4] = {view, Selector(emulator_, zoom_selector_, kZoomBy),
                       std::bit_cast<u32>(event.scale), point};
  PostGuestCall(emulator_, *imp, args, 4, "zoom");
}

void FrameLoop::HandleLifecycle(const InputEvent& event) {
  const size_t index = event.kind - InputEvent::kWillResignActive;
  const UIKitState& state = UIKitStateOf(emulator_);
  const std::optional<u32> imp =
      GuestMethod(emulator_, state.delegate, kLifecycleSelectors[index]);
  if (!imp) return;
  const u32 args[3] = {state.delegate,
                       Selector(emulator_, lifecycle_selectors_[index], kLifecycleSelectors[index]),
                       state.application};
  PostGuestCall(emulator_, *imp, args, 3, "AppDelegate-lifecycle");
}

void FrameLoop::HandleTouch(const InputEvent& event) {
  UIKitState& state = UIKitStateOf(emulator_);
  const u32 view = state.touch_target_view;
  if (view == 0) return;
  if (!EnsureTouchDeliveryObjects(emulator_, state)) {
    spdlog::error("[emu2] frame loop: no guest memory for the touch objects");
    return;
  }

  auto active = std::find_if(active_touches_.begin(), active_touches_.end(),
                             [&](const ActiveTouch& t) { return t.id == event.touch_id; });
  u32 touch = 0;
  if (active != active_touches_.end()) {
    touch = active->touch;
  } else if (event.kind == InputEvent::kTouchBegan) {
    touch = NewTouchObject(emulator_);
    if (touch == 0) {
      spdlog::error("[emu2] frame loop: no guest memory for a touch");
      return;
    }
    active_touches_.push_back({event.touch_id, touch});
  } else {
    return;  // moved, ended or cancelled for a finger that never began
  }

  uint8_t* mem = emulator_.mem();
  SetTouchLocation(mem, touch, GuestPoint{event.x, event.y});
  const u32 set = TakeRingTouchSet(state);
  const u32 one[1] = {touch};
  FillTouchSet(mem, set, one);
  touch_scratch_.clear();
  for (const ActiveTouch& t : active_touches_) touch_scratch_.push_back(t.touch);
  FillTouchSet(mem, state.all_touches, touch_scratch_);

  const std::string_view name = kTouchSelectors[event.kind];
  if (const std::optional<u32> imp = GuestMethod(emulator_, view, name)) {
    const u32 args[4] = {view, Selector(emulator_, touch_selectors_[event.kind], name), set,
                         state.event_object};
    PostGuestCall(emulator_, *imp, args, 4, "touch");
  }

  if (event.kind == InputEvent::kTouchEnded || event.kind == InputEvent::kTouchCancelled)
    std::erase_if(active_touches_, [&](const ActiveTouch& t) { return t.id == event.touch_id; });
}

void RunFrameLoop(Emulator& emulator, armv7re::CpuState& cpu, armv7re::FunctionTable* const* table,
                  FramePacing pacing) {
  GLBackend* backend = emulator.gl_backend();
  if (backend == nullptr) {
    spdlog::info("[emu2] frame loop: no GL backend; the emulator thread ends after the boot");
    return;
  }
  FrameLoop loop(emulator, *backend, cpu, table, emulator.uikit_host(), std::move(pacing));
  loop.Run();
}

}  // namespace emu2
