#include "runtime/platform/linux/host_view.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/platform/linux/composed_characters.h"
#include "runtime/platform/linux/gl_backend_linux.h"

namespace emu2 {
namespace {

std::vector<InputEvent> Drain(LinuxGLBackend& backend) {
  std::vector<InputEvent> events;
  InputEvent e;
  while (backend.PollEvent(&e)) events.push_back(e);
  return events;
}

TEST(HostViewLayout, AspectFitCentresTheGameInTheBounds) {
  struct Case {
    double game_w, game_h;
    HostRect bounds, expected;
  };
  const Case cases[] = {
      {480, 320, {0, 0, 1000, 400}, {200, 0, 600, 400}},
      {480, 320, {0, 0, 600, 600}, {0, 100, 600, 400}},
      {480, 320, {10, 20, 960, 640}, {10, 20, 960, 640}},
      {0, 320, {0, 0, 600, 600}, {0, 0, 600, 600}},  // nothing to fit: bounds unchanged
      {480, 320, {5, 5, 0, 600}, {5, 5, 0, 600}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AspectFitFrame(c.game_w, c.game_h, c.bounds), c.expected)
        << c.bounds.width << "x" << c.bounds.height;
  }
}

TEST(HostViewLayout, ContentsScaleKeepsTheDrawableAtTheGamePixelWidth) {
  LinuxGLBackend backend;
  LinuxHostView view(backend, 480, 320, 2);
  EXPECT_FALSE(backend.drawable_dirty());  // an empty view changes nothing
  view.SetFrame(HostRect{0, 0, 600, 400});
  EXPECT_DOUBLE_EQ(view.contents_scale(), 1.6);
  EXPECT_TRUE(backend.drawable_dirty());
}

// The dirty flag is consumed by Present, so "once" is checked on a running headless backend.
TEST(HostViewLayout, SameFrameAgainDoesNotMarkTheDrawableDirtyAgain) {
  LinuxGLBackend backend;
  backend.AttachPbuffer();
  LinuxHostView view(backend, 480, 320, 2);
  view.SetFrame(HostRect{0, 0, 600, 400});
  if (!backend.EnsureWindow(480, 320, "t")) GTEST_SKIP() << "no headless EGL context";
  int32_t w = 0, h = 0;
  backend.GetDrawableSize(&w, &h);
  EXPECT_EQ(w, 960);  // 600 x 1.6
  EXPECT_EQ(h, 640);
  backend.Present();
  EXPECT_FALSE(backend.drawable_dirty());

  view.SetFrame(HostRect{0, 0, 600, 400});
  view.SetFrame(HostRect{50, 0, 600, 400});  // moved, same size: same scale
  EXPECT_FALSE(backend.drawable_dirty());

  view.SetWindowSize(1000, 400);  // (200, 0, 600, 400): still 1.6
  EXPECT_FALSE(backend.drawable_dirty());
  view.SetWindowSize(1200, 800);  // 1200 x 800 view: 0.8
  EXPECT_DOUBLE_EQ(view.contents_scale(), 0.8);
  EXPECT_TRUE(backend.drawable_dirty());
  backend.Present();
  backend.GetDrawableSize(&w, &h);
  EXPECT_EQ(w, 960);  // the drawable stays at the game's pixel size
  EXPECT_EQ(h, 640);
}

TEST(HostViewTouches, ConvertWindowPositionsToGamePoints) {
  LinuxGLBackend backend;
  LinuxHostView view(backend, 480, 320, 2);
  view.SetWindowSize(1000, 400);  // frame (200, 0, 600, 400)
  const LinuxHostView::Touch touches[] = {{11, 800, 400}, {12, 200, 0}, {13, 500, 200}};
  view.PushTouches(InputEvent::kTouchMoved, touches);
  const auto events = Drain(backend);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, InputEvent::kTouchMoved);
  EXPECT_FLOAT_EQ(events[0].x, 480);  // bottom right corner: the game size
  EXPECT_FLOAT_EQ(events[0].y, 320);
  EXPECT_FLOAT_EQ(events[1].x, 0);
  EXPECT_FLOAT_EQ(events[1].y, 0);
  EXPECT_FLOAT_EQ(events[2].x, 240);
  EXPECT_FLOAT_EQ(events[2].y, 160);
  EXPECT_EQ(events[0].touch_id, 11u);
  EXPECT_EQ(events[1].touch_id, 12u);
  EXPECT_STREQ(events[0].text, "");
}

TEST(HostViewTouches, EmptyViewQueuesNothing) {
  LinuxGLBackend backend;
  LinuxHostView view(backend, 480, 320, 2);
  view.SetWindowSize(0, 400);
  const LinuxHostView::Touch touch[] = {{1, 0, 0}};
  view.PushTouches(InputEvent::kTouchBegan, touch);
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  EXPECT_FALSE(view.HandleSdlEvent(down));
  EXPECT_TRUE(Drain(backend).empty());
  EXPECT_DOUBLE_EQ(view.contents_scale(), 1.0);  // unchanged
  EXPECT_FALSE(backend.drawable_dirty());
}

SDL_Event Mouse(uint32_t type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

SDL_Event Finger(uint32_t type, SDL_FingerID finger, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 5;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST(HostViewTouches, MouseIsOneFingerAndSdlTouchesAreFingers) {
  LinuxGLBackend backend;
  LinuxHostView view(backend, 480, 320, 2);
  view.SetWindowSize(1000, 400);

  EXPECT_FALSE(view.HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 100, 200)));  // in the black bar
  EXPECT_FALSE(view.HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 300, 200)));      // no button held
  EXPECT_TRUE(view.HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 500, 200)));
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERDOWN, 70, 0.5f, 0.5f)));
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERDOWN, 71, 0.75f, 1.0f)));
  EXPECT_TRUE(view.HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 1100, 200)));  // out of the view: kept
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERMOTION, 70, 0.6f, 0.5f)));
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERMOTION, 71, 0.625f, 0.5f)));
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERUP, 70, 0.6f, 0.5f)));
  EXPECT_FALSE(view.HandleSdlEvent(Finger(SDL_FINGERMOTION, 70, 0.6f, 0.5f)));  // ended
  EXPECT_TRUE(view.HandleSdlEvent(Mouse(SDL_MOUSEBUTTONUP, 1100, 200)));
  SDL_Event synthetic = Mouse(SDL_MOUSEBUTTONDOWN, 500, 200);
  synthetic.button.which = SDL_TOUCH_MOUSEID;  // SDL's mouse copy of a finger
  EXPECT_FALSE(view.HandleSdlEvent(synthetic));

  const auto events = Drain(backend);
  ASSERT_EQ(events.size(), 8u);
  const uint32_t mouse = LinuxHostView::kMouseTouchId;
  const uint32_t f1 = events[1].touch_id, f2 = events[2].touch_id;
  EXPECT_NE(f1, mouse);
  EXPECT_NE(f2, mouse);
  EXPECT_NE(f1, f2);
  const struct {
    uint32_t kind, id;
    float x, y;
  } expected[] = {
      {InputEvent::kTouchBegan, mouse, 240, 160}, {InputEvent::kTouchBegan, f1, 240, 160},
      {InputEvent::kTouchBegan, f2, 440, 320},    {InputEvent::kTouchMoved, mouse, 720, 160},
      {InputEvent::kTouchMoved, f1, 320, 160},    {InputEvent::kTouchMoved, f2, 340, 160},
      {InputEvent::kTouchEnded, f1, 320, 160},    {InputEvent::kTouchEnded, mouse, 720, 160},
  };
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, expected[i].kind) << i;
    EXPECT_EQ(events[i].touch_id, expected[i].id) << i;
    EXPECT_NEAR(events[i].x, expected[i].x, 1e-3) << i;
    EXPECT_NEAR(events[i].y, expected[i].y, 1e-3) << i;
  }
}

// A finger lifted while the view has no area (a layout pass in between) must still end for the
// guest, or the guest keeps the touch down for good; it ends where the guest last saw it.
TEST(HostViewTouches, ATouchThatEndsWhileTheViewIsEmptyStillEnds) {
  LinuxGLBackend backend;
  LinuxHostView view(backend, 480, 320, 2);
  view.SetWindowSize(1000, 400);  // frame (200, 0, 600, 400)
  EXPECT_TRUE(view.HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 500, 200)));
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERDOWN, 70, 0.5f, 0.5f)));
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERDOWN, 71, 0.5f, 0.5f)));
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERMOTION, 70, 0.6f, 0.5f)));
  const LinuxHostView::Touch held[] = {{40, 800, 400}};
  view.PushTouches(InputEvent::kTouchBegan, held);
  const auto before = Drain(backend);
  ASSERT_EQ(before.size(), 5u);
  const uint32_t f70 = before[1].touch_id, f71 = before[2].touch_id;

  view.SetWindowSize(0, 0);                                                    // minimised: no area
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERMOTION, 70, 0.1f, 0.1f)));  // not delivered
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERUP, 70, 0.1f, 0.1f)));
  EXPECT_TRUE(view.HandleSdlEvent(Mouse(SDL_MOUSEBUTTONUP, 10, 10)));
  view.PushTouches(InputEvent::kTouchCancelled, held);
  EXPECT_FALSE(view.HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10)));  // nothing begins
  const auto during = Drain(backend);
  const struct {
    uint32_t kind, id;
    float x, y;
  } expected[] = {
      {InputEvent::kTouchEnded, f70, 320, 160},
      {InputEvent::kTouchEnded, LinuxHostView::kMouseTouchId, 240, 160},
      {InputEvent::kTouchCancelled, 40, 480, 320},
  };
  ASSERT_EQ(during.size(), std::size(expected));
  for (size_t i = 0; i < during.size(); ++i) {
    EXPECT_EQ(during[i].kind, expected[i].kind) << i;
    EXPECT_EQ(during[i].touch_id, expected[i].id) << i;
    EXPECT_FLOAT_EQ(during[i].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(during[i].y, expected[i].y) << i;
  }

  // Back to a real size: the finger still down ends at its converted position as usual.
  view.SetWindowSize(1000, 400);
  EXPECT_TRUE(view.HandleSdlEvent(Finger(SDL_FINGERUP, 71, 0.25f, 0.5f)));
  const auto after = Drain(backend);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].touch_id, f71);
  EXPECT_FLOAT_EQ(after[0].x, 40);
  EXPECT_FLOAT_EQ(after[0].y, 160);
}

TEST(HostViewText, ComposedCharactersBecomeOneEventEach) {
  struct Case {
    std::string typed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"\xC3\xA9", {"\xC3\xA9"}},    // precomposed e acute: two bytes
      {"e\xCC\x81", {"e\xCC\x81"}},  // e + combining acute: one character
      {"\r", {"\n"}},                // the return key
      {"a\rb", {"a", "\n", "b"}},
      {"e\xCC\x81\xCC\x82\xCC\x83\xCC\x84", {"e\xCC\x81\xCC\x82\xCC\x83"}},    // 9 bytes cut at 7
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {"\xF0\x9F\x91\x8D\xF0\x9F\x8F"}},  // thumbs up + tone
      {"a\xFF"
       "b",
       {"a", "b"}},  // a stray byte is no character
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::vector<InputEvent> events = TextInputEvents(c.typed);
    ASSERT_EQ(events.size(), c.expected.size()) << c.typed;
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, InputEvent::kTextInserted);
      EXPECT_EQ(std::string(events[i].text), c.expected[i]) << c.typed;
      EXPECT_EQ(events[i].text[7], '\0');
      EXPECT_EQ(events[i].touch_id, 0u);
      EXPECT_EQ(events[i].x, 0.0f);
    }
  }
}

TEST(HostViewText, KeyInputReachesTheQueueOnlyWhileFirstResponder) {
  LinuxGLBackend backend;
  LinuxHostView view(backend, 480, 320, 2);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "\xC3\xA9");
  SDL_Event enter{};
  enter.type = SDL_KEYDOWN;
  enter.key.keysym.sym = SDLK_RETURN;
  SDL_Event backspace{};
  backspace.type = SDL_KEYDOWN;
  backspace.key.keysym.sym = SDLK_BACKSPACE;

  EXPECT_FALSE(view.HandleSdlEvent(text));
  EXPECT_FALSE(view.HandleSdlEvent(enter));
  EXPECT_TRUE(Drain(backend).empty());

  view.BecomeFirstResponder();
  EXPECT_TRUE(view.HandleSdlEvent(text));
  EXPECT_TRUE(view.HandleSdlEvent(enter));
  EXPECT_TRUE(view.HandleSdlEvent(backspace));
  const auto events = Drain(backend);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_STREQ(events[0].text, "\xC3\xA9");
  EXPECT_STREQ(events[1].text, "\n");
  EXPECT_EQ(events[2].kind, InputEvent::kBackspace);
  EXPECT_STREQ(events[2].text, "");

  view.ResignFirstResponder();
  EXPECT_FALSE(view.HandleSdlEvent(backspace));
}

SDL_Event Wheel(float precise, int32_t notches, int32_t x, int32_t y, bool flipped = false) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  e.wheel.preciseY = precise;
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return e;
}

SDL_Event Key(SDL_Keycode sym) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  return e;
}

// The wheel zooms about the pointer (in game points), a step closer for each step away from
// the user, fractions of a step from a smooth wheel; the keys + (or =, the unshifted "+") and
// - of both keyboards zoom a step about the game's centre. Nothing outside the view, nothing
// that is not a step, and the keys are typed, not zoomed, while the view takes key input.
TEST(HostViewZoom, TheWheelAndThePlusAndMinusKeysZoomAStepEach) {
  LinuxGLBackend backend;
  LinuxHostView view(backend, 480, 320, 2);
  view.SetWindowSize(1000, 400);  // the view: (200, 0) to (800, 400), 1.25 window px a point
  SDL_Event touch_wheel = Wheel(1, 1, 500, 200);
  touch_wheel.wheel.which = SDL_TOUCH_MOUSEID;
  EXPECT_FALSE(view.HandleSdlEvent(Wheel(1, 1, 100, 200)));  // in the black bar
  EXPECT_FALSE(view.HandleSdlEvent(Wheel(0, 0, 500, 200)));  // a sideways scroll
  EXPECT_FALSE(view.HandleSdlEvent(touch_wheel));
  EXPECT_TRUE(Drain(backend).empty());

  EXPECT_TRUE(view.HandleSdlEvent(Wheel(1, 1, 500, 200)));
  EXPECT_TRUE(view.HandleSdlEvent(Wheel(-2, -2, 250, 100)));
  EXPECT_TRUE(view.HandleSdlEvent(Wheel(0.5f, 0, 800, 400)));
  EXPECT_TRUE(view.HandleSdlEvent(Wheel(0, 1, 500, 200, true)));  // a flipped wheel, whole steps
  for (SDL_Keycode key : {SDLK_PLUS, SDLK_EQUALS, SDLK_KP_PLUS, SDLK_MINUS, SDLK_KP_MINUS})
    EXPECT_TRUE(view.HandleSdlEvent(Key(key))) << key;
  EXPECT_FALSE(view.HandleSdlEvent(Key(SDLK_a)));

  const float k = kZoomStepScale;
  const struct {
    float x, y, scale;
  } expected[] = {
      {240, 160, k},    {40, 80, 1 / (k * k)}, {480, 320, std::sqrt(k)}, {240, 160, 1 / k},
      {240, 160, k},    {240, 160, k},         {240, 160, k},            {240, 160, 1 / k},
      {240, 160, 1 / k},
  };
  const auto events = Drain(backend);
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, InputEvent::kZoom) << i;
    EXPECT_NEAR(events[i].x, expected[i].x, 1e-3) << i;
    EXPECT_NEAR(events[i].y, expected[i].y, 1e-3) << i;
    EXPECT_NEAR(events[i].scale, expected[i].scale, 1e-5) << i;
  }

  view.BecomeFirstResponder();
  EXPECT_FALSE(view.HandleSdlEvent(Key(SDLK_PLUS)));  // typed: its text input carries it
  EXPECT_FALSE(view.HandleSdlEvent(Key(SDLK_KP_MINUS)));
  EXPECT_TRUE(view.HandleSdlEvent(Wheel(1, 1, 500, 200)));  // the wheel still zooms
  EXPECT_EQ(Drain(backend).size(), 1u);
  view.ResignFirstResponder();

  // An empty view (during layout) has no point to zoom about.
  view.SetWindowSize(0, 0);
  EXPECT_FALSE(view.HandleSdlEvent(Wheel(1, 1, 0, 0)));
  EXPECT_TRUE(Drain(backend).empty());
}

SDL_Event WindowEvent(uint8_t what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// The window's focus and minimised state as the application's life cycle, in UIKit's order,
// once a change has held for the settle time: losing the focus resigns active, minimising
// then enters the background, restoring enters the foreground and (with the focus) becomes
// active; a focus lost and regained within the settle time (the shell's own dialog) and a
// repeated state are nothing.
TEST(HostViewLifecycle, FocusAndMinimisingBecomeTheApplicationsLifeCycle) {
  using LifecycleClock = LinuxHostView::Clock;
  const auto settle = LinuxHostView::kLifecycleSettle;
  constexpr uint32_t kResign = InputEvent::kWillResignActive;
  constexpr uint32_t kBackground = InputEvent::kDidEnterBackground;
  constexpr uint32_t kForeground = InputEvent::kWillEnterForeground;
  constexpr uint32_t kActive = InputEvent::kDidBecomeActive;
  struct Step {
    const char* what;
    std::vector<uint8_t> events;  // SDL window events, one after the other
    std::vector<uint32_t> told;   // the kinds pushed once they have settled
  };
  const Step steps[] = {
      {"a dialog's focus round trip", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
       {}},
      {"focus lost", {SDL_WINDOWEVENT_FOCUS_LOST}, {kResign}},
      {"minimised", {SDL_WINDOWEVENT_MINIMIZED}, {kBackground}},
      {"hidden again", {SDL_WINDOWEVENT_HIDDEN}, {}},
      {"restored without the focus", {SDL_WINDOWEVENT_RESTORED}, {kForeground}},
      {"focus back", {SDL_WINDOWEVENT_FOCUS_GAINED}, {kActive}},
      {"minimised from the front", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED},
       {kResign, kBackground}},
      {"restored to the front", {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED},
       {kForeground, kActive}},
      {"maximised, already in front", {SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_SHOWN}, {}},
  };
  LinuxGLBackend backend;
  LinuxHostView view(backend, 480, 320, 2);
  LifecycleClock::time_point now{};
  view.UpdateLifecycle(now + std::chrono::hours(1));
  EXPECT_TRUE(Drain(backend).empty()) << "active and in front from the launch";
  now += std::chrono::hours(1);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (uint8_t what : step.events) {
      EXPECT_TRUE(view.HandleSdlEvent(WindowEvent(what), now)) << int{what};
      now += std::chrono::milliseconds(5);
    }
    view.UpdateLifecycle(now);
    EXPECT_TRUE(Drain(backend).empty()) << "not settled yet";
    // The shell's loop looks again soon while a change is pending, and sleeps otherwise.
    EXPECT_EQ(view.LifecyclePending(), !step.told.empty());
    now += settle;
    view.UpdateLifecycle(now);
    std::vector<uint32_t> told;
    for (const InputEvent& e : Drain(backend)) told.push_back(e.kind);
    EXPECT_EQ(told, step.told);
    EXPECT_FALSE(view.LifecyclePending());
    now += std::chrono::seconds(1);
  }
  EXPECT_FALSE(view.HandleSdlEvent(WindowEvent(SDL_WINDOWEVENT_MOVED), now));
  EXPECT_TRUE(view.told_active());
  // Left minimised.
  view.HandleSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), now);
  view.HandleSdlEvent(WindowEvent(SDL_WINDOWEVENT_MINIMIZED), now);
  view.UpdateLifecycle(now + settle);
  EXPECT_EQ(Drain(backend).size(), 2u);
  EXPECT_FALSE(view.told_active());
  EXPECT_FALSE(view.told_foreground());
}

TEST(ComposedCharacters, SplitsLikeAKeyboardTypes) {
  struct Case {
    std::string text;
    size_t pieces;
  };
  const Case cases[] = {
      {"abc", 3},
      {"\r\n", 1},
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2},          // two flags
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},  // family
      {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 1},  // Hangul jamo L V T
      {"\xED\x95\x9C\xEA\xB8\x80", 2},              // two precomposed Hangul syllables
      {"\xE2\x9D\xA4\xEF\xB8\x8F", 1},              // heart + variation selector
      {"\xC0\xAF"
       "a\xED\xA0\x80",
       1},  // overlong and surrogate forms dropped
  };
  for (const Case& c : cases) EXPECT_EQ(SplitComposedCharacters(c.text).size(), c.pieces);
  EXPECT_TRUE(IsValidUtf8("\xC3\xA9 ok"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_EQ(ToValidUtf8("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace emu2
