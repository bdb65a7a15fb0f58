// The engine's GL view as guest code on a synthetic guest: its initialisers and surface, the
// device queries, the animation (display link or timer), multisampling, the re-layout and the
// messages it prints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/flash/screen_metrics.h"
#include "tests/guest/view_guest.h"

namespace guest::engine {
namespace {

using guestkit::GuestRect;
using guestkit::Send;
using guestkit::SendStret;
using test::ViewGuest;
using u32 = uint32_t;

// A 320 by 480 point frame; the tests that build it on the default fake host expect a 640 by 960
// pixel surface from it, so that host's screen scale doubles every size.
constexpr GuestRect kPortrait{0, 0, 320, 480};

// ---- recording handlers a test installs ----

struct TimerCall {
  // The fields hold the five arguments of the scheduled-timer call in the order the host method
  // receives them, so a test can check each one.
  double interval;
  u32 target, selector, info;
  bool repeats;
};
// These records outlive a single test, so SetUp empties each of them before the next test runs.
std::vector<TimerCall> g_timers;
std::vector<int32_t> g_frame_intervals;
std::vector<float> g_contents_scales;
std::vector<u32> g_resized;
// The answer Present gives; a test sets it false to make the view's swap fail and print its
// message.
bool g_present_answer = true;

u32 ScheduledTimer(emu2::Emulator&, u32, u32, double interval, u32 target, u32 selector, u32 info,
                   bool repeats) {
  // Each call is recorded before the handle is made, so the handle depends on how many timers came
  // before it.
  g_timers.push_back({interval, target, selector, info, repeats});
  // Handles count up from 0x7001: the first timer is 0x7001 and a restarted one 0x7002, which is
  // what animationTimer is expected to return.
  return 0x7000 + static_cast<u32>(g_timers.size());
}
u32 SetFrameInterval(u32, u32, int32_t interval) {
  // Only the last recorded interval is checked, after a restart with a new interval.
  g_frame_intervals.push_back(interval);
  return 0;
}
u32 SetContentsScale(u32, u32, float scale) {
  // The first recorded scale must equal the host's screen scale whenever the view sets one.
  g_contents_scales.push_back(scale);
  return 0;
}
// A nonzero return is the host's success; zero is what the view reports as a failed swap.
u32 Present(u32, u32, u32) { return g_present_answer ? 1 : 0; }

// Rows of class, class or instance side, selector and host function; Record installs them through
// ViewGuest::Handle so these calls reach the recorders above.
constexpr emu2::HostMethodRow kRecorders[] = {
    {"NSTimer", emu2::MethodSide::kClass,
     "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:",
     emu2::HostMethod<&ScheduledTimer>},
    {"CADisplayLink", emu2::MethodSide::kInstance,
     "setFrameInterval:", emu2::HostMethod<&SetFrameInterval>},
    {"CAEAGLLayer", emu2::MethodSide::kInstance,
     "setContentsScale:", emu2::HostMethod<&SetContentsScale>},
    {"EAGLContext", emu2::MethodSide::kInstance,
     "presentRenderbuffer:", emu2::HostMethod<&Present>},
};

class EAGLViewTest : public testing::Test {
 protected:
  // The view's layout writes the engine's ScreenMetrics, and those are also reset in TearDown, so
  // no test sees another test's metrics.
  void SetUp() override {
    g_timers.clear();
    g_frame_intervals.clear();
    g_contents_scales.clear();
    g_resized.clear();
    g_present_answer = true;
    ostrel::ScreenMetrics::reset();
  }
  void TearDown() override { ostrel::ScreenMetrics::reset(); }
  // Static because it works only on the guest passed in; a test calls it after building the guest
  // and before making its views.
  static void Record(ViewGuest& v) { v.Handle(kRecorders); }
};

// ---- initialisers and the surface ----

TEST_F(EAGLViewTest, InitialisersChooseColourFormatAndDepthBuffer) {
  // initialiser names the selector to send; "full" stands for the four-argument form with depth
  // format and preserveBackbuffer.
  struct Case {
    const char* initialiser;
    u32 format, depth;
    const char* colour;
  };
  // The plain initialiser gives RGB565 without depth; the pixelFormat form keeps the format passed
  // and no depth; only the full form can add a depth buffer.
  const Case cases[] = {
      {"initWithFrame:", kGlRGB565, 0, "EAGLColorFormatRGB565"},
      {"initWithFrame:pixelFormat:", kGlRGBA8, 0, "EAGLColorFormatRGBA8"},
      {"full", kGlRGBA8, kGlDepth16, "EAGLColorFormatRGBA8"},
      {"full", kGlRGB565, kGlDepth24, "EAGLColorFormatRGB565"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.initialiser) + " " + c.colour);
    ViewGuest v;
    // alloc is sent apart from init so each case can choose its initialiser on a fresh object.
    const u32 object = Send(v.cpu(), v.g().Class(kEAGLView), "alloc");
    u32 view = 0;
    if (std::string(c.initialiser) == "initWithFrame:")
      view = Send(v.cpu(), object, "initWithFrame:", kPortrait);
    else if (std::string(c.initialiser) == "initWithFrame:pixelFormat:")
      view = Send(v.cpu(), object, "initWithFrame:pixelFormat:", kPortrait, c.format);
    else
      view = Send(v.cpu(), object,
                  "initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:", kPortrait, c.format,
                  c.depth, true);
    ASSERT_NE(view, 0u);
    EXPECT_EQ(Send(v.cpu(), view, "pixelFormat"), c.format);
    EXPECT_EQ(Send(v.cpu(), view, "depthFormat"), c.depth);

    // The layer's drawable properties: never a retained backing; the colour format asked for.
    const u32 properties = Send(v.cpu(), Send(v.cpu(), view, "layer"), "drawableProperties");
    const u32 colour = Send(v.cpu(), properties, "objectForKey:",
                            v.g().image().ConstantStringAddress("EAGLDrawablePropertyColorFormat"));
    EXPECT_EQ(colour, v.g().image().ConstantStringAddress(c.colour));
    const u32 retained =
        Send(v.cpu(), properties, "objectForKey:",
             v.g().image().ConstantStringAddress("EAGLDrawablePropertyRetainedBacking"));
    EXPECT_FALSE(Send<bool>(v.cpu(), retained, "boolValue"));

    // A depth buffer exists only with a depth format, of the surface's size; destroying the
    // surface deletes as many renderbuffers as were made.
    const u32 depth = v.ViewWord(view, "_depthBuffer");
    EXPECT_EQ(depth != 0, c.depth != 0);
    const emu2::GlPassthrough::Size depth_size = v.gl().RenderbufferSize(depth);
    // 640 by 960 is the 320 by 480 portrait frame at the default host's scale 2.
    EXPECT_EQ(depth_size.width, c.depth != 0 ? 640 : 0);
    EXPECT_EQ(depth_size.height, c.depth != 0 ? 960 : 0);
    const size_t renderbuffers = v.gl().names(emu2::GlObjectKind::kRenderbuffer).size();
    // Colour plus depth makes two renderbuffers, colour alone one; all three ivars must read zero
    // afterwards.
    Send<void>(v.cpu(), view, "_destroySurface");
    EXPECT_EQ(v.gl().names(emu2::GlObjectKind::kRenderbuffer).size(),
              renderbuffers - (c.depth != 0 ? 2 : 1));
    EXPECT_EQ(v.ViewWord(view, "_framebuffer"), 0u);
    EXPECT_EQ(v.ViewWord(view, "_renderbuffer"), 0u);
    EXPECT_EQ(v.ViewWord(view, "_depthBuffer"), 0u);
  }
}

TEST_F(EAGLViewTest, SurfaceSizeFollowsScaleFromSystemVersionFour) {
  struct Case {
    const char* version;
    float scale;
    GuestRect frame;
    float width, height;
    bool contents_scale_set;
  };
  // Before system 4.0 the scale is not applied: on 3.2 a scale-2 screen still gets a 320 by 480
  // surface and no contents scale is set.
  const Case cases[] = {
      {"8.0", 2, kPortrait, 640, 960, true},
      {"4.0", 2, kPortrait, 640, 960, true},
      {"3.2", 2, kPortrait, 320, 480, false},
      {"8.0", 1, {0, 0, 100.5f, 20.25f}, 101, 20, true},  // halfway rounds away from zero
      {"8.0", 1.5f, {0, 0, 101, 33}, 152, 50, true},      // 151.5 and 49.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " x" + std::to_string(c.scale));
    // Cleared per case as well as in SetUp, because each case builds its own guest and records
    // into the same vector.
    g_contents_scales.clear();
    ViewGuest v([&](test_support::FakeUIKitHost& h) {
      h.system_version = c.version;
      h.scale = c.scale;
    });
    Record(v);
    const u32 view = v.MakeView(kEAGLView, c.frame);
    ASSERT_NE(view, 0u);
    const emu2::GuestSize size = SendStret<emu2::GuestSize>(v.cpu(), view, "surfaceSize");
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(!g_contents_scales.empty(), c.contents_scale_set);
    if (c.contents_scale_set) {
      EXPECT_EQ(g_contents_scales.front(), c.scale);
    }
    // The engine's screen metrics follow the layout (orientation 0: as wide as the view).
    const float used = c.contents_scale_set ? c.scale : 1.0f;
    // The metrics truncate rather than round: the 100.5 point case expects width 100 while the
    // surface is 101 wide, and 101 at 1.5 expects 151.
    EXPECT_EQ(ostrel::ScreenMetrics::getWidth(), static_cast<int32_t>(c.frame.width * used));
    EXPECT_EQ(ostrel::ScreenMetrics::getHeight(), static_cast<int32_t>(c.frame.height * used));
    EXPECT_EQ(ostrel::ScreenMetrics::getScreenInfo().pointHeight, c.frame.height);
    EXPECT_EQ(ostrel::ScreenMetrics::getScreenInfo().scale, used);
    // Density follows the host's scale even when the scale is not applied: the 3.2 case at scale 2
    // still expects 320.
    EXPECT_EQ(ostrel::ScreenMetrics::getDensity(),
              c.scale >= 2 ? 320 : (c.scale >= 1.5f ? 240 : 160));
    // The first surface sets viewport and scissor and leaves its framebuffer bound.
    EXPECT_EQ(v.gl().shadows().framebuffer, v.ViewWord(view, "_framebuffer"));
    // The flag is set by making the first surface, which is also when viewport and scissor are
    // set.
    EXPECT_TRUE(v.ViewFlag(view, "_hasBeenCurrent"));
  }
}

// With a depth format and a started animation, dealloc must still leave no renderbuffer or
// framebuffer and release the context.
TEST_F(EAGLViewTest, DeallocDestroysTheSurfaceAndLetsTheContextGo) {
  ViewGuest v;
  const u32 view = v.MakeView(kEAGLView, kPortrait, kGlRGBA8, kGlDepth16);
  Send<void>(v.cpu(), view, "startAnimation");
  // Two renderbuffers: colour and depth; the default host does not prepare multisample buffers.
  EXPECT_EQ(v.gl().names(emu2::GlObjectKind::kRenderbuffer).size(), 2u);
  Send<void>(v.cpu(), view, "dealloc");
  EXPECT_EQ(v.gl().names(emu2::GlObjectKind::kRenderbuffer).size(), 0u);
  EXPECT_EQ(v.gl().names(emu2::GlObjectKind::kFramebuffer).size(), 0u);
  EXPECT_EQ(Send(v.cpu(), view, "context"), 0u);
}

// The touch view's initialiser asks for user interaction and multiple touches.
std::vector<std::pair<std::string, bool>> g_interaction;
// Both recorders note which setter was called and with what value, keeping the order of calls.
u32 UserInteraction(u32, u32, bool enabled) {
  g_interaction.emplace_back("user", enabled);
  return 0;
}
u32 MultipleTouch(u32, u32, bool enabled) {
  g_interaction.emplace_back("multiple", enabled);
  return 0;
}

TEST_F(EAGLViewTest, TheTouchViewEnablesInteractionAndMultipleTouches) {
  ViewGuest v;
  constexpr emu2::HostMethodRow kInteraction[] = {
      {"UIView", emu2::MethodSide::kInstance,
       "setUserInteractionEnabled:", emu2::HostMethod<&UserInteraction>},
      {"UIView", emu2::MethodSide::kInstance,
       "setMultipleTouchEnabled:", emu2::HostMethod<&MultipleTouch>},
  };
  v.Handle(kInteraction);
  // Cleared after Handle so only calls made while building views are counted.
  g_interaction.clear();
  EXPECT_NE(v.MakeView(kEAGLView, kPortrait), 0u);
  EXPECT_TRUE(g_interaction.empty());
  EXPECT_NE(v.MakeView(kTouchView, kPortrait), 0u);
  // The order is fixed: user interaction first, then multiple touch.
  EXPECT_EQ(g_interaction,
            (std::vector<std::pair<std::string, bool>>{{"user", true}, {"multiple", true}}));
  // A touch view without a surface stays nil and asks for nothing.
  g_interaction.clear();
  // With the context refused, making a touch view returns nil before either setter is sent.
  v.host().set_current_answer = false;
  EXPECT_EQ(v.MakeView(kTouchView, kPortrait), 0u);
  EXPECT_TRUE(g_interaction.empty());
}

TEST_F(EAGLViewTest, NoContextOrStorageGivesNoView) {
  ViewGuest v;
  v.host().set_current_answer = false;  // the context cannot be made current
  EXPECT_EQ(v.MakeView(kEAGLView, kPortrait), 0u);
  // A failed view leaves no renderbuffer behind.
  EXPECT_EQ(v.gl().names(emu2::GlObjectKind::kRenderbuffer).size(), 0u);
}

TEST_F(EAGLViewTest, ConvertsPointsAndRectsFromViewToSurface) {
  ViewGuest v;
  const u32 view = v.MakeView(kEAGLView, kPortrait);
  const emu2::GuestPoint p = SendStret<emu2::GuestPoint>(
      v.cpu(), view, "convertPointFromViewToSurface:", emu2::GuestPoint{10, 20.5f});
  // Points are scaled by the default host's 2: (10, 20.5) becomes (20, 41).
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 41);
  const GuestRect r =
      SendStret<GuestRect>(v.cpu(), view, "convertRectFromViewToSurface:", GuestRect{1, 2, 30, 40});
  // Origin and size are each doubled: (1, 2, 30, 40) becomes (2, 4, 60, 80).
  EXPECT_EQ(r.x, 2);
  EXPECT_EQ(r.y, 4);
  EXPECT_EQ(r.width, 60);
  EXPECT_EQ(r.height, 80);
}

// ---- multisampling ----

TEST_F(EAGLViewTest, MultisampleBuffersAtCreationOnPadsButTheFirst) {
  struct Case {
    bool pad;
    const char* machine;
    bool prepared;
  };
  // Not a pad, or the first-generation pad iPad1,1: no multisample buffers; any other pad, such as
  // iPad3,4, prepares them when the view is made.
  const Case cases[] = {{false, "", false}, {true, "iPad1,1", false}, {true, "iPad3,4", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    ViewGuest v([&](test_support::FakeUIKitHost& h) {
      h.pad = c.pad;
      h.machine = c.machine;
    });
    const u32 view = v.MakeView(kEAGLView, kPortrait);
    EXPECT_EQ(Send<bool>(v.cpu(), view, "isMSAAprepared"), c.prepared);
    EXPECT_EQ(v.ViewWord(view, "msaaFrameBuffer") != 0, c.prepared);
    if (!c.prepared) continue;
    for (const char* name : {"msaaRenderBuffer", "msaaDepthBuffer"}) {
      // The multisample colour and depth buffers match the 640 by 960 surface.
      const emu2::GlPassthrough::Size size = v.gl().RenderbufferSize(v.ViewWord(view, name));
      EXPECT_EQ(size.width, 640) << name;
      EXPECT_EQ(size.height, 960) << name;
    }
    // The view's own framebuffer is bound again afterwards and stays the screen.
    EXPECT_EQ(v.gl().shadows().framebuffer, v.ViewWord(view, "_framebuffer"));
    // Preparing multisampling must not move the screen: the screen framebuffer stays the view's
    // own, not the multisample one.
    EXPECT_EQ(v.gl().screen_framebuffer(), v.ViewWord(view, "_framebuffer"));
  }
}

TEST_F(EAGLViewTest, SwapBuffersResolvesTheMultisampleFramebufferThenPresents) {
  ViewGuest v;
  const u32 view = v.MakeView(kEAGLView, kPortrait);
  // Cleared so only the swaps below are counted.
  v.backend().calls.clear();
  Send<void>(v.cpu(), view, "swapBuffers");  // no multisampling: present only
  EXPECT_EQ(std::count(v.backend().calls.begin(), v.backend().calls.end(), "Present()"), 1);
  EXPECT_FALSE(Send<bool>(v.cpu(), view, "isMSAAprepared"));

  // Turning multisampling on after creation leaves preparation to the next swap.
  Send<void>(v.cpu(), view, "setUseMSAA:", true);
  Send<void>(v.cpu(), view, "swapBuffers");  // prepares the buffers first
  ASSERT_TRUE(Send<bool>(v.cpu(), view, "isMSAAprepared"));
  const u32 msaa = Send(v.cpu(), view, "msaaFrameBuffer");
  EXPECT_NE(msaa, 0u);
  // After the resolve the multisample framebuffer stays bound for reading, while the view's
  // framebuffer and colour renderbuffer are bound for the present.
  EXPECT_EQ(v.gl().shadows().read_framebuffer, msaa);
  EXPECT_EQ(v.gl().shadows().framebuffer, v.ViewWord(view, "_framebuffer"));
  EXPECT_EQ(v.gl().shadows().renderbuffer, v.ViewWord(view, "_renderbuffer"));
  // A second swap keeps the buffers it made.
  Send<void>(v.cpu(), view, "swapBuffers");
  // The buffers are made once; later swaps reuse the same multisample framebuffer name.
  EXPECT_EQ(Send(v.cpu(), view, "msaaFrameBuffer"), msaa);
}

// ---- messages ----

TEST_F(EAGLViewTest, FailuresArePrintedAndWorkGoesOn) {
  ViewGuest v;
  Record(v);
  const u32 view = v.MakeView(kEAGLView, kPortrait);
  // Read before the host starts refusing, since the printed message carries this context's
  // address.
  const u32 context = Send(v.cpu(), view, "context");
  // Both host answers are set to fail, so each selector below takes its failure path.
  v.host().set_current_answer = false;
  g_present_answer = false;
  char pointer[32];  // the guest's %p: eight hex digits
  std::snprintf(pointer, sizeof pointer, "0x%08x", context);
  struct Case {
    const char* selector;
    std::string printed;
  };
  const Case cases[] = {
      {"setCurrentContext", std::string("Failed to set current context ") + pointer +
                                " in -[EAGLView setCurrentContext]\n"},
      {"clearCurrentContext",
       "Failed to clear current context in -[EAGLView clearCurrentContext]\n"},
      {"swapBuffers", "Failed to swap renderbuffer in -[EAGLView swapBuffers]\n"},
  };
  for (const Case& c : cases) {
    // Each selector's output is captured alone, so each message is matched exactly, newline
    // included.
    testing::internal::CaptureStdout();
    if (std::string(c.selector) == "setCurrentContext")
      Send<void>(v.cpu(), view, "setCurrentContext");
    else if (std::string(c.selector) == "clearCurrentContext")
      Send<void>(v.cpu(), view, "clearCurrentContext");
    else
      Send<void>(v.cpu(), view, "swapBuffers");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  }
  // The context is recorded as current even when the host refuses it.
  Send<void>(v.cpu(), view, "setCurrentContext");
  // isCurrentContext reports what the view recorded, not what the host accepted.
  EXPECT_TRUE(Send<bool>(v.cpu(), view, "isCurrentContext"));
}

// ---- animation ----

TEST_F(EAGLViewTest, DisplayLinkFromSystemThreeOneElseATimer) {
  struct Case {
    const char* version;
    bool link;
  };
  // 3.1 is the first version with a display link; 3.0 falls back to a repeating timer.
  const Case cases[] = {{"3.1", true}, {"3.2", true}, {"8.0", true}, {"3.0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    g_timers.clear();
    ViewGuest v([&](test_support::FakeUIKitHost& h) { h.system_version = c.version; });
    Record(v);
    const u32 view = v.MakeView(kEAGLView, kPortrait);
    EXPECT_EQ(Send<bool>(v.cpu(), view, "displayLinkSupported"), c.link);
    // The interval starts at 1 whichever mechanism is used.
    EXPECT_EQ(Send<int32_t>(v.cpu(), view, "animationFrameInterval"), 1);
    Send<void>(v.cpu(), view, "startAnimation");
    EXPECT_TRUE(Send<bool>(v.cpu(), view, "isAnimating"));
    if (c.link) {
      const std::vector<emu2::DisplayLinkRecord> links = emu2::DisplayLinks(v.emulator());
      ASSERT_EQ(links.size(), 1u);
      // The link targets the controller's update selector, and the view keeps the same link the
      // emulator lists.
      EXPECT_EQ(links[0].target, v.controller());
      EXPECT_EQ(links[0].selector, v.g().Sel("update"));
      EXPECT_EQ(links[0].link, Send(v.cpu(), view, "displayLink"));
      EXPECT_TRUE(g_timers.empty());
    } else {
      EXPECT_TRUE(emu2::DisplayLinks(v.emulator()).empty());
      ASSERT_EQ(g_timers.size(), 1u);
      // The interval is computed in float and widened, so it is compared with the float value of
      // 1/60, not the double one.
      EXPECT_EQ(g_timers[0].interval, static_cast<double>(1.0f / 60.0f));
      EXPECT_EQ(g_timers[0].target, v.controller());
      EXPECT_EQ(g_timers[0].selector, v.g().Sel("update"));
      EXPECT_EQ(g_timers[0].info, 0u);
      EXPECT_TRUE(g_timers[0].repeats);
      EXPECT_EQ(Send(v.cpu(), view, "animationTimer"), 0x7001u);
      // A new interval restarts the timer with it.
      Send<void>(v.cpu(), view, "setAnimationFrameInterval:", int32_t{3});
      ASSERT_EQ(g_timers.size(), 2u);
      // Interval 3 schedules a second timer of three frames, 3 times the float 1/60, which gets
      // the next handle, 0x7002.
      EXPECT_EQ(g_timers[1].interval, static_cast<double>(3.0f * (1.0f / 60.0f)));
      EXPECT_EQ(Send(v.cpu(), view, "animationTimer"), 0x7002u);
    }
    Send<void>(v.cpu(), view, "stopAnimation");
    EXPECT_FALSE(Send<bool>(v.cpu(), view, "isAnimating"));
    // Stopping leaves no firing link and clears both the link and the timer handle.
    EXPECT_EQ(v.FiringLinks(), 0u);
    EXPECT_EQ(Send(v.cpu(), view, "displayLink"), 0u);
    EXPECT_EQ(Send(v.cpu(), view, "animationTimer"), 0u);
  }
}

TEST_F(EAGLViewTest, StartTwiceMakesOneLinkAndIntervalsBelowOneAreIgnored) {
  ViewGuest v;
  Record(v);
  const u32 view = v.MakeView(kEAGLView, kPortrait);
  // Stopping a view that never started creates and removes nothing.
  Send<void>(v.cpu(), view, "stopAnimation");  // not animating: nothing
  EXPECT_TRUE(emu2::DisplayLinks(v.emulator()).empty());
  Send<void>(v.cpu(), view, "startAnimation");
  Send<void>(v.cpu(), view, "startAnimation");
  // A second start while animating adds no second link.
  EXPECT_EQ(emu2::DisplayLinks(v.emulator()).size(), 1u);
  const u32 first = Send(v.cpu(), view, "displayLink");

  // An interval below 1 is ignored: the value stays 1 and the running link is kept.
  Send<void>(v.cpu(), view, "setAnimationFrameInterval:", int32_t{0});
  EXPECT_EQ(Send<int32_t>(v.cpu(), view, "animationFrameInterval"), 1);
  EXPECT_EQ(Send(v.cpu(), view, "displayLink"), first);

  Send<void>(v.cpu(), view, "setAnimationFrameInterval:", int32_t{2});
  EXPECT_EQ(Send<int32_t>(v.cpu(), view, "animationFrameInterval"), 2);
  // A valid new interval stops the old link and makes another; only the new one fires, with
  // setFrameInterval: given 2.
  EXPECT_NE(Send(v.cpu(), view, "displayLink"), first);  // restarted
  EXPECT_EQ(v.FiringLinks(), 1u);
  ASSERT_FALSE(g_frame_intervals.empty());
  EXPECT_EQ(g_frame_intervals.back(), 2);
}

// The delegate hears of every surface.
u32 DidResize(u32, u32, u32 view) {
  // The recorder keeps the view each call names, so one resize yields exactly one entry.
  g_resized.push_back(view);
  return 0;
}

TEST_F(EAGLViewTest, ReLayoutWhileAnimatingKeepsOneDisplayLink) {
  ViewGuest v;
  constexpr emu2::HostMethodRow kDelegate[] = {
      {"NSObject", emu2::MethodSide::kInstance,
       "didResizeEAGLSurfaceForView:", emu2::HostMethod<&DidResize>}};
  v.Handle(kDelegate);
  const u32 view = v.MakeView(kEAGLView, kPortrait);
  Send<void>(v.cpu(), view, "setDelegate:", v.controller());
  Send<void>(v.cpu(), view, "startAnimation");
  const u32 link = Send(v.cpu(), view, "displayLink");
  const u32 framebuffer = Send(v.cpu(), view, "framebuffer");

  // Same size in points on a scale-2 screen: compared in pixels, nothing is rebuilt.
  Send<void>(v.cpu(), view, "setAutoresizesEAGLSurface:", true);
  EXPECT_EQ(Send(v.cpu(), view, "framebuffer"), framebuffer);
  EXPECT_TRUE(g_resized.empty());

  // A new size: the surface is made again; the running link stays the one link.
  Send<void>(v.cpu(), Send(v.cpu(), view, "layer"), "setBounds:", GuestRect{0, 0, 480, 320});
  Send<void>(v.cpu(), view, "layoutSubviews");
  const emu2::GuestSize size = SendStret<emu2::GuestSize>(v.cpu(), view, "surfaceSize");
  EXPECT_EQ(size.width, 960);
  EXPECT_EQ(size.height, 640);
  EXPECT_EQ(g_resized, std::vector<u32>{view});
  EXPECT_TRUE(Send<bool>(v.cpu(), view, "isAnimating"));
  // Rebuilding the surface while animating keeps the link it had rather than making another.
  EXPECT_EQ(Send(v.cpu(), view, "displayLink"), link);
  Send<void>(v.cpu(), view, "startAnimation");  // the application becomes active again
  EXPECT_EQ(v.FiringLinks(), 1u);
  // A repeated start after the rebuild still leaves one firing link and one call posted per frame.
  EXPECT_EQ(emu2::PostDisplayLinkCalls(v.emulator()), 1u);
  // Stopping stops that link: none fires after.
  Send<void>(v.cpu(), view, "stopAnimation");
  EXPECT_EQ(v.FiringLinks(), 0u);
}

TEST_F(EAGLViewTest, AutorotatesToEveryOrientation) {
  ViewGuest v;
  const u32 view = v.MakeView(kEAGLView, kPortrait);
  // Orientations 1 to 4 are each accepted; none is refused.
  for (int32_t orientation = 1; orientation <= 4; ++orientation)
    EXPECT_TRUE(Send<bool>(v.cpu(), view, "shouldAutorotateToInterfaceOrientation:", orientation));
}

}  // namespace
}  // namespace guest::engine
