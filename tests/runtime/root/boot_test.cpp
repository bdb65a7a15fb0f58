// The boot on synthetic guests: each test boots an image of its own into an Emulator of its
// own, with a fake UIKit host, and restores the process-wide state the boot sets.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/uikit/uikit_handlers.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/imported_constants.h"
#include "runtime/core/runtime/log.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"
#include "runtime/root/boot.h"
#include "tests/support/fake_uikit_host.h"
#include "runtime/core/runtime/thread_host.h"

namespace boot_test {
namespace {

using armv7re::CpuState;
using armv7re::Hi;
using armv7re::Lo;
using armv7re::Pack;
using u32 = uint32_t;

// What the guest functions of the test images saw, in order.
std::vector<std::string> g_events;
// The image being booted (the guest's main looks up its constant strings in it).
const guestkit::BuiltImage* g_image = nullptr;
// The delegate class name the guest's main hands to UIApplicationMain; nullopt: nil.
std::optional<std::string> g_delegate_name;

std::string Hex(u32 v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08x", v);
  return buffer;
}

std::string CString(const CpuState* cpu, u32 address) {
  return address ? std::string(reinterpret_cast<const char*>(cpu->mem + address)) : "(null)";
}

uint64_t GuestMain(uint64_t r0r1, uint64_t, CpuState* cpu) {
  g_events.push_back("main argc=" + std::to_string(Lo(r0r1)) + " argv=" + std::to_string(Hi(r0r1)) +
                     " sp=" + Hex(cpu->r[13]));
  const u32 pool = guestkit::Send(cpu, armv7re::ClassImportAddress("NSAutoreleasePool"), "new");
  const u32 name = g_delegate_name ? g_image->ConstantStringAddress(*g_delegate_name) : 0;
  emu2::UIApplicationMainImport(r0r1, Pack(0, name), cpu);
  g_events.push_back("main end");
  guestkit::Send<void>(cpu, pool, "release");
  return Pack(0, 0);
}

uint64_t DidFinishLaunching(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  // The application asked for here is the one handed to applicationDidBecomeActive:.
  const u32 app =
      guestkit::Send(cpu, armv7re::ClassImportAddress("UIApplication"), "sharedApplication");
  g_events.push_back("didFinishLaunching " + CString(cpu, Hi(r0r1)) +
                     " app=" + std::to_string(Lo(r2r3)) + " options=" + std::to_string(Hi(r2r3)) +
                     " shared=" + Hex(app));
  return Pack(1, 0);
}

uint64_t DidBecomeActive(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  g_events.push_back("didBecomeActive " + CString(cpu, Hi(r0r1)) + " app=" + Hex(Lo(r2r3)));
  return r0r1;
}

template <char kName>
uint64_t Initialiser(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  const bool clean = r0r1 == 0 && r2r3 == 0 && cpu->r[14] == 0;
  g_events.push_back(std::string("init ") + kName + (clean ? "" : " (dirty registers)"));
  return Pack(0x1234, 0);
}

// Registered at guest address 0: would run if a zero initialiser word were dispatched.
uint64_t AtAddressZero(uint64_t, uint64_t, CpuState*) {
  g_events.push_back("entry 0 dispatched");
  return 0;
}

// Every `load` records the class it was sent to and what the runtime held at that time.
uint64_t Load(uint64_t r0r1, uint64_t, CpuState* cpu) {
  emu2::ObjcRuntime& runtime = emu2::MessageSendRuntime();
  const std::optional<std::string> name = runtime.ClassName(Lo(r0r1));
  const bool category_attached = runtime.FindGuestImp(Lo(r0r1), "fromCategory").has_value();
  g_events.push_back("load " + name.value_or("?") + " sel=" + CString(cpu, Hi(r0r1)) +
                     (runtime.registered() && category_attached ? "" : " (too early)"));
  return r0r1;
}

uint64_t Nop(uint64_t r0r1, uint64_t, CpuState*) { return r0r1; }

class BootTest : public testing::Test {
 protected:
  BootTest()
      : saved_table_(armv7re::GlobalFunctionTable()), saved_base_(armv7re::ThreadMemoryBase()) {
    g_events.clear();
    g_delegate_name = "AppController";
    // What the one-time set-up registers for an Emulator with a UIKit host.
    emu2::RegisterFoundationCoreHandlers(runtime());
    emu2::RegisterApplicationGroupHandlers(runtime());
    emu2::RegisterUIWindowControllerHandlers(runtime());
    emu2::RegisterUIViewControllerHandlers(runtime());
  }
  ~BootTest() override {
    armv7re::SetGlobalFunctionTable(saved_table_);
    armv7re::SetThreadMemoryBase(saved_base_);
    emu2::SetBootedEmulator(nullptr);
    g_image = nullptr;
  }

  // An image with the AppController of the usual guest: both launch methods, a `load`, a main.
  static guestkit::ImageBuilder AppImage() {
    guestkit::ImageBuilder b;
    b.AddClass("AppController", guestkit::ClassRef::Import("NSObject"))
        .InstanceMethod("application:didFinishLaunchingWithOptions:", &DidFinishLaunching)
        .InstanceMethod("applicationDidBecomeActive:", &DidBecomeActive);
    b.AddConstantString("AppController");
    b.SetMain(&GuestMain);
    return b;
  }

  // Boots the image and returns the log lines it wrote.
  std::string Boot(guestkit::BuiltImage built) {
    built_.emplace(std::move(built));
    g_image = &*built_;
    built_->Register(image_);
    testing::internal::CaptureStderr();
    emu2::BootGuest({&image_, &emulator_, built_->main(), &threads_}, cpu_);
    emu2::FlushLogs();
    return testing::internal::GetCapturedStderr();
  }

  emu2::ObjcRuntime& runtime() { return emulator_.objc_runtime(); }
  u32 Word(u32 address) { return emu2::LoadU32(emulator_.mem(), address); }
  u32 Delegate() { return uikit().delegate; }
  emu2::UIKitState& uikit() { return emu2::UIKitStateOf(emulator_); }

  static emu2::EmulatorConfig Config(emu2::UIKitHost* host) {
    emu2::EmulatorConfig config;
    config.uikit_host = host;
    return config;
  }

  test_support::FakeUIKitHost host_;
  emu2::Emulator emulator_{Config(&host_)};
  emu2::ThreadHost threads_;
  armv7re::GuestImage image_;
  std::optional<guestkit::BuiltImage> built_;
  CpuState cpu_{};

 private:
  armv7re::FunctionTable* saved_table_;
  uint8_t* saved_base_;
};

TEST_F(BootTest, BootsTheGuestThroughItsLaunch) {
  const std::string log = Boot(AppImage().Build());

  // The launch ran after main returned; the shared application asked for during the launch is
  // the one applicationDidBecomeActive: receives.
  ASSERT_EQ(g_events.size(), 4u) << testing::PrintToString(g_events);
  EXPECT_EQ(g_events[0], "main argc=0 argv=0 sp=06000000");
  EXPECT_EQ(g_events[1], "main end");
  const std::string shared = Hex(uikit().application);
  ASSERT_NE(uikit().application, 0u);
  EXPECT_EQ(
      g_events[2],
      "didFinishLaunching application:didFinishLaunchingWithOptions: app=0 options=0 shared=" +
          shared);
  EXPECT_EQ(g_events[3], "didBecomeActive applicationDidBecomeActive: app=" + shared);

  // The delegate: at least 256 bytes of the delegate class, nothing sent to initialise it.
  const u32 delegate = Delegate();
  ASSERT_NE(delegate, 0u);
  EXPECT_EQ(Word(delegate), g_image->ClassAddress("AppController"));
  EXPECT_GE(emulator_.heap().granule_record(delegate).size, 256u);

  // The state the boot leaves for the rest of the thread's life.
  EXPECT_EQ(armv7re::GlobalFunctionTable(), &image_.functions());
  EXPECT_EQ(armv7re::ThreadMemoryBase(), emulator_.mem());
  EXPECT_TRUE(static_cast<bool>(emulator_.guest_threads().start_hook()));
  EXPECT_EQ(threads_.function_table, &image_.functions());
  EXPECT_EQ(emu2::BootedEmulator(), &emulator_);
  EXPECT_EQ(&emu2::MessageSendRuntime(), &runtime());
  EXPECT_EQ(cpu_.mem, emulator_.mem());
  EXPECT_EQ(cpu_.r[13], 0x06000000u);
  EXPECT_TRUE(runtime().registered());
  EXPECT_TRUE(emulator_.pending_calls().empty());

  EXPECT_EQ(log.find("[E]"), std::string::npos) << log;
  EXPECT_NE(log.find("[I] [emu2] UIApplicationMain: delegate AppController at 0x"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[I] [emu2] boot: complete"), std::string::npos) << log;
}

TEST_F(BootTest, DelegateWithoutDidBecomeActiveSkipsTheStepSilently) {
  guestkit::ImageBuilder b;
  b.AddClass("AppController", guestkit::ClassRef::Import("NSObject"))
      .InstanceMethod("application:didFinishLaunchingWithOptions:", &DidFinishLaunching);
  b.AddConstantString("AppController");
  b.SetMain(&GuestMain);
  const std::string log = Boot(b.Build());
  ASSERT_EQ(g_events.size(), 3u) << testing::PrintToString(g_events);
  EXPECT_EQ(g_events[2].rfind("didFinishLaunching", 0), 0u);
  EXPECT_NE(Delegate(), 0u);
  EXPECT_EQ(log.find("[E]"), std::string::npos) << log;
  EXPECT_NE(log.find("boot: complete"), std::string::npos);
}

// The three ways UIApplicationMain can fail: each is logged, no delegate is made, and the boot
// goes on to its end.
struct DelegateError {
  const char* label;
  std::optional<std::string> name;  // nullopt: nil
  const char* message;
};

class UIApplicationMainErrors : public BootTest,
                                public testing::WithParamInterface<DelegateError> {};

TEST_P(UIApplicationMainErrors, AreLoggedAndTheBootGoesOn) {
  const DelegateError& e = GetParam();
  g_delegate_name = e.name;
  guestkit::ImageBuilder b = AppImage();
  // A guest class that can become active but never launches.
  b.AddClass("Lazy", guestkit::ClassRef::Import("NSObject"))
      .InstanceMethod("applicationDidBecomeActive:", &DidBecomeActive);
  for (const char* text : {"", "Nowhere", "Lazy"}) b.AddConstantString(text);
  const std::string log = Boot(b.Build());

  EXPECT_NE(log.find(std::string("[E] ") + e.message + "\n"), std::string::npos) << log;
  EXPECT_EQ(Delegate(), 0u);
  EXPECT_EQ(g_events, (std::vector<std::string>{"main argc=0 argv=0 sp=06000000", "main end"}));
  EXPECT_NE(log.find("[I] [emu2] boot: complete"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Boot, UIApplicationMainErrors,
    testing::Values(
        DelegateError{"Nil", std::nullopt, "[emu2] UIApplicationMain: no delegate class name"},
        DelegateError{"Empty", "", "[emu2] UIApplicationMain: no delegate class name"},
        DelegateError{"Unknown", "Nowhere",
                      "[emu2] UIApplicationMain: delegate class 'Nowhere' not found in binary"},
        DelegateError{"NoLaunch", "Lazy",
                      "[emu2] UIApplicationMain: delegate 'Lazy' lacks "
                      "application:didFinishLaunchingWithOptions:"}),
    [](const testing::TestParamInfo<DelegateError>& param_info) { return param_info.param.label; });

void HostLaunch(emu2::Emulator&, CpuState* cpu) {
  g_events.push_back("host launch " + CString(cpu, cpu->r[1]) + " r2=" + std::to_string(cpu->r[2]) +
                     " r3=" + std::to_string(cpu->r[3]));
  cpu->r[0] = 1;
}

TEST_F(BootTest, AHostHandlerOfTheLaunchRunsAtOnceInsideMain) {
  runtime().RegisterHostMethod("HostDelegate", false,
                               "application:didFinishLaunchingWithOptions:", &HostLaunch);
  g_delegate_name = "HostDelegate";
  guestkit::ImageBuilder b = AppImage();
  b.AddConstantString("HostDelegate");
  Boot(b.Build());
  EXPECT_EQ(g_events,
            (std::vector<std::string>{
                "main argc=0 argv=0 sp=06000000",
                "host launch application:didFinishLaunchingWithOptions: r2=0 r3=0", "main end"}));
  ASSERT_NE(Delegate(), 0u);
  EXPECT_EQ(Word(Delegate()), runtime().GetOrCreateClass("HostDelegate"));
}

TEST_F(BootTest, ADelegateLargerThanTheUsualBlockGetsItsWholeInstance) {
  guestkit::ImageBuilder b;
  b.AddClass("AppController", guestkit::ClassRef::Import("NSObject"))
      .InstanceSize(600)
      .InstanceMethod("application:didFinishLaunchingWithOptions:", &DidFinishLaunching);
  b.AddConstantString("AppController");
  b.SetMain(&GuestMain);
  Boot(b.Build());
  ASSERT_NE(Delegate(), 0u);
  EXPECT_GE(emulator_.heap().granule_record(Delegate()).size, 600u);
}

TEST_F(BootTest, StaticInitialisersRunByAscendingSectionAddressSkippingZeroWords) {
  guestkit::ImageBuilder b = AppImage();
  // Registered high section first; a zero word in the middle of the low one.
  b.AddInitializersAt(0x00300000, {&Initialiser<'C'>});
  b.AddInitializersAt(0x00200000, {&Initialiser<'A'>, nullptr, &Initialiser<'B'>});
  image_.RegisterFunction(0, &AtAddressZero);
  Boot(b.Build());
  ASSERT_GE(g_events.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(g_events.begin(), g_events.begin() + 3),
            (std::vector<std::string>{"init A", "init B", "init C"}));
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "entry 0 dispatched"), 0);
}

TEST_F(BootTest, EveryClassWithLoadGetsExactlyOneAfterRegistration) {
  guestkit::ImageBuilder b = AppImage();
  b.AddClass("LoadsA", guestkit::ClassRef::Import("NSObject")).ClassMethod("load", &Load);
  b.AddClass("LoadsB", guestkit::ClassRef::Image("LoadsA")).ClassMethod("load", &Load);
  b.AddClass("Quiet", guestkit::ClassRef::Import("NSObject")).InstanceMethod("run", &Nop);
  // Categories add methods but are never sent `load` themselves.
  b.AddCategory("Extras", guestkit::ClassRef::Image("LoadsA"))
      .ClassMethod("load", &Load)
      .ClassMethod("fromCategory", &Nop);
  b.AddCategory("Extras", guestkit::ClassRef::Image("LoadsB")).ClassMethod("fromCategory", &Nop);
  b.AddCategory("Extras", guestkit::ClassRef::Image("Quiet")).ClassMethod("load", &Load);
  Boot(b.Build());

  std::map<std::string, int> loads;
  size_t main_at = g_events.size();
  for (size_t i = 0; i < g_events.size(); ++i) {
    if (g_events[i].rfind("load ", 0) == 0) {
      EXPECT_LT(i, main_at) << "load after main";
      ++loads[g_events[i]];
    }
    if (g_events[i].rfind("main ", 0) == 0 && main_at == g_events.size()) main_at = i;
  }
  EXPECT_EQ(loads,
            (std::map<std::string, int>{{"load LoadsA sel=load", 1}, {"load LoadsB sel=load", 1}}));
}

void Probe(emu2::Emulator&, CpuState* cpu) {
  cpu->r[1] = cpu->r[0];
  cpu->r[0] = 0x50524F42;
}

TEST_F(BootTest, ClassImportSlotsReachTheEmulatedClasses) {
  runtime().RegisterHostMethod("NSString", true, "bootProbe", &Probe);
  Boot(AppImage().Build());
  // Every import slot (bit 0 as guest data holds it) answers its emulated class or metaclass.
  for (const armv7re::ClassImportEntry& e : armv7re::ClassImportTable) {
    const u32 expected = e.kind == armv7re::kClassImportClass
                             ? runtime().GetOrCreateClass(e.name)
                             : runtime().GetOrCreateMetaclass(e.name);
    EXPECT_EQ(runtime().Alias(e.address), expected) << e.name;
  }
  // A message to the NSString slot reaches NSString's class-side handler, with the class as
  // receiver.
  CpuState cpu = cpu_;
  const uint64_t r =
      guestkit::Send<uint64_t>(&cpu, armv7re::ClassImportAddress("NSString"), "bootProbe");
  EXPECT_EQ(Lo(r), 0x50524F42u);
  EXPECT_EQ(Hi(r), runtime().GetOrCreateClass("NSString"));
}

TEST_F(BootTest, ImportedConstantsSitAtTheirSlots) {
  Boot(AppImage().Build());
  // The keychain's class key as the guest reads it.
  const u32 sec_class = Word(0x0023B815);
  ASSERT_NE(sec_class, 0u);
  EXPECT_EQ(Word(sec_class), 0xCFCF1001u);

  std::vector<u32> objects;
  for (const emu2::ImportedConstant& c : emu2::kImportedConstants) {
    SCOPED_TRACE(c.name);
    const u32 object = Word(c.slot);
    ASSERT_NE(object, 0u);
    EXPECT_EQ(Word(object), 0xCFCF1000u + c.id);
    EXPECT_EQ(Word(object + 4), 0u);
    EXPECT_EQ(emulator_.imported_constants().Find(object), c.id);
    EXPECT_EQ(emulator_.imported_constants().Find(0xCFCF1000u + c.id), c.id);
    for (u32 other : objects) EXPECT_NE(object, other);
    objects.push_back(object);
  }
  // The slots are odd and 4 apart in places: no constant's address overwrote a neighbour's.
  EXPECT_EQ(Word(emu2::ImportedConstantSlot(12)), objects.front());
}

}  // namespace
}  // namespace boot_test
