#include "runtime/core/memory/guest_heap.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>

#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

constexpr size_t kGranuleBytes =
    size_t{GuestHeap::kGranuleCount} * sizeof(GuestHeap::GranuleRecord);

// Exhaustions seen by every heap of the process. Atomic because each heap holds only its own
// mutex while reporting.
std::atomic<uint32_t> g_oom_count{0};

constexpr uint64_t RoundUp16(uint64_t v) { return (v + 15) & ~uint64_t{15}; }

// Clears a reused block. The common small classes get fixed-size stores the compiler inlines
// instead of a call into memset.
inline void ClearBlock(uint8_t* p, int k) {
  switch (k) {
    case 0:
      std::memset(p, 0, 16);
      break;
    case 1:
      std::memset(p, 0, 32);
      break;
    case 2:
      std::memset(p, 0, 64);
      break;
    case 3:
      std::memset(p, 0, 128);
      break;
    default:
      std::memset(p, 0, size_t{16} << k);
      break;
  }
}

// The smallest class whose block size 16 << k holds n bytes (n >= 1).
inline int ClassFor(uint32_t n) { return std::max(0, static_cast<int>(std::bit_width(n - 1)) - 4); }

}  // namespace

GuestHeap::GuestHeap(uint8_t* memory_base) : mem_(memory_base) {
  // An anonymous mapping reads as zero without being touched, so the 192 MiB of records cost
  // host memory only where blocks have lived.
  void* p = mmap(nullptr, kGranuleBytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  granules_ = static_cast<GranuleRecord*>(p);
  for (int k = 0; k < kClassCount; ++k) {
    classes_[k].next = kHeapBegin + static_cast<uint32_t>(k) * kSliceSize;
    classes_[k].limit = classes_[k].next + kSliceSize;
  }
}

GuestHeap::~GuestHeap() { munmap(granules_, kGranuleBytes); }

uint32_t GuestHeap::Allocate(uint32_t size) {
  const uint32_t n = size == 0 ? 1 : size;
  std::lock_guard<std::mutex> lock(mutex_);
  if (n > kMaxSmallSize) return AllocateLarge(n);

  // Small: the class's free list, else its bump cursor; a full slice is never helped out by
  // another class or the large region.
  const int k = ClassFor(n);
  const uint32_t block = 16u << k;
  SizeClass& sc = classes_[k];
  uint32_t address;
  if (!sc.free_list.empty()) {
    address = sc.free_list.back();
    sc.free_list.pop_back();
    ClearBlock(mem_ + address, k);
    reused_bytes_ += block;
  } else if (sc.next + block <= sc.limit) {
    // Fresh slice memory has never been handed out, so it still reads as zero.
    address = sc.next;
    sc.next += block;
  } else {
    ReportOom(n, "small");
    return 0;
  }
  RecordOf(address) = {n, static_cast<uint8_t>(k), 0};
  live_bytes_ += block;
  return address;
}

uint32_t GuestHeap::AllocateLarge(uint32_t n) {
  const uint64_t b64 = RoundUp16(n);
  if (b64 > UINT32_MAX) return 0;
  const uint32_t b = static_cast<uint32_t>(b64);

  // Best fit over the ranges in address order: strictly smaller slack wins, so among equal
  // slacks the lowest address stays; an exact fit ends the search.
  auto best = free_ranges_.end();
  uint64_t best_slack = 0;
  for (auto it = free_ranges_.begin(); it != free_ranges_.end(); ++it) {
    const uint64_t start = it->first, end = start + it->second;
    if (RoundUp16(start) + b > end) continue;
    const uint64_t slack = it->second - b;
    if (best == free_ranges_.end() || slack < best_slack) {
      best = it;
      best_slack = slack;
      if (slack == 0) break;
    }
  }

  uint32_t address;
  if (best != free_ranges_.end()) {
    const uint32_t start = best->first;
    const uint32_t end = start + best->second;
    address = static_cast<uint32_t>(RoundUp16(start));
    free_ranges_.erase(best);
    if (address > start) free_ranges_.emplace(start, address - start);
    if (address + b < end) free_ranges_.emplace(address + b, end - (address + b));
  } else {
    const uint64_t candidate = RoundUp16(large_next_);
    if (candidate + b > kHeapEnd) {
      ReportOom(n, "large");
      return 0;
    }
    address = static_cast<uint32_t>(candidate);
    large_next_ = address + b;
  }
  RecordOf(address) = {b, 0, 1};
  live_bytes_ += b;
  return address;
}

void GuestHeap::Free(uint32_t address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address < kHeapBegin || address >= kHeapEnd || (address & 15) != 0) return;
  GranuleRecord& rec = RecordOf(address);
  if (rec.size == 0) return;  // not the start of a live block
  if (rec.large) {
    FreeLarge(address, rec.size);
  } else {
    classes_[rec.class_index].free_list.push_back(address);
    live_bytes_ -= 16u << rec.class_index;
  }
  rec = {};
}

void GuestHeap::FreeLarge(uint32_t address, uint32_t size) {
  live_bytes_ -= size;
  uint32_t start = address;
  uint32_t end = address + size;
  auto after = free_ranges_.lower_bound(end);
  if (after != free_ranges_.begin()) {
    auto before = std::prev(after);
    if (before->first + before->second == start) {
      start = before->first;
      free_ranges_.erase(before);
    }
  }
  if (after != free_ranges_.end() && after->first == end) {
    end += after->second;
    free_ranges_.erase(after);
  }
  if (end == large_next_) {
    large_next_ = start;  // back to the bump area
  } else {
    free_ranges_.emplace(start, end - start);
  }
}

void GuestHeap::ReportOom(uint32_t requested, const char* path) const {
  if (g_oom_count.fetch_add(1, std::memory_order_relaxed) >= kOomReportLimit) return;

  uint64_t parked = 0;
  for (const auto& [start, length] : free_ranges_) parked += length;
  spdlog::error(
      "[alloc-oom] req={} path={} | live={}M reuse={}M | large{{used={}M/{}M parked={}M frags={}}}",
      requested, path, live_bytes_ >> 20, reused_bytes_ >> 20, (large_next_ - kLargeBegin) >> 20,
      (kHeapEnd - kLargeBegin) >> 20, parked >> 20, free_ranges_.size());
  for (int k = 0; k < kClassCount; ++k) {
    const SizeClass& sc = classes_[k];
    const uint32_t slice_start = kHeapBegin + static_cast<uint32_t>(k) * kSliceSize;
    spdlog::error("   small[{} sz={}B] used={}K/{}K free_list={}", k, 16u << k,
                  (sc.next - slice_start) >> 10, (sc.limit - slice_start) >> 10,
                  sc.free_list.size());
  }
}

void GuestHeap::ResetOomReportCountForTesting() { g_oom_count.store(0, std::memory_order_relaxed); }

uint64_t GuestHeap::live_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_bytes_;
}

uint64_t GuestHeap::reused_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reused_bytes_;
}

uint32_t GuestHeap::large_next() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return large_next_;
}

size_t GuestHeap::free_range_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_ranges_.size();
}

std::vector<std::pair<uint32_t, uint32_t>> GuestHeap::free_ranges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {free_ranges_.begin(), free_ranges_.end()};
}

GuestHeap::GranuleRecord GuestHeap::granule_record(uint32_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address < kHeapBegin || address >= kHeapEnd) return {};
  return RecordOf(address);
}

uint32_t GuestHeap::class_next(int k) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return classes_[k].next;
}

size_t GuestHeap::free_list_length(int k) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return classes_[k].free_list.size();
}

}  // namespace emu2
