/*
 * Checks the growable LogicArrayList with int32_t and String elements. It covers capacity growth,
 * bounds errors, removal with shifting, ensureCapacity, and how String elements behave under copy,
 * move, clear and self-insertion. The contents helper reads a list back so whole lists compare as
 * vectors. The bounds test depends on ScopedFatalThrow turning the fatal error into a thrown
 * FatalError, and on ScopedLogDirectory to read back the logged line.
 */
#include "common/ostrel/logic_array_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/string.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

using test::FatalError;
using test::ScopedFatalThrow;
using test::ScopedLogDirectory;

template <typename T>
std::vector<T> contents(const LogicArrayList<T>& list) {
  // Reads the elements in index order through get, so a list can be compared with a std::vector in
  // one EXPECT_EQ. Every index stays below size, so no bounds error can fire here.
  std::vector<T> out;
  for (int32_t i = 0; i < list.size(); ++i) out.push_back(list.get(i));
  return out;
}

// An empty list starts at capacity 0. The first add grows it to 5, and each add past capacity
// doubles it. So adds 1-5 see 5, adds 6-10 see 10, adds 11-20 see 20, and the 21st sees 40.
TEST(LogicArrayListTest, CapacityGrowsFromZeroToFiveThenDoubles) {
  LogicArrayList<int32_t> list;
  EXPECT_EQ(list.getCapacity(), 0);
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 21; ++i) {
    list.add(i * 3);
    capacities.push_back(list.getCapacity());
  }
  std::vector<int32_t> expected;
  for (int32_t i = 1; i <= 21; ++i)
    expected.push_back(i <= 5 ? 5 : i <= 10 ? 10 : i <= 20 ? 20 : 40);
  EXPECT_EQ(capacities, expected);
  for (int32_t i = 0; i < 21; ++i) EXPECT_EQ(list.get(i), i * 3);

  // Doubling also applies from a preset capacity: the 23rd add takes 22 straight to 44. The step
  // to 5 is only for a list starting from zero.
  LogicArrayList<int32_t> preset(22);
  for (int32_t i = 0; i < 23; ++i) preset.add(i);
  EXPECT_EQ(preset.getCapacity(), 44);
}

TEST(LogicArrayListTest, OutOfBoundsIsAFatalErrorNamingIndexAndCount) {
  ScopedLogDirectory logDir;
  ScopedFatalThrow fatal;
  ::testing::internal::CaptureStdout();  // the error's stack traces
  LogicArrayList<int32_t> list;
  for (int32_t v : {10, 20, 30}) list.add(v);
  LogicArrayList<int32_t> empty;

  // Each case pairs a failing call with the exact fatal message: the method name, the offending
  // index, then the element count. Both negative indices and an index equal to the count are
  // rejected, for an empty list too.
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"get -1", [&] { list.get(-1); }, "LogicArrayList.get out of bounds -1/3"},
      {"get count", [&] { list.get(3); }, "LogicArrayList.get out of bounds 3/3"},
      {"get empty", [&] { empty.get(0); }, "LogicArrayList.get out of bounds 0/0"},
      {"set count", [&] { list.set(3, 1); }, "LogicArrayList.set out of bounds 3/3"},
      {"set -2", [&] { list.set(-2, 1); }, "LogicArrayList.set out of bounds -2/3"},
      {"remove count", [&] { list.remove(3); }, "LogicArrayList.remove out of bounds 3/3"},
      {"remove -1", [&] { list.remove(-1); }, "LogicArrayList.remove out of bounds -1/3"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only when the call returns normally, meaning no fatal error was raised.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
  ::testing::internal::GetCapturedStdout();
  // None of the rejected set or remove calls changed the list.
  EXPECT_EQ(contents(list), (std::vector<int32_t>{10, 20, 30}));
  // The first case's message also reaches the log file, prefixed with "[error]" and ending in a
  // newline.
  EXPECT_NE(logDir.readLog().find("[error] LogicArrayList.get out of bounds -1/3\n"),
            std::string::npos);
}

TEST(LogicArrayListTest, RemoveShiftsTheRestDownAndReturnsTheElement) {
  LogicArrayList<String> list;
  for (const char* s : {"first", "second element", "third"}) list.add(String(s));

  // remove returns the element it took out. Removing index 0 moves every later element down one
  // slot.
  String removed = list.remove(0);
  EXPECT_EQ(removed, "first");
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(list.get(0), "second element");
  EXPECT_EQ(list.get(1), "third");

  // Removing the last index needs no shift, and the next add fills the freed slot at the end.
  EXPECT_EQ(list.remove(1), "third");
  list.add(String("again"));
  EXPECT_EQ(contents(list), (std::vector<String>{String("second element"), String("again")}));
}

TEST(LogicArrayListTest, EnsureCapacityOnlyGrows) {
  LogicArrayList<int32_t> list;
  for (int32_t v : {1, 2, 3, 4, 5, 6}) list.add(v);
  // Six adds leave the capacity at 10, after growing 5 -> 10.
  ASSERT_EQ(list.getCapacity(), 10);
  list.ensureCapacity(3);
  // Requests at or below the current capacity change nothing.
  list.ensureCapacity(10);
  EXPECT_EQ(list.getCapacity(), 10);
  // A larger request is taken exactly (17), not rounded up to a doubling, and the elements are
  // kept.
  list.ensureCapacity(17);
  EXPECT_EQ(list.getCapacity(), 17);
  EXPECT_EQ(contents(list), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST(LogicArrayListTest, StringElementsAreDeepCopiesThatSurviveGrowthCopyAndClear) {
  LogicArrayList<String> list;
  String long_text("a text long enough for the heap");
  // Twelve heap-length strings force two reallocations, so every element must survive being
  // carried into new storage.
  for (int32_t i = 0; i < 12; ++i) list.add(long_text + i);  // grows 5 -> 10 -> 20
  // Reassigning the source afterwards must not change the stored elements, which shows they are
  // separate copies.
  long_text = "changed";

  LogicArrayList<String> copy(list);
  // Replacing element 0 of the copy leaves the original's element 0 untouched.
  copy.set(0, String("replaced"));
  EXPECT_EQ(list.get(0), "a text long enough for the heap0");
  EXPECT_EQ(list.get(11), "a text long enough for the heap11");
  EXPECT_EQ(copy.get(0), "replaced");

  LogicArrayList<String> moved(std::move(copy));
  EXPECT_EQ(moved.size(), 12);
  // The moved-from list reports size 0.
  EXPECT_EQ(copy.size(), 0);

  list.clear();
  EXPECT_EQ(list.size(), 0);
  // clear drops the elements but keeps capacity 20, and the list can be added to again.
  EXPECT_EQ(list.getCapacity(), 20);
  list.add(String("after clear"));
  EXPECT_EQ(list.get(0), "after clear");

  // The element added may come from the list itself while it grows.
  LogicArrayList<String> self;
  for (int32_t i = 0; i < 5; ++i) self.add(String::format("element number %d", i));
  // self is full at capacity 5, so this add must grow while its argument still refers to element 4
  // in the old storage. The stored sixth element must still read "element number 4".
  self.add(self.get(4));
  EXPECT_EQ(self.get(5), "element number 4");
}

}  // namespace
}  // namespace ostrel
