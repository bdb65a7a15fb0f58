// The guest heap: blocks of guest memory in 0x08000000..0x20000000, identified by guest address.
//
// Small requests (up to 4096 bytes) come from nine power-of-two size classes, 16 to 4096 bytes,
// each carved from its own fixed slice; freed small blocks go on a last-in first-out list per
// class and are zero-filled when handed out again. Larger requests come from the large region
// above the slices: best fit over the free ranges below the bump cursor, otherwise a bump.
// One host-side record per 16-byte granule says whether a live block starts there, so Free can
// reject anything that is not a live block in constant time.
//
// Threads. Each thread that uses a heap keeps a small cache per size class: a stack of up to
// kCacheCapacity freed blocks that sits on top of the class's shared free list. Free pushes onto
// it and Allocate pops from it without the heap's mutex; only when a cache runs full or empty
// does it hand half of its blocks to the shared list or take up to half back, under the mutex.
// Blocks move between the two in order, so the class behaves as one last-in first-out stack for
// each thread: a single thread gets exactly the addresses one shared list would give it. A
// thread's cached blocks go back to the shared lists when the thread ends. Fresh blocks (the
// bump cursors), large blocks and the exhaustion report are served under the mutex.
// Granule records are read and written atomically, so a thread may free a block another thread
// allocated; a second free of a block, after the first, is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/core/memory/memory_map.h"

namespace emu2 {

class GuestHeap {
 public:
  static constexpr uint32_t kHeapBegin = kGuestHeapStart;
  static constexpr uint32_t kHeapEnd = kGuestHeapEnd;
  static constexpr int kClassCount = 9;
  static constexpr uint32_t kSliceSize = 0x01555000;
  static constexpr uint32_t kMaxSmallSize = 4096;
  static constexpr uint32_t kLargeBegin = kHeapBegin + kClassCount * kSliceSize;  // 0x13FFD000
  static constexpr uint32_t kGranuleCount = (kHeapEnd - kHeapBegin) / 16;         // 0x01800000
  // Only the first this many exhaustions of a heap are reported. The heap is the Emulator's, one
  // per process, so in the application these are the first of the process.
  static constexpr uint32_t kOomReportLimit = 8;
  // Freed blocks a thread keeps per size class before it hands half of them to the shared list.
  static constexpr uint32_t kCacheCapacity = 32;

  // What the heap knows about a 16-byte granule: all zero unless a live block starts there.
  // Small block: the requested size (at least 1) and its class. Large block: the rounded size
  // and large == 1.
  struct GranuleRecord {
    uint32_t size;
    uint8_t class_index;
    uint8_t large;
  };

  explicit GuestHeap(uint8_t* memory_base);  // throws std::bad_alloc without host memory
  ~GuestHeap();
  GuestHeap(const GuestHeap&) = delete;
  GuestHeap& operator=(const GuestHeap&) = delete;

  // A 16-byte-aligned guest address of at least `size` bytes, or 0 when the heap cannot serve it.
  uint32_t Allocate(uint32_t size);
  // Gives a block back; anything that is not the start of a live block is ignored.
  void Free(uint32_t address);

  uint8_t* memory_base() const { return mem_; }

  // Read-only views of the heap's state (each takes the heap mutex).
  uint64_t live_bytes() const;
  uint64_t reused_bytes() const;
  uint32_t large_next() const;
  size_t free_range_count() const;
  // The free ranges of the large region as {start, length}, by ascending start.
  std::vector<std::pair<uint32_t, uint32_t>> free_ranges() const;
  // The record of the granule at `address`; all zero for addresses outside the heap.
  GranuleRecord granule_record(uint32_t address) const;
  // Bump cursor and free-list length of size class k (0..8).
  uint32_t class_next(int k) const;
  // Freed blocks of class k waiting to be served again: the shared list and every thread's cache.
  size_t free_list_length(int k) const;

  // One thread's cache of freed small blocks (defined in the .cpp).
  struct ThreadCache;

 private:
  friend struct HeapThreadCaches;

  struct SizeClass {
    uint32_t next;                    // bump cursor, starts at the slice start
    uint32_t limit;                   // slice end
    std::vector<uint32_t> free_list;  // last in, first out; below every thread's cache
  };

  ThreadCache& CacheForThisThread();
  ThreadCache& AttachCache();
  // Gives a thread's cached blocks back to the shared lists, folds its counters into the heap's
  // and forgets it (the thread is ending).
  void DetachCache(ThreadCache* cache);

  uint32_t AllocateLarge(uint32_t n);
  void FreeLarge(uint32_t address, uint32_t size);
  // Logs the exhaustion report (the first few of this heap only). Called with mutex_ held.
  void ReportOom(uint32_t requested, const char* path);
  // With mutex_ held: counters and list lengths including every thread's cache.
  uint64_t LiveBytesLocked() const;
  uint64_t ReusedBytesLocked() const;
  size_t FreeListLengthLocked(int k) const;

  // The packed record word of the granule at `address` (size | class << 32 | large << 40).
  uint64_t* RecordWordOf(uint32_t address) const { return &granules_[(address - kHeapBegin) >> 4]; }

  uint8_t* mem_;
  const uint64_t id_;  // unique for the life of the process; names this heap in thread caches
  SizeClass classes_[kClassCount];
  uint32_t large_next_ = kLargeBegin;
  std::map<uint32_t, uint32_t> free_ranges_;  // start -> length, below large_next_, never touching
  uint64_t* granules_ = nullptr;      // kGranuleCount packed records, zero-filled by the mapping
  uint64_t live_bytes_ = 0;           // of large blocks and of the caches of ended threads
  uint64_t reused_bytes_ = 0;         // of the caches of ended threads
  uint32_t oom_reports_ = 0;          // exhaustions so far
  std::vector<ThreadCache*> caches_;  // of the threads that use this heap (owned)
  mutable std::mutex mutex_;
};
static_assert(GuestHeap::kLargeBegin == kGuestHeapLargeStart,
              "the size-class slices end where the memory map's large region starts");

}  // namespace emu2
