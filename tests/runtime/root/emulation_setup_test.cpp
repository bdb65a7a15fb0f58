// The application's Emulator: built once, with the one-time set-up run once on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <barrier>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/abi/libc/libc_imports.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/memory_map.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/halt_routines.h"
#include "runtime/core/runtime/import_routines.h"
#include "runtime/root/emulation_setup.h"
#include "tests/support/fake_uikit_host.h"

namespace fs = std::filesystem;

namespace {

// Keeps the process Emulator of this test program out of the user's data directory: unless the
// caller chose a sandbox, it gets a temporary one that is removed at the end.
class TemporarySandbox : public testing::Environment {
 public:
  // Runs once before any test. When VARKO_SANDBOX is already set, it returns at once and leaves
  // dir_ empty, so the caller's sandbox is used and TearDown deletes nothing.
  void SetUp() override {
    if (std::getenv("VARKO_SANDBOX") != nullptr) return;
    // The directory name carries the process id, so two runs of this program at the same time get
    // separate directories.
    dir_ = fs::temp_directory_path() / ("varko-runtime-tests-" + std::to_string(getpid()));
    // The variable names a "sandbox" subdirectory of dir_, and the last argument 1 overwrites any
    // value. Since SetUp returned early when the variable existed, this only ever fills an unset
    // variable.
    setenv("VARKO_SANDBOX", (dir_ / "sandbox").c_str(), 1);
  }
  void TearDown() override {
    // An empty dir_ means the sandbox was chosen by the caller, and it is never removed.
    if (dir_.empty()) return;
    // The error_code overload of remove_all does not throw, so a failed removal cannot fail the
    // end of the run; the error is ignored.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
};
// Environments are registered during static initialisation so they are in place before the tests
// run. gtest owns the object, and kSandbox exists only so that the call is made.
testing::Environment* const kSandbox = testing::AddGlobalTestEnvironment(new TemporarySandbox);

// The first-call race can only be tested in a process where Instance() has never been called, so
// it runs in a death-test child.
TEST(EmulatorInstanceDeathTest, ConcurrentFirstCallsBuildOneEmulatorAndRunTheSetUpOnce) {
  // In a fresh process, so that this really is the first call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // _Exit leaves without running destructors or atexit handlers. The child exits with 0 only when
  // every thread saw the same non-null Emulator and the set-up ran exactly once.
  EXPECT_EXIT(
      {
        std::barrier start(4);
        emu2::Emulator* seen[4] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
          threads.emplace_back([&, i] {
            // The four-party barrier releases all threads together, so their Instance() calls
            // overlap as competing first calls.
            start.arrive_and_wait();
            // Each thread writes only its own slot, and the joins below come before any read, so
            // no lock is needed.
            seen[i] = &emu2::Emulator::Instance();
          });
        for (auto& t : threads) t.join();
        bool one = true;
        for (auto* p : seen) one = one && p == seen[0] && p != nullptr;
        std::_Exit(one && seen[0]->setup_runs() == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");

  // And in this process, whatever made the first call.
  emu2::Emulator& a = emu2::Emulator::Instance();
  // In the parent, repeated calls return one object, and the set-up count stays at 1 whichever
  // test made the first call.
  EXPECT_EQ(&a, &emu2::Emulator::Instance());
  EXPECT_EQ(a.setup_runs(), 1);
}

// The one-time set-up registers group 1.
TEST(NSObjectSetUp, AfterTheSetUpNSObjectAnswersRetainOnBothSides) {
  // A default config has no UIKit host. The Emulator is local, so its set-up does not touch the
  // process instance.
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  emu2::RunEmulationSetup(emulator);
  emu2::ObjcRuntime& runtime = emulator.objc_runtime();
  const uint32_t cls = runtime.GetOrCreateClass("NSObject");
  const uint32_t object = emu2::AllocInstanceOf(emulator, cls);
  ASSERT_NE(object, 0u);
  // The class object and an instance cover both the class-side and the instance-side lookup of
  // retain.
  for (uint32_t receiver : {cls, object}) {
    armv7re::CpuState cpu{};
    cpu.mem = emulator.mem();
    // The length 6 is the length of "retain", without a terminator.
    const uint32_t selector = emu2::InternSelector(emulator, "retain", 6);
    EXPECT_NE(runtime.FindHostHandler(receiver, "retain"), nullptr);
    // The low word of MsgSend's packed result is r0, and retain must hand back its own receiver.
    EXPECT_EQ(armv7re::Lo(emu2::MsgSend(runtime, armv7re::Pack(receiver, selector), 0, &cpu)),
              receiver);
  }
}

TEST(ImportRoutines, AnswerEightSlotsAreRegisteredBySetUpAndAnswerEight) {
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  emu2::RunEmulationSetup(emulator);
  armv7re::FunctionTable& table = armv7re::GuestImage::Global().functions();
  for (uint32_t slot : {emu2::kAnswerEightSlotA, emu2::kAnswerEightSlotB}) {
    armv7re::CpuState cpu{};
    // The call enters with r0..r3 = 5, 6, 7, 9 and must return Pack(8, 6). Only r0 is replaced
    // with 8; r1..r3 keep their values, as the checks below confirm.
    const uint64_t result =
        armv7re::DispatchGuestCall(&table, armv7re::Pack(5, 6), armv7re::Pack(7, 9), &cpu, slot);
    EXPECT_EQ(result, armv7re::Pack(8, 6)) << std::hex << slot;
    EXPECT_EQ(cpu.r[0], 8u);
    EXPECT_EQ(cpu.r[1], 6u);
    EXPECT_EQ(cpu.r[2], 7u);
    EXPECT_EQ(cpu.r[3], 9u);
  }
}

TEST(LibcSetUp, EveryCLibraryImportIsReachedThroughTheFunctionTable) {
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  emu2::RunEmulationSetup(emulator);
  // The booted-emulator pointer refers to a local here, so it is cleared again at the end of the
  // test.
  emu2::SetBootedEmulator(&emulator);
  armv7re::FunctionTable& table = armv7re::GuestImage::Global().functions();
  // The groups are counted by casting the enum to an index. The three expected counts total 46
  // rows (6 + 19 + 21).
  size_t per_group[3] = {};
  for (const emu2::LibcImport& row : emu2::LibcImports()) {
    const uint32_t address = emu2::LibcImportAddress(emulator, row.name);
    ASSERT_NE(address, 0u) << row.name;
    // Every import address lies within the half-open thunk area [kThunkAreaStart, kThunkAreaEnd).
    EXPECT_GE(address, emu2::kThunkAreaStart) << row.name;
    EXPECT_LT(address, emu2::kThunkAreaEnd) << row.name;
    // A lookup in the function table at the import's address must return that row's host function.
    EXPECT_EQ(table.Find(address), row.fn) << row.name;
    ++per_group[static_cast<int>(row.group)];
  }
  EXPECT_EQ(per_group[static_cast<int>(emu2::LibcGroup::kFormatting)], 6u);
  EXPECT_EQ(per_group[static_cast<int>(emu2::LibcGroup::kSystem)], 19u);
  EXPECT_EQ(per_group[static_cast<int>(emu2::LibcGroup::kFiles)], 21u);

  // strlen through its thunk, as a guest holding the address calls it.
  armv7re::CpuState cpu{};
  cpu.mem = emulator.mem();
  const uint32_t text = emulator.heap().Allocate(16);
  // Six bytes are copied so that the guest string includes its terminator, which strlen needs.
  std::memcpy(emulator.mem() + text, "guest", 6);
  // r0 holds the guest address of "guest", and the call goes through the strlen thunk address. The
  // expected result is 5, the string length without the terminator.
  const uint64_t result = armv7re::DispatchGuestCall(&table, armv7re::Pack(text, 0), 0, &cpu,
                                                     emu2::LibcImportAddress(emulator, "_strlen"));
  EXPECT_EQ(armv7re::Lo(result), 5u);
  emu2::SetBootedEmulator(nullptr);
}

TEST(PureVirtualSlot, TheSetUpRegistersThePureVirtualRoutineAtItsSlot) {
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  emu2::RunEmulationSetup(emulator);
  EXPECT_EQ(armv7re::GuestImage::Global().functions().Find(emu2::kPureVirtualSlot),
            &emu2::PureVirtualCall);
}

// The whole set-up on an Emulator of the test's own: no later group undoes the view family's
// rows, and UIView's responder pair survives the inert list.
TEST(ViewFamilySetUp, SetHiddenIsInertAndUIViewKeepsItsResponderPair) {
  test_support::FakeUIKitHost host;
  emu2::EmulatorConfig config;
  config.uikit_host = &host;
  emu2::Emulator emulator(config);
  emu2::RunEmulationSetup(emulator);
  EXPECT_EQ(emulator.setup_runs(), 1);
  emu2::ObjcRuntime& runtime = emulator.objc_runtime();
  // The lambda makes a 16-byte object whose first word is the class, so the lookup is the one an
  // instance of that class would get.
  auto handler = [&](const char* cls, const char* selector) {
    const uint32_t object = emulator.heap().Allocate(16);
    emu2::StoreU32(emulator.mem(), object, runtime.GetOrCreateClass(cls));
    return runtime.FindHostHandler(object, selector);
  };
  // The handler for UIView's tag is the reference for the inert handler; the checks below compare
  // other lookups against it.
  const emu2::HostMethodHandler inert = handler("UIView", "tag");
  EXPECT_NE(inert, nullptr) << "UIView tag";
  EXPECT_EQ(handler("UIView", "setHidden:"), inert) << "UIView setHidden:";
  EXPECT_EQ(handler("UIPickerView", "setHidden:"), inert) << "UIPickerView setHidden:";
  // UIView's responder pair must resolve to handlers other than the inert one, while UILabel's
  // becomeFirstResponder does resolve to it.
  EXPECT_NE(handler("UIView", "becomeFirstResponder"), inert) << "UIView becomeFirstResponder";
  EXPECT_NE(handler("UIView", "resignFirstResponder"), inert) << "UIView resignFirstResponder";
  EXPECT_EQ(handler("UILabel", "becomeFirstResponder"), inert) << "UILabel becomeFirstResponder";
  EXPECT_NE(handler("UIWindow", "makeKeyAndVisible"), nullptr) << "UIWindow makeKeyAndVisible";
  EXPECT_NE(handler("UIAlertView", "show"), nullptr) << "UIAlertView show";
  EXPECT_NE(handler("_emu2_UITouch", "locationInView:"), nullptr) << "touch locationInView:";
  // Class-side lookups pass the class object itself as the receiver.
  EXPECT_NE(runtime.FindHostHandler(runtime.GetOrCreateClass("UIColor"), "redColor"), nullptr)
      << "UIColor redColor";
  EXPECT_NE(runtime.FindHostHandler(runtime.GetOrCreateClass("UIImage"), "imageNamed:"), nullptr)
      << "UIImage imageNamed:";
}

// The QuartzCore and EAGL rows of the set-up, registered only with a UIKit host.
TEST(QuartzCoreSetUp, RegistersEveryRowOnlyWithAUIKitHost) {
  struct Row {
    const char* cls;
    bool class_side;
    const char* selector;
  };
  const std::vector<Row> rows = {
      {"CADisplayLink", true, "displayLinkWithTarget:selector:"},
      {"CADisplayLink", false, "addToRunLoop:forMode:"},
      {"CADisplayLink", false, "removeFromRunLoop:forMode:"},
      {"CADisplayLink", false, "invalidate"},
      {"CADisplayLink", false, "setPaused:"},
      {"CADisplayLink", false, "setFrameInterval:"},
      {"CADisplayLink", false, "setPreferredFramesPerSecond:"},
      {"NSRunLoop", true, "currentRunLoop"},
      {"NSRunLoop", true, "mainRunLoop"},
      {"NSRunLoop", false, "run"},
      {"NSRunLoop", false, "runUntilDate:"},
      {"NSRunLoop", false, "runMode:beforeDate:"},
      {"EAGLContext", true, "alloc"},
      {"EAGLContext", false, "initWithAPI:"},
      {"EAGLContext", false, "initWithAPI:sharegroup:"},
      {"EAGLContext", false, "API"},
      {"EAGLContext", true, "setCurrentContext:"},
      {"EAGLContext", true, "currentContext"},
      {"EAGLContext", false, "renderbufferStorage:fromDrawable:"},
      {"EAGLContext", false, "presentRenderbuffer:"},
  };
  // The list holds the 20 explicit rows plus the same eight instance-side selectors for each of
  // the two layer classes.
  std::vector<Row> all = rows;
  for (const char* layer : {"CALayer", "CAEAGLLayer"})
    for (const char* selector :
         {"setDrawableProperties:", "drawableProperties", "setOpaque:", "isOpaque",
          "setContentsScale:", "setBackgroundColor:", "setFrame:", "setBounds:"})
      all.push_back({layer, false, selector});
  ASSERT_EQ(all.size(), 36u);  // 8 + 8 + 7 + 5 + 8

  // The whole set-up on an Emulator of the test's own, with and without a UIKit host.
  for (bool with_host : {true, false}) {
    SCOPED_TRACE(with_host ? "with a UIKit host" : "without");
    test_support::FakeUIKitHost host;
    emu2::EmulatorConfig config;
    // A null host is the case in which none of these rows should be registered.
    config.uikit_host = with_host ? &host : nullptr;
    emu2::Emulator emulator(config);
    emu2::RunEmulationSetup(emulator);
    emu2::ObjcRuntime& runtime = emulator.objc_runtime();
    // What a class that registered nothing answers (NSObject's handler, or none).
    const uint32_t probe = runtime.GetOrCreateClass("QuartzProbe");
    // The probe instance gives a baseline for instance-side lookups, in the same way that probe
    // does for the class side.
    const uint32_t probe_object = emulator.heap().Allocate(16);
    emu2::StoreU32(emulator.mem(), probe_object, probe);
    for (const Row& row : all) {
      const uint32_t cls = runtime.GetOrCreateClass(row.cls);
      uint32_t receiver = cls;
      // Instance-side rows get a fresh 16-byte object whose first word is the class.
      if (!row.class_side) {
        receiver = emulator.heap().Allocate(16);
        emu2::StoreU32(emulator.mem(), receiver, cls);
      }
      const emu2::HostMethodHandler own = runtime.FindHostHandler(receiver, row.selector);
      // The baseline uses the same selector, on the same side, as the row.
      const emu2::HostMethodHandler inherited =
          runtime.FindHostHandler(row.class_side ? probe : probe_object, row.selector);
      if (with_host) {
        EXPECT_NE(own, nullptr) << row.cls << " " << row.selector;
        // Being different from the baseline shows the handler is registered on the row's own class
        // and not inherited.
        EXPECT_NE(own, inherited) << row.cls << " " << row.selector;
      } else {
        // Matching the baseline shows that, without a host, nothing was registered for this row.
        EXPECT_EQ(own, inherited) << row.cls << " " << row.selector;
      }
    }
  }
}

}  // namespace
