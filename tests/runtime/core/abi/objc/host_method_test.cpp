// The typed-handler adapter: where it reads each kind of argument (registers, stack, 64-bit
// values split across both, structures, variadic words) and where it puts each kind of result;
// and registration from tables.
#include "runtime/core/abi/objc/host_method.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "tests/support/synthetic_guest.h"

namespace objc_test {

using namespace test_support;  // the synthetic guest and its helpers
namespace {

using emu2::Emulator;
using emu2::HostMethod;
using emu2::HostMethodRow;
using emu2::MethodCall;
using emu2::MethodSide;
using emu2::VarArgs;

struct Rect {
  float x, y, w, h;
  bool operator==(const Rect&) const = default;
};
struct Half {  // a structure of 4 bytes: returned in r0
  uint16_t a, b;
};

// What the last handler saw.
struct Seen {
  u32 self, cmd;
  int32_t i;
  float f;
  Rect rect;
  double d;
  int8_t small;
  bool flag;
  u32 a;
  int64_t wide;
};
Seen seen;

u32 Mixed(u32 self, u32 cmd, int32_t i, float f, Rect rect, double d, int8_t small, bool flag) {
  seen = Seen{};
  seen.self = self, seen.cmd = cmd, seen.i = i, seen.f = f, seen.rect = rect, seen.d = d;
  seen.small = small, seen.flag = flag;
  return 0x600D;
}

void Split(u32 /*self*/, u32 /*cmd*/, u32 a, double d, int64_t wide) {
  seen = Seen{};
  seen.a = a, seen.d = d, seen.wide = wide;
}

// A row whose handler does not take as many arguments as its selector has colons does not
// compile (HostMethodRow's constructor is consteval and fails on a mismatch); HandlerFits is the
// same check as a trait.
u32 TakesOne(u32, u32, u32) { return 0; }
u32 Formats(u32, u32, u32, VarArgs) { return 0; }
static_assert(emu2::HandlerFits<&TakesOne>("setTag:"));
static_assert(!emu2::HandlerFits<&TakesOne>("tag"));
static_assert(!emu2::HandlerFits<&TakesOne>("setTag:animated:"));
static_assert(emu2::HandlerFits<&Mixed>("m:f:rect:d:small:flag:"));  // a structure is one
static_assert(emu2::HandlerFits<&Formats>("stringWithFormat:"));     // VarArgs not counted
static_assert(!emu2::HandlerFits<&Formats>("stringWithFormat:arguments:"));
static_assert(emu2::HandlerFits<&emu2::Inert>("anything:at:all:") &&
              emu2::HandlerFits<&emu2::Inert>("x"));
static_assert(emu2::SelectorArity("a:b:") == 2 && emu2::SelectorArity("") == 0);

class HostMethodAdapterTest : public testing::Test {
 protected:
  // Puts the message words in r0..r3 and the stack.
  void Message(std::vector<u32> words) {
    CpuState& cpu = guest_.cpu();
    for (u32 k = 0; k < words.size(); ++k) {
      if (k < 4)
        cpu.r[k] = words[k];
      else
        emu2::StoreU32(guest_.mem(), cpu.r[13] + 4 * (k - 4), words[k]);
    }
  }
  template <auto F>
  void Run() {
    HostMethod<F>(guest_.emulator(), &guest_.cpu());
  }

  Guest guest_;
};

u32 Bits(float f) { return std::bit_cast<u32>(f); }
u32 LoBits(double d) { return static_cast<u32>(std::bit_cast<uint64_t>(d)); }
u32 HiBits(double d) { return static_cast<u32>(std::bit_cast<uint64_t>(d) >> 32); }

TEST_F(HostMethodAdapterTest, ReadsIntsFloatsStructsAndStackWordsInOrder) {
  const Rect rect{1.5f, -2.0f, 320.0f, 0.25f};
  Message({0x08000010, 0x08000020, static_cast<u32>(-7), Bits(2.5f),  // r0..r3
           Bits(rect.x), Bits(rect.y), Bits(rect.w), Bits(rect.h),    // stack 0..3
           LoBits(-0.125), HiBits(-0.125),                            // stack 4, 5
           0xFFFFFF80u,                                               // stack 6: int8 -128
           0x00000100u});                                             // stack 7: low byte 0
  Run<&Mixed>();
  EXPECT_EQ(seen.self, 0x08000010u);
  EXPECT_EQ(seen.cmd, 0x08000020u);
  EXPECT_EQ(seen.i, -7);
  EXPECT_EQ(seen.f, 2.5f);
  EXPECT_EQ(seen.rect, rect);
  EXPECT_EQ(seen.d, -0.125);
  EXPECT_EQ(seen.small, -128);
  EXPECT_FALSE(seen.flag);
  EXPECT_EQ(guest_.cpu().r[0], 0x600Du);
}

TEST_F(HostMethodAdapterTest, SixtyFourBitValuesTakeTheNextTwoWordsWithoutPadding) {
  // a in r2, the double in r3 and the first stack word, the 64-bit integer in stack words 1-2.
  Message({1, 2, 0xA, LoBits(3.75), HiBits(3.75), 0x89ABCDEF, 0x01234567});
  Run<&Split>();
  EXPECT_EQ(seen.a, 0xAu);
  EXPECT_EQ(seen.d, 3.75);
  EXPECT_EQ(seen.wide, 0x0123456789ABCDEF);
}

u32 ReturnU32(u32, u32) { return 0xDEADBEEF; }
bool ReturnTrue(u32, u32) { return true; }
int8_t ReturnMinusOne8(u32, u32) { return -1; }
uint16_t ReturnFFFF16(u32, u32) { return 0xFFFF; }
float ReturnOneF(u32, u32) { return 1.0f; }
double ReturnOneD(u32, u32) { return 1.0; }
int64_t ReturnMinusTwo64(u32, u32) { return -2; }
Half ReturnHalf(u32, u32) { return Half{1, 2}; }
void ReturnNothing(u32, u32) {}

TEST_F(HostMethodAdapterTest, ResultsGoWhereTheGuestReadsThem) {
  struct Case {
    const char* what;
    emu2::HostMethodHandler handler;
    u32 r0, r1;
  };
  const Case cases[] = {
      {"u32", HostMethod<&ReturnU32>, 0xDEADBEEF, 0x51},
      {"bool", HostMethod<&ReturnTrue>, 1, 0x51},
      {"int8 sign-extended", HostMethod<&ReturnMinusOne8>, 0xFFFFFFFF, 0x51},
      {"uint16 zero-extended", HostMethod<&ReturnFFFF16>, 0xFFFF, 0x51},
      {"float bits in r0", HostMethod<&ReturnOneF>, 0x3F800000, 0x51},
      {"double in r0:r1", HostMethod<&ReturnOneD>, 0, 0x3FF00000},
      {"int64 in r0:r1", HostMethod<&ReturnMinusTwo64>, 0xFFFFFFFE, 0xFFFFFFFF},
      {"4-byte struct in r0", HostMethod<&ReturnHalf>, 0x00020001, 0x51},
      {"void leaves r0 and r1", HostMethod<&ReturnNothing>, 0x50, 0x51},
  };
  for (const Case& c : cases) {
    guest_.cpu().r[0] = 0x50;
    guest_.cpu().r[1] = 0x51;
    c.handler(guest_.emulator(), &guest_.cpu());
    EXPECT_EQ(guest_.cpu().r[0], c.r0) << c.what;
    EXPECT_EQ(guest_.cpu().r[1], c.r1) << c.what;
  }
}

u32 SumOf(u32 /*self*/, u32 /*cmd*/, u32 count, VarArgs rest) {
  u32 sum = 0;
  for (u32 k = 0; k < count; ++k) sum += rest.Word(k);
  return sum;
}

TEST_F(HostMethodAdapterTest, VarArgsStartAfterTheDeclaredArguments) {
  Message({0, 0, 4, 10, 200, 3000, 40000});  // count in r2, values in r3 and the stack
  Run<&SumOf>();
  EXPECT_EQ(guest_.cpu().r[0], 43210u);
}

// The context is the call's own: the emulator whose memory the CpuState uses, and the CpuState
// that holds the message.
u32 ContextUser(MethodCall& call, u32 self, u32 /*cmd*/) {
  return (call.emulator.mem() == call.mem() && call.cpu->r[0] == self) ? call.cpu->r[13] : 0;
}

u32 EmulatorUser(Emulator& emulator, u32, u32) { return emulator.mem() != nullptr ? 9 : 0; }

TEST_F(HostMethodAdapterTest, AHandlerMayTakeTheCallContextFirst) {
  Message({0x08000010, 0});
  Run<&ContextUser>();
  EXPECT_EQ(guest_.cpu().r[0], kStackTop);
  Run<&EmulatorUser>();
  EXPECT_EQ(guest_.cpu().r[0], 9u);
}

Rect MakeRect(u32 /*self*/, u32 /*cmd*/, float x, float y) { return Rect{x, y, x + y, x * y}; }

TEST_F(HostMethodAdapterTest, StructResultsUseTheStructReturnLayout) {
  // Through the struct-returning send: buffer r0, receiver r1, selector r2, x in r3, y on the
  // stack. The handler reads x from r2 after the send's shift and y from the first stack word.
  guest_.runtime().RegisterHostMethod("UIScreen", false, "rectWithX:y:", HostMethod<&MakeRect>);
  const u32 screen = guest_.NewObject(guest_.Emulated("UIScreen"));
  constexpr u32 kBuffer = kScratch + 0x40;
  emu2::StoreU32(guest_.mem(), kStackTop, Bits(3.0f));
  const uint64_t r = guest_.SendStret(kBuffer, screen, "rectWithX:y:", Bits(2.0f));
  EXPECT_EQ(Lo(r), kBuffer);
  Rect out;
  std::memcpy(&out, guest_.mem() + kBuffer, sizeof out);
  EXPECT_EQ(out, (Rect{2.0f, 3.0f, 5.0f, 6.0f}));

  // Reached by an ordinary send the slot is 0: nothing is written and r0 stays.
  std::memset(guest_.mem() + kBuffer, 0, sizeof out);
  const uint64_t plain = guest_.Send(screen, "rectWithX:y:", Bits(2.0f), Bits(3.0f));
  EXPECT_EQ(Lo(plain), screen);
  EXPECT_EQ(emu2::LoadU32(guest_.mem(), kBuffer), 0u);
}

template <int N>
u32 TypedMark(u32, u32) {
  return N;
}

TEST(HostMethodRows, TablesRegisterEveryRowInOrder) {
  Guest guest;
  constexpr HostMethodRow kRows[] = {
      {"GkThing", MethodSide::kClassAndInstance, "both", HostMethod<&TypedMark<1>>},
      {"GkThing", MethodSide::kClass, "make", HostMethod<&TypedMark<2>>},
      {"GkThing", MethodSide::kInstance, "make", HostMethod<&TypedMark<3>>},
      {"GkThing", MethodSide::kInstance, "both", HostMethod<&TypedMark<4>>},  // replaces it
  };
  emu2::RegisterHostMethods(guest.runtime(), kRows);
  emu2::ObjcRuntime& rt = guest.runtime();
  const u32 cls = rt.FindClassByName("GkThing").value();
  const u32 object = guest.NewObject(cls);
  EXPECT_EQ(rt.FindHostHandler(cls, "both"), HostMethod<&TypedMark<1>>.handler);
  EXPECT_EQ(rt.FindHostHandler(object, "both"), HostMethod<&TypedMark<4>>.handler);
  EXPECT_EQ(rt.FindHostHandler(cls, "make"), HostMethod<&TypedMark<2>>.handler);
  EXPECT_EQ(rt.FindHostHandler(object, "make"), HostMethod<&TypedMark<3>>.handler);
  EXPECT_EQ(rt.FindHostHandler(object, "other"), nullptr);
}

}  // namespace
}  // namespace objc_test
