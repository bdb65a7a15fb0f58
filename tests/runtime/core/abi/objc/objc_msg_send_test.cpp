// Message sending over a synthetic guest: lookup order between guest methods and host handlers,
// the NSObject fallback, unanswered messages, the super and struct-returning sends, the
// continuation rule and the per-thread cache.
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/runtime/miss_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/runtime/function_table.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/pending_calls.h"
#include "tests/support/synthetic_guest.h"

namespace objc_test {

using namespace test_support;  // the synthetic guest and its helpers
namespace {

using guestkit::ClassRef;
using guestkit::ImageBuilder;

// Marks: 0x1xx guest methods, 0x2xx host handlers.
//   GkString : NSString import    overrides "length" (which NSString answers with a handler)
//   GkView   : UIView import      "draw"; its subclass GkButton overrides "layoutSubviews"
//   GkButton : GkView             "layoutSubviews", "press"
//   GkRoot   (root class)         "ping"
//   category on the NSObject import: "describe" (instance), "factory" (class)
guestkit::BuiltImage MakeSendImage() {
  ImageBuilder b;
  b.AddClass("GkString", ClassRef::Import("NSString")).InstanceMethod("length", &GuestMark<0x101>);
  b.AddClass("GkView", ClassRef::Import("UIView")).InstanceMethod("draw", &GuestMark<0x102>);
  b.AddClass("GkButton", ClassRef::Image("GkView"))
      .InstanceMethod("layoutSubviews", &GuestMark<0x103>)
      .InstanceMethod("press", &GuestMark<0x104>)
      .InstanceMethod("bounds", &GuestMark<0x105>);
  b.AddClass("GkRoot", ClassRef::None()).InstanceMethod("ping", &GuestMark<0x106>);
  b.AddClass("GkWeb", ClassRef::Import("UIWebView"));
  b.AddCategory("GkDescribe", ClassRef::Import("NSObject"))
      .InstanceMethod("describe", &GuestMark<0x107>)
      .ClassMethod("factory", &GuestMark<0x108>);
  return b.Build();
}

class ObjcMsgSendTest : public testing::Test {
 protected:
  void SetUp() override {
    emu2::ObjcRuntime& rt = guest_.runtime();
    rt.RegisterHostMethod("NSString", false, "length", &HandlerMark<0x201>);
    rt.RegisterHostMethod("NSString", false, "describe", &HandlerMark<0x202>);
    rt.RegisterHostMethod("UIView", false, "layoutSubviews", &HandlerMark<0x203>);
    rt.RegisterHostMethod("UIView", false, "frameWidth", &HandlerMark<0x204>);
    rt.RegisterHostMethod("UIView", true, "layerClass", &HandlerMark<0x205>);
    rt.RegisterHostMethod("NSObject", false, "retain", &HandlerMark<0x206>);
    rt.RegisterHostMethod("NSObject", true, "retain", &HandlerMark<0x207>);
    rt.RegisterHostMethod("NSObject", true, "alloc", &HandlerMark<0x208>);
    rt.RegisterHostMethod("UIWebView", false, "reload", &HandlerMark<0x209>);
    rt.RegisterHostMethod("NSObject", false, "reload", &HandlerMark<0x20A>);
    guest_.Boot(MakeSendImage(), {"UIWebView"});
  }

  // The receiver kinds of the tests.
  u32 Instance(std::string_view guest_class) { return guest_.NewObject(guest_.Class(guest_class)); }
  u32 EmulatedInstance(std::string_view name) { return guest_.NewObject(guest_.Emulated(name)); }

  Guest guest_;
};

TEST_F(ObjcMsgSendTest, GuestMethodsBeatHostHandlersAnywhereInTheChain) {
  struct Case {
    const char* what;
    u32 receiver;
    const char* selector;
    u32 mark;
  };
  const u32 button = Instance("GkButton");
  const Case cases[] = {
      {"guest override of a handled selector", Instance("GkString"), "length", 0x101},
      {"guest category on NSObject over NSString's handler", EmulatedInstance("NSString"),
       "describe", 0x107},
      {"guest subclass method over the emulated superclass's handler", button, "layoutSubviews",
       0x103},
      {"guest method of an image superclass", button, "draw", 0x102},
      {"handler of the emulated superclass", button, "frameWidth", 0x204},
      {"handler of the emulated class itself", EmulatedInstance("NSString"), "length", 0x201},
      {"guest category class method", guest_.Class("GkButton"), "factory", 0x108},
      {"class-side handler of the emulated superclass", guest_.Class("GkButton"), "layerClass",
       0x205},
      {"NSObject instance handler last", button, "retain", 0x206},
      {"NSObject class-side handler for a class object", guest_.Class("GkButton"), "retain", 0x207},
  };
  for (const Case& c : cases) {
    const uint64_t r = guest_.Send(c.receiver, c.selector, 5, 6);
    EXPECT_EQ(Lo(r), c.mark) << c.what;
    EXPECT_EQ(Hi(r), c.receiver) << c.what;  // the receiver reached the method
  }
}

TEST_F(ObjcMsgSendTest, NSObjectHandlersAnswerReceiversWithoutRecords) {
  // An object whose class word names no class at all.
  const u32 stray = guest_.NewObject(0x00345678);
  EXPECT_EQ(Lo(guest_.Send(stray, "retain")), 0x206u);
  // A root guest class has no NSObject in its chain; the fallback still answers.
  EXPECT_EQ(Lo(guest_.Send(Instance("GkRoot"), "retain")), 0x206u);
  EXPECT_EQ(Lo(guest_.Send(Instance("GkRoot"), "ping")), 0x106u);
  // An emulated class object falls back to NSObject's class side.
  EXPECT_EQ(Lo(guest_.Send(guest_.Emulated("UIColor"), "retain")), 0x207u);
}

TEST_F(ObjcMsgSendTest, MessagesToUnboundImports) {
  // Named by GkWeb as its superclass: a placeholder record, so a class object for the fallback.
  const u32 web = armv7re::ClassImportAddress("UIWebView");
  EXPECT_EQ(Lo(guest_.Send(web, "alloc")), 0x208u);
  // Named by nothing: no record; only NSObject's instance side can answer, "alloc" is missing.
  // Both receivers have the isa word 0, so the first answer must not be served from the cache.
  const u32 pasteboard = 0x00236001;  // an odd address that no guest class names
  const uint64_t r = guest_.Send(pasteboard, "alloc");
  EXPECT_EQ(Lo(r), 0u);
  EXPECT_EQ(Hi(r), 0u);
  const std::vector<std::string> missing = emu2::MissingMethods();
  EXPECT_NE(std::find(missing.begin(), missing.end(), "?#alloc"), missing.end());
}

TEST_F(ObjcMsgSendTest, UnansweredMessagesReturnZeroOrOneForIsDone) {
  struct Case {
    const char* selector;
    u32 result;
  };
  const Case cases[] = {{"isDone", 1}, {"isDoneNow", 0}, {"isDon", 0}, {"", 0}, {"nothing", 0}};
  const u32 button = Instance("GkButton");
  for (const Case& c : cases) {
    for (int round = 0; round < 2; ++round) {  // the second round hits the cached miss
      const uint64_t r = guest_.Send(button, c.selector, 7, 8);
      EXPECT_EQ(Lo(r), c.result) << c.selector;
      EXPECT_EQ(Hi(r), 0u) << c.selector;
      EXPECT_EQ(guest_.cpu().r[0], c.result);
      EXPECT_EQ(guest_.cpu().r[12], kCallerLr);
    }
  }
  const std::vector<std::string> missing = emu2::MissingMethods();
  EXPECT_NE(std::find(missing.begin(), missing.end(), "GkButton#isDoneNow"), missing.end());
  EXPECT_NE(std::find(missing.begin(), missing.end(), "GkButton#isDone"), missing.end());
}

// The first send of a message nobody answers logs one line; every send, cached or not, counts;
// the exit summary lists it with its count.
TEST_F(ObjcMsgSendTest, UnansweredMessagesAreLoggedOnceAndCountedOnEverySend) {
  const u32 button = Instance("GkButton");
  testing::internal::CaptureStderr();
  for (int round = 0; round < 3; ++round) guest_.Send(button, "neverAnsweredHere", 1, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[E] [emu2] no method answers GkButton#neverAnsweredHere; the send answers 0\n");
  guest_.SendSuper(button, guest_.Class("GkButton"), "neverAnsweredHere");  // no cache on this road

  uint64_t count = 0;
  for (const auto& [name, n] : emu2::UnansweredMessageCounts())
    if (name == "GkButton#neverAnsweredHere") count = n;
  EXPECT_EQ(count, 4u);
  const std::vector<std::string> lines = emu2::MissSummaryLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[emu2]   GkButton#neverAnsweredHere: 4"),
            lines.end());
}

TEST_F(ObjcMsgSendTest, MessagesToNilReturnZeroAndKeepTheSelector) {
  const u32 sel = guest_.Sel("anything");
  const uint64_t r = guest_.Send(0, "anything", 3, 4);
  EXPECT_EQ(Lo(r), 0u);
  EXPECT_EQ(Hi(r), sel);
  EXPECT_EQ(guest_.cpu().r[12], kCallerLr);
}

TEST(ObjcMsgSend, AGuestMethodIsEnteredWithTheMessageRegisters) {
  static u32 seenWords[4];
  auto method = +[](uint64_t r0r1, uint64_t r2r3, CpuState*) -> uint64_t {
    seenWords[0] = Lo(r0r1), seenWords[1] = Hi(r0r1), seenWords[2] = Lo(r2r3),
    seenWords[3] = Hi(r2r3);
    return Pack(0x77, 0x88);
  };
  ImageBuilder b;
  b.AddClass("GkArgs", ClassRef::Import("NSObject")).InstanceMethod("take:and:", method);
  Guest guest;
  guest.Boot(b.Build());
  const u32 object = guest.NewObject(guest.Class("GkArgs"));
  const uint64_t r = guest.Send(object, "take:and:", 11, 12);
  EXPECT_EQ(r, Pack(0x77, 0x88));
  EXPECT_EQ(seenWords[0], object);
  EXPECT_EQ(seenWords[1], guest.Sel("take:and:"));
  EXPECT_EQ(seenWords[2], 11u);
  EXPECT_EQ(seenWords[3], 12u);
  EXPECT_EQ(guest.cpu().r[12], guest.image().FunctionAddress(method));
}

TEST_F(ObjcMsgSendTest, ImportReceiversAreAliasedToTheirEmulatedClasses) {
  guest_.runtime().RegisterHostMethod("NSString", true, "string", &HandlerMark<0x20B>);
  const u32 slot = armv7re::ClassImportAddress("NSString");
  const uint64_t r = guest_.Send(slot, "string");
  EXPECT_EQ(Lo(r), 0x20Bu);
  EXPECT_EQ(Hi(r), guest_.runtime().FindClassByName("NSString").value());
}

TEST_F(ObjcMsgSendTest, AHandlerThatChangesLrMakesTheSendContinueThere) {
  static u32 continued_with = 0;
  auto landing = +[](uint64_t r0r1, uint64_t, CpuState*) -> uint64_t {
    continued_with = Lo(r0r1);
    return Pack(0x99, 0);
  };
  constexpr u32 kLanding = 0x00500001;
  armv7re::GlobalFunctionTable()->Set(kLanding, landing);
  auto handler = +[](emu2::Emulator&, CpuState* cpu) {
    cpu->r[0] = 0x55;
    cpu->r[14] = kLanding;
  };
  guest_.runtime().RegisterHostMethod("UIView", false, "redirect", handler);
  const uint64_t r = guest_.Send(Instance("GkView"), "redirect");
  EXPECT_EQ(r, Pack(0x99, 0));
  EXPECT_EQ(continued_with, 0x55u);
}

TEST_F(ObjcMsgSendTest, SuperSendsStartAtTheSuperclassOfTheGivenClass) {
  const u32 button = Instance("GkButton");
  // From GkButton's method: GkView has no layoutSubviews, so the emulated UIView's handler
  // answers, reached through the alias map of GkView's superclass import.
  EXPECT_EQ(Lo(guest_.SendSuper(button, guest_.Class("GkButton"), "layoutSubviews")), 0x203u);
  // From GkButton: GkView's guest method.
  EXPECT_EQ(Lo(guest_.SendSuper(button, guest_.Class("GkButton"), "draw")), 0x102u);
  // From GkView: GkView's own method is skipped; UIView has none and nothing else answers.
  EXPECT_EQ(Lo(guest_.SendSuper(button, guest_.Class("GkView"), "draw")), 0u);
  // From GkView, class side: the metaclass chain reaches UIView's class-side handler.
  EXPECT_EQ(Lo(guest_.SendSuper(guest_.Class("GkButton"), guest_.image().MetaclassAddress("GkView"),
                                "layerClass")),
            0x205u);
  // A class without a record finds nothing, not even NSObject's handlers.
  EXPECT_EQ(Lo(guest_.SendSuper(button, 0x00345678, "retain")), 0u);
  EXPECT_EQ(guest_.SendSuper(0, 0, "isDone"), Pack(1, 0));
  // objc_super itself 0: r0 and r1 come back as they were.
  guest_.cpu().r[14] = kCallerLr;
  const u32 sel = guest_.Sel("draw");
  EXPECT_EQ(emu2::ObjcMsgSendSuper(Pack(0, sel), 0, &guest_.cpu()), Pack(0, sel));
}

struct GuestRectWords {
  float x, y, w, h;
};

GuestRectWords BoundsOf(u32 /*self*/, u32 /*cmd*/, u32 inset) {
  const float f = static_cast<float>(inset);
  return GuestRectWords{f, f + 1, 480.0f - f, 320.0f - f};
}

TEST_F(ObjcMsgSendTest, StructResultsLandInTheStructReturnBuffer) {
  guest_.runtime().RegisterHostMethod("UIView", false, "bounds", emu2::HostMethod<&BoundsOf>);
  constexpr u32 kBuffer = kScratch + 0x100;
  const u32 view = EmulatedInstance("UIView");
  const uint64_t r = guest_.SendStret(kBuffer, view, "bounds", 4);
  EXPECT_EQ(Lo(r), kBuffer);
  GuestRectWords out;
  std::memcpy(&out, guest_.mem() + kBuffer, sizeof out);
  EXPECT_EQ(out.x, 4.0f);
  EXPECT_EQ(out.y, 5.0f);
  EXPECT_EQ(out.w, 476.0f);
  EXPECT_EQ(out.h, 316.0f);
  EXPECT_EQ(emu2::StructReturnSlot(), 0u);
}

// A guest call that makes a struct-returning send whose handler halts the guest: the halt
// abandons the send with the slot still holding the send's buffer.
constexpr u32 kStretThenHalt = 0x00030010;
constexpr u32 kAbandonedBuffer = kScratch + 0x300;
Guest* g_halt_guest = nullptr;
armv7re::FunctionTable* g_halt_table = nullptr;
u32 g_halt_view = 0;
u32 g_slot_seen = 0;

void HaltingBounds(emu2::Emulator&, CpuState*) {
  g_slot_seen = emu2::StructReturnSlot();
  armv7re::GuestHalt("_exit");
}

uint64_t StretThenHalt(uint64_t, uint64_t, CpuState* cpu) {
  cpu->r[14] = kCallerLr;
  return emu2::ObjcMsgSendStret(Pack(kAbandonedBuffer, g_halt_view),
                                Pack(g_halt_guest->Sel("haltingBounds"), 0), cpu);
}

void DrainOn(CpuState* cpu) {
  armv7re::DrainPendingCalls({&g_halt_guest->emulator(), cpu, &g_halt_table});
}

// An ordinary send's handler that runs a queued guest call to its end (as a modal loop does).
void RunsNestedCall(emu2::Emulator& emulator, CpuState*) {
  emu2::PostGuestCall(emulator, kStretThenHalt, nullptr, 0, "nested");
  CpuState nested = g_halt_guest->MakeCpu();
  nested.r[13] = kStackTop - 0x10000;
  DrainOn(&nested);
}

TEST_F(ObjcMsgSendTest, AHaltInsideAStructSendLeavesNoBufferInTheSlot) {
  armv7re::FunctionTable table;
  table.Set(kStretThenHalt, &StretThenHalt);
  g_halt_guest = &guest_;
  g_halt_table = &table;
  g_halt_view = EmulatedInstance("UIView");
  emu2::ObjcRuntime& rt = guest_.runtime();
  rt.RegisterHostMethod("UIView", false, "haltingBounds", &HaltingBounds);
  rt.RegisterHostMethod("UIView", false, "runNested", &RunsNestedCall);
  rt.RegisterHostMethod("UIView", false, "bounds", emu2::HostMethod<&BoundsOf>);
  // A handler reached outside any send (as the boot calls the delegate's launch handler)
  // writes its structure to the slot's buffer: it must find none.
  const auto direct_bounds_leaves_the_buffer = [&] {
    guest_.Words(kAbandonedBuffer, {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD});
    CpuState cpu = guest_.MakeCpu();
    cpu.r[0] = g_halt_view;
    cpu.r[1] = guest_.Sel("bounds");
    cpu.r[2] = 4;
    emu2::HostMethodHandler bounds = emu2::HostMethod<&BoundsOf>;
    bounds(guest_.emulator(), &cpu);
    return emu2::LoadU32(guest_.mem(), kAbandonedBuffer) == 0xAAAAAAAA &&
           emu2::LoadU32(guest_.mem(), kAbandonedBuffer + 12) == 0xDDDDDDDD;
  };

  // The halted call drained at the top, outside any send.
  g_slot_seen = 0;
  emu2::PostGuestCall(guest_.emulator(), kStretThenHalt, nullptr, 0, "top");
  CpuState top = guest_.MakeCpu();
  DrainOn(&top);
  EXPECT_EQ(g_slot_seen, kAbandonedBuffer);
  EXPECT_EQ(emu2::StructReturnSlot(), 0u) << "after a halted call drained at the top";
  EXPECT_TRUE(direct_bounds_leaves_the_buffer());
  emu2::StructReturnSlot() = 0;

  // The halted call drained inside an ordinary send's handler: the send ends normally after.
  g_slot_seen = 0;
  guest_.Send(g_halt_view, "runNested");
  EXPECT_EQ(g_slot_seen, kAbandonedBuffer);
  EXPECT_EQ(emu2::StructReturnSlot(), 0u) << "after a halted call drained inside a handler";
  EXPECT_TRUE(direct_bounds_leaves_the_buffer());
  // Struct sends after it still get their own buffer.
  constexpr u32 kBuffer = kScratch + 0x400;
  guest_.SendStret(kBuffer, g_halt_view, "bounds", 4);
  EXPECT_EQ(emu2::LoadU32(guest_.mem(), kBuffer + 8), std::bit_cast<u32>(476.0f));
  EXPECT_EQ(emu2::StructReturnSlot(), 0u);

  emu2::StructReturnSlot() = 0;  // the thread's slot outlives the test
  g_halt_guest = nullptr;
  g_halt_table = nullptr;
}

TEST_F(ObjcMsgSendTest, StructSendsEnterGuestMethodsAndZeroEightBytesWithoutAnAnswer) {
  constexpr u32 kBuffer = kScratch + 0x200;
  // GkButton answers "bounds" in guest code: the method is entered with the buffer in r0 (its
  // mark comes back in r0, the buffer it was handed in r1) and writes the buffer itself.
  const u32 button = Instance("GkButton");
  guest_.Words(kBuffer, {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC});
  uint64_t r = guest_.SendStret(kBuffer, button, "bounds");
  EXPECT_EQ(Lo(r), 0x105u);
  EXPECT_EQ(Hi(r), kBuffer);
  EXPECT_EQ(emu2::LoadU32(guest_.mem(), kBuffer), 0xAAAAAAAAu);
  // Nil, and a message nobody answers: the first eight bytes are zeroed.
  struct Case {
    u32 receiver;
    const char* selector;
  };
  for (const Case& c : {Case{0, "bounds"}, Case{button, "frameNobodyAnswers"}}) {
    guest_.Words(kBuffer, {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC});
    r = guest_.SendStret(kBuffer, c.receiver, c.selector);
    EXPECT_EQ(Lo(r), kBuffer);
    EXPECT_EQ(emu2::LoadU32(guest_.mem(), kBuffer), 0u);
    EXPECT_EQ(emu2::LoadU32(guest_.mem(), kBuffer + 4), 0u);
    EXPECT_EQ(emu2::LoadU32(guest_.mem(), kBuffer + 8), 0xCCCCCCCCu);
  }
  const std::vector<std::string> missing = emu2::MissingMethods();
  EXPECT_EQ(std::find(missing.begin(), missing.end(), "GkButton#bounds"), missing.end());
}

TEST_F(ObjcMsgSendTest, SameTextSelectorsShareMethodsButNotCacheEntries) {
  // The image's own selector string and an interned copy of the same text.
  const u32 image_sel = guest_.image().SelectorAddress("press");
  const u32 interned = guest_.Sel("press");
  ASSERT_NE(image_sel, interned);
  const u32 button = Instance("GkButton");
  CpuState& cpu = guest_.cpu();
  EXPECT_EQ(Lo(guest_.SendOn(cpu, button, image_sel)), 0x104u);
  const uint64_t misses = emu2::ThreadMsgSendMisses();
  EXPECT_EQ(Lo(guest_.SendOn(cpu, button, interned)), 0x104u);
  EXPECT_EQ(emu2::ThreadMsgSendMisses(), misses + 1);
  EXPECT_EQ(Lo(guest_.SendOn(cpu, button, image_sel)), 0x104u);
  EXPECT_EQ(Lo(guest_.SendOn(cpu, button, interned)), 0x104u);
  EXPECT_EQ(emu2::ThreadMsgSendMisses(), misses + 1);
}

// Two threads send the same messages before and after a change; each must see the change on
// its next send.
void ExpectEveryThreadSeesChange(Guest& guest, u32 receiver, const char* selector, u32 before,
                                 u32 after, const std::function<void()>& change) {
  std::barrier sync(3);
  std::vector<std::vector<u32>> results(2);
  std::vector<uint64_t> extra_misses(2);
  std::vector<std::thread> threads;
  const u32 sel = guest.Sel(selector);
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      CpuState cpu = guest.MakeCpu();
      results[t].push_back(Lo(guest.SendOn(cpu, receiver, sel)));
      results[t].push_back(Lo(guest.SendOn(cpu, receiver, sel)));  // a cache hit
      sync.arrive_and_wait();
      sync.arrive_and_wait();  // the change happens in between
      const uint64_t misses = emu2::ThreadMsgSendMisses();
      results[t].push_back(Lo(guest.SendOn(cpu, receiver, sel)));
      results[t].push_back(Lo(guest.SendOn(cpu, receiver, sel)));
      extra_misses[t] = emu2::ThreadMsgSendMisses() - misses;
    });
  }
  sync.arrive_and_wait();
  change();
  sync.arrive_and_wait();
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(results[t], (std::vector<u32>{before, before, after, after})) << "thread " << t;
    EXPECT_EQ(extra_misses[t], 1u) << "thread " << t;
  }
}

TEST_F(ObjcMsgSendTest, ANewRegistrationReachesEveryThreadsCache) {
  const u32 view = Instance("GkView");
  ExpectEveryThreadSeesChange(guest_, view, "frameWidth", 0x204, 0x2F0, [&] {
    guest_.runtime().RegisterHostMethod("UIView", false, "frameWidth", &HandlerMark<0x2F0>);
  });
}

TEST_F(ObjcMsgSendTest, ANewAliasReachesEveryThreadsCache) {
  // GkWeb derives from the UIWebView import, which the boot of this test left unbound: NSObject
  // answers "reload" until the alias appears, then UIWebView's handler does.
  const u32 web = Instance("GkWeb");
  ExpectEveryThreadSeesChange(guest_, web, "reload", 0x20A, 0x209, [&] {
    guest_.runtime().SetAlias(armv7re::ClassImportAddress("UIWebView"),
                              guest_.Emulated("UIWebView"));
  });
}

}  // namespace
}  // namespace objc_test
