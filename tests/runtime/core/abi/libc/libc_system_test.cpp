#include "runtime/core/abi/libc/libc_system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/abi/object_model.h"
#include "runtime/core/runtime/guest_thread.h"
#include "tests/runtime/core/abi/libc/libc_test_support.h"
#include "tests/support/fake_uikit_host.h"

namespace emu2 {
namespace {

using libc_test::LibcGuest;
using u32 = uint32_t;

TEST(LibcSystemTest, SscanfAgreesWithTheHost) {
  LibcGuest g;
  struct Case {
    const char* input;
    const char* format;
  };
  // Each case stores into up to three int slots and one text slot, as the host does.
  const Case int_cases[] = {
      {"chars count=12", "chars count=%d\n"},
      {"  12 -7 0x1f", "%d %i %i"},
      {"x", "%d"},
      {"5", "%*d"},
      {"10 ff 17", "%u %x %o"},
      {"7%8", "%d%%%d"},
      {"1,2", "%d,%d,%d"},
  };
  for (const Case& c : int_cases) {
    int host[3] = {-1, -1, -1};
    const int host_n = std::sscanf(c.input, c.format, &host[0], &host[1], &host[2]);
    const u32 slots = g.Alloc(12);
    for (u32 k = 0; k < 3; ++k) StoreU32(g.mem(), slots + 4 * k, u32(-1));
    const auto n = static_cast<int32_t>(
        g.Call("sscanf", {g.Str(c.input), g.Str(c.format), slots, slots + 4, slots + 8}));
    EXPECT_EQ(n, host_n) << c.format;
    for (u32 k = 0; k < 3; ++k)
      EXPECT_EQ(static_cast<int32_t>(g.Word(slots + 4 * k)), host[k]) << c.format << " " << k;
  }
  const Case text_cases[] = {
      {"ab,c", "%63[^,]"},   {"  12abc", "%*d%s"}, {"abc", "%2s"},    {"a-z]x", "%[]a-z-]"},
      {"hello world", "%s"}, {"xyz", "%c"},        {"abcdef", "%3c"},
  };
  for (const Case& c : text_cases) {
    char host[64];
    std::memset(host, 0, sizeof host);
    const int host_n = std::sscanf(c.input, c.format, host);
    const u32 slot = g.Alloc(64);
    const auto n = static_cast<int32_t>(g.Call("sscanf", {g.Str(c.input), g.Str(c.format), slot}));
    EXPECT_EQ(n, host_n) << c.format;
    EXPECT_EQ(g.Read(slot), std::string(host)) << c.format;
  }
  // Floating conversions: "%lf" stores a double, "%f" a float; "%n" counts without counting.
  const u32 d = g.Alloc(8), f = g.Alloc(4), consumed = g.Alloc(4);
  EXPECT_EQ(g.Call("sscanf", {g.Str("1.5 2.25 x"), g.Str("%lf%f %n"), d, f, consumed}), 2u);
  double dv;
  float fv;
  std::memcpy(&dv, g.mem() + d, 8);
  std::memcpy(&fv, g.mem() + f, 4);
  EXPECT_EQ(dv, 1.5);
  EXPECT_EQ(fv, 2.25f);
  EXPECT_EQ(g.Word(consumed), 9u);
  // A 64-bit store and the fifth pointer from the stack.
  const u32 w = g.Alloc(32);
  EXPECT_EQ(g.Call("sscanf", {g.Str("1 2 3 -4"), g.Str("%d %d %d %lld"), w, w + 4, w + 8, w + 16}),
            4u);
  EXPECT_EQ(g.Word(w + 16), u32(-4));
  EXPECT_EQ(g.Word(w + 20), 0xFFFFFFFFu);
  EXPECT_EQ(g.Call("sscanf", {g.Str(""), g.Str("%c"), w}), 0u);
  EXPECT_EQ(g.Call("sscanf", {0, g.Str("%d"), w}), 0u);
  // A text slot that runs past the end of guest memory ends the walk.
  EXPECT_EQ(
      g.Call("sscanf", {g.Str("1 abcdefghijklmnopqrstuvwxyz"), g.Str("%d %s"), w, 0xFFFFFFF0u}),
      1u);
  EXPECT_EQ(g.Word(0xFFFFFFF0u), 0u);
}

TEST(LibcSystemTest, QsortAndBsearchCallTheGuestComparator) {
  LibcGuest g;
  // 12-byte records whose first word is the key.
  const u32 keys[] = {300, 2, 256, 7, u32(-5), 2, 1000, 41};
  const u32 n = 8;
  const u32 base = g.Alloc(12 * n);
  for (u32 k = 0; k < n; ++k) {
    StoreU32(g.mem(), base + 12 * k, keys[k]);
    StoreU32(g.mem(), base + 12 * k + 4, k);
  }
  EXPECT_EQ(g.Call("qsort", {base, n, 12, g.compare_first_word()}), 0u);
  const int32_t sorted[] = {-5, 2, 2, 7, 41, 256, 300, 1000};
  for (u32 k = 0; k < n; ++k)
    EXPECT_EQ(static_cast<int32_t>(g.Word(base + 12 * k)), sorted[k]) << k;
  EXPECT_EQ(g.Word(base + 12 * 6 + 4), 0u);  // the rest of each record moved with its key

  // bsearch: key r0, base r1, count r2, size r3, comparator on the stack.
  const u32 key = g.Alloc(4);
  StoreU32(g.mem(), key, 256);
  EXPECT_EQ(g.Call("bsearch", {key, base, n, 12, g.compare_first_word()}), base + 12 * 5);
  StoreU32(g.mem(), key, 3);
  EXPECT_EQ(g.Call("bsearch", {key, base, n, 12, g.compare_first_word()}), 0u);

  // A comparator that is no ordering still leaves a permutation of the elements.
  const u32 many = g.Alloc(4 * 500);
  for (u32 k = 0; k < 500; ++k) StoreU32(g.mem(), many + 4 * k, k);
  g.Call("qsort", {many, 500, 4, g.compare_badly()});
  std::vector<bool> seen(500);
  for (u32 k = 0; k < 500; ++k) seen.at(g.Word(many + 4 * k)) = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 500);
  // An array that runs past the end of guest memory is left alone.
  g.Call("qsort", {0xFFFFFF00u, 0x1000, 4, g.compare_first_word()});
}

TEST(LibcSystemTest, ReallocCopiesNoMoreThanTheOldBlock) {
  LibcGuest g;
  const u32 p = g.Call("realloc", {0, 16});
  ASSERT_NE(p, 0u);
  std::memset(g.mem() + p, 0xAB, 16);
  // A neighbour right after the block holds other data that must not be copied in.
  const u32 grown = g.Call("realloc", {p, 4096});
  ASSERT_NE(grown, 0u);
  EXPECT_EQ(g.mem()[grown + 15], 0xAB);
  for (u32 k = 16; k < 4096; ++k) ASSERT_EQ(g.mem()[grown + k], 0) << k;
  const u32 shrunk = g.Call("realloc", {grown, 8});
  EXPECT_EQ(g.mem()[shrunk + 7], 0xAB);
  EXPECT_EQ(g.Call("realloc", {shrunk, 0}), 0u);
  EXPECT_EQ(g.emulator().heap().granule_record(shrunk).size, 0u);
  // Not a live block: refused, nothing allocated or freed.
  EXPECT_EQ(g.Call("realloc", {g.Alloc(16) + 4, 32}), 0u);
  EXPECT_NE(g.Call("malloc", {100}), 0u);
  EXPECT_EQ(g.Call("strlen", {g.Str("hello")}), 5u);
  EXPECT_EQ(g.Call("strlen", {0}), 0u);
}

TEST(LibcSystemTest, SysctlbynameAnswersTheDeviceAndFailsForShortBuffers) {
  test_support::FakeUIKitHost host;
  EmulatorConfig config;
  config.uikit_host = &host;
  LibcGuest g(config);
  const u32 value = g.Alloc(16);
  const u32 length = g.Alloc(4);
  auto call = [&](const char* name, u32 old_value, u32 stored) {
    StoreU32(g.mem(), length, stored);
    std::memset(g.mem() + value, 0xEE, 16);
    armv7re::GuestErrno() = 0;
    return static_cast<int32_t>(g.Call("sysctlbyname", {g.Str(name), old_value, length, 0, 0}));
  };
  EXPECT_EQ(call("hw.ncpu", value, 4), 0);
  EXPECT_EQ(g.Word(value), 2u);
  EXPECT_EQ(call("hw.pagesize", value, 16), 0);
  EXPECT_EQ(g.Word(value), 4096u);
  EXPECT_EQ(g.Word(length), 4u);
  // Too short: fails with ENOMEM, writes nothing, tells the length needed.
  constexpr int kENOMEM = 12;
  EXPECT_EQ(call("hw.ncpu", value, 2), -1);
  EXPECT_EQ(armv7re::GuestErrno(), kENOMEM);
  EXPECT_EQ(g.Word(value), 0xEEEEEEEEu);
  EXPECT_EQ(g.Word(length), 4u);
  EXPECT_EQ(call("hw.memsize", value, 8), 0);
  EXPECT_EQ(g.Word(value + 4), 0u);
  EXPECT_EQ(g.Word(value), 0x40000000u);
  EXPECT_EQ(call("hw.memsize", value, 4), -1);
  EXPECT_EQ(armv7re::GuestErrno(), kENOMEM);
  const std::string machine(host.Machine());
  EXPECT_EQ(call("hw.machine", value, 16), 0);
  EXPECT_EQ(g.Read(value), machine);
  EXPECT_EQ(g.Word(length), machine.size() + 1);
  EXPECT_EQ(call("hw.machine", value, 4), -1);
  EXPECT_EQ(armv7re::GuestErrno(), kENOMEM);
  EXPECT_EQ(g.Word(length), machine.size() + 1);
  EXPECT_EQ(call("hw.machine", 0, 0), 0);  // the length query
  EXPECT_EQ(g.Word(length), machine.size() + 1);
  EXPECT_EQ(call("kern.osversion", value, 16), 0);
  EXPECT_EQ(g.Read(value), "12A269");
  EXPECT_EQ(static_cast<int32_t>(g.Call("sysctlbyname", {0, value, length})), -1);
}

// A name the table does not know fails with ENOENT (as the host's sysctl does) instead of
// answering success with nothing written; its value and length are left alone.
TEST(LibcSystemTest, SysctlbynameRefusesAnUnknownName) {
  LibcGuest g;
  const u32 value = g.Alloc(16);
  const u32 length = g.Alloc(4);
  for (const char* name : {"no.such", "", "hw", "hw.ncpu.x"}) {
    SCOPED_TRACE(name);
    StoreU32(g.mem(), length, 16);
    std::memset(g.mem() + value, 0xEE, 16);
    armv7re::GuestErrno() = 0;
    EXPECT_EQ(static_cast<int32_t>(g.Call("sysctlbyname", {g.Str(name), value, length, 0, 0})),
              -1);
    EXPECT_EQ(armv7re::GuestErrno(), 2);  // ENOENT
    EXPECT_EQ(g.Word(length), 16u);
    EXPECT_EQ(g.Word(value), 0xEEEEEEEEu);
    // The length query of an unknown name fails the same way.
    armv7re::GuestErrno() = 0;
    EXPECT_EQ(static_cast<int32_t>(g.Call("sysctlbyname", {g.Str(name), 0, length, 0, 0})), -1);
    EXPECT_EQ(armv7re::GuestErrno(), 2);
  }
}

// gethostname always leaves a terminated text: a buffer too short for the name gets the name
// cut to fit with its NUL, and the call fails with ENAMETOOLONG.
TEST(LibcSystemTest, GethostnameAlwaysTerminatesTheName) {
  LibcGuest g;
  const u32 value = g.Alloc(16);
  struct Case {
    u32 length;
    int32_t result;
    std::string text;  // the bytes written, NUL included
  };
  const Case cases[] = {
      {16, 0, std::string("emu2\0", 5)},  {5, 0, std::string("emu2\0", 5)},
      {4, -1, std::string("emu\0", 4)},   {3, -1, std::string("em\0", 3)},
      {1, -1, std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::memset(g.mem() + value, 'x', 16);
    armv7re::GuestErrno() = 0;
    EXPECT_EQ(static_cast<int32_t>(g.Call("gethostname", {value, c.length})), c.result);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g.mem() + value), c.text.size()), c.text);
    EXPECT_EQ(g.mem()[value + c.text.size()], 'x');  // nothing past the text
    EXPECT_EQ(armv7re::GuestErrno(), c.result == 0 ? 0 : 63);  // ENAMETOOLONG
  }
  // No room at all: nothing written.
  std::memset(g.mem() + value, 'x', 16);
  EXPECT_EQ(static_cast<int32_t>(g.Call("gethostname", {value, 0})), -1);
  EXPECT_EQ(g.mem()[value], 'x');
}

TEST(LibcSystemTest, SysctlbynameWithoutAUIKitHostIsAnIPhone) {
  LibcGuest g;
  const u32 value = g.Alloc(16);
  const u32 length = g.Alloc(4);
  StoreU32(g.mem(), length, 16);
  EXPECT_EQ(g.Call("sysctlbyname", {g.Str("hw.machine"), value, length}), 0u);
  EXPECT_EQ(g.Read(value), "iPhone5,1");
}

TEST(LibcSystemTest, FoundationFunctionsAndCoreFoundationObjects) {
  LibcGuest g;
  const u32 name = NewGuestString(g.emulator(), std::string_view("NoSuchClass"));
  const u32 cls = g.Call("NSClassFromString", {name});
  EXPECT_NE(cls, 0u);
  EXPECT_EQ(g.Call("NSClassFromString", {name}), cls);
  EXPECT_EQ(g.Call("NSClassFromString", {0}), 0u);

  testing::internal::CaptureStderr();
  g.Call("NSLog", {NewGuestString(g.emulator(), std::string_view("%d items")), 3});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[guest NSLog] %d items\n");

  const u32 s = g.Call("CFStringCreateWithCString", {0, g.Str("key"), 0x08000100});
  EXPECT_EQ(g.Word(s), kCFStringMarker);
  EXPECT_EQ(g.Word(s + 4), 3u);
  EXPECT_EQ(g.Read(g.Word(s + 8)), "key");

  const u32 keys = g.Alloc(8), values = g.Alloc(8);
  g.emulator();
  StoreU32(g.mem(), keys, 11), StoreU32(g.mem(), keys + 4, 12);
  StoreU32(g.mem(), values, 21), StoreU32(g.mem(), values + 4, 22);
  const u32 d = g.Call("CFDictionaryCreate", {0, keys, values, 2, 0, 0});
  EXPECT_EQ(g.Word(d), kCFDictionaryMarker);
  EXPECT_EQ(g.Word(d + 4), 2u);
  EXPECT_EQ(g.Word(g.Word(d + 8) + 4), 12u);
  EXPECT_EQ(g.Word(g.Word(d + 12)), 21u);
  // Key words that run past the end of guest memory are not copied.
  const u32 bad = g.Call("CFDictionaryCreate", {0, 0xFFFFFFFCu, values, 2});
  EXPECT_EQ(g.Word(bad + 8), 0u);

  const u32 data = g.Call("CFDataCreate", {0, g.Str("bytes"), 5});
  EXPECT_EQ(g.Word(data), kCFDataMarker);
  EXPECT_EQ(g.Word(data + 4), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(g.mem() + g.Word(data + 8)), 5), "bytes");
  const u32 empty = g.Call("CFDataCreate", {0, 0, 5});
  EXPECT_EQ(g.Word(empty + 4), 0u);
  EXPECT_EQ(g.Word(empty + 8), 0u);
  const u32 past = g.Call("CFDataCreate", {0, 0xFFFFFFF0u, 64});
  EXPECT_EQ(g.Word(past + 4), 0u);
}

TEST(LibcSystemTest, BacktraceCapturesAndLogsHostFrames) {
  LibcGuest g;
  const u32 array = g.Alloc(64);
  const u32 n = g.Call("backtrace", {array, 16});
  EXPECT_GT(n, 0u);
  EXPECT_LE(n, 16u);
  EXPECT_NE(g.Word(array), 0u);
  testing::internal::CaptureStderr();
  g.Call("backtrace_symbols_fd", {array, 2, 2});
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("[backtrace] "), std::string::npos);
  EXPECT_EQ(g.Call("backtrace", {0xFFFFFFF8u, 16}), 0u);  // an array past the end: refused
}

TEST(LibcSystemDeathTest, AssertionsAndAbortEndTheProcess) {
  EXPECT_DEATH(
      {
        LibcGuest g;
        g.Call("__assert_rtn", {g.Str("main"), g.Str("a.cpp"), 12, g.Str("x > 0")});
      },
      "\\[guest assert\\] a.cpp:12 main: x > 0");
  EXPECT_DEATH(
      {
        LibcGuest g;
        g.Call("abort", {});
      },
      "\\[guest abort\\]");
}

}  // namespace
}  // namespace emu2
