#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/abi/libc/std_support.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/function_table.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/pending_calls.h"

namespace {

using armv7re::CpuState;
using armv7re::Hi;
using armv7re::Lo;
using armv7re::Pack;
using emu2::LoadU32;
using emu2::StoreU32;

class GuestStringTest : public testing::Test {
 protected:
  void SetUp() override {
    emu2::SetBootedEmulator(emulator_);  // the string routines are imports
    mem_ = emulator_->mem();
    cpu_.mem = mem_;
  }
  void TearDown() override { emu2::SetBootedEmulator(nullptr); }

  uint32_t Alloc(uint32_t size) {
    const uint32_t a = emulator_->heap().Allocate(size);
    EXPECT_NE(a, 0u);
    return a;
  }
  // A NUL-terminated text in guest memory.
  uint32_t Text(const std::string& s) {
    const uint32_t a = Alloc(static_cast<uint32_t>(s.size()) + 1);
    std::memcpy(mem_ + a, s.c_str(), s.size() + 1);
    return a;
  }
  // A new guest string object made by the C-string constructor.
  uint32_t Make(uint32_t text) {
    const uint32_t string = Alloc(4);
    StoreU32(mem_, string, 0xDEADBEEF);
    EXPECT_EQ(emu2::StdStringFromCString(Pack(string, text), 0x77, &cpu_), Pack(string, text));
    return string;
  }
  uint32_t Data(uint32_t string) { return LoadU32(mem_, string); }
  std::vector<uint8_t> Bytes(uint32_t address, size_t n) {
    return std::vector<uint8_t>(mem_ + address, mem_ + address + n);
  }
  int32_t Compare(uint32_t string, uint32_t text) {
    const uint64_t r = emu2::StdStringCompare(Pack(string, text), 0, &cpu_);
    EXPECT_EQ(Hi(r), text) << "r1 unchanged";
    return static_cast<int32_t>(Lo(r));
  }

  emu2::Emulator own_{emu2::EmulatorConfig{}};
  emu2::Emulator* emulator_ = &own_;
  uint8_t* mem_ = nullptr;
  CpuState cpu_{};
};

TEST_F(GuestStringTest, ANonEmptyTextGetsAnExactlySizedRepresentationOfItsOwn) {
  const uint32_t string = Make(Text("abc"));
  const uint32_t block = Data(string) - 12;
  const std::vector<uint8_t> expected = {3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 0};
  EXPECT_EQ(Bytes(block, 16), expected);
  EXPECT_EQ(emulator_->heap().granule_record(block).size, 16u) << "one block of length + 13";
  EXPECT_NE(Data(Make(Text("abc"))), Data(string)) << "every string gets its own";
}

TEST_F(GuestStringTest, EmptyAndNullTextsShareOneEmptyRepresentation) {
  const uint32_t from_empty = Make(Text(""));
  const uint32_t from_null = Make(0);
  ASSERT_NE(Data(from_empty), 0u);
  EXPECT_EQ(Data(from_empty), Data(from_null));
  EXPECT_EQ(Data(from_empty), emu2::SharedEmptyStringData(*emulator_));
  const uint32_t block = Data(from_empty) - 12;
  EXPECT_EQ(LoadU32(mem_, block), 0u);
  EXPECT_EQ(LoadU32(mem_, block + 4), 0u);
  // Exactly kSharedEmptyRefCount when made (checked below); other tests here let the guest
  // dispose of empty strings, which counts it down.
  EXPECT_GT(static_cast<int32_t>(LoadU32(mem_, block + 8)), 0) << "marked as shared";
  EXPECT_EQ(mem_[block + 12], 0);
  EXPECT_EQ(emulator_->heap().granule_record(block).size, 16u);
}

// What the guest's own inline string code does when a string dies: decrement the count and
// free the representation when it was not shared.
void GuestDispose(uint8_t* mem, emu2::GuestHeap& heap, uint32_t data) {
  const int32_t old = static_cast<int32_t>(LoadU32(mem, data - 4));
  StoreU32(mem, data - 4, static_cast<uint32_t>(old - 1));
  if (old <= 0) heap.Free(data - 12);
}

TEST_F(GuestStringTest, TheSharedEmptyRepresentationSurvivesTheGuestDisposingItsStrings) {
  const uint32_t data = Data(Make(0));
  const int32_t count = static_cast<int32_t>(LoadU32(mem_, data - 4));
  for (int i = 0; i < 3; ++i) GuestDispose(mem_, emulator_->heap(), Data(Make(Text(""))));
  EXPECT_NE(emulator_->heap().granule_record(data - 12).size, 0u) << "still a live block";
  EXPECT_EQ(static_cast<int32_t>(LoadU32(mem_, data - 4)), count - 3);
  EXPECT_EQ(Data(Make(0)), data);

  // A string of its own is freed by its one owner, as the guest expects.
  const uint32_t own = Data(Make(Text("x")));
  GuestDispose(mem_, emulator_->heap(), own);
  EXPECT_EQ(emulator_->heap().granule_record(own - 12).size, 0u);
}

TEST_F(GuestStringTest, CopyMakesADeepCopyOrSharesTheEmptyRepresentation) {
  const uint32_t source = Make(Text("hello"));
  StoreU32(mem_, Data(source) - 4,
           5);  // the source is shared by the guest; copying leaves that alone
  const uint32_t copy = Alloc(4);
  EXPECT_EQ(emu2::StdStringCopy(Pack(copy, source), 0, &cpu_), Pack(copy, source));
  ASSERT_NE(Data(copy), Data(source));
  const std::vector<uint8_t> expected = {5, 0, 0, 0,   5,   0,   0,   0,   0,
                                         0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0};
  EXPECT_EQ(Bytes(Data(copy) - 12, 18), expected);
  EXPECT_EQ(LoadU32(mem_, Data(source) - 4), 5u);

  // Sources with no bytes: a representation of length 0 that is not the shared one, and a
  // string without data.
  const uint32_t zero_length = Alloc(16);
  const uint32_t zero_source = Alloc(4);
  StoreU32(mem_, zero_source, zero_length + 12);
  const uint32_t no_data = Alloc(4);
  StoreU32(mem_, no_data, 0);
  for (uint32_t empty_source : {zero_source, no_data}) {
    emu2::StdStringCopy(Pack(copy, empty_source), 0, &cpu_);
    EXPECT_EQ(Data(copy), emu2::SharedEmptyStringData(*emulator_));
  }
}

TEST_F(GuestStringTest, ResetPointsAtTheSharedEmptyRepresentationAndFreesNothing) {
  const uint32_t string = Make(Text("abc"));
  const uint32_t old = Data(string);
  EXPECT_EQ(emu2::StdStringReset(Pack(string, 9), 0, &cpu_), Pack(0, 9));
  EXPECT_EQ(Data(string), emu2::SharedEmptyStringData(*emulator_));
  EXPECT_NE(emulator_->heap().granule_record(old - 12).size, 0u);
}

TEST_F(GuestStringTest, CompareOrdersByBytesThenByLength) {
  struct Case {
    const char* string;  // null: a string object without data
    const char* text;    // null: a null text
    int expected;
  };
  const Case cases[] = {
      {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1},
      {"abc", "abc", 0},  {"", "", 0},       {"", nullptr, 0},  {nullptr, nullptr, 0},
      {nullptr, "x", -1}, {"x", nullptr, 1}, {"\xff", "a", 1},  {"a\xff", "a\x01", 1},
  };
  for (const Case& c : cases) {
    uint32_t string;
    if (c.string) {
      string = Make(Text(c.string));
    } else {
      string = Alloc(4);
      StoreU32(mem_, string, 0);
    }
    const int32_t result = Compare(string, c.text ? Text(c.text) : 0);
    const int sign = (result > 0) - (result < 0);
    EXPECT_EQ(sign, c.expected) << (c.string ? c.string : "(no data)") << " vs "
                                << (c.text ? c.text : "(null)");
  }
}

TEST_F(GuestStringTest, WildGuestPointersStayInsideGuestMemory) {
  // A text that runs to the very end of guest memory without a NUL ends there.
  std::memcpy(mem_ + 0xFFFFFFFE, "xy", 2);
  const uint32_t string = Make(0xFFFFFFFE);
  EXPECT_EQ(LoadU32(mem_, Data(string) - 12), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem_ + Data(string))), "xy");
  EXPECT_EQ(Compare(string, 0xFFFFFFFE), 0);
  mem_[0xFFFFFFFE] = mem_[0xFFFFFFFF] = 0;

  // A source whose length cannot be allocated leaves the copy without data.
  const uint32_t bogus_block = Alloc(16);
  StoreU32(mem_, bogus_block, 0xFFFFFFF8);
  const uint32_t bogus = Alloc(4);
  StoreU32(mem_, bogus, bogus_block + 12);
  const uint32_t copy = Alloc(4);
  emu2::StdStringCopy(Pack(copy, bogus), 0, &cpu_);
  EXPECT_EQ(Data(copy), 0u);
}

TEST(GuestStringShared, ThreadsReachingTheSharedEmptyRepresentationFirstTogetherGetOneBlock) {
  // A new Emulator has no shared representation yet.
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<uint32_t> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      seen[t] = emu2::SharedEmptyStringData(emulator);
    });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], 0u);
  for (uint32_t s : seen) EXPECT_EQ(s, seen[0]);
  // The one block: {0, 0, count, NUL}.
  const uint8_t* block = emulator.mem() + seen[0] - 12;
  uint8_t expected[16] = {};
  StoreU32(expected, 8, static_cast<uint32_t>(emu2::kSharedEmptyRefCount));
  EXPECT_EQ(std::memcmp(block, expected, 16), 0);
}

// The string routines are imports: they allocate from the Emulator the boot named, whichever
// other Emulators exist, and each Emulator has its own shared empty representation.
TEST(GuestStringShared, RoutinesWorkOnTheBootedEmulator) {
  emu2::Emulator first{emu2::EmulatorConfig{}};
  emu2::Emulator second{emu2::EmulatorConfig{}};
  for (emu2::Emulator* booted : {&first, &second}) {
    emu2::Emulator& other = booted == &first ? second : first;
    emu2::SetBootedEmulator(booted);
    CpuState cpu{};
    cpu.mem = booted->mem();
    const uint32_t string = booted->heap().Allocate(4);
    const uint32_t text = booted->heap().Allocate(8);
    std::memcpy(booted->mem() + text, "hello", 6);
    const uint64_t live = booted->heap().live_bytes();
    const uint64_t other_live = other.heap().live_bytes();
    emu2::StdStringFromCString(Pack(string, text), 0, &cpu);
    const uint32_t data = LoadU32(booted->mem(), string);
    ASSERT_NE(data, 0u);
    EXPECT_NE(booted->heap().granule_record(data - 12).size, 0u) << "a block of the booted heap";
    EXPECT_GT(booted->heap().live_bytes(), live);
    EXPECT_EQ(other.heap().live_bytes(), other_live) << "nothing from the other Emulator's heap";

    emu2::StdStringReset(Pack(string, 0), 0, &cpu);
    EXPECT_EQ(LoadU32(booted->mem(), string), emu2::SharedEmptyStringData(*booted));
  }
  EXPECT_NE(emu2::SharedEmptyStringData(first), 0u);
  emu2::SetBootedEmulator(nullptr);
}

// Terminate and ReturnZero, as a drained guest call sees them.
TEST(GuestLibraryImportsDeathTest, TerminateHaltsTheDrainedCallAndReturnZeroAnswersZero) {
  static emu2::Emulator* const emulator = new emu2::Emulator(emu2::EmulatorConfig{});
  armv7re::FunctionTable table;
  armv7re::FunctionTable* table_pointer = &table;
  table.Set(0x00060000, &emu2::Terminate);
  table.Set(0x00060010, &emu2::ReturnZero);
  CpuState cpu{};
  const uint32_t args[] = {5, 6};
  emu2::PostGuestCall(*emulator, 0x00060000, args, 2, "test");
  emu2::PostGuestCall(*emulator, 0x00060010, args, 2, "test");
  armv7re::DrainPendingCalls({emulator, &cpu, &table_pointer});
  EXPECT_EQ(cpu.r[0], 0u) << "ReturnZero ran after the halted call";
  EXPECT_EQ(cpu.r[1], 6u);
  EXPECT_EQ(armv7re::CurrentThreadBlock().armed, 0);

  EXPECT_DEATH(emu2::Terminate(0, 0, &cpu),
               "armv7re: GuestHalt\\(std::terminate/__throw_\\*\\) outside an armed dispatch");
}

}  // namespace
