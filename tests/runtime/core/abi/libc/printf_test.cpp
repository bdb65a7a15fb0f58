#include "runtime/core/abi/libc/printf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "tests/runtime/core/abi/libc/libc_test_support.h"

namespace emu2 {
namespace {

using libc_test::DoubleWords;
using libc_test::LibcGuest;
using u32 = uint32_t;

// The host's text for the same values (the compiler checks the format against them).
__attribute__((format(printf, 1, 2))) std::string Host(const char* format, ...) {
  char buffer[512];
  va_list values;
  va_start(values, format);
  std::vsnprintf(buffer, sizeof buffer, format, values);
  va_end(values);
  return buffer;
}

std::vector<u32> Join(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct PrintfCase {
  std::string format;
  std::vector<u32> words;  // the argument words as the guest passes them
  std::string expected;
};

// Formats through the guest's sprintf (buffer r0, format r1, words from r2 and the stack).
std::string GuestSprintf(LibcGuest& g, const PrintfCase& c, int32_t* result = nullptr) {
  const u32 buffer = g.Alloc(8192);
  std::vector<u32> args = {buffer, g.Str(c.format)};
  args.insert(args.end(), c.words.begin(), c.words.end());
  const auto r = static_cast<int32_t>(g.Call("sprintf", args));
  if (result) *result = r;
  return g.Read(buffer);
}

TEST(PrintfTest, AgreesWithTheHostWhereTheHostRulesApply) {
  LibcGuest g;
  const u32 abc = g.Str("abc");
  const std::vector<PrintfCase> cases = {
      {"plain text", {}, Host("plain text")},
      {"%d|%i|%u", {u32(-42), 17, 4000000000u}, Host("%d|%i|%u", -42, 17, 4000000000u)},
      {"%5d|%-5d|%05d", {42, 42, u32(-42)}, Host("%5d|%-5d|%05d", 42, 42, -42)},
      {"%.3d|%.0d|%3.0d|", {7, 0, 0}, Host("%.3d|%.0d|%3.0d|", 7, 0, 0)},
      {"%x %X %08X %.4x", {255, 255, 255, 10}, Host("%x %X %08X %.4x", 255, 255, 255, 10)},
      {"%lld %llu %llx",
       {0xFFFFFFFF, 0xFFFFFFFF, 5, 1, 0xdeadbeef, 0xcafe},
       Host("%lld %llu %llx", -1LL, 0x100000005ULL, 0xcafedeadbeefULL)},
      {"%ld %hd %zu %jd %td", {u32(-3), 4, 5, 6, 7}, Host("%ld %d %u %d %d", -3L, 4, 5u, 6, 7)},
      {"%c%c%c", {'a', 0x162, 'c'}, Host("%c%c%c", 'a', 'b', 'c')},
      {"[%s] [%.2s]", {abc, abc}, Host("[%s] [%.2s]", "abc", "abc")},
      {"%%|100%%", {}, Host("%%|100%%")},
      {"%f %.2f %.0f", Join(Join(DoubleWords(3.14159), DoubleWords(2.5)), DoubleWords(-0.5)),
       Host("%f %.2f %.0f", 3.14159, 2.5, -0.5)},
      {"%e %E %g %G %F",
       Join(Join(Join(Join(DoubleWords(12345.678), DoubleWords(0.000123)), DoubleWords(1e20)),
                 DoubleWords(1e-5)),
            DoubleWords(1.5)),
       Host("%e %E %g %G %F", 12345.678, 0.000123, 1e20, 1e-5, 1.5)},
      // A double after one integer starts in r3 and ends in the first stack word.
      {"%d %f", Join({7}, DoubleWords(1.25)), Host("%d %f", 7, 1.25)},
      {"%d/%d %s %.2f", Join({3, 4, abc}, DoubleWords(0.125)),
       Host("%d/%d %s %.2f", 3, 4, "abc", 0.125)},
      {"%d", {u32(INT_MIN)}, Host("%d", INT_MIN)},
      {"%lld", {0, 0x80000000u}, Host("%lld", LLONG_MIN)},
  };
  for (const PrintfCase& c : cases) {
    int32_t result = 0;
    EXPECT_EQ(GuestSprintf(g, c, &result), c.expected) << c.format;
    EXPECT_EQ(result, static_cast<int32_t>(c.expected.size())) << c.format;
  }
}

TEST(PrintfTest, FollowsItsOwnRulesWhereTheyDifferFromTheHost) {
  LibcGuest g;
  const u32 abc = g.Str("abc");
  const std::vector<PrintfCase> cases = {
      {"%#x|%+d|% d", {255, 5, 5}, "ff|5|5"},
      {"%p %p", {0, 0x1234abcd}, "0x00000000 0x1234abcd"},
      {"%s", {0}, "(null)"},
      {"%10s|%-10s|", {abc, abc}, "abc|abc|"},
      {"%5.2f", DoubleWords(3.14159), "3.14"},
      {"%5c|", {'x'}, "x|"},
      // Unknown conversions are copied through without taking an argument.
      {"%@ %d", {9}, "%@ 9"},
      {"%o %a %n %d", {4}, "%o %a %n 4"},
      {"%*d", {1, 2}, "%*d"},
      {"abc%", {}, "abc%"},
      {"abc%5", {}, "abc"},
      {"abc%l", {}, "abc"},
      {"abc%-", {}, "abc"},
      {"%05d|%-05d|", {u32(-42), 42}, "-0042|42   |"},
      {"%08.3d", {7}, "00000007"},
  };
  for (const PrintfCase& c : cases) EXPECT_EQ(GuestSprintf(g, c), c.expected) << c.format;
}

TEST(PrintfTest, SnprintfCutsAndAnswersTheFullLength) {
  LibcGuest g;
  const u32 format = g.Str("%d-%s");
  const u32 text = g.Str("tail");
  const u32 buffer = g.Alloc(32);
  std::memset(g.mem() + buffer, 'Z', 32);
  // snprintf: buffer r0, size r1, format r2, values from r3.
  EXPECT_EQ(g.Call("snprintf", {buffer, 5, format, 1234, text}), 9u);
  EXPECT_EQ(g.Read(buffer), "1234");
  EXPECT_EQ(g.Call("snprintf", {buffer, 0, format, 1, text}), 6u);
  EXPECT_EQ(g.Read(buffer), "1234");  // size 0 writes nothing
  EXPECT_EQ(g.Call("snprintf", {buffer, 1, format, 1, text}), 6u);
  EXPECT_EQ(g.mem()[buffer], 0);
  EXPECT_EQ(g.mem()[buffer + 1], '2');
  EXPECT_EQ(g.Call("snprintf", {0, 100, format, 1, text}), 6u);

  // vsnprintf over a guest va_list, which is read and not advanced.
  const u32 va = g.Alloc(16);
  g.emulator();
  StoreU32(g.mem(), va, 77);
  StoreU32(g.mem(), va + 4, text);
  EXPECT_EQ(g.Call("vsnprintf", {buffer, 32, format, va}), 7u);
  EXPECT_EQ(g.Read(buffer), "77-tail");
}

TEST(PrintfTest, ArgumentSourcesNumberTheirWords) {
  LibcGuest g;
  armv7re::CpuState cpu = g.cpu();
  cpu.r[1] = 11, cpu.r[2] = 12, cpu.r[3] = 13;
  cpu.r[13] = g.Alloc(16);
  StoreU32(g.mem(), cpu.r[13], 100);
  StoreU32(g.mem(), cpu.r[13] + 4, 101);
  EXPECT_EQ(PrintfSource(cpu).Word(0), 11u);
  EXPECT_EQ(PrintfSource(cpu).Word(3), 100u);
  EXPECT_EQ(ArgsFromR2ThenStack(cpu).Word(1), 13u);
  EXPECT_EQ(ArgsFromR2ThenStack(cpu).Word(3), 101u);
  EXPECT_EQ(ArgsFromR3ThenStack(cpu).Word(0), 13u);
  EXPECT_EQ(ArgsFromR3ThenStack(cpu).Word(1), 100u);
  EXPECT_EQ(ArgsFromVaList(g.emulator(), cpu.r[13]).Word(1), 101u);

  // The host-callable entry, as a Foundation formatter would use it.
  const u32 format = g.Str("%d and %s");
  const u32 text = g.Str("more");
  const u32 words[] = {5, text};
  EXPECT_EQ(FormatPrintfAt(g.emulator(), format, PrintfArgSource::FromWords(words, 2)),
            "5 and more");
  EXPECT_EQ(FormatPrintf(g.emulator(), "x", 0, PrintfArgSource::FromWords(words, 2)), "");
}

TEST(PrintfTest, UntrustedArgumentsNeverReachOutsideGuestMemory) {
  LibcGuest g;
  const u32 buffer = g.Alloc(64);
  // More conversions than arguments read whatever words follow on the stack.
  EXPECT_EQ(GuestSprintf(g, {"%d %d %d %d %d %d", {1, 2}, ""}).substr(0, 4), "1 2 ");
  // A text that runs into the end of guest memory stops there.
  std::memset(g.mem() + 0xFFFFFFF0u, 'q', 16);
  EXPECT_EQ(GuestSprintf(g, {"%s", {0xFFFFFFF0u}, ""}), std::string(16, 'q'));
  std::memset(g.mem() + 0xFFFFFFF0u, 0, 16);
  // %n writes nothing.
  const u32 target = g.Alloc(4);
  StoreU32(g.mem(), target, 0x55555555);
  EXPECT_EQ(GuestSprintf(g, {"ab%n", {target}, ""}), "ab%n");
  EXPECT_EQ(g.Word(target), 0x55555555u);
  // A width of 2^31 is clamped instead of asking the host for 2 GiB.
  EXPECT_EQ(GuestSprintf(g, {"%2147483648d", {1}, ""}).size(), kMaxPrintfField);
  EXPECT_EQ(GuestSprintf(g, {"%.99999999999999999999d", {1}, ""}).size(), kMaxPrintfField);
  // A buffer that runs past the end of guest memory is refused, and so is a null one.
  const u32 format = g.Str("0123456789abcdef0123");
  EXPECT_EQ(static_cast<int32_t>(g.Call("sprintf", {0xFFFFFFF8u, format})), -1);
  EXPECT_EQ(g.Word(0xFFFFFFF8u), 0u);
  EXPECT_EQ(static_cast<int32_t>(g.Call("sprintf", {0, format})), -1);
  EXPECT_EQ(static_cast<int32_t>(g.Call("snprintf", {0xFFFFFFF8u, 100, format})), -1);
  EXPECT_EQ(g.Call("snprintf", {buffer, 100, 0}), 0u);  // a null format is the empty text
}

// The runtime's log lines while it lives.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    sink->set_pattern("%v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("printf-test", sink));
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  size_t Count(std::string_view what) const {
    const std::string text = stream_.str();
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> previous_;
};

// A guest that asks for huge fields on every call is told once per kind, not once per call.
TEST(PrintfTest, ClampedFieldsAreLoggedOncePerKind) {
  LibcGuest g;
  LogCapture log;
  for (int k = 0; k < 50; ++k) {
    EXPECT_EQ(GuestSprintf(g, {"%9999d", {1}, ""}).size(), kMaxPrintfField);
    EXPECT_EQ(GuestSprintf(g, {"%.9999x", {1}, ""}).size(), kMaxPrintfField);
  }
  EXPECT_LE(log.Count("width"), 1u);
  EXPECT_LE(log.Count("precision"), 1u);
}

// A precision on %s only shortens the text: it is honoured in full, never clamped.
TEST(PrintfTest, StringPrecisionIsNotClamped) {
  LibcGuest g;
  const u32 text = g.Str(std::string(6000, 's'));
  EXPECT_EQ(GuestSprintf(g, {"%.5000s", {text}, ""}), std::string(5000, 's'));
  EXPECT_EQ(GuestSprintf(g, {"%.6001s|", {text}, ""}), std::string(6000, 's') + "|");
  EXPECT_EQ(GuestSprintf(g, {"%.2s|%.0s|", {text, text}, ""}), "ss||");
}

// The 16 MiB cap holds whichever element crosses it, the last one included.
TEST(PrintfTest, OutputCapHoldsForTheLastElement) {
  LibcGuest g;
  const u32 size = 10u << 20;
  const u32 big = g.emulator().heap().Allocate(size + 1);
  ASSERT_NE(big, 0u);
  std::memset(g.mem() + big, 'b', size);
  g.mem()[big + size] = 0;
  const u32 huge = g.emulator().heap().Allocate(2 * size + 1);
  ASSERT_NE(huge, 0u);
  std::memset(g.mem() + huge, 'h', 2 * size);
  g.mem()[huge + 2 * size] = 0;
  const struct {
    const char* format;
    const std::vector<u32> words;
  } cases[] = {
      {"%s%s", {big, big}},          // the second text crosses the cap
      {"x%s", {huge}},               // one text longer than the cap, after one byte
      {"%.20000000s", {huge}},       // a precision longer than the cap
      {"%s%9999d", {huge, 1}},       // not a text: a padded number at the end
  };
  for (const auto& c : cases) {
    const std::string out =
        FormatPrintf(g.emulator(), c.format, std::strlen(c.format),
                     PrintfArgSource::FromWords(c.words.data(), c.words.size()));
    EXPECT_LE(out.size(), kMaxPrintfOutput) << c.format;
  }
}

TEST(PrintfTest, IntegerFormatterPadsAndSigns) {
  std::string out;
  FormatInteger(out, 42, true, 6, -1, true, false, 10, false);
  FormatInteger(out, 0, false, 2, 0, false, false, 10, false);
  FormatInteger(out, 0xBEEF, false, 0, 6, false, true, 16, true);
  EXPECT_EQ(out, "-00042  00BEEF");
}

}  // namespace
}  // namespace emu2
