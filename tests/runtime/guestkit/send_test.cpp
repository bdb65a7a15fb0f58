// The guest kit's message-send helper against typed host handlers: the words land where the
// guest's calling convention puts them, and the stack is given back.
#include "runtime/guestkit/send.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/abi/keychain/keychain_store.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/uikit/uikit_types.h"
#include "runtime/core/runtime/network/guest_sockets.h"
#include "tests/support/synthetic_guest.h"

namespace {

using emu2::GuestRect;
using u32 = uint32_t;

struct Seen {
  u32 self, a;
  float b;
  uint64_t c;
  GuestRect r;
  int8_t d;
};
Seen g_seen;

// Eight argument words after the selector: two in registers, six on the stack.
uint64_t Many(u32 self, u32, u32 a, float b, uint64_t c, GuestRect r, int8_t d) {
  g_seen = Seen{self, a, b, c, r, d};
  return (uint64_t{0xFEEDu} << 32) | a;
}

GuestRect Inset(u32, u32, float by, u32 times) {
  return GuestRect{by, by * 2, 100 - by * static_cast<float>(times), 50};
}

float Half(u32, u32, float x) { return x / 2; }

// A send whose selector takes more or fewer arguments than it is given does not compile (its
// selector parameter is checked by a consteval constructor); SelectorTakes is that check.
static_assert(guestkit::SelectorTakes("addToRunLoop:forMode:", 2));
static_assert(!guestkit::SelectorTakes("addToRunLoop:forMode:", 1));
static_assert(!guestkit::SelectorTakes("count", 1));
static_assert(std::is_same_v<decltype(guestkit::SelectorFor<2>("a:b:").name), std::string_view>);

TEST(GuestKitSend, ArgumentsFollowTheGuestCallingConvention) {
  test_support::Guest g;
  g.runtime().RegisterHostMethod("Probe", false, "a:b:c:r:d:", emu2::HostMethod<&Many>);
  g.runtime().RegisterHostMethod("Probe", false, "inset:times:", emu2::HostMethod<&Inset>);
  g.runtime().RegisterHostMethod("Probe", true, "half:", emu2::HostMethod<&Half>);
  const u32 cls = g.Emulated("Probe");
  const u32 object = g.NewObject(cls);
  armv7re::CpuState& cpu = g.cpu();
  const u32 sp = cpu.r[13];

  const GuestRect rect{1.5f, 2.5f, 3.5f, 4.5f};
  const uint64_t r = guestkit::Send<uint64_t>(&cpu, object, "a:b:c:r:d:", 7u, 0.25f,
                                              uint64_t{0x1122334455667788}, rect, int8_t{-3});
  EXPECT_EQ(r, (uint64_t{0xFEED} << 32) | 7);
  EXPECT_EQ(g_seen.self, object);
  EXPECT_EQ(g_seen.a, 7u);
  EXPECT_EQ(g_seen.b, 0.25f);
  EXPECT_EQ(g_seen.c, 0x1122334455667788u);
  EXPECT_EQ(g_seen.r.x, 1.5f);
  EXPECT_EQ(g_seen.r.height, 4.5f);
  EXPECT_EQ(g_seen.d, -3);
  EXPECT_EQ(cpu.r[13], sp);

  // A structure result through the struct-returning send: its arguments start in r3.
  const GuestRect inset = guestkit::SendStret<GuestRect>(&cpu, object, "inset:times:", 4.0f, 3u);
  EXPECT_EQ(inset.x, 4.0f);
  EXPECT_EQ(inset.y, 8.0f);
  EXPECT_EQ(inset.width, 88.0f);
  EXPECT_EQ(inset.height, 50.0f);
  EXPECT_EQ(cpu.r[13], sp);

  // A class receiver given as a guest pointer, a float result.
  EXPECT_EQ(guestkit::Send<float>(&cpu, guestkit::GuestPtr<void>(cls), "half:", 5.0f), 2.5f);
  // Nobody answers: 0.
  EXPECT_EQ(guestkit::Send(&cpu, object, "nobodyAnswers"), 0u);
}

u32 SelectorSeen(u32, u32 cmd) { return cmd; }

// One call site, one literal: the selector it sends is the one each runtime interned, also when
// another Emulator (another selector table) takes over the thread, and after its classes change.
TEST(GuestKitSend, EachCallSiteSendsTheSelectorOfTheRuntimeInUse) {
  auto send_at_one_site = [](armv7re::CpuState* cpu, u32 object) {
    return guestkit::Send(cpu, object, "selectorSeen");
  };
  for (int round = 0; round < 2; ++round) {
    test_support::Guest g;
    g.runtime().RegisterHostMethod("Probe", false, "selectorSeen", emu2::HostMethod<&SelectorSeen>);
    const u32 object = g.NewObject(g.Emulated("Probe"));
    const u32 interned = guestkit::Selector("selectorSeen");
    EXPECT_EQ(send_at_one_site(&g.cpu(), object), interned);
    EXPECT_EQ(send_at_one_site(&g.cpu(), object), interned);
    g.runtime().RegisterHostMethod("Other", false, "other", emu2::HostMethod<&SelectorSeen>);
    EXPECT_EQ(send_at_one_site(&g.cpu(), object), interned);
  }
}

// Six words: four in r0..r3, two on the guest stack, as a translated call site places them.
uint64_t SixWords(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu) {
  const u32 sp = cpu->r[13];
  const u32 fifth = emu2::LoadU32(cpu->mem, sp), sixth = emu2::LoadU32(cpu->mem, sp + 4);
  const bool registers_match = cpu->r[0] == armv7re::Lo(r0r1) && cpu->r[3] == armv7re::Hi(r2r3);
  return armv7re::Pack(armv7re::Lo(r0r1) + armv7re::Hi(r0r1) + armv7re::Lo(r2r3) +
                           armv7re::Hi(r2r3) + fifth * 100 + sixth * 1000,
                       registers_match ? 1u : 0u);
}

uint64_t FirstWord(uint64_t r0r1, uint64_t, armv7re::CpuState*) { return armv7re::Lo(r0r1); }

TEST(GuestKitSend, CallImportPassesFourWordsInRegistersAndTheRestOnTheStack) {
  test_support::Guest g;
  armv7re::CpuState& cpu = g.cpu();
  const u32 sp = cpu.r[13];
  const uint64_t r = guestkit::CallImport<uint64_t>(&cpu, &SixWords, 1u, 2u, 3u, 4u, 5u, 6u);
  EXPECT_EQ(armv7re::Lo(r), 1u + 2 + 3 + 4 + 500 + 6000);
  EXPECT_EQ(armv7re::Hi(r), 1u);  // r0..r3 of the CpuState hold the words too
  EXPECT_EQ(cpu.r[13], sp);
  float half = 0.5f;
  u32 bits;
  std::memcpy(&bits, &half, 4);
  EXPECT_EQ(guestkit::CallImport(&cpu, &FirstWord, half), bits);  // a float travels as its bits
}

// Guest code finds every import family by name, in the plain and the symbol form; a name the
// runtime does not answer gives null.
TEST(GuestKitImports, FindImportAnswersEveryFamilyByName) {
  struct Case {
    const char* name;
    armv7re::HostFunction want;  // null: only that some function is found
  };
  const Case cases[] = {
      {"printf", nullptr},
      {"_printf", nullptr},
      {"glClear", nullptr},
      {"alSourcePlay", nullptr},
      {"UIApplicationMain", nullptr},
      {"SecItemAdd", &emu2::SecItemAdd},
      {"_SecItemCopyMatching", &emu2::SecItemCopyMatching},
      {"SecItemDelete", &emu2::SecItemDelete},
      {"_socket", &emu2::GuestSocket},
      {"connect", &emu2::GuestConnect},
      {"getaddrinfo", &emu2::GuestGetAddrInfo},
      {"recv", &emu2::GuestRecv},
      {"close", &emu2::GuestClose},
  };
  for (const Case& c : cases) {
    const armv7re::HostFunction fn = guestkit::FindImport(c.name);
    EXPECT_NE(fn, nullptr) << c.name;
    if (c.want != nullptr) {
      EXPECT_EQ(fn, c.want) << c.name;
    }
  }
  EXPECT_EQ(guestkit::FindImport("no_such_import"), nullptr);
}

}  // namespace
