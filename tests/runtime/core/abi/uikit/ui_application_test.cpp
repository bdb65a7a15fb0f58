// The application, screen, device, window and view-controller handlers, reached by message
// sends on a synthetic guest.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/uikit/uikit_handlers.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/abi/uikit/uikit_types.h"
#include "runtime/core/runtime/pending_calls.h"
#include "tests/support/fake_uikit_host.h"
#include "tests/support/synthetic_guest.h"

namespace uikit_test {
namespace {

using test_support::GuestMark;
using u32 = uint32_t;

// Guest view controllers: one that implements only viewDidLoad, one with the whole life (and
// 100-byte instances), both subclasses of the framework's UIViewController.
guestkit::BuiltImage MakeImage() {
  using guestkit::ClassRef;
  guestkit::ImageBuilder b;
  b.AddClass("OnlyDidLoad", ClassRef::Import("UIViewController"))
      .InstanceMethod("viewDidLoad", &GuestMark<0x11>);
  // FullLife declares viewDidAppear: first, yet the last test expects loadView, viewDidLoad,
  // viewWillAppear:, viewDidAppear:, so the handler fixes the order, not the method list.
  // viewWillDisappear: is declared but never queued there.
  b.AddClass("FullLife", ClassRef::Import("UIViewController"))
      .InstanceSize(100)
      .InstanceMethod("viewDidAppear:", &GuestMark<0x24>)  // declared out of order on purpose
      .InstanceMethod("loadView", &GuestMark<0x21>)
      .InstanceMethod("viewDidLoad", &GuestMark<0x22>)
      .InstanceMethod("viewWillAppear:", &GuestMark<0x23>)
      .InstanceMethod("viewWillDisappear:", &GuestMark<0x25>);
  // Each GuestMark IMP returns its number, so the last test can tell which guest method a queued
  // entry runs.
  return b.Build();
}

class UIKitHandlers : public testing::Test {
 protected:
  // Booting in the constructor means every test starts with a running guest.
  UIKitHandlers() { Start(); }

  // Registers the handlers on the guest and boots it.
  void Start() {
    // The four handler groups go in before Boot; Restart repeats both steps on a fresh guest.
    emu2::RegisterFoundationCoreHandlers(g_.runtime());
    emu2::RegisterApplicationGroupHandlers(g_.runtime());
    emu2::RegisterUIWindowControllerHandlers(g_.runtime());
    emu2::RegisterUIViewControllerHandlers(g_.runtime());
    g_.Boot(MakeImage());
  }
  // A fresh guest (a new Emulator, so nothing is remembered) with the same host.
  void Restart() {
    // emplace destroys the old Guest and builds the new one in the optional's own storage, so g_
    // still names that place. host_ is kept, with any pad, scale or game size a test set.
    guest_.emplace(&host_);
    Start();
  }

  u32 Send(u32 receiver, const char* selector, u32 r2 = 0, u32 r3 = 0) {
    return armv7re::Lo(g_.Send(receiver, selector, r2, r3));
  }
  u32 Class(const char* name) { return g_.Emulated(name); }
  u32 Word(u32 address) { return emu2::LoadU32(g_.mem(), address); }
  // Reads an NSString as laid out here: text pointer at +8 and byte length at +12. The length
  // bounds the copy, so no terminator is needed.
  std::string Text(u32 string_object) {
    return std::string(reinterpret_cast<const char*>(g_.mem() + Word(string_object + 8)),
                       Word(string_object + 12));
  }
  // A raw byte copy, so GuestRect must match the guest's layout of the rectangle.
  emu2::GuestRect Rect(u32 address) {
    emu2::GuestRect r;
    std::memcpy(&r, g_.mem() + address, sizeof r);
    return r;
  }
  std::vector<emu2::PendingCall> TakePending() { return g_.TakePending(); }

  test_support::FakeUIKitHost host_;
  // Members initialise in declaration order, so host_ exists before the Guest is built with its
  // address, and guest_ exists before g_ binds to it.
  std::optional<test_support::Guest> guest_{std::in_place, &host_};
  test_support::Guest& g_ = *guest_;  // emplace() rebuilds it in the same place
};

// Exact float comparison works because every expected rectangle has whole-number fields.
bool SameRect(const emu2::GuestRect& a, const emu2::GuestRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_F(UIKitHandlers, SharedObjectsAreMadeOnceWithTheirClassAndSize) {
  struct Case {
    const char* cls;
    const char* selector;
    u32 min_size;
  };
  const Case cases[] = {
      {"UIApplication", "sharedApplication", 64},
      {"UIScreen", "mainScreen", 96},
      {"UIDevice", "currentDevice", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    const u32 first = Send(Class(c.cls), c.selector);
    ASSERT_NE(first, 0u);
    // The second send returns the same address: the object is made once per guest.
    EXPECT_EQ(Send(Class(c.cls), c.selector), first);
    EXPECT_EQ(Word(first), Class(c.cls));
    // The check is >=, so the heap may round the block up past min_size.
    EXPECT_GE(g_.emulator().heap().granule_record(first).size, c.min_size);
  }
}

TEST_F(UIKitHandlers, DeviceAnswersItsIdentityOnEitherIdiom) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "iPad" : "iPhone");
    host_.pad = pad;
    // Without Restart, the device made in the first pass would be returned again with the old
    // idiom's answers.
    Restart();
    const u32 device = Send(Class("UIDevice"), "currentDevice");
    const std::pair<const char*, std::string> strings[] = {
        {"systemVersion", "8.0"},
        {"systemName", "iPhone OS"},
        {"model", pad ? "iPad" : "iPhone"},
        {"name", pad ? "Test iPad" : "Test iPhone"},
    };
    for (const auto& [selector, text] : strings) {
      const u32 s = Send(device, selector);
      ASSERT_NE(s, 0u) << selector;
      EXPECT_EQ(Word(s), Class("NSString")) << selector;
      EXPECT_EQ(Word(s + 4), 0x7C8u) << selector;
      EXPECT_EQ(Text(s), text) << selector;
      // The byte just past the text is 0, so the same bytes also read as a C string.
      EXPECT_EQ(g_.mem()[Word(s + 8) + text.size()], 0) << selector;
      EXPECT_EQ(Send(device, selector), s) << selector << " is remembered";
    }
    EXPECT_EQ(Send(device, "userInterfaceIdiom"), pad ? 1u : 0u);
    // The machine C string is the phone's whatever the idiom.
    const u32 machine = Send(device, "UTF8String");
    EXPECT_STREQ(reinterpret_cast<const char*>(g_.mem() + machine), "iPhone5,1");
    EXPECT_EQ(Send(device, "UTF8String"), machine);
    // These selectors answer 0 on either idiom.
    for (const char* inert : {"orientation", "batteryLevel", "batteryState", "playInputClick",
                              "isGeneratingDeviceOrientationNotifications"})
      EXPECT_EQ(Send(device, inert), 0u) << inert;
  }
}

// bounds and applicationFrame are in points. nativeBounds multiplies by scale: 480 x 320 at 2
// gives 960 x 640, while the pad at 1 stays 1024 x 768.
TEST_F(UIKitHandlers, ScreenGeometryGoesToTheStructReturnBuffer) {
  struct Case {
    bool pad;
    float scale;
    float width, height;
    const char* selector;
    emu2::GuestRect expected;
  };
  const Case cases[] = {
      {false, 2.0f, 480, 320, "bounds", {0, 0, 480, 320}},
      {false, 2.0f, 480, 320, "applicationFrame", {0, 0, 480, 320}},
      {false, 2.0f, 480, 320, "nativeBounds", {0, 0, 960, 640}},
      {true, 1.0f, 1024, 768, "bounds", {0, 0, 1024, 768}},
      {true, 1.0f, 1024, 768, "nativeBounds", {0, 0, 1024, 768}},
  };
  constexpr u32 kBuffer = test_support::kScratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + (c.pad ? " pad" : " phone"));
    host_.pad = c.pad;
    host_.scale = c.scale;
    host_.game_width = c.width;
    host_.game_height = c.height;
    // No Restart here, so the same screen object is used in every case; the geometry still follows
    // the host fields as they stand at each send.
    const u32 screen = Send(Class("UIScreen"), "mainScreen");
    // Filling with 0xAA means an untouched word cannot pass as a written zero.
    g_.Words(kBuffer, {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA});
    const uint64_t r = g_.SendStret(kBuffer, screen, c.selector);
    // The handler hands back the buffer address it wrote to.
    EXPECT_EQ(armv7re::Lo(r), kBuffer);
    EXPECT_TRUE(SameRect(Rect(kBuffer), c.expected));
    // scale comes back as the float's raw bits in the return word: 2.0f is 0x40000000.
    EXPECT_EQ(Send(screen, "scale"), std::bit_cast<u32>(c.scale));
  }
  const u32 screen = Send(Class("UIScreen"), "mainScreen");
  // 60 here is fixed; it does not follow the host's fields.
  EXPECT_EQ(Send(screen, "maximumFramesPerSecond"), 60u);
  // Through the ordinary send the struct-return slot is 0: nothing is written anywhere, and r0
  // stays the receiver.
  const std::vector<uint8_t> low(g_.mem(), g_.mem() + 16);
  EXPECT_EQ(Send(screen, "bounds"), screen);
  EXPECT_EQ(std::vector<uint8_t>(g_.mem(), g_.mem() + 16), low);
}

TEST_F(UIKitHandlers, ApplicationForwardsToTheHost) {
  const u32 app = Send(Class("UIApplication"), "sharedApplication");
  struct Case {
    const char* selector;
    u32 r2, r3;
    u32 result;
    const char* call;  // what the host was asked, "" for nothing
  };
  // r3 matters only for setStatusBarOrientation:animated:; the one-argument form reports animated
  // as 0 even with r3 = 1. 0x08001230 prints as 134222384 in decimal. The Types form reaches the
  // same host call as the plain one, while registerUserNotificationSettings: reaches none.
  const Case cases[] = {
      {"setStatusBarHidden:", 0x100, 0, 0, "SetStatusBarHidden(1)"},  // any non-zero word is YES
      {"setIdleTimerDisabled:", 0, 0, 0, "SetIdleTimerDisabled(0)"},
      {"setStatusBarOrientation:", 4, 1, 0, "SetStatusBarOrientation(4,0)"},
      {"setStatusBarOrientation:animated:", 3, 1, 0, "SetStatusBarOrientation(3,1)"},
      {"setStatusBarStyle:", 2, 0, 0, "SetStatusBarStyle(2)"},
      {"statusBarOrientation", 0, 0, 3, ""},
      {"keyWindow", 0, 0, 0, ""},
      {"beginIgnoringInteractionEvents", 0, 0, 0, "BeginIgnoringInteractionEvents()"},
      {"endIgnoringInteractionEvents", 0, 0, 0, "EndIgnoringInteractionEvents()"},
      {"setNetworkActivityIndicatorVisible:", 1, 0, 0, "SetNetworkActivityIndicatorVisible(1)"},
      {"applicationState", 0, 0, 0, ""},
      {"openURL:", 0x08001230, 0, 0, "OpenURL(134222384)"},
      {"canOpenURL:", 0x08001230, 0, 0, "CanOpenURL(134222384)"},
      {"registerForRemoteNotifications", 0, 0, 0, "RegisterForRemoteNotifications()"},
      {"registerForRemoteNotificationTypes:", 7, 0, 0, "RegisterForRemoteNotifications()"},
      {"registerUserNotificationSettings:", 5, 0, 0, ""},
      {"beginBackgroundTaskWithExpirationHandler:", 0x08004000, 0, 7, "BeginBackgroundTask()"},
      {"endBackgroundTask:", 7, 0, 0, "EndBackgroundTask(7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    // Cleared per case, so each check sees only this selector's effect.
    host_.calls.clear();
    EXPECT_EQ(Send(app, c.selector, c.r2, c.r3), c.result);
    // An empty call string means the host must hear nothing.
    if (*c.call == '\0')
      EXPECT_TRUE(host_.calls.empty());
    else
      EXPECT_EQ(host_.calls, std::vector<std::string>{c.call});
  }

  EXPECT_EQ(Send(app, "delegate"), 0u);
  host_.calls.clear();
  // setDelegate: both tells the host (0x08002000 prints as 134225920) and stores the word that
  // delegate then returns.
  EXPECT_EQ(Send(app, "setDelegate:", 0x08002000), 0u);
  EXPECT_EQ(host_.calls, std::vector<std::string>{"OnSetDelegate(134225920)"});
  EXPECT_EQ(Send(app, "delegate"), 0x08002000u);
}

TEST_F(UIKitHandlers, ViewControllerBasics) {
  const u32 emulated = Send(Class("UIViewController"), "alloc");
  const u32 guest = Send(g_.Class("FullLife"), "alloc");
  ASSERT_NE(emulated, 0u);
  ASSERT_NE(guest, 0u);
  EXPECT_EQ(Word(emulated), Class("UIViewController"));
  EXPECT_EQ(Word(guest), g_.Class("FullLife"));
  EXPECT_GE(g_.emulator().heap().granule_record(emulated).size, 64u);
  // alloc honours FullLife's InstanceSize(100); the emulated class gets at least 64 bytes.
  EXPECT_GE(g_.emulator().heap().granule_record(guest).size, 100u);
  EXPECT_EQ(Send(guest, "init"), guest);

  EXPECT_EQ(Send(guest, "view"), 0u);
  EXPECT_EQ(Send(guest, "setView:", 0x08003000), 0u);
  EXPECT_EQ(Send(guest, "view"), 0x08003000u);
  // The stored view belongs to the guest instance; the emulated instance still answers 0.
  EXPECT_EQ(Send(emulated, "view"), 0u);

  // Both answers are fixed, whatever the argument.
  EXPECT_EQ(Send(emulated, "shouldAutorotateToInterfaceOrientation:", 3), 1u);
  EXPECT_EQ(Send(emulated, "supportedInterfaceOrientations"), 2u);
  for (const char* inert : {"loadView", "viewDidLoad", "viewWillAppear:", "viewDidAppear:",
                            "viewWillDisappear:", "viewDidDisappear:", "setWantsFullScreenLayout:"})
    EXPECT_EQ(Send(emulated, inert, 1), 0u) << inert;
}

TEST_F(UIKitHandlers, MakeKeyAndVisibleQueuesTheRootControllersGuestLifeCycle) {
  const u32 window = Send(Send(Class("UIWindow"), "alloc"), "init");
  ASSERT_NE(window, 0u);

  // No root controller: nothing is queued, the host still hears of it.
  EXPECT_EQ(Send(window, "makeKeyAndVisible"), 0u);
  EXPECT_TRUE(TakePending().empty());
  EXPECT_EQ(host_.calls,
            std::vector<std::string>{"OnMakeKeyAndVisible(" + std::to_string(window) + ")"});

  struct Case {
    const char* cls;
    bool guest;
    std::vector<std::pair<const char*, u32>> calls;  // selector, IMP mark
  };
  // Only the methods the guest class itself implements are queued, in life-cycle order. The
  // framework class queues nothing.
  const Case cases[] = {
      {"UIViewController", false, {}},  // only the inherited, inert handlers
      {"OnlyDidLoad", true, {{"viewDidLoad", 0x11}}},
      {"FullLife",
       true,
       {{"loadView", 0x21},
        {"viewDidLoad", 0x22},
        {"viewWillAppear:", 0x23},
        {"viewDidAppear:", 0x24}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    // alloc alone is enough for the window to accept the controller; init is never sent.
    const u32 controller = Send(c.guest ? g_.Class(c.cls) : Class(c.cls), "alloc");
    host_.calls.clear();
    // Returns 0 and reports window then controller to the host.
    EXPECT_EQ(Send(window, "setRootViewController:", controller), 0u);
    EXPECT_EQ(host_.calls,
              std::vector<std::string>{"OnSetRootViewController(" + std::to_string(window) + "," +
                                       std::to_string(controller) + ")"});
    // Each showing queues the sequence again.
    for (int showing = 0; showing < 2; ++showing) {
      Send(window, "makeKeyAndVisible");
      const std::vector<emu2::PendingCall> queued = TakePending();
      ASSERT_EQ(queued.size(), c.calls.size());
      for (size_t i = 0; i < queued.size(); ++i) {
        const emu2::PendingCall& call = queued[i];
        SCOPED_TRACE(c.calls[i].first);
        EXPECT_STREQ(call.label, "VC-lifecycle");
        EXPECT_EQ(call.argc, 3);
        EXPECT_EQ(call.args[0], controller);
        EXPECT_EQ(call.args[1], g_.Sel(c.calls[i].first));
        EXPECT_EQ(call.args[2], 0u);  // not animated
        // The queued entry is the guest method itself.
        armv7re::CpuState cpu = g_.MakeCpu();
        const uint64_t r =
            armv7re::DispatchGuestCallDefault(armv7re::Pack(controller, 0), 0, &cpu, call.entry);
        EXPECT_EQ(armv7re::Lo(r), c.calls[i].second);
      }
    }
  }
}

}  // namespace
}  // namespace uikit_test
