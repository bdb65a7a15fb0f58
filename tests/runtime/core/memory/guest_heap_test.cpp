/*
 * Exercises GuestHeap over a fresh guest memory reservation. Requests up to 4096 bytes go to nine
 * power-of-two classes, 16 to 4096 bytes, each bumping through its own slice and then reusing
 * freed blocks last in, first out, zero-filled. Larger requests are rounded to 16 and served
 * best-fit from freed ranges, which merge with their neighbours, or else bumped at large_next,
 * which falls back when the top block is freed. A record in each block's first granule holds the
 * size, class and large flag. The tests also pin the exhaustion report on stderr, ignored frees,
 * threads and host footprint.
 */
#include "runtime/core/memory/guest_heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/log.h"

namespace {

using emu2::GuestHeap;
using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// Each slice is 0x01555000 bytes (21844 KiB), so class 1 starts at 0x09555000 and class 2 at
// 0x0AAAA000.
constexpr uint32_t SliceStart(int k) {
  return 0x08000000u + static_cast<uint32_t>(k) * 0x01555000u;
}

class GuestHeapTest : public testing::Test {
 protected:
  // The logger is installed first because several tests compare what reaches stderr.
  GuestHeapTest() { emu2::InstallLogger(); }

  // A guest address is an offset from the reservation's host base.
  uint8_t* At(uint32_t address) { return mem_.base() + address; }

  bool AllZero(uint32_t address, uint32_t length) {
    const uint8_t* p = At(address);
    return std::all_of(p, p + length, [](uint8_t b) { return b == 0; });
  }

  // mem_ is declared before heap_, so it is built first and heap_ receives a valid base.
  emu2::GuestMemoryReservation mem_;
  GuestHeap heap_{mem_.base()};
};

// ---- Size classes and records -------------------------------------------------------------

struct SizeCase {
  uint32_t size;
  int class_index;      // -1: large block
  uint32_t block_size;  // 16 << class, or the rounded large size
  // The size kept in the granule record: the request, 1 for a request of 0, and the rounded size
  // for a large block.
  uint32_t record_size;
};

// For example, 100 goes to class 3 (128-byte blocks) and records 100, while 4097 goes large,
// rounded to 4112, and records 4112. Large blocks follow one another from kLargeBegin, so
// next_large predicts each address. live_bytes grows by the block size, not by the request.
TEST_F(GuestHeapTest, ChoosesClassOrLargeBlockAndRecordsIt) {
  const SizeCase cases[] = {
      {0, 0, 16, 1},         {1, 0, 16, 1},          {16, 0, 16, 16},        {17, 1, 32, 17},
      {32, 1, 32, 32},       {33, 2, 64, 33},        {100, 3, 128, 100},     {256, 4, 256, 256},
      {257, 5, 512, 257},    {1000, 6, 1024, 1000},  {2048, 7, 2048, 2048},  {2049, 8, 4096, 2049},
      {4096, 8, 4096, 4096}, {4097, -1, 4112, 4112}, {5000, -1, 5008, 5008},
  };
  uint32_t next_large = GuestHeap::kLargeBegin;
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.size);
    const uint64_t live_before = heap_.live_bytes();
    const uint32_t a = heap_.Allocate(c.size);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a % 16, 0u);
    const GuestHeap::GranuleRecord rec = heap_.granule_record(a);
    EXPECT_EQ(rec.size, c.record_size);
    if (c.class_index >= 0) {
      EXPECT_GE(a, SliceStart(c.class_index));
      EXPECT_LT(a, SliceStart(c.class_index + 1));
      // Blocks inside a slice start at multiples of their block size from the slice start.
      EXPECT_EQ((a - SliceStart(c.class_index)) % c.block_size, 0u);
      EXPECT_EQ(rec.class_index, c.class_index);
      EXPECT_EQ(rec.large, 0);
    } else {
      EXPECT_EQ(a, next_large);
      EXPECT_EQ(rec.class_index, 0);
      EXPECT_EQ(rec.large, 1);
      next_large += c.block_size;
      EXPECT_EQ(heap_.large_next(), next_large);
    }
    EXPECT_EQ(heap_.live_bytes(), live_before + c.block_size);
    // Only the block's first granule carries a record.
    EXPECT_EQ(heap_.granule_record(a + 16).size, 0u);
  }
}

// Each class bumps on its own. The 40- and 64-byte requests both land in class 2 (64-byte blocks),
// one after the other, while a 1-byte request lands at class 0's slice start.
TEST_F(GuestHeapTest, FreshSmallBlocksBumpThroughTheSliceInOrder) {
  const uint32_t a = heap_.Allocate(40);
  const uint32_t b = heap_.Allocate(64);
  const uint32_t c = heap_.Allocate(1);
  EXPECT_EQ(a, SliceStart(2));
  EXPECT_EQ(b, SliceStart(2) + 64);
  EXPECT_EQ(c, SliceStart(0));
  EXPECT_EQ(heap_.class_next(2), SliceStart(2) + 128);
  EXPECT_EQ(heap_.reused_bytes(), 0u);
}

// ---- Free lists ---------------------------------------------------------------------------

TEST_F(GuestHeapTest, ReusesFreedSmallBlocksLastInFirstOutAndZeroFilled) {
  // Both requests fall in class 1 (32-byte blocks).
  const uint32_t a = heap_.Allocate(17);
  const uint32_t b = heap_.Allocate(30);
  ASSERT_EQ(heap_.granule_record(a).class_index, 1);
  std::memset(At(a), 0xAB, 32);
  std::memset(At(b), 0xCD, 32);
  heap_.Free(a);
  heap_.Free(b);
  EXPECT_EQ(heap_.live_bytes(), 0u);
  EXPECT_EQ(heap_.free_list_length(1), 2u);
  // The freed bytes stay as they were until the block is handed out again.
  EXPECT_EQ(*At(a), 0xAB);

  // b, freed last, is served first. Its 0xCD bytes are zeroed on reuse, and its record takes the
  // new request size.
  EXPECT_EQ(heap_.Allocate(20), b);
  EXPECT_TRUE(AllZero(b, 32));
  EXPECT_EQ(heap_.Allocate(25), a);
  EXPECT_TRUE(AllZero(a, 32));
  EXPECT_EQ(heap_.granule_record(a).size, 25u);
  // reused_bytes counts whole blocks: 2 × 32.
  EXPECT_EQ(heap_.reused_bytes(), 64u);
  EXPECT_EQ(heap_.live_bytes(), 64u);
  // The list is empty again: the next block is fresh from the slice.
  EXPECT_EQ(heap_.Allocate(32), SliceStart(1) + 64);
  // A freed block goes back to its own class only.
  heap_.Free(a);
  // A 16-byte request goes to class 0 and a 64-byte request to class 2, so neither can take a's
  // 32-byte block.
  EXPECT_NE(heap_.Allocate(16), a);
  EXPECT_NE(heap_.Allocate(64), a);
}

// The 5000-byte guard (a 5008-byte block) sits above the freed 10000-byte block, so that block
// stays parked as a free range instead of returning to the bump area.
TEST_F(GuestHeapTest, FreeIgnoresAnythingThatIsNotALiveBlock) {
  const uint32_t small = heap_.Allocate(100);
  const uint32_t large = heap_.Allocate(10000);
  const uint32_t guard = heap_.Allocate(5000);
  heap_.Free(small);
  heap_.Free(large);
  const uint64_t live = heap_.live_bytes();
  const Ranges ranges = heap_.free_ranges();
  ASSERT_EQ(ranges.size(), 1u);
  ASSERT_EQ(heap_.free_list_length(3), 1u);

  // The entries are null, second frees of both blocks, interior addresses of the live guard, the
  // address just past it (equal to large_next), the start of the never-used class-5 slice, and
  // four more addresses around and beyond the heap.
  const uint32_t ignored[] = {
      0,
      small,
      large,  // null, second frees
      guard + 4,
      guard + 16,
      guard + 4096,  // inside a live block
      guard + 5008,  // past the last block, inside the large region
      SliceStart(5),
      0x07FFFFF0,
      0x20000000,
      0xFFFFFFF0,
      0x00010000,
  };
  for (uint32_t address : ignored) {
    SCOPED_TRACE(address);
    heap_.Free(address);
    EXPECT_EQ(heap_.live_bytes(), live);
    EXPECT_EQ(heap_.free_ranges(), ranges);
    EXPECT_EQ(heap_.free_list_length(3), 1u);
    EXPECT_EQ(heap_.large_next(), guard + 5008);
  }
  // A double free did not put the small block on its list twice.
  EXPECT_EQ(heap_.Allocate(128), small);
  EXPECT_NE(heap_.Allocate(128), small);
  // Frees of interior addresses left the guard's record whole.
  EXPECT_EQ(heap_.granule_record(guard).size, 5008u);
}

// ---- Large blocks -------------------------------------------------------------------------

struct BestFitCase {
  const char* name;
  std::vector<uint32_t> ranges;  // sizes of the free ranges, by ascending address
  uint32_t request;
  size_t chosen;       // index of the range that serves the request
  uint32_t remainder;  // length left behind the block in the chosen range
};

// Each range is allocated and then capped by a 4097-byte guard (4112 bytes). Freeing the ranges
// leaves them separate and keeps the last one off the bump area. A 5000-byte request needs 5008
// bytes, and the smallest range that fits wins, with ties going to the lowest address. For
// example, {6000, 7008} has slack 992 against 2000, so range 0 wins and leaves 992 bytes at a +
// 5008.
TEST_F(GuestHeapTest, LargeRequestsTakeTheBestFittingFreeRange) {
  const BestFitCase cases[] = {
      {"exact fit beats an earlier looser one", {8000, 5008}, 5000, 1, 0},
      {"smaller slack wins", {6000, 7008}, 5000, 0, 992},
      {"smaller slack wins later", {7008, 6000}, 5000, 1, 992},
      {"equal slack: lowest address", {6000, 6000}, 5000, 0, 992},
      {"too small ranges are skipped", {4112, 9008, 4128}, 5000, 1, 4000},
  };
  for (const BestFitCase& c : cases) {
    SCOPED_TRACE(c.name);
    emu2::GuestMemoryReservation mem;
    GuestHeap heap(mem.base());
    // Ranges separated by live guard blocks, with a guard on top so none ends at large next.
    std::vector<uint32_t> starts;
    for (uint32_t size : c.ranges) {
      starts.push_back(heap.Allocate(size));
      heap.Allocate(4097);
    }
    for (uint32_t start : starts) heap.Free(start);
    // A request served from a range must not move large_next.
    const uint32_t top = heap.large_next();
    ASSERT_EQ(heap.free_range_count(), c.ranges.size());

    const uint32_t a = heap.Allocate(c.request);
    EXPECT_EQ(a, starts[c.chosen]);
    EXPECT_EQ(heap.large_next(), top);
    Ranges expected;
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      if (i != c.chosen)
        expected.emplace_back(starts[i], c.ranges[i]);
      else if (c.remainder != 0)
        expected.emplace_back(a + 5008, c.remainder);
    }
    EXPECT_EQ(heap.free_ranges(), expected);
  }
}

// 6001 rounds to 6016, which the 6000-byte range cannot hold, so it bumps from the top and leaves
// the range untouched.
TEST_F(GuestHeapTest, LargeRequestWithoutAFittingRangeBumps) {
  const uint32_t a = heap_.Allocate(6000);
  heap_.Allocate(4097);
  heap_.Free(a);
  const uint32_t top = heap_.large_next();
  EXPECT_EQ(heap_.Allocate(6001), top);
  EXPECT_EQ(heap_.large_next(), top + 6016);
  EXPECT_EQ(heap_.free_ranges(), (Ranges{{a, 6000}}));
}

// Freeing the top block lowers large_next to it instead of parking it. That makes a the top block,
// so freeing it returns the region to kLargeBegin.
TEST_F(GuestHeapTest, FreeingTheLastBumpedBlockGivesItBackToTheBumpArea) {
  const uint32_t a = heap_.Allocate(5000);
  const uint32_t b = heap_.Allocate(9000);
  heap_.Free(b);
  EXPECT_EQ(heap_.large_next(), b);
  EXPECT_EQ(heap_.free_range_count(), 0u);
  heap_.Free(a);
  EXPECT_EQ(heap_.large_next(), GuestHeap::kLargeBegin);
  EXPECT_EQ(heap_.live_bytes(), 0u);
  EXPECT_EQ(heap_.Allocate(20000), GuestHeap::kLargeBegin);
}

struct MergeCase {
  const char* name;
  std::vector<int> free_order;  // indexes of the three adjacent blocks a, b, c
  bool guard_on_top;            // a live block above c
};

// Three adjacent blocks of 5008, 8000 and 4112 bytes are freed in each order. With a guard above,
// they must end as one range from a to the end of the highest freed block. Without a guard, a
// freed range left ending at the new large_next must be absorbed too; for example, after "a b"
// then c, everything returns to kLargeBegin.
TEST_F(GuestHeapTest, FreedNeighboursMergeInAnyOrder) {
  const MergeCase cases[] = {
      {"a b, guarded", {0, 1}, true},          {"b a, guarded", {1, 0}, true},
      {"a c b, guarded", {0, 2, 1}, true},     {"c a b, guarded", {2, 0, 1}, true},
      {"b c a, guarded", {1, 2, 0}, true},     {"a b c, at the top", {0, 1, 2}, false},
      {"c b a, at the top", {2, 1, 0}, false}, {"a c b, at the top", {0, 2, 1}, false},
      {"b a c, at the top", {1, 0, 2}, false},
  };
  const uint32_t sizes[] = {5008, 8000, 4112};
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    emu2::GuestMemoryReservation mem;
    GuestHeap heap(mem.base());
    uint32_t blocks[3];
    for (int i = 0; i < 3; ++i) blocks[i] = heap.Allocate(sizes[i]);
    const uint32_t guard = c.guard_on_top ? heap.Allocate(4097) : 0;
    for (int i : c.free_order) heap.Free(blocks[i]);

    // For example, "a b" ends at blocks[1] + 8000.
    uint32_t merged_end = blocks[0];
    for (int i : c.free_order) merged_end = std::max(merged_end, blocks[i] + sizes[i]);
    if (c.guard_on_top) {
      EXPECT_EQ(heap.free_ranges(), (Ranges{{blocks[0], merged_end - blocks[0]}}));
      // The 4097-byte guard occupies 4112 bytes.
      EXPECT_EQ(heap.large_next(), guard + 4112);
      // The merged range serves a request spanning the old blocks.
      EXPECT_EQ(heap.Allocate(merged_end - blocks[0]), blocks[0]);
      EXPECT_EQ(heap.free_range_count(), 0u);
    } else {
      EXPECT_EQ(heap.free_range_count(), 0u);
      EXPECT_EQ(heap.large_next(), GuestHeap::kLargeBegin);
    }
  }
}

// A request of exactly the region's size fits with no byte to spare, and freeing it empties the
// region again.
TEST_F(GuestHeapTest, LargeRegionFillsToItsLimitExactly) {
  const uint32_t region = GuestHeap::kHeapEnd - GuestHeap::kLargeBegin;
  EXPECT_EQ(heap_.Allocate(region), GuestHeap::kLargeBegin);
  EXPECT_EQ(heap_.large_next(), GuestHeap::kHeapEnd);
  heap_.Free(GuestHeap::kLargeBegin);
  EXPECT_EQ(heap_.large_next(), GuestHeap::kLargeBegin);
}

// ---- Exhaustion ---------------------------------------------------------------------------

std::string ClassLines(const std::vector<std::string>& used_kb_and_lists) {
  std::string out;
  for (int k = 0; k < 9; ++k) {
    char line[96];
    std::snprintf(line, sizeof line, "[E]    small[%d sz=%dB] used=%s free_list=%s\n", k, 16 << k,
                  used_kb_and_lists[2 * k].c_str(), used_kb_and_lists[2 * k + 1].c_str());
    out += line;
  }
  return out;
}

TEST_F(GuestHeapTest, FullClassSliceFailsOnlyThatClassAndReports) {
  // 0x01555000 / 16 = 1398016 blocks of 16 bytes fill class 0's slice.
  const uint32_t blocks = 0x01555000 / 16;
  uint32_t last = 0;
  for (uint32_t i = 0; i < blocks; ++i) {
    last = heap_.Allocate(8);
    if (last == 0) {
      FAIL() << "class 0 ran out after " << i << " blocks";
    }
  }
  EXPECT_EQ(last, SliceStart(1) - 16);

  testing::internal::CaptureStderr();
  // The report shows live as 21M because 21844 KiB is about 21.3 MiB, printed in whole MiB.
  EXPECT_EQ(heap_.Allocate(8), 0u);
  const std::string report = testing::internal::GetCapturedStderr();
  // Every class starts at 0K used with an empty list; class 0 is then set to full.
  std::vector<std::string> cols(18, "0K/21844K");
  for (int k = 0; k < 9; ++k) cols[2 * k + 1] = "0";
  cols[0] = "21844K/21844K";
  EXPECT_EQ(report,
            "[E] [alloc-oom] req=8 path=small | live=21M reuse=0M | "
            "large{used=0M/192M parked=0M frags=0}\n" +
                ClassLines(cols));

  // Every other class and the large region still serve requests.
  EXPECT_EQ(heap_.Allocate(17), SliceStart(1));
  // 4096 goes to class 8's slice start, and 4097 goes to the large region.
  EXPECT_EQ(heap_.Allocate(4096), SliceStart(8));
  EXPECT_EQ(heap_.Allocate(4097), GuestHeap::kLargeBegin);
  // A freed class-0 block is served again.
  heap_.Free(last);
  // The one block on class 0's list is served again. After that the slice is full once more, and a
  // 16-byte request fails with a report.
  EXPECT_EQ(heap_.Allocate(1), last);
  testing::internal::CaptureStderr();
  EXPECT_EQ(heap_.Allocate(16), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("req=16 path=small"), std::string::npos);
}

// The large region bumps 3 + 1 + 2 + 1 = 7 MiB. Freeing a and c parks 5 MiB in two fragments, each
// kept apart by a live 1 MiB block. Class 8 used stays 2048K after three frees, so used measures
// the bumped extent, not what is live.
TEST_F(GuestHeapTest, ExhaustionReportDescribesTheWholeHeap) {
  // Large region: 7 MiB bumped, two parked ranges of 3 and 2 MiB, 2 MiB live.
  const uint32_t mib = 1u << 20;
  const uint32_t a = heap_.Allocate(3 * mib);
  heap_.Allocate(mib);
  const uint32_t c = heap_.Allocate(2 * mib);
  heap_.Allocate(mib);
  heap_.Free(a);
  heap_.Free(c);
  // Class 8: 512 blocks (2 MiB), 256 of them freed and served again (1 MiB reused), then
  // three given back.
  std::vector<uint32_t> pages;
  for (int i = 0; i < 512; ++i) pages.push_back(heap_.Allocate(4000));
  for (int i = 0; i < 256; ++i) heap_.Free(pages[i]);
  for (int i = 0; i < 256; ++i) heap_.Allocate(4096);
  for (int i = 300; i < 303; ++i) heap_.Free(pages[i]);
  // Class 1: 2 KiB used, one block on the list.
  for (int i = 0; i < 64; ++i) pages.push_back(heap_.Allocate(32));
  heap_.Free(pages.back());
  const uint64_t live = heap_.live_bytes();
  // This is 4184032 bytes, just under 4 MiB, which the report prints as 3M.
  ASSERT_EQ(live, 2 * mib + 2 * mib - 3 * 4096 + 63 * 32);

  testing::internal::CaptureStderr();
  // 0x10000000 is 256 MiB, more than the 192 MiB large region.
  EXPECT_EQ(heap_.Allocate(0x10000000), 0u);
  const std::string report = testing::internal::GetCapturedStderr();
  std::vector<std::string> cols(18, "0K/21844K");
  for (int k = 0; k < 9; ++k) cols[2 * k + 1] = "0";
  cols[2] = "2K/21844K";
  cols[3] = "1";
  cols[16] = "2048K/21844K";
  cols[17] = "3";
  EXPECT_EQ(report,
            "[E] [alloc-oom] req=268435456 path=large | live=3M reuse=1M | "
            "large{used=7M/192M parked=5M frags=2}\n" +
                ClassLines(cols));
  // The report changed nothing.
  EXPECT_EQ(heap_.live_bytes(), live);
  EXPECT_EQ(heap_.free_range_count(), 2u);
  EXPECT_EQ(heap_.large_next(), GuestHeap::kLargeBegin + 7 * mib);
}

TEST_F(GuestHeapTest, OnlyTheFirstEightExhaustionsOfEachHeapAreReported) {
  // 16 bytes more than the whole large region, so it can never fit.
  const uint32_t too_big = GuestHeap::kHeapEnd - GuestHeap::kLargeBegin + 16;
  auto reports = [](const std::string& out) {
    size_t summaries = 0;
    // Counts summary lines. Each report is 10 lines, a summary plus nine class lines, so 8 reports
    // give 80 newlines.
    for (size_t p = 0; (p = out.find("[alloc-oom]", p)) != std::string::npos; ++p) ++summaries;
    return std::make_pair(summaries, std::count(out.begin(), out.end(), '\n'));
  };
  testing::internal::CaptureStderr();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(heap_.Allocate(too_big), 0u);
  EXPECT_EQ(reports(testing::internal::GetCapturedStderr()), std::make_pair(size_t{8}, 80L));
  EXPECT_EQ(heap_.large_next(), GuestHeap::kLargeBegin);
  {
    // Another heap counts its own.
    emu2::GuestMemoryReservation mem;
    GuestHeap other(mem.base());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(other.Allocate(too_big), 0u);
    EXPECT_EQ(reports(testing::internal::GetCapturedStderr()), std::make_pair(size_t{3}, 30L));
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(heap_.Allocate(too_big), 0u);
  // heap_ has used up its eight reports; the other heap's three did not count against it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(GuestHeapTest, SizeWhoseRoundingOverflowsFailsWithoutReport) {
  testing::internal::CaptureStderr();
  // 0xFFFFFFF1 and 0xFFFFFFFF would round up past 2^32, so they fail at once, with no report.
  EXPECT_EQ(heap_.Allocate(0xFFFFFFF1), 0u);
  EXPECT_EQ(heap_.Allocate(0xFFFFFFFF), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // One that rounds within 32 bits is an ordinary exhaustion.
  testing::internal::CaptureStderr();
  // 0xFFFFFFF0 is already a multiple of 16, so it takes the ordinary large path and reports.
  EXPECT_EQ(heap_.Allocate(0xFFFFFFF0), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("req=4294967280 path=large"),
            std::string::npos);
  EXPECT_EQ(heap_.large_next(), GuestHeap::kLargeBegin);
}

// ---- Whole-heap consistency ---------------------------------------------------------------

uint32_t BlockSize(uint32_t size) {
  const uint32_t n = size == 0 ? 1 : size;
  if (n > 4096) return (n + 15) & ~15u;
  uint32_t block = 16;
  while (block < n) block <<= 1;
  return block;
}

// Random allocations and frees against a model: blocks are aligned, never overlap, and the
// counters and the large region return to empty when everything is freed.
TEST_F(GuestHeapTest, RandomWorkloadKeepsBlocksDisjointAndCountersExact) {
  // A fixed seed makes any failure reproducible.
  std::mt19937 rng(1234);
  std::map<uint32_t, uint32_t> live;  // address -> block size
  uint64_t live_bytes = 0;
  // About a quarter of requests are under 64 bytes, a quarter are up to 4096, and half are large.
  auto random_size = [&]() -> uint32_t {
    switch (rng() % 4) {
      case 0:
        return static_cast<uint32_t>(rng()) % 64;
      case 1:
        return static_cast<uint32_t>(rng()) % 4097;
      default:
        return 4097 + static_cast<uint32_t>(rng()) % 60000;
    }
  };
  for (int step = 0; step < 20000; ++step) {
    // The test allocates three times in five, and always when nothing is live.
    if (live.empty() || rng() % 5 < 3) {
      const uint32_t size = random_size();
      const uint32_t a = heap_.Allocate(size);
      ASSERT_NE(a, 0u);
      ASSERT_EQ(a % 16, 0u);
      const uint32_t block = BlockSize(size);
      // The map is ordered by address, so only the nearest live blocks on either side can overlap
      // the new one.
      auto next = live.lower_bound(a);
      ASSERT_TRUE(next == live.end() || next->first >= a + block) << "overlaps the next block";
      if (next != live.begin()) {
        auto prev = std::prev(next);
        ASSERT_LE(prev->first + prev->second, a) << "overlaps the previous block";
      }
      // Only small blocks are checked for zero-fill.
      if (size <= 4096) {
        ASSERT_TRUE(AllZero(a, block));
      }
      // Dirtying up to 64 bytes gives the zero-fill check something to catch when a block is
      // reused.
      std::memset(At(a), 0x5A, std::min<uint32_t>(block, 64));
      live.emplace(a, block);
      live_bytes += block;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      heap_.Free(it->first);
      live_bytes -= it->second;
      live.erase(it);
    }
    ASSERT_EQ(heap_.live_bytes(), live_bytes);
  }
  // The large region can return to kLargeBegin with no ranges only if merging and absorption at
  // the top both work.
  for (const auto& [address, block] : live) heap_.Free(address);
  EXPECT_EQ(heap_.live_bytes(), 0u);
  EXPECT_EQ(heap_.free_range_count(), 0u);
  EXPECT_EQ(heap_.large_next(), GuestHeap::kLargeBegin);
}

TEST_F(GuestHeapTest, ConcurrentAllocateAndFreeStayConsistent) {
  constexpr int kThreads = 8;
  constexpr int kSteps = 4000;
  std::vector<std::thread> threads;
  std::vector<std::string> errors(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only its own errors slot, and the main thread checks the slots after
    // join.
    threads.emplace_back([&, t] {
      std::mt19937 rng(77 + t);
      const uint8_t tag = static_cast<uint8_t>(t + 1);
      std::vector<std::pair<uint32_t, uint32_t>> mine;  // address, requested size
      for (int step = 0; step < kSteps && errors[t].empty(); ++step) {
        if (mine.empty() || rng() % 2 == 0) {
          // About one request in eight is large.
          const uint32_t size = static_cast<uint32_t>(rng()) % 8 == 0
                                    ? 4097 + static_cast<uint32_t>(rng()) % 20000
                                    : 1 + static_cast<uint32_t>(rng()) % 4096;
          const uint32_t a = heap_.Allocate(size);
          if (a == 0 || a % 16 != 0) {
            errors[t] = "bad address";
          } else if (size <= 4096 && !AllZero(a, size)) {
            errors[t] = "small block not zero";
          } else {
            std::memset(At(a), tag, size);
            mine.emplace_back(a, size);
          }
        } else {
          const size_t i = rng() % mine.size();
          const auto [a, size] = mine[i];
          const uint8_t* p = At(a);
          // A block must still carry this thread's tag in every byte when freed; otherwise it was
          // handed to two threads at once.
          if (!std::all_of(p, p + size, [tag](uint8_t b) { return b == tag; }))
            errors[t] = "block overwritten by another thread";
          heap_.Free(a);
          // Swap with the last entry and pop, since order does not matter.
          mine[i] = mine.back();
          mine.pop_back();
        }
      }
      for (const auto& [a, size] : mine) heap_.Free(a);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(errors[t], "") << "thread " << t;
  EXPECT_EQ(heap_.live_bytes(), 0u);
  EXPECT_EQ(heap_.free_range_count(), 0u);
  EXPECT_EQ(heap_.large_next(), GuestHeap::kLargeBegin);
}

// A thread keeps freed blocks to itself while it runs; when it ends they go back to the
// shared lists, last freed on top, and other threads are served them before fresh memory.
TEST_F(GuestHeapTest, BlocksFreedOnAnEndedThreadAreServedToOthers) {
  // The 100 freed 64-byte blocks reach the shared class-2 list once the thread ends. They are
  // served in reverse order, zeroed, before class_next moves.
  std::vector<uint32_t> blocks;
  std::thread([&] {
    for (int i = 0; i < 100; ++i) blocks.push_back(heap_.Allocate(64));
    for (uint32_t a : blocks) {
      std::memset(At(a), 0xEE, 64);
      heap_.Free(a);
    }
  }).join();
  EXPECT_EQ(heap_.free_list_length(2), 100u);
  EXPECT_EQ(heap_.live_bytes(), 0u);
  const uint32_t next = heap_.class_next(2);
  // Counts i down from 99 to 0, last freed first.
  for (size_t i = blocks.size(); i-- > 0;) {
    ASSERT_EQ(heap_.Allocate(50), blocks[i]) << i;
    ASSERT_TRUE(AllZero(blocks[i], 64));
  }
  EXPECT_EQ(heap_.reused_bytes(), 100u * 64);
  EXPECT_EQ(heap_.class_next(2), next);
  EXPECT_EQ(heap_.Allocate(64), next);
}

// Blocks allocated on one thread and freed on others: each comes back once, to be handed out
// again before any fresh memory; freeing them all again changes nothing.
TEST_F(GuestHeapTest, BlocksFreedOnOtherThreadsComeBackOnce) {
  constexpr int kBlocks = 2000, kThreads = 4;
  std::vector<uint32_t> blocks;
  // The 2000 class-0 blocks are freed round-robin from four threads. The main thread then frees
  // every block a second time, which must be ignored.
  for (int i = 0; i < kBlocks; ++i) blocks.push_back(heap_.Allocate(16));
  const uint32_t next = heap_.class_next(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kBlocks; i += kThreads) heap_.Free(blocks[static_cast<size_t>(i)]);
    });
  }
  for (auto& th : threads) th.join();
  for (uint32_t a : blocks) heap_.Free(a);  // second frees
  EXPECT_EQ(heap_.free_list_length(0), size_t{kBlocks});
  EXPECT_EQ(heap_.live_bytes(), 0u);
  std::vector<uint32_t> again;
  for (int i = 0; i < kBlocks; ++i) again.push_back(heap_.Allocate(16));
  // Sorted because the order across threads is not fixed.
  std::sort(again.begin(), again.end());
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(again, blocks);
  EXPECT_EQ(heap_.Allocate(16), next);
}

// A thread that outlives a heap it used, and a heap that outlives a thread, both end cleanly;
// a new heap at the same place is not mistaken for the old one.
TEST(GuestHeapThreads, HeapAndThreadMayEndInEitherOrder) {
  // The worker touches the first heap, then waits while the main thread destroys it and builds a
  // new one at the same base. Its next block is 0x0AAAA000, class 2's slice start, so nothing from
  // the old heap carries over.
  emu2::GuestMemoryReservation mem;
  auto heap = std::make_unique<GuestHeap>(mem.base());
  std::mutex m;
  std::condition_variable cv;
  // 0 while starting, 1 once the worker is done with the first heap, 2 once the main thread has
  // replaced it.
  int stage = 0;
  std::thread worker([&] {
    heap->Free(heap->Allocate(64));
    {
      std::unique_lock lock(m);
      stage = 1;
      cv.notify_all();
      cv.wait(lock, [&] { return stage == 2; });
    }
    // The first heap is gone; this is a new one.
    const uint32_t a = heap->Allocate(64);
    EXPECT_EQ(a, 0x0AAAA000u);
    heap->Free(a);
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return stage == 1; });
    heap.reset();
    heap = std::make_unique<GuestHeap>(mem.base());
    stage = 2;
    cv.notify_all();
  }
  worker.join();
  // The worker's freed block reached the new heap's class-2 list when the worker ended.
  EXPECT_EQ(heap->free_list_length(2), 1u);
  EXPECT_EQ(heap->live_bytes(), 0u);
}

// The granule records are 192 MiB of host memory; building a heap must not commit them.
TEST(GuestHeapFootprint, ConstructionKeepsResidentMemorySmall) {
  // The second field of /proc/self/statm is resident pages, multiplied here by the page size; -1
  // means it could not be read.
  auto resident_bytes = [] {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1L;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident * sysconf(_SC_PAGESIZE);
  };
  const long before = resident_bytes();
  if (before < 0) GTEST_SKIP() << "no /proc/self/statm";
  emu2::GuestMemoryReservation mem;
  GuestHeap heap(mem.base());
  heap.Free(heap.Allocate(64));
  // Building the heap and one allocate-and-free must add less than 8 MiB of resident memory.
  EXPECT_LT(resident_bytes() - before, 8L << 20);
}

}  // namespace
