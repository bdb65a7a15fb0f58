// The frame loop on a synthetic guest: a scripted GL backend (drawable size, input queue, host
// renderbuffer entries that record), guest views, responders and display-link targets that
// record what reaches them, and the display-link and touch handlers they talk to.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/touch_objects.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/abi/uikit/uikit_types.h"
#include "runtime/core/runtime/pending_calls.h"
#include "runtime/guestkit/send.h"
#include "runtime/root/frame_loop.h"
#include "tests/support/fake_gl_backend.h"
#include "tests/support/fake_uikit_host.h"
#include "tests/support/synthetic_guest.h"

namespace frame_loop_test {
namespace {

using armv7re::CpuState;
using armv7re::Hi;
using armv7re::Lo;
using u32 = uint32_t;

// What reached the guest, in order.
std::vector<std::string> g_log;

std::string Str(float v) { return std::to_string(static_cast<int>(v)); }

// touchesXxx:withEvent: of the test view: the selector, the touch handed over (by index of
// first appearance), its location, and how many touches the event holds.
std::vector<u32> g_touch_objects;
size_t TouchIndex(u32 touch) {
  for (size_t i = 0; i < g_touch_objects.size(); ++i)
    if (g_touch_objects[i] == touch) return i;
  g_touch_objects.push_back(touch);
  return g_touch_objects.size() - 1;
}

template <char kPhase>
uint64_t Touches(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  const u32 set = Lo(r2r3);
  const u32 event = Hi(r2r3);
  const u32 count = guestkit::Send(cpu, set, "count");
  const u32 touch = guestkit::Send(cpu, set, "anyObject");
  const emu2::GuestPoint p =
      guestkit::SendStret<emu2::GuestPoint>(cpu, touch, "locationInView:", Lo(r0r1));
  const u32 all = guestkit::Send(cpu, guestkit::Send(cpu, event, "allTouches"), "count");
  g_log.push_back(std::string(1, kPhase) + " touch" + std::to_string(TouchIndex(touch)) + " (" +
                  Str(p.x) + "," + Str(p.y) + ") set=" + std::to_string(count) +
                  " all=" + std::to_string(all));
  return r0r1;
}

uint64_t InsertText(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  const std::optional<std::string_view> text = emu2::StringArgumentText(cpu->mem, Lo(r2r3));
  g_log.push_back("insertText:" + std::string(text.value_or("(none)")));
  return r0r1;
}

// zoomBy:atTouch: of the test view: the scale (a float's bits in r2) and the touch's location.
uint64_t ZoomBy(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  const float scale = std::bit_cast<float>(Lo(r2r3));
  const emu2::GuestPoint p =
      guestkit::SendStret<emu2::GuestPoint>(cpu, Hi(r2r3), "locationInView:", Lo(r0r1));
  char line[64];
  std::snprintf(line, sizeof line, "Z %.4f (%s,%s) touch%zu", static_cast<double>(scale),
                Str(p.x).c_str(), Str(p.y).c_str(), TouchIndex(Hi(r2r3)));
  g_log.push_back(line);
  return r0r1;
}

// An application delegate's life-cycle message: its selector and the application it names.
template <const char* kName>
uint64_t Lifecycle(uint64_t r0r1, uint64_t r2r3, CpuState*) {
  g_log.push_back(std::string(kName) + " app=" + std::to_string(Lo(r2r3)));
  return r0r1;
}
constexpr char kResign[] = "resign";
constexpr char kBackground[] = "background";
constexpr char kForeground[] = "foreground";
constexpr char kActive[] = "active";

uint64_t DeleteBackward(uint64_t r0r1, uint64_t r2r3, CpuState*) {
  g_log.push_back("deleteBackward r2=" + std::to_string(Lo(r2r3)));
  return r0r1;
}

// A display-link callback: names its target by the word at offset 4 of the target object.
uint64_t Tick(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  g_log.push_back("tick " + std::to_string(emu2::LoadU32(cpu->mem, Lo(r0r1) + 4)) +
                  (Lo(r2r3) != 0 ? "" : " (no link)"));
  return r0r1;
}

guestkit::BuiltImage MakeImage() {
  using guestkit::ClassRef;
  guestkit::ImageBuilder b;
  b.AddClass("TouchView", ClassRef::Import("UIView"))
      .InstanceMethod("touchesBegan:withEvent:", &Touches<'B'>)
      .InstanceMethod("touchesMoved:withEvent:", &Touches<'M'>)
      .InstanceMethod("touchesEnded:withEvent:", &Touches<'E'>)
      .InstanceMethod("touchesCancelled:withEvent:", &Touches<'C'>);
  b.AddClass("ZoomView", ClassRef::Image("TouchView")).InstanceMethod("zoomBy:atTouch:", &ZoomBy);
  b.AddClass("TextResponder", ClassRef::Import("UIView"))
      .InstanceMethod("insertText:", &InsertText)
      .InstanceMethod("deleteBackward", &DeleteBackward);
  b.AddClass("SubResponder", ClassRef::Image("TextResponder"));  // inherits both
  b.AddClass("PlainView", ClassRef::Import("UIView"));           // UIView's host handlers only
  b.AddClass("Target", ClassRef::Import("NSObject")).InstanceMethod("tick:", &Tick);
  b.AddClass("AppDelegate", ClassRef::Import("NSObject"))
      .InstanceMethod("applicationWillResignActive:", &Lifecycle<kResign>)
      .InstanceMethod("applicationDidEnterBackground:", &Lifecycle<kBackground>)
      .InstanceMethod("applicationWillEnterForeground:", &Lifecycle<kForeground>)
      .InstanceMethod("applicationDidBecomeActive:", &Lifecycle<kActive>);
  // Only the two messages of the focus.
  b.AddClass("FocusDelegate", ClassRef::Import("NSObject"))
      .InstanceMethod("applicationWillResignActive:", &Lifecycle<kResign>)
      .InstanceMethod("applicationDidBecomeActive:", &Lifecycle<kActive>);
  return b.Build();
}

// The host renderbuffer entries hand out record their calls here.
std::vector<std::string> g_gl;
void BindRenderbuffer(u32 target, u32 name) {
  g_gl.push_back("bind(" + std::to_string(target) + "," + std::to_string(name) + ")");
}
void RenderbufferStorage(u32 target, u32 format, int32_t w, int32_t h) {
  g_gl.push_back("storage(" + std::to_string(target) + "," + std::to_string(format) + "," +
                 std::to_string(w) + "x" + std::to_string(h) + ")");
}
void Viewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  g_gl.push_back("viewport(" + std::to_string(x) + "," + std::to_string(y) + "," +
                 std::to_string(w) + "x" + std::to_string(h) + ")");
}

// The tests' fake backend with the three host entries above.
class ScriptedBackend final : public test_support::FakeGLBackend {
 public:
  ScriptedBackend() {
    Add("glBindRenderbuffer", &BindRenderbuffer);
    Add("glRenderbufferStorage", &RenderbufferStorage);
    Add("glViewport", &Viewport);
  }
};

constexpr u32 kBegan = emu2::InputEvent::kTouchBegan;
constexpr u32 kMoved = emu2::InputEvent::kTouchMoved;
constexpr u32 kEnded = emu2::InputEvent::kTouchEnded;
constexpr u32 kCancelled = emu2::InputEvent::kTouchCancelled;

class FrameLoopTest : public testing::Test {
 protected:
  FrameLoopTest() : gl_(&backend_) {
    g_log.clear();
    g_gl.clear();
    g_touch_objects.clear();
    Start();
  }

  // Registers the handlers on the guest, makes its GL work on gl_, and boots it.
  void Start() {
    emu2::InstallGlPassthrough(g_.emulator(), &gl_);
    emu2::RegisterFoundationCoreHandlers(g_.runtime());
    emu2::RegisterQuartzCoreHandlers(g_.runtime());
    emu2::RegisterTouchHandlers(g_.runtime());
    g_.Boot(MakeImage());
  }
  // A fresh guest (a new Emulator: no UIKit state, no display links) on the same host.
  void Restart() {
    guest_.emplace(&host_, &backend_);
    Start();
  }
  emu2::UIKitState& uikit() { return emu2::UIKitStateOf(g_.emulator()); }

  emu2::FrameLoop MakeLoop(emu2::FramePacing pacing = {false, nullptr, nullptr}) {
    return emu2::FrameLoop(g_.emulator(), backend_, g_.cpu(), nullptr, &host_, std::move(pacing));
  }
  // A guest object of an image class, with `tag` in its second word.
  u32 New(const char* cls, u32 tag = 0) {
    const u32 object = g_.NewObject(g_.Class(cls));
    emu2::StoreU32(g_.mem(), object + 4, tag);
    return object;
  }
  u32 NewLink(u32 target) {
    return guestkit::Send(&g_.cpu(), g_.Emulated("CADisplayLink"),
                          "displayLinkWithTarget:selector:", target, g_.Sel("tick:"));
  }
  void SetPaused(u32 link, bool paused) {
    guestkit::Send<void>(&g_.cpu(), link, "setPaused:", paused);
  }
  std::vector<std::string> TakeLog() { return std::exchange(g_log, {}); }

  test_support::FakeUIKitHost host_;
  ScriptedBackend backend_;
  emu2::GlPassthrough gl_;
  std::optional<test_support::Guest> guest_{std::in_place, &host_, &backend_};
  test_support::Guest& g_ = *guest_;  // emplace() rebuilds it in the same place
};

using Log = std::vector<std::string>;

// ---- Idle frames and drains ----

TEST_F(FrameLoopTest, EndsAfterMoreThanTenSecondsOfIdleFrames) {
  struct Case {
    int32_t host_fps;
    int32_t fps;
  };
  for (const Case c : {Case{60, 60}, Case{30, 30}, Case{0, 60}, Case{-5, 60}}) {
    SCOPED_TRACE(c.host_fps);
    host_.fps = c.host_fps;
    backend_.ticks = 0;
    emu2::FrameLoop loop = MakeLoop();
    EXPECT_EQ(loop.fps(), c.fps);
    EXPECT_EQ(loop.period(), std::chrono::nanoseconds((1'000'000 / c.fps) * 1000));
    EXPECT_EQ(loop.Run(), static_cast<uint64_t>(c.fps) * 10 + 1);
    EXPECT_EQ(backend_.ticks, c.fps * 10 + 1);
    EXPECT_EQ(loop.drained_frames(), 0u);
  }
}

TEST_F(FrameLoopTest, WithoutAFiringLinkNothingIsDrainedAndTouchesWait) {
  const u32 view = New("TouchView");
  uikit().touch_target_view = view;
  const u32 target = New("Target", 1);
  const u32 link = NewLink(target);
  SetPaused(link, true);
  backend_.Touch(kBegan, 1, 10, 20);
  emu2::FrameLoop loop = MakeLoop();

  // Only a paused link: every frame is idle and the posted touch stays queued.
  EXPECT_EQ(loop.Run(), 601u);
  EXPECT_EQ(TakeLog(), Log{});
  EXPECT_EQ(g_.emulator().pending_calls().size(), 1u);

  // Resumed: the next frame runs the waiting touch, then the link, and counts as busy.
  SetPaused(link, false);
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"B touch0 (10,20) set=1 all=1", "tick 1"}));
  EXPECT_EQ(loop.idle_frames(), 0u);
  EXPECT_EQ(loop.drained_frames(), 1u);
}

TEST_F(FrameLoopTest, EveryActiveLinkFiresEachFrameInCreationOrder) {
  const u32 first = NewLink(New("Target", 1));
  NewLink(New("Target", 2));
  const u32 third = NewLink(New("Target", 3));
  NewLink(New("PlainView"));  // no guest method: never fires
  emu2::FrameLoop loop = MakeLoop();

  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"tick 1", "tick 2", "tick 3"}));
  SetPaused(first, true);
  guestkit::Send<void>(&g_.cpu(), third, "invalidate");
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"tick 2"}));
  SetPaused(first, false);
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"tick 1", "tick 2"}));
  EXPECT_EQ(loop.drained_frames(), 3u);
}

TEST_F(FrameLoopTest, IdleCountRestartsWhenALinkFires) {
  const u32 link = NewLink(New("Target", 1));
  SetPaused(link, true);
  emu2::FrameLoop loop = MakeLoop();
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(loop.RunFrame());
  EXPECT_EQ(loop.idle_frames(), 600u);
  SetPaused(link, false);
  EXPECT_TRUE(loop.RunFrame());
  SetPaused(link, true);
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(loop.RunFrame()) << i;
  EXPECT_FALSE(loop.RunFrame());  // the 601st idle frame in a row
}

// ---- Touches ----

TEST_F(FrameLoopTest, TouchPhasesReachTheTargetView) {
  uikit().touch_target_view = New("TouchView");
  NewLink(New("Target", 7));
  emu2::FrameLoop loop = MakeLoop();
  // One event per frame; what the view saw in that frame, without the link's tick.
  auto deliver = [&](u32 kind, u32 id, float x, float y) {
    backend_.Touch(kind, id, x, y);
    EXPECT_TRUE(loop.RunFrame());
    Log seen = TakeLog();
    EXPECT_EQ(seen.back(), "tick 7");
    seen.pop_back();
    return seen;
  };

  EXPECT_EQ(deliver(kMoved, 9, 1, 1), Log{});  // never began: dropped
  EXPECT_EQ(deliver(kBegan, 1, 10, 20), Log{"B touch0 (10,20) set=1 all=1"});
  EXPECT_EQ(deliver(kMoved, 1, 11, 21), Log{"M touch0 (11,21) set=1 all=1"});
  EXPECT_EQ(deliver(kBegan, 2, 300, 200), Log{"B touch1 (300,200) set=1 all=2"});
  // Began again while active: the same touch object.
  EXPECT_EQ(deliver(kBegan, 1, 12, 22), Log{"B touch0 (12,22) set=1 all=2"});
  // The ended touch is still among all touches of its own call.
  EXPECT_EQ(deliver(kEnded, 1, 13, 23), Log{"E touch0 (13,23) set=1 all=2"});
  EXPECT_EQ(deliver(kMoved, 1, 14, 24), Log{});  // ended: dropped
  EXPECT_EQ(deliver(kCancelled, 2, 301, 201), Log{"C touch1 (301,201) set=1 all=1"});
  // A new finger with an old id gets a new touch object.
  EXPECT_EQ(deliver(kBegan, 1, 5, 6), Log{"B touch2 (5,6) set=1 all=1"});

  ASSERT_EQ(loop.active_touches().size(), 1u);
  EXPECT_EQ(loop.active_touches()[0].id, 1u);
  EXPECT_EQ(loop.active_touches()[0].touch, g_touch_objects[2]);
}

TEST_F(FrameLoopTest, TouchCallsCarryTheRingSetAndTheEvent) {
  emu2::UIKitState& state = uikit();
  state.touch_target_view = New("TouchView");
  backend_.Touch(kBegan, 4, 1, 2);
  backend_.Touch(kMoved, 4, 3, 4);
  emu2::FrameLoop loop = MakeLoop();
  loop.RunFrame();  // no link: the calls wait in the queue
  emu2::PendingCall calls[2];
  ASSERT_EQ(g_.emulator().pending_calls().TakeFront(calls, 2), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(calls[i].label, "touch");
    EXPECT_EQ(calls[i].argc, 4u);
    EXPECT_EQ(calls[i].args[0], state.touch_target_view);
    EXPECT_EQ(calls[i].args[2], state.touch_sets[i]);
    EXPECT_EQ(calls[i].args[3], state.event_object);
    EXPECT_EQ(emu2::TouchSetItem(g_.mem(), state.touch_sets[i], 0), loop.active_touches()[0].touch);
  }
  EXPECT_EQ(calls[0].args[1], g_.Sel("touchesBegan:withEvent:"));
  EXPECT_EQ(calls[1].args[1], g_.Sel("touchesMoved:withEvent:"));
  EXPECT_EQ(emu2::LoadU32(g_.mem(), state.event_object), g_.Emulated("_emu2_UIEvent"));
}

TEST_F(FrameLoopTest, RingSetsAreReusedAfterSixteenTouchEvents) {
  emu2::UIKitState& state = uikit();
  state.touch_target_view = New("PlainView");  // no guest touch methods: nothing is posted
  emu2::FrameLoop loop = MakeLoop();
  backend_.Touch(kBegan, 1, 0, 0);
  loop.RunFrame();
  ASSERT_NE(state.touch_sets[0], 0u);
  EXPECT_EQ(state.next_touch_set, 1u);
  for (int i = 0; i < 15; ++i) backend_.Touch(kMoved, 1, 1, 1);
  loop.RunFrame();
  EXPECT_EQ(state.next_touch_set, 0u);
  EXPECT_EQ(g_.emulator().pending_calls().size(), 0u);
  // Sets, event and the all-touches set hold what the loop wrote even without a receiver.
  EXPECT_EQ(emu2::TouchSetCount(g_.mem(), state.touch_sets[15]), 1u);
  EXPECT_EQ(emu2::TouchSetCount(g_.mem(), state.all_touches), 1u);
}

TEST_F(FrameLoopTest, AllTouchesListsTheFirstFourteenFingers) {
  emu2::UIKitState& state = uikit();
  state.touch_target_view = New("TouchView");
  emu2::FrameLoop loop = MakeLoop();
  for (u32 id = 1; id <= 15; ++id) backend_.Touch(kBegan, id, static_cast<float>(id), 0);
  loop.RunFrame();  // no link: posted, not run
  EXPECT_EQ(g_.emulator().pending_calls().size(), 15u);
  ASSERT_EQ(loop.active_touches().size(), 15u);
  ASSERT_EQ(emu2::TouchSetCount(g_.mem(), state.all_touches), 14u);
  for (u32 i = 0; i < 14; ++i)
    EXPECT_EQ(emu2::TouchSetItem(g_.mem(), state.all_touches, i), loop.active_touches()[i].touch);
}

TEST_F(FrameLoopTest, TouchesWithoutATargetViewAreDropped) {
  NewLink(New("Target", 1));
  backend_.Touch(kBegan, 1, 10, 20);
  emu2::FrameLoop loop = MakeLoop();
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"tick 1"}));
  EXPECT_TRUE(loop.active_touches().empty());
  EXPECT_EQ(uikit().event_object, 0u);  // nothing made for them
}

// ---- Text input ----

TEST_F(FrameLoopTest, TextAndBackspaceReachAResponderWithGuestMethods) {
  struct Case {
    const char* name;
    const char* responder_class;  // null: no first responder
    Log expected;
  };
  const Case cases[] = {
      {"guest responder", "TextResponder", {"insertText:é", "deleteBackward r2=0", "tick 1"}},
      {"inherited methods", "SubResponder", {"insertText:é", "deleteBackward r2=0", "tick 1"}},
      {"host handlers only", "PlainView", {"tick 1"}},
      {"no first responder", nullptr, {"tick 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    g_log.clear();
    uikit().first_responder = c.responder_class ? New(c.responder_class) : 0;
    NewLink(New("Target", 1));
    backend_.Text("");  // empty text: nothing
    backend_.Text("é");
    backend_.Backspace();
    emu2::FrameLoop loop = MakeLoop();
    EXPECT_TRUE(loop.RunFrame());
    EXPECT_EQ(TakeLog(), c.expected);
  }
}

// A tap and the typing after it in one frame's input (a long frame on a busy machine): the
// typing waits for the next frame, so the game has handled the tap (which may move the
// keyboard's focus) and the text reaches the responder of then. Typing before a touch, or
// without one, goes in its own frame.
TEST_F(FrameLoopTest, TypingAfterATouchOfTheSameFrameWaitsForTheNextFrame) {
  uikit().touch_target_view = New("TouchView");
  uikit().first_responder = New("TextResponder");
  NewLink(New("Target", 1));
  emu2::FrameLoop loop = MakeLoop();
  backend_.Text("a");
  backend_.Touch(kBegan, 1, 10, 20);
  backend_.Touch(kEnded, 1, 10, 20);
  backend_.Text("b");
  backend_.Backspace();
  backend_.Touch(kBegan, 2, 30, 40);
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"insertText:a", "B touch0 (10,20) set=1 all=1",
                            "E touch0 (10,20) set=1 all=1", "tick 1"}));
  // The next frame: the held text, the backspace after it, then the next touch (in order).
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"insertText:b", "deleteBackward r2=0",
                            "B touch1 (30,40) set=1 all=1", "tick 1"}));
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"tick 1"}));
}

// A zoom reaches the touch-target view as zoomBy:atTouch: with its scale and a touch object at
// its point, read as a finger's is; each zoom of a frame has a point object of its own, and the
// objects are reused in turn. A view without the method, a zoom that is not a positive finite
// scale, or no target view: nothing.
TEST_F(FrameLoopTest, ZoomsReachTheTargetViewWithTheirScaleAndPoint) {
  uikit().touch_target_view = New("ZoomView");
  NewLink(New("Target", 3));
  emu2::FrameLoop loop = MakeLoop();
  backend_.Zoom(100, 50, 1.125f);
  backend_.Zoom(10.5f, 300, 0.5f);
  backend_.Zoom(1, 1, 0.0f);
  backend_.Zoom(1, 1, -2.0f);
  backend_.Zoom(1, 1, std::numeric_limits<float>::infinity());
  backend_.Zoom(1, 1, std::numeric_limits<float>::quiet_NaN());
  backend_.Touch(kBegan, 1, 7, 8);
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"Z 1.1250 (100,50) touch0", "Z 0.5000 (10,300) touch1",
                            "B touch2 (7,8) set=1 all=1", "tick 3"}));
  // Slots 2 to 15 of the ring are new point objects, then the first two come round again.
  for (int i = 0; i < 16; ++i) backend_.Zoom(static_cast<float>(i), 0, 2.0f);
  EXPECT_TRUE(loop.RunFrame());
  const Log ring = TakeLog();
  ASSERT_EQ(ring.size(), 17u);
  EXPECT_EQ(ring[13], "Z 2.0000 (13,0) touch16");
  EXPECT_EQ(ring[14], "Z 2.0000 (14,0) touch0");
  EXPECT_EQ(ring[15], "Z 2.0000 (15,0) touch1");

  uikit().touch_target_view = New("TouchView");  // touches, but no zoom
  backend_.Zoom(1, 1, 2.0f);
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), Log{"tick 3"});
  uikit().touch_target_view = 0;
  backend_.Zoom(1, 1, 2.0f);
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), Log{"tick 3"});
}

// The window's life cycle reaches the application delegate as its messages, in the order the
// host queued them, with the shared application; a delegate without one of them, or no delegate,
// hears nothing of it.
TEST_F(FrameLoopTest, TheLifeCycleReachesTheApplicationDelegate) {
  uikit().delegate = New("AppDelegate");
  uikit().application = 4242;
  NewLink(New("Target", 3));
  emu2::FrameLoop loop = MakeLoop();
  auto lifecycle = [&](uint32_t kind) {
    emu2::InputEvent e;
    e.kind = kind;
    backend_.queue.push_back(e);
  };
  using emu2::InputEvent;
  for (uint32_t kind : {InputEvent::kWillResignActive, InputEvent::kDidEnterBackground,
                        InputEvent::kWillEnterForeground, InputEvent::kDidBecomeActive}) {
    lifecycle(kind);
  }
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"resign app=4242", "background app=4242", "foreground app=4242",
                            "active app=4242", "tick 3"}));

  uikit().delegate = New("FocusDelegate");
  lifecycle(InputEvent::kWillResignActive);
  lifecycle(InputEvent::kDidEnterBackground);
  lifecycle(InputEvent::kWillEnterForeground);
  lifecycle(InputEvent::kDidBecomeActive);
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), (Log{"resign app=4242", "active app=4242", "tick 3"}));
  uikit().delegate = 0;
  lifecycle(InputEvent::kWillResignActive);
  EXPECT_TRUE(loop.RunFrame());
  EXPECT_EQ(TakeLog(), Log{"tick 3"});
}

TEST_F(FrameLoopTest, TypedTextIsAStringObjectOfTheCharacter) {
  uikit().first_responder = New("TextResponder");
  backend_.Text("ab");
  emu2::FrameLoop loop = MakeLoop();
  loop.RunFrame();  // no link: the call waits in the queue
  emu2::PendingCall call;
  ASSERT_TRUE(g_.emulator().pending_calls().TakeFront(&call));
  EXPECT_STREQ(call.label, "key-insert");
  EXPECT_EQ(call.argc, 3u);
  const u32 text = call.args[2];
  EXPECT_EQ(emu2::LoadU32(g_.mem(), text), g_.Emulated("NSString"));
  EXPECT_EQ(emu2::LoadU32(g_.mem(), text + 4), 0x7C8u);
  EXPECT_EQ(emu2::LoadU32(g_.mem(), text + 12), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(g_.mem() + emu2::LoadU32(g_.mem(), text + 8)), "ab");
}

// ---- Drawable size ----

TEST_F(FrameLoopTest, ASizeChangeReStoresTheScreenRenderbuffer) {
  // The guest has its own renderbuffer (host name 77) bound; the screen's is host name 5.
  gl_.shadows().renderbuffer = gl_.names(emu2::GlObjectKind::kRenderbuffer).Add(77);
  uikit().screen_colour_renderbuffer = 5;
  emu2::FrameLoop loop = MakeLoop();

  backend_.drawable_width = 640;
  backend_.drawable_height = 1136;
  loop.RunFrame();
  EXPECT_EQ(std::exchange(g_gl, {}), (Log{"bind(36161,5)", "storage(36161,32856,640x1136)",
                                          "bind(36161,77)", "viewport(0,0,640x1136)"}));
  loop.RunFrame();  // unchanged
  EXPECT_EQ(g_gl, Log{});
  backend_.drawable_width = 1136;
  backend_.drawable_height = 640;
  loop.RunFrame();
  loop.RunFrame();
  EXPECT_EQ(std::exchange(g_gl, {}), (Log{"bind(36161,5)", "storage(36161,32856,1136x640)",
                                          "bind(36161,77)", "viewport(0,0,1136x640)"}));
  backend_.drawable_height = 0;  // a zero dimension changes nothing
  loop.RunFrame();
  EXPECT_EQ(g_gl, Log{});
}

TEST_F(FrameLoopTest, WithoutAScreenRenderbufferOrEntriesOnlyWhatCanBeDoneIsDone) {
  emu2::FrameLoop loop = MakeLoop();
  backend_.drawable_width = 960;
  backend_.drawable_height = 640;
  loop.RunFrame();  // no screen renderbuffer yet: the viewport only
  EXPECT_EQ(std::exchange(g_gl, {}), (Log{"viewport(0,0,960x640)"}));

  uikit().screen_colour_renderbuffer = 5;
  backend_.entries_enabled = false;
  backend_.drawable_width = 480;
  loop.RunFrame();
  EXPECT_EQ(g_gl, Log{});
  backend_.entries_enabled = true;
  loop.RunFrame();  // the size was taken as seen: nothing to do again
  EXPECT_EQ(g_gl, Log{});
}

// ---- Pacing ----

TEST_F(FrameLoopTest, SleepsToTheDeadlineAndRestartsAfterASlowFrame) {
  using Clock = emu2::FramePacing::Clock;
  Clock::time_point now{};
  std::vector<int64_t> sleeps;
  emu2::FramePacing pacing;
  pacing.now = [&] { return now; };
  pacing.sleep = [&](std::chrono::nanoseconds d) {
    sleeps.push_back(d.count());
    now += d;
  };
  NewLink(New("Target", 1));
  emu2::FrameLoop loop = MakeLoop(pacing);
  constexpr int64_t kPeriod = 16'666'000;

  backend_.on_tick = [&] { now += std::chrono::milliseconds(4); };  // a 4 ms frame
  loop.RunFrame();
  loop.RunFrame();
  EXPECT_EQ(sleeps, (std::vector<int64_t>{kPeriod - 4'000'000, kPeriod - 4'000'000}));

  sleeps.clear();
  backend_.on_tick = [&] { now += std::chrono::milliseconds(40); };  // slow: past the deadline
  loop.RunFrame();
  EXPECT_EQ(sleeps, std::vector<int64_t>{});
  backend_.on_tick = [&] { now += std::chrono::milliseconds(1); };
  loop.RunFrame();  // the schedule restarted from the end of the slow frame
  EXPECT_EQ(sleeps, std::vector<int64_t>{kPeriod - 1'000'000});
}

}  // namespace
}  // namespace frame_loop_test
