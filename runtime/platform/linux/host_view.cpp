/*
 * Turns SDL window, mouse, finger, wheel and keyboard events into the guest's InputEvents and
 * pushes them to the backend's queue, with window points mapped into game coordinates.
 * SetWindowSize aspect-fits the game into the window, and that fitted frame drives both the
 * coordinate mapping and the drawable size the backend allocates. Touch ids are kept per mouse and
 * per SDL finger, and the last game point of each touch lets it end while the view is empty. Focus
 * and minimise changes become life-cycle events only once UpdateLifecycle finds them settled.
 */
#include "runtime/platform/linux/host_view.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/memory/float_to_int.h"
#include "runtime/platform/linux/composed_characters.h"
#include "runtime/platform/linux/gl_backend_linux.h"

namespace emu2 {

// Scales by the smaller ratio and centres the result. For example, a 320x480 game in 800x600
// bounds gives s = min(2.5, 1.25) = 1.25, so the fit is 400x600 at x = 200, y = 0. A non-positive
// or NaN size on either side fails the negated tests and returns the bounds unchanged.
HostRect AspectFitFrame(double game_width, double game_height, HostRect bounds) {
  if (!(game_width > 0) || !(game_height > 0) || !(bounds.width > 0) || !(bounds.height > 0)) {
    return bounds;
  }
  const double s = std::min(bounds.width / game_width, bounds.height / game_height);
  HostRect fit;
  fit.width = game_width * s;
  fit.height = game_height * s;
  fit.x = bounds.x + (bounds.width - fit.width) * 0.5;
  fit.y = bounds.y + (bounds.height - fit.height) * 0.5;
  return fit;
}

// Answers the drawable pixels per view point. For example, game width 320 at game scale 2 in a
// 400-wide view gives 640 / 400 = 1.6. It answers 0 when either width is not positive or is NaN.
double ContentsScaleFor(float game_width, float game_scale, double bounds_width) {
  if (!(bounds_width > 0) || !(game_width > 0)) return 0;
  const float pixels = game_width * game_scale;
  return static_cast<double>(pixels) / bounds_width;
}

// Each composed character becomes one kTextInserted event, and a lone "\r" is typed as "\n". A
// piece longer than the text buffer is cut one byte short of it, so the text stays NUL-terminated.
std::vector<InputEvent> TextInputEvents(std::string_view text) {
  std::vector<InputEvent> events;
  for (std::string_view piece : SplitComposedCharacters(text)) {
    if (piece == "\r") piece = "\n";
    if (piece.empty()) continue;
    InputEvent event;
    event.kind = InputEvent::kTextInserted;
    const size_t n = std::min<size_t>(piece.size(), sizeof(event.text) - 1);
    std::memcpy(event.text, piece.data(), n);  // the rest of text stays zero: NUL-terminated
    events.push_back(event);
  }
  return events;
}

InputEvent ZoomSteps(float x, float y, float steps) {
  InputEvent event;
  event.kind = InputEvent::kZoom;
  event.x = x;
  event.y = y;
  // Negative steps give the reciprocal scale and fractional steps give part of a step; for
  // example, steps = 2 gives kZoomStepScale squared.
  event.scale = std::pow(kZoomStepScale, steps);
  return event;
}

LinuxHostView::LinuxHostView(LinuxGLBackend& backend, float game_width, float game_height,
                             float game_scale)
    : backend_(backend),
      game_width_(game_width),
      game_height_(game_height),
      game_scale_(game_scale) {
  UpdateContentsScale();
}

void LinuxHostView::SetWindowSize(double width, double height) {
  window_width_ = width;
  window_height_ = height;
  // The window size is kept because SDL gives finger positions normalised to the window.
  SetFrame(AspectFitFrame(game_width_, game_height_, HostRect{0, 0, width, height}));
}

void LinuxHostView::SetFrame(HostRect frame) {
  frame_ = frame;
  UpdateContentsScale();
}

// Keeps the drawable game_width x game_scale pixels wide whatever size the view has in the
// window. The backend reads the layer size when it (re-)allocates the drawable, which it does
// at the next Present after a change of scale.
void LinuxHostView::UpdateContentsScale() {
  const double w = frame_.width;
  if (!(w > 0) || !(game_width_ > 0)) return;
  const double s = ContentsScaleFor(game_width_, game_scale_, w);
  // The layer size is sent on every call with a positive height, scale change or not; for example,
  // a 400x600 frame at s = 1.6 asks for 640x960.
  if (frame_.height > 0) {
    backend_.SetLayerDrawableSize(
        emu2::SaturatingFloatToInt<int32_t>(std::round(w * s)),
        emu2::SaturatingFloatToInt<int32_t>(std::round(frame_.height * s)));
  }
  // Only a change of scale marks the drawable dirty. A frame whose height alone changes updates
  // the layer size without a re-allocation being requested.
  if (s == contents_scale_) return;
  contents_scale_ = s;
  backend_.MarkDrawableDirty();
}

bool LinuxHostView::HasArea() const { return frame_.width > 0 && frame_.height > 0; }

bool LinuxHostView::Contains(double x, double y) const {
  return x >= frame_.x && x <= frame_.x + frame_.width && y >= frame_.y &&
         y <= frame_.y + frame_.height;
}

// Maps a window point into the game through the fitted frame. last_points_ holds the last game
// point of each touch: a begin adds it, a move of a known touch updates it, and an end or cancel
// removes it. A move for an unknown id is still pushed but not recorded.
void LinuxHostView::PushOne(uint32_t kind, uint32_t id, double x, double y) {
  const bool ends = kind == InputEvent::kTouchEnded || kind == InputEvent::kTouchCancelled;
  InputEvent event;
  event.kind = kind;
  event.touch_id = id;
  auto last = std::find_if(last_points_.begin(), last_points_.end(),
                           [id](const LastPoint& p) { return p.id == id; });
  if (HasArea()) {
    // For example, with frame x = 200, width 400 and game width 320, window x 400 becomes (400 -
    // 200) * 320 / 400 = 160.
    event.x = static_cast<float>((x - frame_.x) * game_width_ / frame_.width);
    event.y = static_cast<float>((y - frame_.y) * game_height_ / frame_.height);
  } else if (ends && last != last_points_.end()) {
    // An empty view (during layout) has no points to convert to, but a touch that ends must
    // still end for the guest: it ends where the guest last saw it.
    event.x = last->x;
    event.y = last->y;
  } else {
    return;  // an empty view takes no new or moving touches
  }
  if (ends) {
    if (last != last_points_.end()) last_points_.erase(last);
  } else if (last != last_points_.end()) {
    last->x = event.x;
    last->y = event.y;
  } else if (kind == InputEvent::kTouchBegan) {
    last_points_.push_back(LastPoint{id, event.x, event.y});
  }
  backend_.PushInputEvent(event);
}

void LinuxHostView::PushTouches(uint32_t kind, std::span<const Touch> touches) {
  for (const Touch& touch : touches) PushOne(kind, touch.id, touch.x, touch.y);
}

void LinuxHostView::InsertText(std::string_view text) {
  for (const InputEvent& event : TextInputEvents(text)) backend_.PushInputEvent(event);
}

void LinuxHostView::DeleteBackward() {
  InputEvent event;
  event.kind = InputEvent::kBackspace;
  backend_.PushInputEvent(event);
}

void LinuxHostView::ZoomAt(float steps, double x, double y) {
  if (!HasArea() || !Contains(x, y) || !std::isfinite(steps) || steps == 0) return;
  backend_.PushInputEvent(ZoomSteps(static_cast<float>((x - frame_.x) * game_width_ / frame_.width),
                                    static_cast<float>((y - frame_.y) * game_height_ / frame_.height),
                                    steps));
}

void LinuxHostView::ZoomAtCentre(float steps) {
  if (!std::isfinite(steps) || steps == 0) return;
  backend_.PushInputEvent(ZoomSteps(game_width_ * 0.5f, game_height_ * 0.5f, steps));
}

void LinuxHostView::BecomeFirstResponder() {
  first_responder_ = true;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_StartTextInput();
}

void LinuxHostView::ResignFirstResponder() {
  first_responder_ = false;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_StopTextInput();
}

void LinuxHostView::SetFocused(bool focused, Clock::time_point now) {
  if (focused_ == focused) return;
  focused_ = focused;
  lifecycle_changed_ = now;
}

void LinuxHostView::SetMinimised(bool minimised, Clock::time_point now) {
  if (minimised_ == minimised) return;
  minimised_ = minimised;
  lifecycle_changed_ = now;
}

void LinuxHostView::UpdateLifecycle(Clock::time_point now) {
  // A focus or minimise change must stay unchanged for kLifecycleSettle before the guest hears of
  // it, so quick flips in between send nothing.
  if (now - lifecycle_changed_ < kLifecycleSettle) return;
  const bool foreground = !minimised_;
  const bool active = foreground && focused_;
  auto push = [this](uint32_t kind) {
    InputEvent event;
    event.kind = kind;
    backend_.PushInputEvent(event);
  };
  // The order keeps the guest's sequence: it resigns active before entering the background, and
  // enters the foreground before becoming active. For example, minimising an active window pushes
  // kWillResignActive, then kDidEnterBackground.
  if (told_active_ && !active) push(InputEvent::kWillResignActive);
  if (told_foreground_ && !foreground) push(InputEvent::kDidEnterBackground);
  if (!told_foreground_ && foreground) push(InputEvent::kWillEnterForeground);
  if (!told_active_ && active) push(InputEvent::kDidBecomeActive);
  told_active_ = active;
  told_foreground_ = foreground;
}

uint32_t LinuxHostView::NewFingerId() {
  // Ids stay unique among the fingers down; 0 and the mouse's id are never given out.
  for (;;) {
    // The counter wraps around after the largest id; the loop ends as long as some id above
    // kMouseTouchId is free.
    const uint32_t id = next_finger_id_++;
    if (id <= kMouseTouchId) continue;
    const bool used =
        std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
    if (!used) return id;
  }
}

// Answers true when the event was turned into guest input or view state, and false when it is left
// to the caller.
bool LinuxHostView::HandleSdlEvent(const SDL_Event& event, Clock::time_point now) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          SetWindowSize(event.window.data1, event.window.data2);
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          SetFocused(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED, now);
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          SetMinimised(true, now);
          return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
          SetMinimised(false, now);
          return true;
        default:
          return false;
      }

    case SDL_MOUSEBUTTONDOWN:
      // Touches that SDL turns into mouse events arrive as fingers already.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
          mouse_down_ || !HasArea() || !Contains(event.button.x, event.button.y)) {
        return false;
      }
      // Only a left press inside the view begins the mouse's touch, and a second press while it is
      // down is ignored. Motion and release then follow the touch even outside the view, where the
      // mapped points fall outside the game's range.
      mouse_down_ = true;
      PushOne(InputEvent::kTouchBegan, kMouseTouchId, event.button.x, event.button.y);
      return true;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) return false;
      PushOne(InputEvent::kTouchMoved, kMouseTouchId, event.motion.x, event.motion.y);
      return true;
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
          !mouse_down_) {
        return false;
      }
      mouse_down_ = false;
      PushOne(InputEvent::kTouchEnded, kMouseTouchId, event.button.x, event.button.y);
      return true;

    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const SDL_TouchFingerEvent& f = event.tfinger;
      if (f.touchId == SDL_MOUSE_TOUCHID) return false;  // made up from the mouse
      // Finger positions are normalised to the window.
      const double x = f.x * window_width_, y = f.y * window_height_;
      auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& known) {
        return known.device == f.touchId && known.finger == f.fingerId;
      });
      // A finger begins only inside the view and only once per device and finger pair. Its later
      // moves and lift keep the id it got here wherever they land; a lift removes the pair before
      // the end is pushed.
      if (event.type == SDL_FINGERDOWN) {
        if (it != fingers_.end() || !HasArea() || !Contains(x, y)) {
          return false;
        }
        const uint32_t id = NewFingerId();
        fingers_.push_back(Finger{f.touchId, f.fingerId, id});
        PushOne(InputEvent::kTouchBegan, id, x, y);
        return true;
      }
      if (it == fingers_.end()) return false;
      const uint32_t id = it->id;
      if (event.type == SDL_FINGERUP) fingers_.erase(it);
      PushOne(event.type == SDL_FINGERUP ? InputEvent::kTouchEnded : InputEvent::kTouchMoved, id, x,
              y);
      return true;
    }

    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return false;
      // Away from the user (up) is closer; a smooth wheel gives fractions of a step.
      float steps = event.wheel.preciseY != 0 ? event.wheel.preciseY
                                              : static_cast<float>(event.wheel.y);
      // A flipped wheel reports inverted values, so the sign is turned back to keep "away from the
      // user" as zooming in.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      if (steps == 0 || !HasArea() || !Contains(event.wheel.mouseX, event.wheel.mouseY)) {
        return false;
      }
      ZoomAt(steps, event.wheel.mouseX, event.wheel.mouseY);
      return true;
    }

    case SDL_TEXTINPUT:
      if (!first_responder_) return false;
      InsertText(event.text.text);
      return true;
    case SDL_KEYDOWN:
      // Without text focus, the plus and minus keys zoom about the game's centre by one step.
      if (!first_responder_) {
        // "+" is shift and "=" on many keyboards, a key of its own on others.
        switch (event.key.keysym.sym) {
          case SDLK_PLUS:
          case SDLK_EQUALS:
          case SDLK_KP_PLUS:
            ZoomAtCentre(1.0f);
            return true;
          case SDLK_MINUS:
          case SDLK_KP_MINUS:
            ZoomAtCentre(-1.0f);
            return true;
          default:
            return false;
        }
      }
      // With text focus, only return and backspace are handled here; typed characters arrive as
      // SDL_TEXTINPUT.
      switch (event.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          InsertText("\r");  // what a keyboard's return key types
          return true;
        case SDLK_BACKSPACE:
          DeleteBackward();
          return true;
        default:
          return false;
      }

    default:
      return false;
  }
}

}  // namespace emu2
