#include "runtime/core/memory/guest_heap.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <unordered_map>

#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

constexpr size_t kGranuleBytes = size_t{GuestHeap::kGranuleCount} * sizeof(uint64_t);
constexpr uint32_t kBatch = GuestHeap::kCacheCapacity / 2;

constexpr uint64_t RoundUp16(uint64_t v) { return (v + 15) & ~uint64_t{15}; }

// A granule record packed into one word, so that Free can claim it with one atomic exchange.
constexpr uint64_t PackRecord(uint32_t size, int class_index, bool large) {
  return uint64_t{size} | uint64_t{static_cast<uint8_t>(class_index)} << 32 |
         uint64_t{large ? 1u : 0u} << 40;
}
constexpr GuestHeap::GranuleRecord UnpackRecord(uint64_t word) {
  return {static_cast<uint32_t>(word), static_cast<uint8_t>(word >> 32),
          static_cast<uint8_t>(word >> 40)};
}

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

// Counters that only their owning thread writes and other threads read under the heap mutex:
// a plain load and store, no read-modify-write.
template <typename T>
inline void AddOwned(std::atomic<T>& counter, T delta) {
  counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// The heaps alive in the process, by id, so that a thread ending after a heap was destroyed
// does not touch it. Never destroyed: threads may end during process exit.
struct LiveHeaps {
  std::mutex mutex;
  std::unordered_map<uint64_t, GuestHeap*> heaps;
  uint64_t next_id = 1;
};

LiveHeaps& Heaps() {
  static LiveHeaps* const heaps = new LiveHeaps;
  return *heaps;
}

uint64_t RegisterHeap(GuestHeap* heap) {
  LiveHeaps& live = Heaps();
  std::lock_guard lock(live.mutex);
  const uint64_t id = live.next_id++;
  live.heaps.emplace(id, heap);
  return id;
}

// The cache this thread used last, looked up without any lock or guard. Heap ids start at 1.
struct LastCache {
  uint64_t heap_id;
  GuestHeap::ThreadCache* cache;
};
constinit thread_local LastCache t_last{0, nullptr};
// Set once this thread's caches went back to their heaps (the thread is ending).
constinit thread_local bool t_caches_gone = false;

}  // namespace

struct GuestHeap::ThreadCache {
  uint32_t blocks[kClassCount][kCacheCapacity];  // [0, count) per class; the top is the last
  std::atomic<uint32_t> count[kClassCount] = {};
  std::atomic<int64_t> live{0};     // block bytes handed out minus given back through this cache
  std::atomic<uint64_t> reused{0};  // block bytes served from a free list through this cache
};

// Every cache of the current thread, by heap id; when the thread ends, each one whose heap is
// still alive goes back to it.
struct HeapThreadCaches {
  std::vector<std::pair<uint64_t, GuestHeap::ThreadCache*>> entries;

  ~HeapThreadCaches() {
    t_caches_gone = true;
    t_last = {0, nullptr};
    LiveHeaps& live = Heaps();
    std::lock_guard lock(live.mutex);  // keeps each heap alive while its cache goes back
    for (const auto& [id, cache] : entries) {
      auto it = live.heaps.find(id);
      if (it != live.heaps.end()) it->second->DetachCache(cache);
    }
  }

  // Forgets the caches of heaps that no longer exist (their heaps freed them).
  void Prune() {
    LiveHeaps& live = Heaps();
    std::lock_guard lock(live.mutex);
    std::erase_if(entries, [&](const auto& e) { return !live.heaps.contains(e.first); });
  }
};

namespace {
thread_local HeapThreadCaches t_caches;
}  // namespace

GuestHeap::GuestHeap(uint8_t* memory_base) : mem_(memory_base), id_(RegisterHeap(this)) {
  // An anonymous mapping reads as zero without being touched, so the 192 MiB of records cost
  // host memory only where blocks have lived.
  void* p = mmap(nullptr, kGranuleBytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    std::lock_guard lock(Heaps().mutex);
    Heaps().heaps.erase(id_);
    throw std::bad_alloc();
  }
  granules_ = static_cast<uint64_t*>(p);
  for (int k = 0; k < kClassCount; ++k) {
    classes_[k].next = kHeapBegin + static_cast<uint32_t>(k) * kSliceSize;
    classes_[k].limit = classes_[k].next + kSliceSize;
  }
}

GuestHeap::~GuestHeap() {
  {
    // From here on no ending thread hands its cache back to this heap.
    LiveHeaps& live = Heaps();
    std::lock_guard lock(live.mutex);
    live.heaps.erase(id_);
  }
  for (ThreadCache* cache : caches_) delete cache;
  munmap(granules_, kGranuleBytes);
}

inline GuestHeap::ThreadCache& GuestHeap::CacheForThisThread() {
  if (t_last.heap_id == id_) [[likely]]
    return *t_last.cache;
  return AttachCache();
}

GuestHeap::ThreadCache& GuestHeap::AttachCache() {
  if (!t_caches_gone) {
    for (const auto& [id, cache] : t_caches.entries) {
      if (id == id_) {
        t_last = {id_, cache};
        return *cache;
      }
    }
  }
  if (!t_caches_gone) t_caches.Prune();
  auto* cache = new ThreadCache;
  {
    std::lock_guard lock(mutex_);
    caches_.push_back(cache);
  }
  // A thread that uses the heap while it ends (a destructor freeing guest blocks) keeps a cache
  // that only goes with the heap.
  if (!t_caches_gone) t_caches.entries.emplace_back(id_, cache);
  t_last = {id_, cache};
  return *cache;
}

void GuestHeap::DetachCache(ThreadCache* cache) {
  std::lock_guard lock(mutex_);
  for (int k = 0; k < kClassCount; ++k) {
    const uint32_t c = cache->count[k].load(std::memory_order_relaxed);
    classes_[k].free_list.insert(classes_[k].free_list.end(), cache->blocks[k],
                                 cache->blocks[k] + c);
  }
  live_bytes_ += static_cast<uint64_t>(cache->live.load(std::memory_order_relaxed));
  reused_bytes_ += cache->reused.load(std::memory_order_relaxed);
  std::erase(caches_, cache);
  delete cache;
}

uint32_t GuestHeap::Allocate(uint32_t size) {
  const uint32_t n = size == 0 ? 1 : size;
  if (n > kMaxSmallSize) {
    std::lock_guard<std::mutex> lock(mutex_);
    return AllocateLarge(n);
  }

  // Small: this thread's cache of the class, else the class's shared free list, else its bump
  // cursor; a full slice is never helped out by another class or the large region.
  const int k = ClassFor(n);
  const uint32_t block = 16u << k;
  ThreadCache& cache = CacheForThisThread();
  uint32_t c = cache.count[k].load(std::memory_order_relaxed);
  if (c == 0) [[unlikely]] {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t>& shared = classes_[k].free_list;
    c = static_cast<uint32_t>(std::min<size_t>(shared.size(), kBatch));
    if (c == 0) {
      SizeClass& sc = classes_[k];
      if (sc.next + block > sc.limit) {
        ReportOom(n, "small");
        return 0;
      }
      // Fresh slice memory has never been handed out, so it still reads as zero.
      const uint32_t address = sc.next;
      sc.next += block;
      std::atomic_ref(*RecordWordOf(address))
          .store(PackRecord(n, k, false), std::memory_order_release);
      AddOwned(cache.live, int64_t{block});
      return address;
    }
    // The top of the shared list becomes the cache, in the same order.
    std::copy(shared.end() - c, shared.end(), cache.blocks[k]);
    shared.resize(shared.size() - c);
  }
  const uint32_t address = cache.blocks[k][c - 1];
  cache.count[k].store(c - 1, std::memory_order_relaxed);
  ClearBlock(mem_ + address, k);
  AddOwned(cache.reused, uint64_t{block});
  std::atomic_ref(*RecordWordOf(address)).store(PackRecord(n, k, false), std::memory_order_release);
  AddOwned(cache.live, int64_t{block});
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
  std::atomic_ref(*RecordWordOf(address)).store(PackRecord(b, 0, true), std::memory_order_release);
  live_bytes_ += b;
  return address;
}

void GuestHeap::Free(uint32_t address) {
  if (address < kHeapBegin || address >= kHeapEnd || (address & 15) != 0) return;
  std::atomic_ref record(*RecordWordOf(address));
  const GranuleRecord rec = UnpackRecord(record.load(std::memory_order_acquire));
  if (rec.size == 0) return;  // not the start of a live block
  // A plain store, not an exchange: a locked instruction here was half the cost of a small
  // allocation and its release. Two threads freeing the same block at the very same time (a
  // double free racing with itself, undefined for the guest as for any allocator) may both
  // release it; every later free of it, and a free from the same thread, is ignored.
  record.store(0, std::memory_order_relaxed);
  if (rec.large) {
    std::lock_guard<std::mutex> lock(mutex_);
    FreeLarge(address, rec.size);
    return;
  }
  const int k = rec.class_index;
  ThreadCache& cache = CacheForThisThread();
  uint32_t c = cache.count[k].load(std::memory_order_relaxed);
  if (c == kCacheCapacity) [[unlikely]] {
    // The bottom half goes on top of the shared list, in the same order.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t>& shared = classes_[k].free_list;
    shared.insert(shared.end(), cache.blocks[k], cache.blocks[k] + kBatch);
    std::copy(cache.blocks[k] + kBatch, cache.blocks[k] + kCacheCapacity, cache.blocks[k]);
    c = kCacheCapacity - kBatch;
  }
  cache.blocks[k][c] = address;
  cache.count[k].store(c + 1, std::memory_order_relaxed);
  AddOwned(cache.live, -int64_t{16u << k});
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

void GuestHeap::ReportOom(uint32_t requested, const char* path) {
  if (oom_reports_++ >= kOomReportLimit) return;

  uint64_t parked = 0;
  for (const auto& [start, length] : free_ranges_) parked += length;
  spdlog::error(
      "[alloc-oom] req={} path={} | live={}M reuse={}M | large{{used={}M/{}M parked={}M frags={}}}",
      requested, path, LiveBytesLocked() >> 20, ReusedBytesLocked() >> 20,
      (large_next_ - kLargeBegin) >> 20, (kHeapEnd - kLargeBegin) >> 20, parked >> 20,
      free_ranges_.size());
  for (int k = 0; k < kClassCount; ++k) {
    const SizeClass& sc = classes_[k];
    const uint32_t slice_start = kHeapBegin + static_cast<uint32_t>(k) * kSliceSize;
    spdlog::error("   small[{} sz={}B] used={}K/{}K free_list={}", k, 16u << k,
                  (sc.next - slice_start) >> 10, (sc.limit - slice_start) >> 10,
                  FreeListLengthLocked(k));
  }
}

uint64_t GuestHeap::LiveBytesLocked() const {
  int64_t live = static_cast<int64_t>(live_bytes_);
  for (const ThreadCache* cache : caches_) live += cache->live.load(std::memory_order_relaxed);
  return static_cast<uint64_t>(live);
}

uint64_t GuestHeap::ReusedBytesLocked() const {
  uint64_t reused = reused_bytes_;
  for (const ThreadCache* cache : caches_) reused += cache->reused.load(std::memory_order_relaxed);
  return reused;
}

size_t GuestHeap::FreeListLengthLocked(int k) const {
  size_t length = classes_[k].free_list.size();
  for (const ThreadCache* cache : caches_)
    length += cache->count[k].load(std::memory_order_relaxed);
  return length;
}

uint64_t GuestHeap::live_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return LiveBytesLocked();
}

uint64_t GuestHeap::reused_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReusedBytesLocked();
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
  return UnpackRecord(std::atomic_ref(*RecordWordOf(address)).load(std::memory_order_acquire));
}

uint32_t GuestHeap::class_next(int k) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return classes_[k].next;
}

size_t GuestHeap::free_list_length(int k) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return FreeListLengthLocked(k);
}

}  // namespace emu2
