// Layers, display links, the run loop and the EAGL context, reached by message sends on a
// synthetic guest (and, for the GL backend's part, on an Emulator with a recording backend).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/pending_calls.h"
#include "tests/support/fake_gl_backend.h"
#include "tests/support/fake_uikit_host.h"
#include "tests/support/synthetic_guest.h"

namespace quartz_test {
namespace {

using test_support::GuestMark;
using u32 = uint32_t;

// Guest views whose own class names decide their layer's class, and display-link targets.
guestkit::BuiltImage MakeImage() {
  using guestkit::ClassRef;
  // EAGLView and its subclasses test the naming rule for layer classes. Driver's two guest methods
  // answer the marks 0x51 and 0x52, which the display-link test reads back after dispatching a
  // queued entry. SubDriver has no methods of its own and inherits both.
  guestkit::ImageBuilder b;
  b.AddClass("EAGLView", ClassRef::Import("UIView"));
  b.AddClass("GameEAGLTouchView", ClassRef::Image("EAGLView"));
  b.AddClass("GameView", ClassRef::Image("EAGLView"));  // an EAGL view whose name lacks EAGL
  b.AddClass("PlainView", ClassRef::Import("UIView"));
  b.AddClass("Driver", ClassRef::Import("NSObject"))
      .InstanceMethod("drawFrame:", &GuestMark<0x51>)
      .InstanceMethod("tick:", &GuestMark<0x52>);
  b.AddClass("SubDriver", ClassRef::Image("Driver"));
  return b.Build();
}

using ScreenHost = test_support::FakeUIKitHost;

// Makes an Emulator's GL (and so CurrentHostRenderbuffer) work on a test's own passthrough,
// with one renderbuffer bound as the guest would have bound it.
class BoundRenderbuffer {
 public:
  // Adds host_name to the passthrough's renderbuffer name table and records the guest name it gets
  // back as the bound renderbuffer, then installs the passthrough on the emulator.
  BoundRenderbuffer(emu2::Emulator& emulator, emu2::GLBackend* backend, u32 host_name)
      : emulator_(emulator), gl_(backend) {
    gl_.shadows().renderbuffer = gl_.names(emu2::GlObjectKind::kRenderbuffer).Add(host_name);
    emu2::InstallGlPassthrough(emulator_, &gl_);
  }
  // Uninstalling on destruction keeps the emulator from holding a pointer to gl_ once the object
  // goes out of scope.
  ~BoundRenderbuffer() { emu2::InstallGlPassthrough(emulator_, nullptr); }

 private:
  emu2::Emulator& emulator_;
  emu2::GlPassthrough gl_;
};

// The host glRenderbufferStorage of the fake backend: records itself in the backend's calls.
void RecordRenderbufferStorage(uint32_t target, uint32_t format, int32_t width, int32_t height) {
  // Formats the arguments in the same "Name(a,b,c,d)" shape as the fake backend's other recorded
  // calls, so tests can compare plain string lists.
  test_support::FakeGLBackend::RecordHostCall(
      "glRenderbufferStorage(" + std::to_string(target) + "," + std::to_string(format) + "," +
      std::to_string(width) + "," + std::to_string(height) + ")");
}

class QuartzCoreHandlers : public testing::Test {
 protected:
  // The Foundation, QuartzCore and EAGL handler groups are registered on the guest's runtime, and
  // then the synthetic image is booted.
  QuartzCoreHandlers() {
    emu2::RegisterFoundationCoreHandlers(g_.runtime());
    emu2::RegisterQuartzCoreHandlers(g_.runtime());
    emu2::RegisterEAGLContextHandlers(g_.runtime());
    g_.Boot(MakeImage());
  }

  u32 Send(u32 receiver, const char* selector, u32 r2 = 0, u32 r3 = 0) {
    return armv7re::Lo(g_.Send(receiver, selector, r2, r3));
  }
  u32 Class(const char* name) { return g_.Emulated(name); }
  u32 Word(u32 address) { return emu2::LoadU32(g_.mem(), address); }
  u32 SizeOf(u32 object) { return g_.emulator().heap().granule_record(object).size; }
  // Uses the image's class, whereas Class answers the emulated class of that name; the layer test
  // relies on this difference.
  u32 NewGuestObject(const char* guest_class) { return g_.NewObject(g_.Class(guest_class)); }
  u32 NewLink(u32 target, const char* selector) {
    return Send(Class("CADisplayLink"), "displayLinkWithTarget:selector:", target,
                g_.Sel(selector));
  }
  std::vector<emu2::PendingCall> TakePending() { return g_.TakePending(); }
  // The links that fire this frame, by link object, as the calls a frame posts name them.
  std::vector<u32> Firing() {
    // Posts this frame's calls and drains the queue, returning args[2] of each call, the link
    // object, in the order the calls were posted.
    emu2::PostDisplayLinkCalls(g_.emulator());
    std::vector<u32> links;
    for (const emu2::PendingCall& call : TakePending()) links.push_back(call.args[2]);
    return links;
  }

  ScreenHost host_;
  test_support::Guest g_{&host_};
};

// ---- Layers ----

TEST_F(QuartzCoreHandlers, LayerClassFollowsTheViewsOwnClassName) {
  struct Case {
    const char* view_class;
    bool guest;
    const char* layer_class;
  };
  const Case cases[] = {
      {"EAGLView", true, "CAEAGLLayer"},
      {"GameEAGLTouchView", true, "CAEAGLLayer"},  // EAGL in the middle of the name
      {"GameView", true, "CALayer"},               // a subclass of EAGLView: its own name counts
      {"PlainView", true, "CALayer"},
      {"UIView", false, "CALayer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view_class);
    // The guest views come from the image; UIView exists only as an emulated class.
    const u32 view = c.guest ? NewGuestObject(c.view_class) : g_.NewObject(Class(c.view_class));
    const u32 layer = emu2::LayerForView(g_.emulator(), view);
    ASSERT_NE(layer, 0u);
    EXPECT_EQ(Word(layer), Class(c.layer_class));
    // A new layer points back to its view, has no drawable properties and is opaque. Every word
    // from offset 16 up to kLayerObjectSize must be zero.
    EXPECT_EQ(Word(layer + emu2::kLayerViewOffset), view);
    EXPECT_EQ(Word(layer + emu2::kLayerDrawablePropertiesOffset), 0u);
    EXPECT_EQ(Word(layer + emu2::kLayerOpaqueOffset), 1u);
    EXPECT_GE(SizeOf(layer), emu2::kLayerObjectSize);
    for (u32 offset = 16; offset < emu2::kLayerObjectSize; offset += 4)
      EXPECT_EQ(Word(layer + offset), 0u) << offset;
    // A second request for the same view answers the cached layer.
    EXPECT_EQ(emu2::LayerForView(g_.emulator(), view), layer) << "one layer per view";
  }
  EXPECT_EQ(emu2::LayerForView(g_.emulator(), 0), 0u);
}

TEST_F(QuartzCoreHandlers, LayerHandlersAnswerAlikeForBothClasses) {
  for (const char* view_class : {"EAGLView", "PlainView"}) {
    SCOPED_TRACE(view_class);
    const u32 layer = emu2::LayerForView(g_.emulator(), NewGuestObject(view_class));
    const u32 properties = g_.NewObject(Class("NSDictionary"));
    struct Case {
      const char* selector;
      u32 r2;
      u32 result;
      u32 properties_after;
      u32 opaque_after;
    };
    // Each case's expected state carries over from the cases before it, so the order matters. The
    // properties set by setDrawableProperties: stay for every later step, and opaque changes only
    // through setOpaque:.
    const Case cases[] = {
        {"drawableProperties", 0, 0, 0, 1},
        {"isOpaque", 0, 1, 0, 1},
        {"setDrawableProperties:", properties, 0, properties, 1},
        {"drawableProperties", 0, properties, properties, 1},
        {"setOpaque:", 0, 0, properties, 0},
        {"isOpaque", 0, 0, properties, 0},
        {"setOpaque:", 0x100, 0, properties, 1},  // any non-zero word is YES
        {"isOpaque", 0, 1, properties, 1},
        {"setContentsScale:", 0x40000000, 0, properties, 1},
        {"setBackgroundColor:", 0x08001000, 0, properties, 1},
        {"setFrame:", 0x3F800000, 0, properties, 1},
        {"setBounds:", 0x3F800000, 0, properties, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.selector);
      // The last register is fixed for every step. The geometry, scale and colour setters answer 0
      // and leave both stored fields as they were.
      EXPECT_EQ(Send(layer, c.selector, c.r2, 0x3F800000), c.result);
      EXPECT_EQ(Word(layer + emu2::kLayerDrawablePropertiesOffset), c.properties_after);
      EXPECT_EQ(Word(layer + emu2::kLayerOpaqueOffset), c.opaque_after);
      // Ties the view back-pointer to the word at +4 and shows no handler changed it.
      EXPECT_EQ(Word(layer + emu2::kLayerViewOffset), Word(layer + 4));
    }
  }
}

// ---- Display links ----

TEST_F(QuartzCoreHandlers, DisplayLinksFireInCreationOrderWithTheirArguments) {
  const u32 driver = NewGuestObject("Driver");
  const u32 sub = NewGuestObject("SubDriver");  // inherits the guest methods
  const u32 first = NewLink(driver, "drawFrame:");
  const u32 second = NewLink(driver, "tick:");
  const u32 third = NewLink(sub, "drawFrame:");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(Word(first), Class("CADisplayLink"));
  EXPECT_GE(SizeOf(first), 32u);
  EXPECT_NE(first, second);

  // addToRunLoop:forMode: answers 0; the links fire from creation onwards whether or not they are
  // added.
  EXPECT_EQ(
      Send(first, "addToRunLoop:forMode:", Send(Class("NSRunLoop"), "currentRunLoop"), 0x08001234),
      0u);
  struct Expected {
    u32 target;
    const char* selector;
    u32 link;
    u32 mark;
  };
  // Calls come in creation order. SubDriver's drawFrame: resolves to Driver's method, so it gives
  // mark 0x51 too.
  const Expected expected[] = {{driver, "drawFrame:", first, 0x51},
                               {driver, "tick:", second, 0x52},
                               {sub, "drawFrame:", third, 0x51}};
  // Every frame posts the same calls again.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    // The answer is the number of calls queued this frame.
    EXPECT_EQ(emu2::PostDisplayLinkCalls(g_.emulator()), 3u);
    const std::vector<emu2::PendingCall> calls = TakePending();
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_STREQ(calls[i].label, "CADisplayLink");
      EXPECT_EQ(calls[i].argc, 3);
      EXPECT_EQ(calls[i].args[0], expected[i].target);
      EXPECT_EQ(calls[i].args[1], g_.Sel(expected[i].selector));
      EXPECT_EQ(calls[i].args[2], expected[i].link);
      // Only three arguments are passed, so the fourth slot stays 0.
      EXPECT_EQ(calls[i].args[3], 0u);
      // The queued entry is the guest method itself.
      armv7re::CpuState cpu = g_.MakeCpu();
      // Dispatching the queued entry with the target in r0 runs the guest method directly, and its
      // returned mark shows which method was queued.
      const uint64_t r = armv7re::DispatchGuestCallDefault(armv7re::Pack(expected[i].target, 0), 0,
                                                           &cpu, calls[i].entry);
      EXPECT_EQ(armv7re::Lo(r), expected[i].mark);
    }
  }
}

TEST_F(QuartzCoreHandlers, PausingInvalidatingAndTheRunLoopMessages) {
  const u32 driver = NewGuestObject("Driver");
  const u32 a = NewLink(driver, "drawFrame:");
  const u32 b = NewLink(driver, "tick:");
  const u32 c = NewLink(driver, "drawFrame:");
  const u32 loop = Send(Class("NSRunLoop"), "mainRunLoop");
  struct Step {
    u32 link;
    const char* selector;
    u32 r2;
    std::vector<u32> firing_after;
  };
  // The steps build on one another. Removing a link from the run loop, its frame interval and its
  // rate leave firing unchanged. A paused link drops out but keeps its place, so after a and c are
  // resumed the result is {a, c} in creation order.
  const Step steps[] = {
      {a, "removeFromRunLoop:forMode:", loop, {a, b, c}},  // the link keeps firing
      {b, "setFrameInterval:", 2, {a, b, c}},              // links fire every frame
      {b, "setPreferredFramesPerSecond:", 30, {a, b, c}},
      {a, "setPaused:", 1, {b, c}},
      {a, "setPaused:", 1, {b, c}},
      {c, "setPaused:", 0x100, {b}},  // any non-zero word is YES
      {a, "setPaused:", 0, {a, b}},
      {b, "invalidate", 0, {a}},
      {b, "invalidate", 0, {a}},  // a second invalidate finds nothing
      {c, "setPaused:", 0, {a, c}},
      {a, "invalidate", 0, {c}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.selector) + " " + std::to_string(s.r2));
    // Every one of these handlers answers 0.
    EXPECT_EQ(Send(s.link, s.selector, s.r2, 0x08001234), 0u);
    EXPECT_EQ(Firing(), s.firing_after);
  }
  // Invalidated links leave the list; the others keep their order and their paused state.
  const std::vector<emu2::DisplayLinkRecord> list = emu2::DisplayLinks(g_.emulator());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].link, c);
  EXPECT_FALSE(list[0].paused);

  // A paused link posts nothing: with only paused links no call is queued.
  Send(c, "setPaused:", 1);
  // With only paused links the count is 0 and the queue stays empty.
  EXPECT_EQ(emu2::PostDisplayLinkCalls(g_.emulator()), 0u);
  EXPECT_TRUE(TakePending().empty());
}

TEST_F(QuartzCoreHandlers, LinksWithoutAGuestMethodStayListedButNeverFire) {
  const u32 driver = NewGuestObject("Driver");
  const u32 emulated = g_.NewObject(Class("NSObject"));
  struct Case {
    const char* name;
    u32 target;
    u32 selector;
  };
  // In each case no guest method can be found, so the record keeps imp 0.
  const Case cases[] = {
      {"selector the target lacks", driver, g_.Sel("render:")},
      {"host handler only", emulated, g_.Sel("init")},  // NSObject's handler is not guest code
      {"nil target", 0, g_.Sel("drawFrame:")},
      {"nil selector", driver, 0},
  };
  std::vector<u32> links;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 link =
        Send(Class("CADisplayLink"), "displayLinkWithTarget:selector:", c.target, c.selector);
    ASSERT_NE(link, 0u);
    links.push_back(link);
    const std::vector<emu2::DisplayLinkRecord> list = emu2::DisplayLinks(g_.emulator());
    ASSERT_EQ(list.size(), links.size());
    EXPECT_EQ(list.back().link, link);
    EXPECT_EQ(list.back().target, c.target);
    EXPECT_EQ(list.back().selector, c.selector);
    // imp is settled when the link is created; 0 means the link is listed but never posted.
    EXPECT_EQ(list.back().imp, 0u);
  }
  EXPECT_TRUE(Firing().empty());
  EXPECT_EQ(emu2::PostDisplayLinkCalls(g_.emulator()), 0u);
}

// Each run-loop request allocates a new NSRunLoop, so the objects have no identity. The run
// messages answer 0 at once, so the guest never blocks in them.
TEST_F(QuartzCoreHandlers, RunLoopRequestsMakeNewObjectsAndRunningReturnsAtOnce) {
  for (const char* selector : {"currentRunLoop", "mainRunLoop"}) {
    SCOPED_TRACE(selector);
    const u32 one = Send(Class("NSRunLoop"), selector);
    const u32 two = Send(Class("NSRunLoop"), selector);
    ASSERT_NE(one, 0u);
    EXPECT_NE(one, two);
    EXPECT_EQ(Word(one), Class("NSRunLoop"));
    EXPECT_GE(SizeOf(one), 16u);
  }
  const u32 loop = Send(Class("NSRunLoop"), "currentRunLoop");
  for (const char* selector : {"run", "runUntilDate:", "runMode:beforeDate:"})
    EXPECT_EQ(Send(loop, selector, 0x08001000, 0x08002000), 0u) << selector;
}

// ---- EAGL context without a GL backend ----

TEST_F(QuartzCoreHandlers, ContextWithoutABackendStillAnswersSuccess) {
  // With no backend and host name 41 bound, storage still records 41 as the screen's colour
  // renderbuffer.
  BoundRenderbuffer bound(g_.emulator(), nullptr, 41);
  const u32 cls = Class("EAGLContext");
  const u32 context = Send(cls, "alloc");
  ASSERT_NE(context, 0u);
  EXPECT_EQ(Word(context), cls);
  EXPECT_GE(SizeOf(context), emu2::kContextObjectSize);

  EXPECT_EQ(Send(context, "initWithAPI:", 2), context);
  EXPECT_EQ(Send(context, "API"), 2u);
  const u32 other = Send(cls, "alloc");
  EXPECT_EQ(Send(other, "initWithAPI:sharegroup:", 3, 0x08005000), other);
  EXPECT_EQ(Send(other, "API"), 3u);
  // The host is told of each context creation along with its API value.
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"OnGLContextCreated(" + std::to_string(context) + ",2)",
                                      "OnGLContextCreated(" + std::to_string(other) + ",3)"}));

  // Without a backend, both storage and present still answer 1.
  EXPECT_EQ(Send(context, "renderbufferStorage:fromDrawable:", 0x8D41, 0x08006000), 1u);
  EXPECT_EQ(emu2::UIKitStateOf(g_.emulator()).screen_colour_renderbuffer, 41u);
  EXPECT_EQ(Send(context, "presentRenderbuffer:", 0x8D41), 1u);
}

TEST_F(QuartzCoreHandlers, CurrentContextIsWhatWasLastSet) {
  const u32 cls = Class("EAGLContext");
  const u32 a = Send(Send(cls, "alloc"), "initWithAPI:", 2);
  const u32 b = Send(Send(cls, "alloc"), "initWithAPI:", 2);
  // No context is current before any has been set.
  EXPECT_EQ(Send(cls, "currentContext"), 0u);
  host_.calls.clear();
  struct Step {
    u32 context;
    bool host_answer;
    u32 result;
  };
  // The result mirrors the host's answer, but currentContext changes even when the host answers
  // false: in the last step a stays current. Setting 0 clears it.
  const Step steps[] = {{a, true, 1}, {b, true, 1}, {0, true, 1}, {a, false, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.context);
    host_.set_current_answer = s.host_answer;
    EXPECT_EQ(Send(cls, "setCurrentContext:", s.context), s.result);  // the host's answer
    EXPECT_EQ(Send(cls, "currentContext"), s.context);
    EXPECT_EQ(emu2::CurrentEAGLContext(g_.emulator()), s.context);
    EXPECT_EQ(host_.calls.back(), "SetCurrentGLContext(" + std::to_string(s.context) + ")");
  }
}

// ---- EAGL context on a GL backend ----

// An Emulator of its own with the fake backend; the context handlers need no guest image.
class ContextOnBackend : public testing::Test {
 protected:
  // Registers the host glRenderbufferStorage, makes this emulator the booted one until the
  // destructor clears it, and allocates one context that every case reinitialises.
  ContextOnBackend() : emulator_(Config(&backend_, &host_)) {
    backend_.Add("glRenderbufferStorage", &RecordRenderbufferStorage);
    emu2::SetBootedEmulator(&emulator_);
    emu2::RegisterFoundationCoreHandlers(emulator_.objc_runtime());
    emu2::RegisterEAGLContextHandlers(emulator_.objc_runtime());
    cpu_.mem = emulator_.mem();
    cpu_.r[13] = test_support::kStackTop;
    cls_ = emulator_.objc_runtime().GetOrCreateClass("EAGLContext");
    context_ = Send(cls_, "alloc");
  }
  ~ContextOnBackend() override { emu2::SetBootedEmulator(nullptr); }

  static emu2::EmulatorConfig Config(emu2::GLBackend* backend, emu2::UIKitHost* host) {
    emu2::EmulatorConfig config;
    config.gl_backend = backend;
    config.uikit_host = host;
    return config;
  }
  u32 Send(u32 receiver, const char* selector, u32 r2 = 0, u32 r3 = 0) {
    const u32 sel =
        emu2::InternSelector(emulator_, selector, std::char_traits<char>::length(selector));
    cpu_.r[14] = test_support::kCallerLr;
    return armv7re::Lo(
        emu2::ObjcMsgSend(armv7re::Pack(receiver, sel), armv7re::Pack(r2, r3), &cpu_));
  }

  test_support::FakeGLBackend backend_;
  ScreenHost host_;
  emu2::Emulator emulator_;
  armv7re::CpuState cpu_{};
  u32 cls_ = 0;
  u32 context_ = 0;
};

TEST_F(ContextOnBackend, InitSizesTheDrawableAndTheWindowFromTheScreen) {
  struct Case {
    float scale, window_scale, width, height;
    std::vector<std::string> calls;
  };
  // 2 x 480 = 960 and 2 x 320 = 640, with the window at 1 x 480 by 1 x 320. In the second case 1.5
  // x 333 = 499.5 becomes 499, 1.5 x 211 = 316.5 becomes 316, 0.75 x 333 = 249.75 becomes 249 and
  // 0.75 x 211 = 158.25 becomes 158. A negative scale and a NaN scale give 0.
  const Case cases[] = {
      {2.0f, 1.0f, 480, 320, {"SetDrawableSize(960,640)", "EnsureWindow(480,320,Velmori - Nimbo)"}},
      // Single-precision products, truncated.
      {1.5f,
       0.75f,
       333,
       211,
       {"SetDrawableSize(499,316)", "EnsureWindow(249,158,Velmori - Nimbo)"}},
      // A broken screen answer gives 0, not an undefined conversion.
      {-1.0f,
       std::numeric_limits<float>::quiet_NaN(),
       480,
       320,
       {"SetDrawableSize(0,0)", "EnsureWindow(0,0,Velmori - Nimbo)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    host_.scale = c.scale;
    host_.window_scale = c.window_scale;
    host_.game_width = c.width;
    host_.game_height = c.height;
    backend_.calls.clear();
    host_.calls.clear();
    // init answers the receiver each time and calls SetDrawableSize before EnsureWindow.
    EXPECT_EQ(Send(context_, "initWithAPI:", 2), context_);
    EXPECT_EQ(backend_.calls, c.calls);
    EXPECT_EQ(host_.calls,
              std::vector<std::string>{"OnGLContextCreated(" + std::to_string(context_) + ",2)"});
  }
}

TEST_F(ContextOnBackend, RenderbufferStorageGivesTheBoundRenderbufferTheDrawableSize) {
  BoundRenderbuffer bound(emulator_, &backend_, 77);
  struct Case {
    const char* name;
    int32_t drawable_width, drawable_height;
    bool has_entry;
    std::vector<std::string> calls;
  };
  // A 1179 x 786 drawable is used as given; if either dimension is 0, the screen's 960 x 640
  // pixels are used instead. 36161 is the target 0x8D41 in decimal. With no host entry nothing is
  // recorded, not even MakeCurrent, yet the answer is still 1 and 77 is still recorded.
  const Case cases[] = {
      {"drawable",
       1179,
       786,
       true,
       {"MakeCurrent()", "glRenderbufferStorage(36161,32856,1179,786)"}},
      // No drawable yet: the screen in pixels (scale 2 x 480 x 320).
      {"no drawable", 0, 0, true, {"MakeCurrent()", "glRenderbufferStorage(36161,32856,960,640)"}},
      {"half a drawable",
       1179,
       0,
       true,
       {"MakeCurrent()", "glRenderbufferStorage(36161,32856,960,640)"}},
      {"no host entry", 1179, 786, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.drawable_width = c.drawable_width;
    backend_.drawable_height = c.drawable_height;
    if (c.has_entry)
      backend_.Add("glRenderbufferStorage", &RecordRenderbufferStorage);
    else
      backend_.Remove("glRenderbufferStorage");
    backend_.calls.clear();
    // Resetting before each case shows that this call, and not an earlier one, recorded 77.
    emu2::UIKitStateOf(emulator_).screen_colour_renderbuffer = 0;
    EXPECT_EQ(Send(context_, "renderbufferStorage:fromDrawable:", 0x8D41, 0x08007000), 1u);
    EXPECT_EQ(backend_.calls, c.calls);
    EXPECT_EQ(emu2::UIKitStateOf(emulator_).screen_colour_renderbuffer, 77u);
  }
}

TEST_F(ContextOnBackend, PresentRenderbufferPresentsTheBackendsFrame) {
  for (int frame = 1; frame <= 2; ++frame) {
    EXPECT_EQ(Send(context_, "presentRenderbuffer:", 0x8D41), 1u);
    // Each present adds exactly one Present() call and nothing else.
    EXPECT_EQ(backend_.calls, std::vector<std::string>(frame, "Present()"));
  }
}

}  // namespace
}  // namespace quartz_test
